// GetDXVer through the built module with the diagnostic provider switched
// off, so the file ladder answers from the files really in the system
// directory. Each case runs in a prefix of its own, made for it and thrown
// away after it (see tests/dx/CMakeLists.txt), and puts fixtures in place of
// the ladder's files there.
#include <gtest/gtest.h>

#include "case_name.h"
#include "module.h"
#include "system_dir.h"
#include "wine_path.h"

namespace
{

using vormelind_test::CaseName;
using vormelind_test::operator<<;

using vormelind_test::FileEntry;
using vormelind_test::LadderRelease;
using vormelind_test::LadderStep;
using vormelind_test::ToFileVer;

std::string GetFixturePath(const std::string &strFixture)
{
    return vormelind_test::JoinPath(vormelind_test::ToWinePath(VORMELIND_DX_FIXTURE_DIR),
                                    strFixture.c_str());
}

// One file of a case: put the fixture in place under the ladder's name, or
// remove the file when strFixture is empty.
struct LadderFile {
    std::string strName;
    std::string strFixture;
};

struct LadderCase {
    std::string strName;
    bool fWineFiles; // start from the prefix's own files; else from none
    std::vector<LadderFile> files;
    unsigned long ulPacked;
    std::string strText;
};

// The fixture that tests/dx/CMakeLists.txt makes for a file version a.b.c.d:
// v<a>_<b>_<c>_<d>.dll.
std::string GetFixtureName(ULONGLONG ullVer)
{
    return "v" + vormelind_test::GetFileVerName("", ullVer).substr(1) + ".dll";
}

std::string FormatRelease(const LadderRelease &rel)
{
    std::string strText = std::to_string(rel.nMajor) + "." + std::to_string(rel.nMinor);
    if (rel.chLetter != ' ')
        strText += rel.chLetter;
    return strText;
}

// One file alone at one version, answered as the table says.
LadderCase MakeStepCase(const LadderStep &step, ULONGLONG ullThreshold, const char *pszHow,
                        ULONGLONG ullVer)
{
    const LadderRelease rel = vormelind_test::GetTableAnswer({{step.pszFile, ullVer}});
    return {vormelind_test::GetFileVerName(step.pszFile, ullThreshold) + "_" + pszHow,
            false,
            {{step.pszFile, GetFixtureName(ullVer)}},
            rel.Pack(),
            FormatRelease(rel)};
}

// Every threshold (both of a gated step) at and just below it; the step that
// takes any version at 0.0.0.0, a version like any other, so that a reader
// that took it for a failure would answer 0.0.
void AddStepCases(std::vector<LadderCase> &cases, const LadderStep &step)
{
    if (step.eKind == vormelind_test::STEP_READABLE) {
        cases.push_back(MakeStepCase(step, 0, "readable", 0));
        return;
    }
    std::vector<ULONGLONG> thresholds = {ToFileVer(step.rgwThreshold)};
    if (step.eKind == vormelind_test::STEP_GATED)
        thresholds.push_back(ToFileVer(step.rgwThreshold5));
    for (ULONGLONG ullThreshold : thresholds) {
        cases.push_back(MakeStepCase(step, ullThreshold, "at", ullThreshold));
        cases.push_back(MakeStepCase(step, ullThreshold, "below", ullThreshold - 1));
    }
}

// The prefix's own files without the final one: the table's answer for them.
LadderCase MakeWineWithoutFinalCase()
{
    std::vector<FileEntry> files;
    for (const FileEntry &file : vormelind_test::GetWineLadderFiles()) {
        if (std::string(file.pszFile) != vormelind_test::GetFinalFile())
            files.push_back(file);
    }
    const LadderRelease rel = vormelind_test::GetTableAnswer(files);
    return {"WineFilesWithoutFinal",
            true,
            {{vormelind_test::GetFinalFile(), ""}},
            rel.Pack(),
            FormatRelease(rel)};
}

// Answers written out where they make a point of their own. Fixtures just
// below a threshold carry the threshold as product version, which must not
// count.
std::vector<LadderCase> MakeLadderCases()
{
    std::vector<LadderCase> cases = {
        {"WineFiles", true, {}, 0x00090000, "9.0"},
        MakeWineWithoutFinalCase(),
        {"NoFiles", false, {}, 0x00000000, "0.0"},
        // First part 6 passes every ungated ddraw test and fails the 8.0 gate.
        {"DdrawFirstPart6", false, {{"ddraw.dll", "v6_3_1_885.dll"}}, 0x00070000, "7.0"},
        {"DpnetWithD3d8",
         false,
         {{"d3d8.dll", "v5_1_2600_901.dll"}, {"dpnet.dll", "v5_2_3677_134.dll"}},
         0x00080200,
         "8.2"},
        {"DpnetBelowWithMpg2splt",
         false,
         {{"mpg2splt.ax", "v6_3_1_885.dll"}, {"dpnet.dll", "v5_2_3677_133.dll"}},
         0x00080102,
         "8.1b"},
        // Unreadable files count as missing, and the ladder goes on past them.
        {"D3d9PlainText",
         false,
         {{"ddraw.dll", "v5_1_2258_400.dll"}, {"d3d9.dll", "plain.txt"}},
         0x00080000,
         "8.0"},
        {"D3d9NoVersionResource",
         false,
         {{"ddraw.dll", "v5_1_2258_400.dll"}, {"d3d9.dll", "noversion.dll"}},
         0x00080000,
         "8.0"},
        {"DdrawUnreadableBeforeD3d8",
         false,
         {{"ddraw.dll", "noversion.dll"},
          {"dinput.dll", "plain.txt"},
          {"d3d8.dll", "v5_1_2600_900.dll"}},
         0x00080100,
         "8.1"},
    };
    for (const LadderStep &step : vormelind_test::LADDER_STEPS)
        AddStepCases(cases, step);
    return cases;
}

const std::vector<LadderCase> LADDER_CASES = MakeLadderCases();

class LadderTest : public testing::TestWithParam<LadderCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_files.Open()) << m_files.GetError();
        ASSERT_TRUE(m_module.Load(VORMELIND_DX_DLL))
            << "cannot load " << VORMELIND_DX_DLL << ", error " << m_module.GetLoadError();
    }

    // Empty when the files are in place, else what went wrong.
    std::string PlaceFiles(const LadderCase &lc)
    {
        if (!lc.fWineFiles && !m_files.RemoveAll())
            return "cannot remove the ladder's files";
        for (const LadderFile &lf : lc.files) {
            if (lf.strFixture.empty()) {
                if (!m_files.Remove(lf.strName.c_str()))
                    return "cannot remove " + lf.strName;
                continue;
            }
            const std::string strFixture = GetFixturePath(lf.strFixture);
            if (!vormelind_test::IsPresent(strFixture))
                return "no fixture " + strFixture +
                       " (tests/dx/CMakeLists.txt makes them from the ladder table's rows)";
            if (!m_files.Put(lf.strName.c_str(), strFixture))
                return "cannot put " + lf.strFixture + " in place of " + lf.strName;
        }
        return std::string();
    }

    vormelind_test::OwnSystemDir m_files;
    vormelind_test::Module m_module;
};

