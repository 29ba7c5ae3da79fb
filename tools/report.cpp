/*
 * Renders a filled-in Report, the probe's version or a failure to a TextSink, as aligned plain
 * text or as one JSON object. The facts are gathered beforehand; flags such as fHasVersion and the
 * sign of hrDX decide whether a value is shown, and where it is not, plain text says so in words
 * and JSON mostly writes null. Each JSON entry point makes its own JsonWriter, and WriteJsonHeader
 * leaves the top object open, so the sections appear in call order and the entry point has to
 * close that object last.
 */
#include "report.h"

#include <stdio.h>

#include "json_writer.h"
#include "os_names.h"

namespace vormelind_probe
{

const char c_szProgram[] = "vormelind-probe";

namespace
{

bool HasTrueVersionApart(const OsFacts &os)
{
    return os.fHasVersion && os.fHasTrueVersion &&
           (os.dwTrueMajor != os.osvi.dwMajorVersion || os.dwTrueMinor != os.osvi.dwMinorVersion ||
            os.dwTrueBuild != os.osvi.dwBuildNumber);
}

void WritePlainVersion(TextSink &out, const OsFacts &os)
{
    if (!os.fHasVersion) {
        out.Put("Version:       not available\n");
        return;
    }
    out.Printf("Version:       %lu.%lu.%lu", os.osvi.dwMajorVersion, os.osvi.dwMinorVersion,
               os.osvi.dwBuildNumber);
    if (HasTrueVersionApart(os))
        out.Printf(" (the system itself reports %lu.%lu.%lu)", os.dwTrueMajor, os.dwTrueMinor,
                   os.dwTrueBuild);
    out.Put("\n");
}

// The top object stays open on return: the caller adds its members and owes one EndObject for it.
// Reports, version and failures all start with these two members, so a script can check the schema
// before it reads on.
void WriteJsonHeader(JsonWriter &json)
{
    json.BeginObject();
    json.Unsigned("schema", c_nJsonSchema);
    json.AnsiStringOrNull("probe_version", VORMELIND_VERSION_STRING);
}

void WriteJsonModule(JsonWriter &json, const Report &report)
{
    json.BeginObject("module");
    json.String("path", report.szPath);
    // Four 16-bit numbers take at most 23 characters, as in "65535.65535.65535.65535", and the
    // zero makes 24.
    char szVersion[24];
    snprintf(szVersion, sizeof(szVersion), "%u.%u.%u.%u", report.rgwFileVer[0],
             report.rgwFileVer[1], report.rgwFileVer[2], report.rgwFileVer[3]);
    json.AnsiStringOrNull("file_version", report.fHasFileVer ? szVersion : nullptr);
    json.EndObject();
}

void WriteJsonWindows(JsonWriter &json, unsigned long dwCode)
{
    json.BeginObject("windows");
    json.Unsigned("code", dwCode);
    // "0x", eight digits and the zero take 11 bytes, since unsigned long has 32 bits on Windows.
    char szHex[12];
    snprintf(szHex, sizeof(szHex), "0x%08lX", dwCode);
    json.AnsiStringOrNull("code_hex", szHex);
    // Null for code 0 or a code the table lacks, where the plain report prints the reason from
    // GetOSNameText; the code itself is written either way.
    json.AnsiStringOrNull("name", GetOSName(dwCode));
    json.Unsigned("family", VORMELIND_OS_FAMILY(dwCode));
    json.Unsigned("variant", VORMELIND_OS_VARIANT(dwCode));
    json.AnsiStringOrNull("caveat", GetOSCaveat(dwCode));
    json.EndObject();
}

void WriteJsonOs(JsonWriter &json, const OsFacts &os)
{
    const OSVERSIONINFOEXA &osvi = os.osvi;
    // Every member is written whatever is known, so the set of names stays the same. Version,
    // metrics and true version each have their own flag, and one group can be null while another
    // has values. The true version appears even when it equals the first, which the plain report
    // leaves out.
    bool fHas = os.fHasVersion;
    json.BeginObject("os");
    json.UnsignedOrNull("major", fHas, osvi.dwMajorVersion);
    json.UnsignedOrNull("minor", fHas, osvi.dwMinorVersion);
    json.UnsignedOrNull("build", fHas, osvi.dwBuildNumber);
    json.UnsignedOrNull("platform_id", fHas, osvi.dwPlatformId);
    json.UnsignedOrNull("product_type", fHas, osvi.wProductType);
    json.UnsignedOrNull("suite_mask", fHas, osvi.wSuiteMask);
    json.UnsignedOrNull("service_pack_major", fHas, osvi.wServicePackMajor);
    json.UnsignedOrNull("service_pack_minor", fHas, osvi.wServicePackMinor);
    json.Unsigned("native_architecture", os.wNativeArch);
    json.UnsignedOrNull("sm_serverr2", os.fHasMetrics, static_cast<unsigned long>(os.nServerR2));
    json.UnsignedOrNull("sm_mediacenter", os.fHasMetrics,
                        static_cast<unsigned long>(os.nMediaCenter));
    json.UnsignedOrNull("true_major", os.fHasTrueVersion, os.dwTrueMajor);
    json.UnsignedOrNull("true_minor", os.fHasTrueVersion, os.dwTrueMinor);
    json.UnsignedOrNull("true_build", os.fHasTrueVersion, os.dwTrueBuild);
    json.EndObject();
}

void WriteJsonDirectX(JsonWriter &json, const Report &report)
{
    unsigned long dwPacked = report.dwDXPacked;
    char szHex[12];
    json.BeginObject("directx");
    // The same 32 bits go out signed and in hex: 0x80004005 gives -2147467259 here.
    json.Signed("result", report.hrDX);
    snprintf(szHex, sizeof(szHex), "0x%08lX", static_cast<unsigned long>(report.hrDX));
    json.AnsiStringOrNull("result_hex", szHex);
    json.Unsigned("packed", dwPacked);
    // szHex is filled a second time, so result_hex has to be written before this line.
    snprintf(szHex, sizeof(szHex), "0x%08lX", dwPacked);
    json.AnsiStringOrNull("packed_hex", szHex);
    json.Unsigned("major", VORMELIND_DX_MAJOR(dwPacked));
    json.Unsigned("minor", VORMELIND_DX_MINOR(dwPacked));
    const char szLetter[] = {VORMELIND_DX_LETTER(dwPacked), '\0'};
    // Indexes 1 to 26 have a letter. For any other, szLetter is built but not used, and the member
    // is null.
    bool fHasLetter =
        VORMELIND_DX_LETTER_INDEX(dwPacked) >= 1 && VORMELIND_DX_LETTER_INDEX(dwPacked) <= 26;
    json.AnsiStringOrNull("letter", fHasLetter ? szLetter : nullptr);
    // A negative HRESULT means failure, so the text is withheld; the packed number and its parts
    // are still written.
    json.AnsiStringOrNull("text", report.hrDX >= 0 ? report.szDXText : nullptr);
    json.EndObject();
}

} // namespace

void WriteReportPlain(TextSink &out, const Report &report)
{
    out.Put("Module:        ");
    // The path goes out by itself through PutWide, which keeps its UTF-16 text and avoids the
    // 511-character limit of Printf.
    out.PutWide(report.szPath);
    out.Put("\n");
    if (report.fHasFileVer)
        out.Printf("File version:  %u.%u.%u.%u\n", report.rgwFileVer[0], report.rgwFileVer[1],
                   report.rgwFileVer[2], report.rgwFileVer[3]);
    else
        out.Put("File version:  not available (no readable version resource)\n");
    out.Printf("Windows:       %s (code 0x%08lX)\n", GetOSNameText(report.dwOSCode),
               report.dwOSCode);
    // GetOSCaveat serves only as the test here: the wording is this report's own, broken to fit
    // the value column, while the JSON carries the returned text.
    if (GetOSCaveat(report.dwOSCode))
        out.Put("               (Windows 8.1 and later also read as Windows 8 to a host without\n"
                "               a compatibility manifest, like this probe)\n");
    WritePlainVersion(out, report.os);
    if (report.wSPVer)
        out.Printf("Service pack:  %u\n", report.wSPVer);
    else
        out.Put("Service pack:  none\n");
    if (report.hrDX >= 0)
        out.Printf("DirectX:       %s (packed 0x%08lX)\n", report.szDXText, report.dwDXPacked);
    else
        out.Printf("DirectX:       not found (GetDXVer returned 0x%08lX)\n",
                   static_cast<unsigned long>(report.hrDX));
    // Values start after 15 characters. "Add(2, 3):" has 10 and the 5 spaces complete them; longer
    // addends push the sum to the right.
    out.Printf("Add(%d, %d):     %d\n", report.nAddA, report.nAddB, report.nAddSum);
}

void WriteReportJson(TextSink &out, const Report &report)
{
    JsonWriter json(out);
    WriteJsonHeader(json);
    WriteJsonModule(json, report);
    WriteJsonWindows(json, report.dwOSCode);
    WriteJsonOs(json, report.os);
    json.Unsigned("service_pack", report.wSPVer);
    WriteJsonDirectX(json, report);
    json.BeginObject("add");
    json.Signed("a", report.nAddA);
    json.Signed("b", report.nAddB);
    json.Signed("sum", report.nAddSum);
    json.EndObject();
    // Closes the top object that WriteJsonHeader opened; the call before it closed "add".
    json.EndObject();
}

void WriteVersionJson(TextSink &out, const char *pszCommit)
{
    JsonWriter json(out);
    WriteJsonHeader(json);
    // A null pszCommit still gives the member, with null as its value.
    json.AnsiStringOrNull("commit", pszCommit);
    json.EndObject();
}

// pszBefore and pszAfter must not be null, and "" stands for nothing to say. The text
// FindModulePath leaves on success has a null pszBefore, so it must not be passed here.
void WriteFailureLine(TextSink &out, const FailureText &text)
{
    out.Printf("%s: %s", c_szProgram, text.pszBefore);
    // The test is for null, not for empty: an empty module argument still shows as '' in the
    // message.
    if (text.pszPath) {
        out.Put("'");
        out.PutWide(text.pszPath);
        out.Put("'");
    }
    out.Put(text.pszAfter);
    out.Put("\n");
}

void WriteFailureJson(TextSink &out, const Failure &failure, const FailureText &text)
{
    JsonWriter json(out);
    WriteJsonHeader(json);
    json.BeginObject("error");
    json.AnsiStringOrNull("code", failure.pszCode);
    // The message mixes narrow text with a wide path, so it is written in pieces. It carries the
    // same words as WriteFailureLine, without the program's name and the newline.
    json.BeginString("message");
    json.AnsiChars(text.pszBefore);
    if (text.pszPath) {
        json.AnsiChars("'");
        json.Chars(text.pszPath);
        json.AnsiChars("'");
    }
    json.AnsiChars(text.pszAfter);
    json.EndString();
    // Null as long as the probe has no module path, as after a bad_path failure.
    json.WideStringOrNull("module", text.pszModule);
    json.Signed("exit_code", failure.nExit);
    json.EndObject();
    json.EndObject();
}

} // namespace vormelind_probe
