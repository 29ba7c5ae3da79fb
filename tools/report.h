// What the probe found, and its two forms: the plain report for people and
// the JSON object for scripts; and the same two forms of a failure.
#pragma once

#include <windows.h>

#include "failure.h"
#include "text_sink.h"
#include "vormelind.h"

namespace vormelind_probe
{

extern const char c_szProgram[];
// The layout of the JSON output; a script checks it before it reads a field.
const int c_nJsonSchema = 1;
// Long enough for any path the wide file functions accept.
const DWORD c_cchPathMax = 32768;

// What the module is given to work with, read by the probe's own calls, and
// the version the system reports without a manifest's cap.
struct OsFacts {
    bool fHasVersion;
    OSVERSIONINFOEXA osvi;
    WORD wNativeArch;
    bool fHasMetrics;
    int nServerR2;
    int nMediaCenter;
    bool fHasTrueVersion;
    DWORD dwTrueMajor;
    DWORD dwTrueMinor;
    DWORD dwTrueBuild;
};

struct Report {
    wchar_t szPath[c_cchPathMax];
    bool fHasFileVer;
    WORD rgwFileVer[4];
    OsFacts os;
    unsigned long dwOSCode;
    unsigned short wSPVer;
    long hrDX;
    unsigned long dwDXPacked;
    char szDXText[VORMELIND_DX_TEXT_MAX];
    int nAddA;
    int nAddB;
    int nAddSum;
};

void WriteReportPlain(TextSink &out, const Report &report);
void WriteReportJson(TextSink &out, const Report &report);

// --json --version: the header of every object and the commit the probe was
// built from.
void WriteVersionJson(TextSink &out, const char *pszCommit);

// "vormelind-probe: BEFORE'PATH'AFTER" and the line's end.
void WriteFailureLine(TextSink &out, const FailureText &text);
// The JSON object of a failure, whose message is the line's text.
void WriteFailureJson(TextSink &out, const Failure &failure, const FailureText &text);

} // namespace vormelind_probe