TEST_P(LadderTest, AnswersFromFilesInPlace)
{
    const LadderCase &lc = GetParam();
    ASSERT_EQ("", PlaceFiles(lc)) << "cannot set up the system directory";

    unsigned long ulVersion = 0xDEADBEEF;
    char szVersion[VORMELIND_DX_TEXT_MAX];
    EXPECT_EQ(VORMELIND_S_OK, m_module.pfnGetDXVer(&ulVersion, szVersion, sizeof(szVersion)));
    const char *const pszTodo = "the built module's ladder (dxver/ladder.h) against the answer "
                                "of tests/support/ladder.json: the unit suite's "
                                "GetDXVerFromFilesCase cases name the step that differs";
    EXPECT_EQ(lc.ulPacked, ulVersion) << pszTodo;
    EXPECT_EQ(lc.strText, szVersion) << pszTodo;
}

INSTANTIATE_TEST_SUITE_P(Cases, LadderTest, testing::ValuesIn(LADDER_CASES), CaseName());

// ---- The prefix as the table describes it ------------------------------------

// The file version of a file, or 0 with fRead false when it has none.
ULONGLONG ReadFileVersion(const std::string &strPath, bool &fRead)
{
    fRead = false;
    DWORD dwHandle = 0;
    const DWORD cbBlock = GetFileVersionInfoSizeA(strPath.c_str(), &dwHandle);
    if (cbBlock == 0)
        return 0;
    std::vector<BYTE> block(cbBlock);
    void *pValue = NULL;
    UINT cbValue = 0;
    if (!GetFileVersionInfoA(strPath.c_str(), 0, cbBlock, block.data()) ||
        !VerQueryValueA(block.data(), "\\", &pValue, &cbValue) ||
        cbValue < sizeof(VS_FIXEDFILEINFO))
        return 0;
    const VS_FIXEDFILEINFO *pInfo = static_cast<const VS_FIXEDFILEINFO *>(pValue);
    fRead = true;
    return static_cast<ULONGLONG>(pInfo->dwFileVersionMS) << 32 | pInfo->dwFileVersionLS;
}

