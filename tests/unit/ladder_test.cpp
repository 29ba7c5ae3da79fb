// GetDXVerFromFiles against a scripted system directory and file versions
// keyed by file name, logging every call: each row proves the triple and the
// exact reads and comparisons that led to it. The reads, the comparisons and
// the answers expected are the ladder table's (tests/support/ladder_table.h),
// and so are most rows: every step at its threshold and around it.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "ladder.h"
#include "unit_support.h"

namespace
{

using vormelind_test::CallLog;
using vormelind_test::CaseName;
using vormelind_test::operator<<;
using vormelind_test::DIR_LENGTH;
using vormelind_test::FileEntry;
using vormelind_test::FileVer;
using vormelind_test::FindFileEntry;
using vormelind_test::FormatFileVer;
using vormelind_test::GetLongDir;
using vormelind_test::kSystemDir;
using vormelind_test::LadderRelease;
using vormelind_test::LadderStep;
using vormelind_test::RELEASE_NONE;
using vormelind_test::ToFileVer;

// Which outputs the caller passes as null.
enum NullMask { NULL_NONE = 0, NULL_MAJOR = 1, NULL_MINOR = 2, NULL_LETTER = 4, NULL_ALL = 7 };

struct LadderCase {
    std::string strName;
    std::vector<FileEntry> files; // the readable files; every other one is missing
    LadderRelease answer;
    const char *pszDir = kSystemDir;
    UINT uDirResult = DIR_LENGTH;
    int nullMask = NULL_NONE;
};

class FakeLadder
{
public:
    explicit FakeLadder(const LadderCase &tc) : m_case(tc) {}

    CallLog log;

    UINT GetSystemDirectoryA(LPSTR pszBuffer, UINT cchBuffer)
    {
        return vormelind_test::ScriptGetSystemDirectoryA(log, m_case.pszDir, m_case.uDirResult,
                                                         pszBuffer, cchBuffer);
    }

    HRESULT ReadFileVer(LPCSTR pszPath, ULONGLONG *pFileVer)
    {
        log.push_back(std::string("ReadFileVer(") + pszPath + ")");
        if (const FileEntry *pEntry = FindFileEntry(m_case.files, pszPath)) {
            *pFileVer = pEntry->ullVer;
            return S_OK;
        }
        // A version that would pass every ungated test, were it looked at.
        *pFileVer = ~0ULL;
        return E_FAIL;
    }

