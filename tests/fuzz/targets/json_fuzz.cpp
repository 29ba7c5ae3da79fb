// The probe's JSON writer and report: whatever UTF-16 they are given (lone
// surrogates, NULs, control characters, very long), the output is strict
// JSON in UTF-8 that reads back to the text given, a lone surrogate read back
// as U+FFFD; system code page text reads back as the code page makes it.
#include "json_writer.h"
#include "report.h"

#include <string.h>

#include <memory>
#include <string>

#include "fuzz_support.h"
#include "strict_json.h"

namespace
{

using vormelind_fuzz::ConsumeUtf16;
using vormelind_fuzz::StrictJson;

class StringSink : public vormelind_probe::TextSink
{
public:
    void Put(const char *psz) override { text += psz; }
    void PutWide(const wchar_t *psz) override
    {
        for (; *psz; ++psz)
            text += *psz < 0x80 ? static_cast<char>(*psz) : '?';
    }

    std::string text;
};

// What a string of UTF-16 reads back as: its characters up to the first NUL.
std::u32string ExpectWide(const wchar_t *psz)
{
    return vormelind_fuzz::CodePoints(psz);
}

// What code page text reads back as: the code page's characters, at most
// 511 of them (the writer's documented cut).
std::u32string ExpectAnsi(const char *psz)
{
    std::wstring strWide(strlen(psz) + 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, psz, -1, &strWide[0], static_cast<int>(strWide.size()));
    if (wcslen(strWide.c_str()) > 511)
        strWide.resize(511);
    return ExpectWide(strWide.c_str());
}

// Text as long as the longest path from a short input too: a piece of the
// input, repeated.
std::wstring ConsumeLongUtf16(FuzzedDataProvider &data, size_t cchMax)
{
    // Rarely: such text takes a thousand times as long to write and check.
    const bool fRepeat = data.ConsumeIntegralInRange(0, 255) == 0;
    const size_t cRepeats = fRepeat ? data.ConsumeIntegralInRange<size_t>(1, cchMax) : 1;
    const std::wstring strPiece = ConsumeUtf16(data, cchMax);
    std::wstring str;
    for (size_t i = 0; i < cRepeats && str.size() + strPiece.size() <= cchMax; ++i)
        str += strPiece;
    return str;
}

std::u32string Member(const StrictJson &json, const char *pszPath)
{
    const auto it = json.Strings().find(pszPath);
    FUZZ_CHECK(it != json.Strings().end());
    return it->second;
}

bool HasMember(const StrictJson &json, const char *pszPath)
{
    return json.Strings().count(pszPath) != 0;
}

std::string ConsumeAnsi(FuzzedDataProvider &data, size_t cbMax)
{
    std::string str = data.ConsumeRandomLengthString(cbMax);
    return str.substr(0, strlen(str.c_str()));
}

StrictJson ReadBack(const std::string &strText)
{
    StrictJson json;
    if (!json.Parse(strText)) {
        fprintf(stderr, "not strict JSON:\n%s\n", strText.c_str());
        FUZZ_CHECK(!"the output is strict JSON");
    }
    return json;
}

// The writer's every kind of member.
void FuzzWriter(FuzzedDataProvider &data)
{
    using namespace vormelind_probe;
    const std::wstring strWide = ConsumeUtf16(data, 4000);
    const std::wstring strPiece = ConsumeUtf16(data, 40);
    const std::string strAnsi = ConsumeAnsi(data, 1200);
    const bool fNull = data.ConsumeBool();
    StringSink sink;
    JsonWriter json(sink);
    json.BeginObject();
    json.String("wide", strWide.c_str());
    json.AnsiStringOrNull("ansi", fNull ? nullptr : strAnsi.c_str());
    json.WideStringOrNull("wide_or_null", fNull ? nullptr : strPiece.c_str());
    json.BeginObject("nested");
    json.Signed("signed", data.ConsumeIntegral<long>());
    json.UnsignedOrNull("unsigned", data.ConsumeBool(), data.ConsumeIntegral<unsigned long>());
    json.BeginString("pieces");
    json.Chars(strPiece.c_str());
    json.AnsiChars(strAnsi.c_str());
    json.Chars(strWide.c_str());
    json.EndString();
    json.EndObject();
    json.EndObject();

    const StrictJson back = ReadBack(sink.text);
    FUZZ_CHECK(Member(back, "/wide") == ExpectWide(strWide.c_str()));
    FUZZ_CHECK(HasMember(back, "/ansi") == !fNull);
    if (!fNull) {
        FUZZ_CHECK(Member(back, "/ansi") == ExpectAnsi(strAnsi.c_str()));
        FUZZ_CHECK(Member(back, "/wide_or_null") == ExpectWide(strPiece.c_str()));
    }
    // Pieces are escaped one by one: a pair split between two of them is two
    // lone halves.
    FUZZ_CHECK(Member(back, "/nested/pieces") == ExpectWide(strPiece.c_str()) +
                                                     ExpectAnsi(strAnsi.c_str()) +
                                                     ExpectWide(strWide.c_str()));
}

void ConsumeOsFacts(FuzzedDataProvider &data, vormelind_probe::OsFacts *pOs)
{
    pOs->fHasVersion = data.ConsumeBool();
    pOs->osvi.dwMajorVersion = data.ConsumeIntegral<DWORD>();
    pOs->osvi.dwMinorVersion = data.ConsumeIntegral<DWORD>();
    pOs->osvi.dwBuildNumber = data.ConsumeIntegral<DWORD>();
    pOs->osvi.dwPlatformId = data.ConsumeIntegral<DWORD>();
    pOs->osvi.wProductType = data.ConsumeIntegral<BYTE>();
    pOs->osvi.wSuiteMask = data.ConsumeIntegral<WORD>();
    pOs->osvi.wServicePackMajor = data.ConsumeIntegral<WORD>();
    pOs->osvi.wServicePackMinor = data.ConsumeIntegral<WORD>();
    pOs->wNativeArch = data.ConsumeIntegral<WORD>();
    pOs->fHasMetrics = data.ConsumeBool();
    pOs->nServerR2 = data.ConsumeIntegral<int>();
    pOs->nMediaCenter = data.ConsumeIntegral<int>();
    pOs->fHasTrueVersion = data.ConsumeBool();
    pOs->dwTrueMajor = data.ConsumeIntegral<DWORD>();
    pOs->dwTrueMinor = data.ConsumeIntegral<DWORD>();
    pOs->dwTrueBuild = data.ConsumeIntegral<DWORD>();
}

// The report of any facts: the probe fills every field, ends the path in
// its buffer and the DirectX text in its last byte.
void FuzzReport(FuzzedDataProvider &data)
{
    using namespace vormelind_probe;
    std::unique_ptr<Report> pReport(new Report());
    Report &report = *pReport;
    const std::wstring strPath = ConsumeLongUtf16(data, c_cchPathMax + 8);
    const size_t cchPath = strPath.size() < c_cchPathMax ? strPath.size() : c_cchPathMax - 1;
    wmemcpy(report.szPath, strPath.c_str(), cchPath);
    report.szPath[cchPath] = L'\0';
    report.fHasFileVer = data.ConsumeBool();
    for (WORD &wPart : report.rgwFileVer)
        wPart = data.ConsumeIntegral<WORD>();
    ConsumeOsFacts(data, &report.os);
    report.dwOSCode = data.ConsumeIntegral<DWORD>();
    report.wSPVer = data.ConsumeIntegral<WORD>();
    report.hrDX = data.ConsumeIntegral<long>();
    report.dwDXPacked = data.ConsumeIntegral<DWORD>();
    const std::string strDX = data.ConsumeBytesAsString(sizeof(report.szDXText));
    memcpy(report.szDXText, strDX.data(), strDX.size());
    report.szDXText[sizeof(report.szDXText) - 1] = '\0';
    report.nAddA = data.ConsumeIntegral<int>();
    report.nAddB = data.ConsumeIntegral<int>();
    report.nAddSum = data.ConsumeIntegral<int>();

    StringSink sink;
    WriteReportJson(sink, report);
    const StrictJson back = ReadBack(sink.text);
    FUZZ_CHECK(Member(back, "/module/path") == ExpectWide(report.szPath));
    FUZZ_CHECK(HasMember(back, "/directx/text") == (report.hrDX >= 0));
    if (report.hrDX >= 0)
        FUZZ_CHECK(Member(back, "/directx/text") == ExpectAnsi(report.szDXText));

    StringSink plain;
    WriteReportPlain(plain, report);
    FUZZ_CHECK(!plain.text.empty() && plain.text.back() == '\n');
}

// A failure of any kind, with any texts around any path.
void FuzzFailure(FuzzedDataProvider &data)
{
    using namespace vormelind_probe;
    const Failure failure =
        data.PickValueInArray({c_failBadPath, c_failUnknownOption, c_failTwoModules, c_failNotFound,
                               c_failNotLoadable, c_failMissingExport, c_failModuleFault});
    const std::string strBefore = ConsumeAnsi(data, 80);
    const std::string strAfter = ConsumeAnsi(data, 80);
    const std::wstring strPath = ConsumeUtf16(data, 600);
    const std::wstring strModule = ConsumeUtf16(data, 600);
    const bool fPath = data.ConsumeBool();
    const bool fModule = data.ConsumeBool();
    const FailureText text = {strBefore.c_str(), fPath ? strPath.c_str() : nullptr,
                              strAfter.c_str(), fModule ? strModule.c_str() : nullptr};

    StringSink sink;
    WriteFailureJson(sink, failure, text);
    const StrictJson back = ReadBack(sink.text);
    std::u32string strMessage = ExpectAnsi(strBefore.c_str());
    if (fPath)
        strMessage += U"'" + ExpectWide(strPath.c_str()) + U"'";
    strMessage += ExpectAnsi(strAfter.c_str());
    FUZZ_CHECK(Member(back, "/error/message") == strMessage);
    FUZZ_CHECK(HasMember(back, "/error/module") == fModule);
    if (fModule)
        FUZZ_CHECK(Member(back, "/error/module") == ExpectWide(strModule.c_str()));

    StringSink line;
    WriteFailureLine(line, text);
    FUZZ_CHECK(!line.text.empty() && line.text.back() == '\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbData, size_t cbData)
{
    FuzzedDataProvider data(pbData, cbData);
    switch (data.ConsumeIntegralInRange(0, 2)) {
    case 0:
        FuzzWriter(data);
        break;
    case 1:
        FuzzReport(data);
        break;
    default:
        FuzzFailure(data);
        break;
    }
    return 0;
}