class PrefixFiles : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_files.Open()) << m_files.GetError(); }

    vormelind_test::OwnSystemDir m_files;
};

// Wine's own files under the ladder's names, as the cases that start from
// them expect: each file of the table there at its version, and no other.
TEST_F(PrefixFiles, HoldWhatTheWineTableSays)
{
    const std::vector<FileEntry> wine = vormelind_test::GetWineLadderFiles();
    for (const std::string &strFile : vormelind_test::GetLadderFiles()) {
        const FileEntry *pExpected = vormelind_test::FindFileByName(wine, strFile.c_str());
        bool fRead = false;
        const ULONGLONG ullVer = ReadFileVersion(m_files.GetPath(strFile.c_str()), fRead);
        EXPECT_EQ(pExpected != NULL, fRead)
            << strFile
            << (fRead ? " is in the prefix (" +
                            vormelind_test::GetFileVerName(strFile.c_str(), ullVer) +
                            "): add it with its version to \"wine_files\" in "
                            "tests/support/ladder.json, and its name to files_native in "
                            "cmake/wine-run.sh"
                      : std::string(" is in \"wine_files\" of tests/support/ladder.json but "
                                    "not readable in the prefix: take it out there"));
        if (pExpected && fRead) {
            EXPECT_EQ(vormelind_test::GetFileVerName(strFile.c_str(), pExpected->ullVer),
                      vormelind_test::GetFileVerName(strFile.c_str(), ullVer))
                << "give " << strFile
                << " the prefix's version in \"wine_files\" of tests/support/ladder.json";
        }
    }
}

// The DLL override names, each with its mode, of WINEDLLOVERRIDES
// ("a,b=n;c=d").
std::vector<std::pair<std::string, std::string>> ParseOverrides(const std::string &strOverrides)
{
    std::vector<std::pair<std::string, std::string>> overrides;
    for (const std::string &strGroup : vormelind_test::SplitText(strOverrides, ';')) {
        const size_t iEquals = strGroup.find('=');
        const std::string strMode =
            iEquals == std::string::npos ? "" : strGroup.substr(iEquals + 1);
        for (const std::string &strName :
             vormelind_test::SplitText(strGroup.substr(0, iEquals), ','))
            overrides.push_back({strName, strMode});
    }
    return overrides;
}

// Every mode given for the name, comma-separated; "(none)" when there is none.
std::string GetOverrideModes(const std::string &strOverrides, const std::string &strName)
{
    std::string strModes;
    for (const std::pair<std::string, std::string> &entry : ParseOverrides(strOverrides)) {
        if (entry.first == strName)
            strModes += (strModes.empty() ? "" : ",") + entry.second;
    }
    return strModes.empty() ? "(none)" : strModes;
}

// Wine reports its builtin's version for a file named like a builtin unless
// that name is native: every file Wine ships under a ladder name must be, in
// the files_native set of cmake/wine-run.sh that this suite runs under.
TEST(LadderOverrides, WineFilesReadAsTheyAre)
{
    char szOverrides[4096] = "";
    const DWORD cch = GetEnvironmentVariableA("WINEDLLOVERRIDES", szOverrides, sizeof(szOverrides));
    ASSERT_LT(cch, sizeof(szOverrides));
    for (const vormelind_test::WineLadderFile &file : vormelind_test::WINE_LADDER_FILES) {
        std::string strName = file.pszFile;
        if (strName.size() > 4 && strName.compare(strName.size() - 4, 4, ".dll") == 0)
            strName.resize(strName.size() - 4);
        EXPECT_EQ("n", GetOverrideModes(szOverrides, strName))
            << file.pszFile << " in WINEDLLOVERRIDES=" << szOverrides
            << ": add its name to the files_native set of cmake/wine-run.sh";
    }
}