    // Only the sign counts, so the fake answers with more than 1.
    int CompareVer64(ULONGLONG ullVer1, ULONGLONG ullVer2)
    {
        log.push_back("CompareVer64(" + FormatFileVer(ullVer1) + ", " + FormatFileVer(ullVer2) +
                      ")");
        if (ullVer1 == ullVer2)
            return 0;
        return ullVer1 > ullVer2 ? 7 : -7;
    }

private:
    const LadderCase &m_case;
};

bool IsDirectoryKnown(const LadderCase &tc)
{
    return vormelind_test::IsScriptedDirUsable(tc.pszDir, tc.uDirResult);
}

// The directory as the ladder may use it: at most 259 characters.
std::string GetUsableDir(const LadderCase &tc)
{
    return std::string(tc.pszDir).substr(0, 259);
}

// The calls the table asks for: every read in its order, and after each one
// a CompareVer64 for each of its gated tests on a readable first part of 5.
CallLog GetExpectedCalls(const LadderCase &tc)
{
    CallLog calls = {"GetSystemDirectoryA(260)"};
    if (!IsDirectoryKnown(tc))
        return calls;
    for (const std::vector<const LadderStep *> &steps : vormelind_test::GetLadderReadSteps()) {
        const char *pszFile = steps.front()->pszFile;
        calls.push_back("ReadFileVer(" + GetUsableDir(tc) + "\\" + pszFile + ")");
        const FileEntry *pFile = vormelind_test::FindFileByName(tc.files, pszFile);
        for (const LadderStep *pStep : steps) {
            if (pFile && vormelind_test::AsksCompare(*pStep, pFile->ullVer))
                calls.push_back("CompareVer64(" + FormatFileVer(pFile->ullVer) + ", " +
                                FormatFileVer(ToFileVer(pStep->rgwThreshold5)) + ")");
        }
    }
    return calls;
}

// A case whose answer is the table's for its files.
LadderCase MakeTableCase(const std::string &strName, const std::vector<FileEntry> &files)
{
    return {strName, files, vormelind_test::GetTableAnswer(files)};
}

// ---- Every step of the table, its file alone -------------------------------

const ULONGLONG kMaxVer = ~0ULL;

// One file alone at one version; named by the file, the threshold the case
// is about and how the version stands to it.
void AddStepCase(std::vector<LadderCase> &cases, const LadderStep &step, ULONGLONG ullThreshold,
                 const char *pszHow, ULONGLONG ullVer)
{
    cases.push_back(
        MakeTableCase(vormelind_test::GetFileVerName(step.pszFile, ullThreshold) + "_" + pszHow,
                      {{step.pszFile, ullVer}}));
}

ULONGLONG WithFirstPart(WORD wFirst, ULONGLONG ullRest)
{
    return static_cast<ULONGLONG>(wFirst) << 48 | (ullRest & 0xFFFFFFFFFFFFULL);
}

void AddPlainCases(std::vector<LadderCase> &cases, const LadderStep &step)
{
    const ULONGLONG ullThreshold = ToFileVer(step.rgwThreshold);
    AddStepCase(cases, step, ullThreshold, "at", ullThreshold);
    AddStepCase(cases, step, ullThreshold, "below", ullThreshold - 1);
    // Any higher first part passes, and versions compare unsigned: a first
    // part of 32768 is above them all.
    const WORD wFirst = vormelind_test::GetFirstPart(ullThreshold);
    AddStepCase(cases, step, ullThreshold, "first_above", WithFirstPart(wFirst + 1, 0));
    AddStepCase(cases, step, ullThreshold, "first_32768", WithFirstPart(32768, 0));
}

// First parts 4 and 5 at and below their thresholds and at the top of their
// range; 3 and 6 never pass, however high.
void AddGatedCases(std::vector<LadderCase> &cases, const LadderStep &step)
{
    const ULONGLONG ullThreshold4 = ToFileVer(step.rgwThreshold);
    const ULONGLONG ullThreshold5 = ToFileVer(step.rgwThreshold5);
    AddStepCase(cases, step, ullThreshold4, "at", ullThreshold4);
    AddStepCase(cases, step, ullThreshold4, "below", ullThreshold4 - 1);
    AddStepCase(cases, step, ullThreshold4, "first4_max", WithFirstPart(4, kMaxVer));
    AddStepCase(cases, step, ullThreshold5, "at", ullThreshold5);
    AddStepCase(cases, step, ullThreshold5, "below", ullThreshold5 - 1);
    AddStepCase(cases, step, ullThreshold5, "first5_min", WithFirstPart(5, 0));
    AddStepCase(cases, step, ullThreshold5, "first5_max", WithFirstPart(5, kMaxVer));
    AddStepCase(cases, step, ullThreshold4, "first3_max", WithFirstPart(3, kMaxVer));
    AddStepCase(cases, step, ullThreshold5, "first6", WithFirstPart(6, 0));
    AddStepCase(cases, step, ullThreshold5, "first6_max", WithFirstPart(6, kMaxVer));
}

// Any version at all, the lowest and the highest included.
void AddReadableCases(std::vector<LadderCase> &cases, const LadderStep &step)
{
    const ULONGLONG rgullVer[] = {0, FileVer(1, 0, 0, 0), kMaxVer};
    for (ULONGLONG ullVer : rgullVer)
        cases.push_back(
            MakeTableCase(vormelind_test::GetFileVerName(step.pszFile, ullVer) + "_readable",
                          {{step.pszFile, ullVer}}));
}

std::vector<LadderCase> MakeStepCases()
{
    std::vector<LadderCase> cases = {{"NoFileReadable", {}, RELEASE_NONE}};
    for (const LadderStep &step : vormelind_test::LADDER_STEPS) {
        if (step.eKind == vormelind_test::STEP_PLAIN)
            AddPlainCases(cases, step);
        else if (step.eKind == vormelind_test::STEP_GATED)
            AddGatedCases(cases, step);
        else
            AddReadableCases(cases, step);
    }
    return cases;
}

// ---- Files together ---------------------------------------------------------

std::vector<FileEntry> Without(std::vector<FileEntry> files, const char *pszFile)
{
    std::vector<FileEntry> kept;
    for (const FileEntry &file : files) {
        if (strcmp(file.pszFile, pszFile) != 0)
            kept.push_back(file);
    }
    return kept;
}

// Every file but the last at a version that passes each of its tests: the
// highest of its first-part-4 thresholds. Empty when no such version exists,
// which AllPassingVersionsPassEveryStep reports.
std::vector<FileEntry> GetAllPassing()
{
    std::vector<FileEntry> files;
    for (const std::string &strFile : vormelind_test::GetLadderFiles()) {
        if (strFile == vormelind_test::GetFinalFile())
            continue;
        ULONGLONG ullVer = 0;
        const char *pszFile = NULL;
        for (const LadderStep *pStep : vormelind_test::GetFileSteps(strFile)) {
            pszFile = pStep->pszFile;
            ullVer = std::max(ullVer, ToFileVer(pStep->rgwThreshold));
        }
        files.push_back({pszFile, ullVer});
    }
    return files;
}

std::vector<FileEntry> GetAllPassingWith(const char *pszFile, ULONGLONG ullVer)
{
    std::vector<FileEntry> files = GetAllPassing();
    files.push_back({pszFile, ullVer});
    return files;
}

LadderCase MakeDirCase(const char *pszName, const char *pszDir, UINT uDirResult,
                       const std::vector<FileEntry> &files, bool fDirUsable)
{
    LadderCase tc = MakeTableCase(pszName, files);
    if (!fDirUsable)
        tc.answer = RELEASE_NONE;
    tc.pszDir = pszDir;
    tc.uDirResult = uDirResult;
    return tc;
}

LadderCase MakeNullCase(const char *pszName, int nullMask, const std::vector<FileEntry> &files)
{
    LadderCase tc = MakeTableCase(pszName, files);
    tc.nullMask = nullMask;
    return tc;
}

const std::string kDir259 = GetLongDir(259);
const std::string kDir260 = GetLongDir(260);
const char B = ' ';
const bool USABLE = true;
const bool UNUSABLE = false;

std::vector<LadderCase> MakeFileSetCases()
{
    const std::vector<FileEntry> wine = vormelind_test::GetWineLadderFiles();
    const std::vector<FileEntry> allPassing = GetAllPassing();
    // clang-format off
    return {
        // Worked examples of the ladder, answers written out: the table must agree.
        {"Ddraw_4_6_0_436_alone",    {{"ddraw.dll", FileVer(4, 6, 0, 436)}}, {6, 1, B}},
        {"DdrawFirst6PassesUngated", {{"ddraw.dll", FileVer(6, 0, 0, 0)}, {"dinput.dll", FileVer(4, 7, 0, 716)}}, {7, 0, 'a'}},
        {"D3d8AndDpnet",             {{"d3d8.dll", FileVer(5, 1, 2600, 901)}, {"dpnet.dll", FileVer(5, 2, 3677, 134)}}, {8, 2, B}},
        {"DpnetBelowMpg2Passes",     {{"dpnet.dll", FileVer(5, 2, 3677, 133)}, {"mpg2splt.ax", FileVer(6, 3, 1, 885)}}, {8, 1, 'b'}},
        {"DplayxThenDdraw7",         {{"dplayx.dll", FileVer(4, 6, 3, 518)}, {"ddraw.dll", FileVer(4, 7, 0, 700)}}, {7, 0, B}},
        {"D3d9WithLowDdraw",         {{"ddraw.dll", FileVer(4, 2, 0, 94)}, {"d3d9.dll", FileVer(5, 3, 1, 904)}}, {9, 0, B}},
        {"AllPassingD3d9",           GetAllPassingWith("d3d9.dll", FileVer(4, 9, 0, 904)), {9, 0, B}},
        {"WineFiles",                wine, {9, 0, B}},
        // The last test wins, and the last file ends the ladder.
        MakeTableCase("AllPassingNoFinal", allPassing),
        MakeTableCase("WineFilesNoFinal",  Without(wine, vormelind_test::GetFinalFile())),
        // The system directory.
        MakeDirCase("DirFails",          kSystemDir,      0,          allPassing, UNUSABLE),
        MakeDirCase("DirFailsWithFinal", kSystemDir,      0,          GetAllPassingWith(vormelind_test::GetFinalFile(), 0), UNUSABLE),
        MakeDirCase("DirTooLong260",     kDir260.c_str(), 260,        wine, UNUSABLE),
        MakeDirCase("DirTooLong300",     kDir260.c_str(), 300,        wine, UNUSABLE),
        MakeDirCase("DirLongest259",     kDir259.c_str(), 259,        wine, USABLE),
        // 260 characters and no terminator: the ladder cuts the text at 259.
        MakeDirCase("DirUnterminated",   kDir260.c_str(), 20,         {{"ddraw.dll", FileVer(4, 2, 0, 95)}}, USABLE),
        MakeDirCase("DirTrailingSlash",  "C:\\",          DIR_LENGTH, {{"dinput.dll", FileVer(4, 7, 0, 716)}}, USABLE),
        // Null outputs: the others are still written, every file is still read.
        MakeNullCase("NullMajor",        NULL_MAJOR,  allPassing),
        MakeNullCase("NullMinor",        NULL_MINOR,  allPassing),
        MakeNullCase("NullLetter",       NULL_LETTER, {{"mpg2splt.ax", FileVer(6, 3, 1, 885)}}),
        MakeNullCase("NullAll",          NULL_ALL,    wine),
        MakeNullCase("NullAllNoneFound", NULL_ALL,    {}),
        MakeNullCase("NullMajorD3d9",    NULL_MAJOR,  {{"d3d9.dll", 0}}),
        MakeNullCase("NullLetterNone",   NULL_LETTER, {}),
    };
    // clang-format on
}

const int kJunkMajor = 0x5A5A5A5A;
const int kJunkMinor = -0x3C3C3C3C;
const char kJunkLetter = '#';

class GetDXVerFromFilesCase : public testing::TestWithParam<LadderCase>
{
};

std::vector<LadderCase> MakeAllCases()
{
    std::vector<LadderCase> cases = MakeStepCases();
    const std::vector<LadderCase> sets = MakeFileSetCases();
    cases.insert(cases.end(), sets.begin(), sets.end());
    return cases;
}

const std::vector<LadderCase> kLadderCases = MakeAllCases();

TEST_P(GetDXVerFromFilesCase, WalksWholeLadder)
{
    const LadderCase &tc = GetParam();
    FakeLadder ladder(tc);
    int nMajor = kJunkMajor;
    int nMinor = kJunkMinor;
    char chLetter = kJunkLetter;

    const HRESULT hr = vormelind::GetDXVerFromFiles(
        ladder, tc.nullMask & NULL_MAJOR ? NULL : &nMajor,
        tc.nullMask & NULL_MINOR ? NULL : &nMinor, tc.nullMask & NULL_LETTER ? NULL : &chLetter);

    const char *const pszTodo = "the ladder of dxver/ladder.h and the steps of "
                                "tests/support/ladder.json disagree: mend the one that is wrong";
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(GetExpectedCalls(tc), ladder.log) << pszTodo;
    // Whatever the caller held is replaced, unless it passed null.
    EXPECT_EQ(tc.nullMask & NULL_MAJOR ? kJunkMajor : tc.answer.nMajor, nMajor) << pszTodo;
    EXPECT_EQ(tc.nullMask & NULL_MINOR ? kJunkMinor : tc.answer.nMinor, nMinor) << pszTodo;
    EXPECT_EQ(tc.nullMask & NULL_LETTER ? kJunkLetter : tc.answer.chLetter, chLetter) << pszTodo;
}

INSTANTIATE_TEST_SUITE_P(Table, GetDXVerFromFilesCase, testing::ValuesIn(kLadderCases), CaseName());

// ---- The table itself ---------------------------------------------------------

// Reads numbered from 1 without a gap, each of one file; the releases rising,
// oldest first; one step that reads a file whatever its version, the last.
TEST(LadderTable, ReadsInOrderReleasesRisingFinalStepLast)
{
    int nRead = 0;
    const LadderStep *pPrevious = NULL;
    for (const LadderStep &step : vormelind_test::LADDER_STEPS) {
        SCOPED_TRACE(vormelind_test::GetFileVerName(step.pszFile, ToFileVer(step.rgwThreshold)));
        if (step.nRead != nRead) {
            EXPECT_EQ(nRead + 1, step.nRead) << "reads are numbered 1, 2, ... in order";
            nRead = step.nRead;
        } else {
            EXPECT_STREQ(pPrevious->pszFile, step.pszFile)
                << "the steps of one read share its file";
        }
        if (pPrevious) {
            EXPECT_LT(vormelind_test::GetRelease(*pPrevious).Pack(),
                      vormelind_test::GetRelease(step).Pack())
                << "releases rise from step to step";
        }
        const bool fLast =
            &step == &vormelind_test::LADDER_STEPS[ARRAYSIZE(vormelind_test::LADDER_STEPS) - 1];
        EXPECT_EQ(fLast, step.eKind == vormelind_test::STEP_READABLE)
            << "only the last step passes on any version";
        pPrevious = &step;
    }
}

// A gated step's thresholds have first parts 4 and 5; a plain one has none
// of the second; every name keeps a path inside the ladder's buffer.
TEST(LadderTable, ThresholdsFitTheirKindAndNamesFitThePath)
{
    for (const LadderStep &step : vormelind_test::LADDER_STEPS) {
        const ULONGLONG ullThreshold = ToFileVer(step.rgwThreshold);
        const ULONGLONG ullThreshold5 = ToFileVer(step.rgwThreshold5);
        SCOPED_TRACE(vormelind_test::GetFileVerName(step.pszFile, ullThreshold));
        if (step.eKind == vormelind_test::STEP_GATED) {
            EXPECT_EQ(4, vormelind_test::GetFirstPart(ullThreshold));
            EXPECT_EQ(5, vormelind_test::GetFirstPart(ullThreshold5));
        } else {
            EXPECT_EQ(0u, ullThreshold5);
        }
        EXPECT_LT((MAX_PATH - 1) + 1 + strlen(step.pszFile), vormelind::LADDER_BUFFER_SIZE);
    }
}

// The versions the combined rows take for "every test passes" do.
TEST(LadderTable, AllPassingVersionsPassEveryStep)
{
    const std::vector<FileEntry> files = GetAllPassing();
    EXPECT_EQ(vormelind_test::GetLadderFiles().size() - 1, files.size());
    for (const FileEntry &file : files) {
        for (const LadderStep *pStep : vormelind_test::GetFileSteps(file.pszFile)) {
            EXPECT_TRUE(vormelind_test::PassesStep(*pStep, file.ullVer))
                << FormatFileVer(file.ullVer) << " does not pass "
                << vormelind_test::GetFileVerName(file.pszFile, ToFileVer(pStep->rgwThreshold));
        }
    }
    printf("ladder table: %u steps, %u reads of %u files; %u unit cases\n",
           static_cast<unsigned>(ARRAYSIZE(vormelind_test::LADDER_STEPS)),
           static_cast<unsigned>(vormelind_test::GetLadderReads().size()),
           static_cast<unsigned>(vormelind_test::GetLadderFiles().size()),
           static_cast<unsigned>(kLadderCases.size()));
}

} // namespace
