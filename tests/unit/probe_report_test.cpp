// The probe's report in both forms, and a failure in both forms, for
// reports that reach every branch: a full one, one with nothing to name, and
// one whose system reads apart from what the module was given.
#include "probe_support.h"
#include "report.h"

#include <memory>

namespace
{

using vormelind_probe::FailureText;
using vormelind_probe::Report;
using vormelind_test::StringSink;
using vormelind_test::operator<<;

// Wine's default 64-bit prefix, as the module answers there.
std::unique_ptr<Report> MakeWin7Report()
{
    // The fields not set below must start at zero: the full JSON report expects suite_mask,
    // service_pack_minor and both sm_ values as 0, and nothing here assigns them.
    std::unique_ptr<Report> pReport(new Report());
    Report &r = *pReport;
    // The copy has no length check, so the literal must fit szPath. Its single backslashes come
    // out unchanged in the plain form and doubled in the JSON form.
    wcscpy(r.szPath, L"C:\\kit\\bin\\Vormelind.dll");
    // Without this flag the version reads "not available" in the plain form and null in JSON, as
    // MakeEmptyReport shows, so the four parts below count for nothing on their own.
    r.fHasFileVer = true;
    r.rgwFileVer[0] = 1;
    r.rgwFileVer[1] = 1;
    r.rgwFileVer[2] = 0;
    r.rgwFileVer[3] = 1;
    // Guards the osvi block: with the flag clear, the keys from major to service_pack_minor are
    // null rather than 0, so an unread version cannot pass for a real zero.
    r.os.fHasVersion = true;
    r.os.osvi.dwMajorVersion = 6;
    r.os.osvi.dwMinorVersion = 1;
    r.os.osvi.dwBuildNumber = 7601;
    r.os.osvi.dwPlatformId = 2;
    r.os.osvi.wProductType = 1;
    r.os.osvi.wServicePackMajor = 1;
    // Has no flag of its own. In the empty report it therefore prints as 0 while its neighbours
    // print as null.
    r.os.wNativeArch = 9;
    // Makes the two sm_ metrics, left at zero here, print as 0 instead of null.
    r.os.fHasMetrics = true;
    // The true version below equals the reported 6.1.7601, so the plain Version line carries no
    // remark about what the system itself reports.
    r.os.fHasTrueVersion = true;
    r.os.dwTrueMajor = 6;
    r.os.dwTrueMinor = 1;
    r.os.dwTrueBuild = 7601;
    // The JSON form also splits the code into halves: 0x20090002 gives family 0x2009, which is
    // 8201, and variant 2.
    r.dwOSCode = VORMELIND_OS_7_X64;
    // Separate from osvi.wServicePackMajor above: the JSON form writes both, this one as the
    // top-level service_pack, which stays 0 in the empty report where service_pack_major is null.
    r.wSPVer = 1;
    r.hrDX = 0;
    // The high word is the major version, the next byte the minor and the low byte the letter
    // counted from a: 9, 0 and 3 make 9.0c. The text below is set by hand, so change both
    // together.
    r.dwDXPacked = 0x00090003;
    strcpy(r.szDXText, "9.0c");
    r.nAddA = 2;
    r.nAddB = 3;
    r.nAddSum = 5;
    return pReport;
}

// A stand-in that identifies nothing, on a system whose facts are unread.
std::unique_ptr<Report> MakeEmptyReport()
{
    // Every flag stays false and the code stays 0, which is what drives the writers into their
    // "not available" and null branches.
    std::unique_ptr<Report> pReport(new Report());
    Report &r = *pReport;
    wcscpy(r.szPath, L"C:\\odd\\Vormelind.dll");
    // The value does not fit a positive 32-bit long, so the cast turns it negative. The JSON
    // result is then 0x80004005 - 0x100000000 = -2147467259, while the hex form keeps the original
    // digits.
    r.hrDX = static_cast<long>(0x80004005UL);
    r.nAddA = 2;
    r.nAddB = 3;
    // Deliberately not 2 + 3: the writers must show the sum the report holds and not work it out
    // themselves.
    r.nAddSum = -1;
    return pReport;
}

// Windows 10 to a host without a manifest, and a code the table lacks.
std::unique_ptr<Report> MakeCappedReport(unsigned long dwCode)
{
    // Starts from the Windows 7 report and overrides what differs. The path, file version, major
    // version 6 and the sum carry over, so a change there also alters the text expected of the
    // capped report.
    std::unique_ptr<Report> pReport = MakeWin7Report();
    Report &r = *pReport;
    r.os.osvi.dwMinorVersion = 2;
    r.os.osvi.dwBuildNumber = 9200;
    r.os.osvi.wServicePackMajor = 0;
    // Differs from the 6.2.9200 set above, which makes the plain form add "(the system itself
    // reports 10.0.18362)".
    r.os.dwTrueMajor = 10;
    r.os.dwTrueMinor = 0;
    r.os.dwTrueBuild = 18362;
    r.dwOSCode = dwCode;
    // Clears the 1 inherited from the Windows 7 report; the expected line is "Service pack:
    // none".
    r.wSPVer = 0;
    // Major 8, minor 1 and a low byte of 0, meaning no letter: the JSON letter is null and the
    // text plain "8.1".
    r.dwDXPacked = 0x00080100;
    strcpy(r.szDXText, "8.1");
    return pReport;
}

TEST(ReportPlain, FullReport)
{
    StringSink sink;
    // The temporary unique_ptr lives until the end of this full expression, so the report outlasts
    // the call that reads it.
    vormelind_probe::WriteReportPlain(sink, *MakeWin7Report());
    // The whole text is compared, so the padding that starts each value in column 16, the eight
    // hex digits and the final newline are all part of what is fixed.
    EXPECT_EQ("Module:        C:\\kit\\bin\\Vormelind.dll\n"
              "File version:  1.1.0.1\n"
              "Windows:       Windows 7, x64 (code 0x20090002)\n"
              "Version:       6.1.7601\n"
              "Service pack:  1\n"
              "DirectX:       9.0c (packed 0x00090003)\n"
              "Add(2, 3):     5\n",
              sink.text);
}

TEST(ReportPlain, NothingToName)
{
    StringSink sink;
    vormelind_probe::WriteReportPlain(sink, *MakeEmptyReport());
    // The wording differs by field: a zero code is "not identified", a service pack of 0 is
    // "none", and a failed DirectX query shows its result in place of a packed value.
    EXPECT_EQ("Module:        C:\\odd\\Vormelind.dll\n"
              "File version:  not available (no readable version resource)\n"
              "Windows:       not identified (code 0x00000000)\n"
              "Version:       not available\n"
              "Service pack:  none\n"
              "DirectX:       not found (GetDXVer returned 0x80004005)\n"
              "Add(2, 3):     -1\n",
              sink.text);
}

TEST(ReportPlain, CappedVersionWithCaveat)
{
    StringSink sink;
    vormelind_probe::WriteReportPlain(sink, *MakeCappedReport(VORMELIND_OS_8_X64));
    // The caveat follows the Windows line as two lines of its own, indented to the value column.
    EXPECT_EQ("Module:        C:\\kit\\bin\\Vormelind.dll\n"
              "File version:  1.1.0.1\n"
              "Windows:       Windows 8, x64 (code 0x20120002)\n"
              "               (Windows 8.1 and later also read as Windows 8 to a host without\n"
              "               a compatibility manifest, like this probe)\n"
              "Version:       6.2.9200 (the system itself reports 10.0.18362)\n"
              "Service pack:  none\n"
              "DirectX:       8.1 (packed 0x00080100)\n"
              "Add(2, 3):     5\n",
              sink.text);
}

TEST(ReportPlain, CodeOutsideTheTable)
{
    StringSink sink;
    vormelind_probe::WriteReportPlain(sink, *MakeCappedReport(0x20150001UL));
    // A nonzero code without a table entry gets a different wording from code 0, and the code
    // itself is still shown. A search is enough here, as the other cases compare the full layout.
    EXPECT_NE(std::string::npos,
              sink.text.find("Windows:       not in the code table (code 0x20150001)\n"))
        << sink.text;
    // The version facts are the same as in the case before, 6.2 against a true 10.0, and only the
    // code differs. The caveat must therefore hang on the Windows 8 code, not on the mismatch.
    EXPECT_EQ(std::string::npos, sink.text.find("8.1 and later")) << sink.text;
}

// Shared by the report and failure documents. It stops after the comma so that a test can append
// "module" or "error" next, and the joined literals need VORMELIND_VERSION_STRING to be a string
// literal.
const char c_szJsonHead[] =
    "{\n  \"schema\": 1,\n  \"probe_version\": \"" VORMELIND_VERSION_STRING "\",\n";

TEST(ReportJson, FullReport)
{
    StringSink sink;
    vormelind_probe::WriteReportJson(sink, *MakeWin7Report());
    // The adjacent literals join into one before the + applies, and the std::string on the left is
    // needed because two character arrays cannot be added. Key order and indentation are compared
    // exactly.
    EXPECT_EQ(std::string(c_szJsonHead) + "  \"module\": {\n"
                                          "    \"path\": \"C:\\\\kit\\\\bin\\\\Vormelind.dll\",\n"
                                          "    \"file_version\": \"1.1.0.1\"\n"
                                          "  },\n"
                                          "  \"windows\": {\n"
                                          "    \"code\": 537460738,\n"
                                          "    \"code_hex\": \"0x20090002\",\n"
                                          "    \"name\": \"Windows 7, x64\",\n"
                                          "    \"family\": 8201,\n"
                                          "    \"variant\": 2,\n"
                                          "    \"caveat\": null\n"
                                          "  },\n"
                                          "  \"os\": {\n"
                                          "    \"major\": 6,\n"
                                          "    \"minor\": 1,\n"
                                          "    \"build\": 7601,\n"
                                          "    \"platform_id\": 2,\n"
                                          "    \"product_type\": 1,\n"
                                          "    \"suite_mask\": 0,\n"
                                          "    \"service_pack_major\": 1,\n"
                                          "    \"service_pack_minor\": 0,\n"
                                          "    \"native_architecture\": 9,\n"
                                          "    \"sm_serverr2\": 0,\n"
                                          "    \"sm_mediacenter\": 0,\n"
                                          "    \"true_major\": 6,\n"
                                          "    \"true_minor\": 1,\n"
                                          "    \"true_build\": 7601\n"
                                          "  },\n"
                                          "  \"service_pack\": 1,\n"
                                          "  \"directx\": {\n"
                                          "    \"result\": 0,\n"
                                          "    \"result_hex\": \"0x00000000\",\n"
                                          "    \"packed\": 589827,\n"
                                          "    \"packed_hex\": \"0x00090003\",\n"
                                          "    \"major\": 9,\n"
                                          "    \"minor\": 0,\n"
                                          "    \"letter\": \"c\",\n"
                                          "    \"text\": \"9.0c\"\n"
                                          "  },\n"
                                          "  \"add\": {\n"
                                          "    \"a\": 2,\n"
                                          "    \"b\": 3,\n"
                                          "    \"sum\": 5\n"
                                          "  }\n"
                                          "}\n",
              sink.text);
}

TEST(ReportJson, NothingToNameIsNull)
{
    StringSink sink;
    vormelind_probe::WriteReportJson(sink, *MakeEmptyReport());
    // Null marks what could not be read or named, while code, family, variant, service_pack and
    // the packed version stay as numeric zeros. A reader of the JSON must tell the two apart.
    EXPECT_EQ(std::string(c_szJsonHead) + "  \"module\": {\n"
                                          "    \"path\": \"C:\\\\odd\\\\Vormelind.dll\",\n"
                                          "    \"file_version\": null\n"
                                          "  },\n"
                                          "  \"windows\": {\n"
                                          "    \"code\": 0,\n"
                                          "    \"code_hex\": \"0x00000000\",\n"
                                          "    \"name\": null,\n"
                                          "    \"family\": 0,\n"
                                          "    \"variant\": 0,\n"
                                          "    \"caveat\": null\n"
                                          "  },\n"
                                          "  \"os\": {\n"
                                          "    \"major\": null,\n"
                                          "    \"minor\": null,\n"
                                          "    \"build\": null,\n"
                                          "    \"platform_id\": null,\n"
                                          "    \"product_type\": null,\n"
                                          "    \"suite_mask\": null,\n"
                                          "    \"service_pack_major\": null,\n"
                                          "    \"service_pack_minor\": null,\n"
                                          "    \"native_architecture\": 0,\n"
                                          "    \"sm_serverr2\": null,\n"
                                          "    \"sm_mediacenter\": null,\n"
                                          "    \"true_major\": null,\n"
                                          "    \"true_minor\": null,\n"
                                          "    \"true_build\": null\n"
                                          "  },\n"
                                          "  \"service_pack\": 0,\n"
                                          "  \"directx\": {\n"
                                          "    \"result\": -2147467259,\n"
                                          "    \"result_hex\": \"0x80004005\",\n"
                                          "    \"packed\": 0,\n"
                                          "    \"packed_hex\": \"0x00000000\",\n"
                                          "    \"major\": 0,\n"
                                          "    \"minor\": 0,\n"
                                          "    \"letter\": null,\n"
                                          "    \"text\": null\n"
                                          "  },\n"
                                          "  \"add\": {\n"
                                          "    \"a\": 2,\n"
                                          "    \"b\": 3,\n"
                                          "    \"sum\": -1\n"
                                          "  }\n"
                                          "}\n",
              sink.text);
}

TEST(ReportJson, CaveatAndLetterlessVersion)
{
    StringSink sink;
    vormelind_probe::WriteReportJson(sink, *MakeCappedReport(VORMELIND_OS_8_X64));
    // Checks just the parts that neither full document above reaches: a caveat with text, a true
    // version apart from the reported one, and a text without a letter.
    for (const char *pszPart :
         {"    \"name\": \"Windows 8, x64\",\n", "    \"caveat\": \"Windows 8.1 and later",
          "    \"true_major\": 10,\n", "    \"letter\": null,\n", "    \"text\": \"8.1\"\n"})
        EXPECT_NE(std::string::npos, sink.text.find(pszPart)) << pszPart << "\nin\n" << sink.text;
}

struct FailureCase {
    const char *pszName;
    // In order: the words before a path, the path or null, the words after it, and the module or
    // null. A path that is present is put in single quotes between the two texts.
    FailureText text;
    const char *pszLine;    // after "vormelind-probe: "
    // Held without its enclosing quotes, which the test adds. Backslashes and double quotes are
    // escaped here, but the single quotes around a path are not.
    const char *pszMessage; // as JSON writes it
    // Unlike the message, this carries its own quotes, so that a missing module can be a bare null
    // and not the string "null".
    const char *pszModule;  // as JSON writes it
};

// clang-format off
const FailureCase kFailureCases[] = {
    {"NoPath",      {"cannot find the probe's own path", nullptr, "", nullptr},
                    "cannot find the probe's own path", "cannot find the probe's own path", "null"},
    {"PathQuoted",  {"unknown option ", L"--x", " (try --help)", nullptr},
                    "unknown option '--x' (try --help)", "unknown option '--x' (try --help)", "null"},
    {"WithModule",  {"cannot load module ", L"C:\\a \"b\".dll", " (error 193)", L"C:\\a \"b\".dll"},
                    "cannot load module 'C:\\a \"b\".dll' (error 193)",
                    "cannot load module 'C:\\\\a \\\"b\\\".dll' (error 193)", "\"C:\\\\a \\\"b\\\".dll\""},
    {"OnlyAfter",   {"", nullptr, "the module faulted in GetDXVer (exception 0xC0000005)", L"C:\\m.dll"},
                    "the module faulted in GetDXVer (exception 0xC0000005)",
                    "the module faulted in GetDXVer (exception 0xC0000005)", "\"C:\\\\m.dll\""},
};
// clang-format on

class FailureForms : public testing::TestWithParam<FailureCase>
{
};

TEST_P(FailureForms, LineAndJsonSayTheSame)
{
    const FailureCase &tc = GetParam();
    // One failure kind serves all the texts, so the code "module_not_loadable" and exit code 4
    // stay fixed while message and module vary, even for a text about an unknown option.
    const vormelind_probe::Failure failure = vormelind_probe::c_failNotLoadable;

    StringSink line;
    vormelind_probe::WriteFailureLine(line, tc.text);
    // The line form shows the path unescaped and ends in one newline; the module member is not
    // printed separately.
    EXPECT_EQ(std::string("vormelind-probe: ") + tc.pszLine + "\n", line.text);

    StringSink json;
    vormelind_probe::WriteFailureJson(json, failure, tc.text);
    EXPECT_EQ(std::string(c_szJsonHead) +
                  "  \"error\": {\n"
                  "    \"code\": \"module_not_loadable\",\n"
                  "    \"message\": \"" +
                  tc.pszMessage + "\",\n    \"module\": " + tc.pszModule +
                  ",\n"
                  "    \"exit_code\": 4\n"
                  "  }\n"
                  "}\n",
              json.text);
}

// Each table row becomes a test of its own. The last argument generates the test names, which must
// be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Table, FailureForms, testing::ValuesIn(kFailureCases),
                         vormelind_test::CaseName());

// --json --version: the header every object starts with, and the commit.
TEST(VersionJson, HeaderAndCommit)
{
    StringSink json;
    vormelind_probe::WriteVersionJson(json, "0123abc");
    EXPECT_EQ(std::string(c_szJsonHead) + "  \"commit\": \"0123abc\"\n}\n", json.text);
}

} // namespace