// ---- A prefix of the case's own --------------------------------------------

using vormelind_test::ReadFileBytes;

// How many names the file has; 0 when it cannot tell.
DWORD GetLinkCount(const std::string &strPath)
{
    const HANDLE hFile = CreateFileA(strPath.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL fRead = GetFileInformationByHandle(hFile, &info);
    CloseHandle(hFile);
    return fRead ? info.nNumberOfLinks : 0;
}

// The folder under drive_c that holds this process's system directory: a
// 32-bit process in a 64-bit prefix is shown syswow64 as system32.
std::string GetSystemFolder()
{
    BOOL fWow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &fWow64) && fWow64 ? "windows\\syswow64"
                                                                  : "windows\\system32";
}

// The template this case's prefix was copied from, as the marker names it.
std::string GetTemplatePath(const vormelind_test::OwnSystemDir &files)
{
    std::vector<BYTE> bytes;
    if (!ReadFileBytes(
            vormelind_test::JoinPath(files.GetPrefix(), vormelind_test::OWN_PREFIX_MARKER), bytes))
        return std::string();
    std::string strPath(bytes.begin(), bytes.end());
    while (!strPath.empty() && (strPath.back() == '\n' || strPath.back() == '\r'))
        strPath.pop_back();
    return vormelind_test::ToWinePath(strPath);
}

// Every other prefix's copy of a file is a link to the template's or a copy
// of its own that no other test writes. So while the template's copy keeps
// its bytes, whatever a case does to the file in its prefix reaches no other
// prefix. The prefix shares Wine's files of the ladder with the template
// (hard links), which is what makes this worth checking.
TEST(OwnPrefix, ReplacingFilesLeavesTheTemplatesCopies)
{
    vormelind_test::OwnSystemDir files;
    ASSERT_TRUE(files.Open()) << files.GetError();
    const std::string strTemplate = GetTemplatePath(files);
    ASSERT_NE("", strTemplate) << "the prefix names no template";
    const std::string strTemplateDir = strTemplate + "\\drive_c\\" + GetSystemFolder();
    std::vector<BYTE> fixture;
    ASSERT_TRUE(ReadFileBytes(GetFixturePath("noversion.dll"), fixture));
    const std::vector<BYTE> written(4096, 0x5A);
    for (const vormelind_test::WineLadderFile &file : vormelind_test::WINE_LADDER_FILES) {
        SCOPED_TRACE(file.pszFile);
        const std::string strOwn = files.GetPath(file.pszFile);
        const std::string strShared = vormelind_test::JoinPath(strTemplateDir, file.pszFile);
        std::vector<BYTE> before;
        std::vector<BYTE> bytes;
        ASSERT_TRUE(ReadFileBytes(strShared, before)) << strShared;
        ASSERT_TRUE(ReadFileBytes(strOwn, bytes)) << strOwn;
        EXPECT_TRUE(bytes == before) << strOwn << " is not the template's copy";
        // cmake/wine-prefix.sh links the files of 64 KiB or more; an arm64
        // Wine's ladder files are stubs of a few KiB, which each prefix has
        // a copy of.
        if (before.size() >= 65536)
            EXPECT_GT(GetLinkCount(strOwn), 1u) << strOwn << " is no link to the template's copy";
        else
            EXPECT_EQ(1u, GetLinkCount(strOwn)) << strOwn << " is small, yet shared";

        ASSERT_TRUE(files.Put(file.pszFile, GetFixturePath("noversion.dll")));
        ASSERT_TRUE(ReadFileBytes(strOwn, bytes));
        EXPECT_TRUE(bytes == fixture) << "Put left " << strOwn << " as it was";
        ASSERT_TRUE(files.Write(file.pszFile, written));
        ASSERT_TRUE(ReadFileBytes(strOwn, bytes));
        EXPECT_TRUE(bytes == written) << "Write left " << strOwn << " as it was";
        EXPECT_EQ(1u, GetLinkCount(strOwn));

        ASSERT_TRUE(ReadFileBytes(strShared, bytes));
        EXPECT_TRUE(bytes == before) << "replacing " << strOwn << " changed " << strShared;
    }
}

} // namespace
