// GetDXVerFromFiles against a scripted system directory and file versions
// keyed by file name, logging every call: each row proves the triple and the
// exact reads and comparisons that led to it.
#include <string.h>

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

// Which outputs the caller passes as null.
enum NullMask { NULL_NONE = 0, NULL_MAJOR = 1, NULL_MINOR = 2, NULL_LETTER = 4, NULL_ALL = 7 };

struct LadderCase {
    const char *pszName;
    std::vector<FileEntry> files; // the readable files; every other one is missing
    std::vector<int> compares;    // the gated tests that ask CompareVer64, in order
    int nMajor;
    int nMinor;
    char chLetter;
    const char *pszDir = kSystemDir;
    UINT uDirResult = DIR_LENGTH;
    int nullMask = NULL_NONE;
};

// The gated tests that take CompareVer64 on a first part of 5, with the file
// each one reads and its threshold for that first part.
struct GatedTest {
    int nTest;
    const char *pszFile;
    ULONGLONG ullThreshold5;
};

const GatedTest kGatedTests[] = {
    {11, "ddraw.dll", FileVer(5, 1, 2258, 400)},
    {12, "d3d8.dll", FileVer(5, 1, 2600, 881)},
    {13, "d3d8.dll", FileVer(5, 1, 2600, 901)},
    {15, "dpnet.dll", FileVer(5, 2, 3677, 134)},
};

// The reads of one call, in order; the read after which each gated test runs.
struct LadderRead {
    const char *pszFile;
    int nGatedFirst; // 0 when none
    int nGatedSecond;
};

// clang-format off
const LadderRead kReads[] = {
    {"ddraw.dll",   0,  0},
    {"d3drg8x.dll", 0,  0},
    {"ddraw.dll",   0,  0},
    {"dplayx.dll",  0,  0},
    {"ddraw.dll",   0,  0},
    {"dinput.dll",  0,  0},
    {"ddraw.dll",   11, 0},
    {"d3d8.dll",    12, 13},
    {"mpg2splt.ax", 0,  0},
    {"dpnet.dll",   15, 0},
    {"d3d9.dll",    0,  0},
};
// clang-format on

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

ULONGLONG FindFileVer(const LadderCase &tc, const char *pszFile)
{
    const FileEntry *pEntry = FindFileEntry(tc.files, pszFile);
    return pEntry ? pEntry->ullVer : 0;
}

bool IsCompareExpected(const LadderCase &tc, int nTest)
{
    for (int nCompare : tc.compares) {
        if (nCompare == nTest)
            return true;
    }
    return false;
}

void AddExpectedCompare(const LadderCase &tc, int nTest, CallLog &calls)
{
    if (nTest == 0 || !IsCompareExpected(tc, nTest))
        return;
    for (const GatedTest &gated : kGatedTests) {
        if (gated.nTest == nTest)
            calls.push_back("CompareVer64(" + FormatFileVer(FindFileVer(tc, gated.pszFile)) + ", " +
                            FormatFileVer(gated.ullThreshold5) + ")");
    }
}

bool IsDirectoryKnown(const LadderCase &tc)
{
    return vormelind_test::IsScriptedDirUsable(tc.pszDir, tc.uDirResult);
}

// The directory as the ladder may use it: at most 259 characters.
std::string GetUsableDir(const LadderCase &tc)
{
    return std::string(tc.pszDir).substr(0, 259);
}

CallLog GetExpectedCalls(const LadderCase &tc)
{
    CallLog calls = {"GetSystemDirectoryA(260)"};
    if (!IsDirectoryKnown(tc))
        return calls;
    for (const LadderRead &read : kReads) {
        calls.push_back("ReadFileVer(" + GetUsableDir(tc) + "\\" + read.pszFile + ")");
        AddExpectedCompare(tc, read.nGatedFirst, calls);
        AddExpectedCompare(tc, read.nGatedSecond, calls);
    }
    return calls;
}

const std::string kDir259 = GetLongDir(259);
const std::string kDir260 = GetLongDir(260);

const char B = ' ';

// What Wine 8 ships in its system directory.
const std::vector<FileEntry> kWineFiles = {
    {"ddraw.dll", FileVer(5, 3, 1, 904)}, {"dplayx.dll", FileVer(5, 3, 1, 904)},
    {"d3d8.dll", FileVer(5, 3, 1, 904)},  {"dinput.dll", FileVer(5, 1, 2600, 881)},
    {"dpnet.dll", FileVer(5, 3, 0, 900)}, {"d3d9.dll", FileVer(5, 3, 1, 904)},
};

std::vector<FileEntry> GetWineFilesWithoutD3d9()
{
    std::vector<FileEntry> files = kWineFiles;
    files.pop_back();
    return files;
}

// Every file at a version that passes each of its tests.
const std::vector<FileEntry> kAllPassing = {
    {"ddraw.dll", FileVer(4, 8, 0, 400)},  {"d3drg8x.dll", FileVer(4, 4, 0, 70)},
    {"dplayx.dll", FileVer(4, 6, 3, 518)}, {"dinput.dll", FileVer(4, 7, 0, 716)},
    {"d3d8.dll", FileVer(4, 8, 1, 901)},   {"mpg2splt.ax", FileVer(6, 3, 1, 885)},
    {"dpnet.dll", FileVer(4, 9, 0, 134)},
};

std::vector<FileEntry> GetAllPassingWithD3d9(ULONGLONG ullD3d9)
{
    std::vector<FileEntry> files = kAllPassing;
    files.push_back({"d3d9.dll", ullD3d9});
    return files;
}

LadderCase MakeDirCase(const char *pszName, const char *pszDir, UINT uDirResult,
                       std::vector<FileEntry> files, std::vector<int> compares, int nMajor,
                       int nMinor, char chLetter)
{
    LadderCase tc = {pszName, files, compares, nMajor, nMinor, chLetter};
    tc.pszDir = pszDir;
    tc.uDirResult = uDirResult;
    return tc;
}

LadderCase MakeNullCase(const char *pszName, int nullMask, std::vector<FileEntry> files,
                        std::vector<int> compares, int nMajor, int nMinor, char chLetter)
{
    LadderCase tc = {pszName, files, compares, nMajor, nMinor, chLetter};
    tc.nullMask = nullMask;
    return tc;
}

// clang-format off
const std::vector<LadderCase> kLadderCases = {
    // Nothing there.
    {"NoFileReadable", {}, {}, 0, 0, B},
    // Every threshold at and just below, the file alone.
    {"Test1At",           {{"ddraw.dll", FileVer(4, 2, 0, 95)}},     {}, 1, 0, B},
    {"Test1Below",        {{"ddraw.dll", FileVer(4, 2, 0, 94)}},     {}, 0, 0, B},
    {"Test2At",           {{"ddraw.dll", FileVer(4, 3, 0, 1096)}},   {}, 2, 0, B},
    {"Test2Below",        {{"ddraw.dll", FileVer(4, 3, 0, 1095)}},   {}, 1, 0, B},
    {"Test3At",           {{"ddraw.dll", FileVer(4, 4, 0, 68)}},     {}, 3, 0, B},
    {"Test3Below",        {{"ddraw.dll", FileVer(4, 4, 0, 67)}},     {}, 2, 0, B},
    {"Test4At",           {{"d3drg8x.dll", FileVer(4, 4, 0, 70)}},   {}, 3, 0, 'a'},
    {"Test4Below",        {{"d3drg8x.dll", FileVer(4, 4, 0, 69)}},   {}, 0, 0, B},
    {"Test5At",           {{"ddraw.dll", FileVer(4, 5, 0, 155)}},    {}, 5, 0, B},
    {"Test5Below",        {{"ddraw.dll", FileVer(4, 5, 0, 154)}},    {}, 3, 0, B},
    {"Test6At",           {{"ddraw.dll", FileVer(4, 6, 0, 318)}},    {}, 6, 0, B},
    {"Test6Below",        {{"ddraw.dll", FileVer(4, 6, 0, 317)}},    {}, 5, 0, B},
    {"Test7At",           {{"ddraw.dll", FileVer(4, 6, 0, 436)}},    {}, 6, 1, B},
    {"Test7Below",        {{"ddraw.dll", FileVer(4, 6, 0, 435)}},    {}, 6, 0, B},
    {"Test8At",           {{"dplayx.dll", FileVer(4, 6, 3, 518)}},   {}, 6, 1, 'a'},
    {"Test8Below",        {{"dplayx.dll", FileVer(4, 6, 3, 517)}},   {}, 0, 0, B},
    {"Test9At",           {{"ddraw.dll", FileVer(4, 7, 0, 700)}},    {}, 7, 0, B},
    {"Test9Below",        {{"ddraw.dll", FileVer(4, 7, 0, 699)}},    {}, 6, 1, B},
    {"Test10At",          {{"dinput.dll", FileVer(4, 7, 0, 716)}},   {}, 7, 0, 'a'},
    {"Test10Below",       {{"dinput.dll", FileVer(4, 7, 0, 715)}},   {}, 0, 0, B},
    {"Test11First4At",    {{"ddraw.dll", FileVer(4, 8, 0, 400)}},    {}, 8, 0, B},
    {"Test11First4Below", {{"ddraw.dll", FileVer(4, 8, 0, 399)}},    {}, 7, 0, B},
    {"Test11First4High",  {{"ddraw.dll", FileVer(4, 65535, 65535, 65535)}}, {}, 8, 0, B},
    {"Test11First5At",    {{"ddraw.dll", FileVer(5, 1, 2258, 400)}}, {11}, 8, 0, B},
    {"Test11First5Below", {{"ddraw.dll", FileVer(5, 1, 2258, 399)}}, {11}, 7, 0, B},
    {"Test11First5Low",   {{"ddraw.dll", FileVer(5, 0, 0, 0)}},      {11}, 7, 0, B},
    {"Test11First6",      {{"ddraw.dll", FileVer(6, 0, 0, 0)}},      {}, 7, 0, B},
    {"Test11First6High",  {{"ddraw.dll", FileVer(6, 65535, 65535, 65535)}}, {}, 7, 0, B},
    // Versions compare unsigned: a first part of 32768 passes every plain test.
    {"Test11First32768",  {{"ddraw.dll", FileVer(32768, 0, 0, 0)}},  {}, 7, 0, B},
    {"Test11First3",      {{"ddraw.dll", FileVer(3, 65535, 65535, 65535)}}, {}, 0, 0, B},
    {"Test12First4At",    {{"d3d8.dll", FileVer(4, 8, 1, 881)}},     {}, 8, 1, B},
    {"Test12First4Below", {{"d3d8.dll", FileVer(4, 8, 1, 880)}},     {}, 0, 0, B},
    {"Test12First5At",    {{"d3d8.dll", FileVer(5, 1, 2600, 881)}},  {12, 13}, 8, 1, B},
    {"Test12First5Below", {{"d3d8.dll", FileVer(5, 1, 2600, 880)}},  {12, 13}, 0, 0, B},
    {"Test13First4At",    {{"d3d8.dll", FileVer(4, 8, 1, 901)}},     {}, 8, 1, 'a'},
    {"Test13First4Below", {{"d3d8.dll", FileVer(4, 8, 1, 900)}},     {}, 8, 1, B},
    {"Test13First5At",    {{"d3d8.dll", FileVer(5, 1, 2600, 901)}},  {12, 13}, 8, 1, 'a'},
    {"Test13First5Below", {{"d3d8.dll", FileVer(5, 1, 2600, 900)}},  {12, 13}, 8, 1, B},
    {"Test13First6",      {{"d3d8.dll", FileVer(6, 0, 0, 0)}},       {}, 0, 0, B},
    {"Test14At",          {{"mpg2splt.ax", FileVer(6, 3, 1, 885)}},  {}, 8, 1, 'b'},
    {"Test14Below",       {{"mpg2splt.ax", FileVer(6, 3, 1, 884)}},  {}, 0, 0, B},
    {"Test14HigherFirst", {{"mpg2splt.ax", FileVer(7, 0, 0, 0)}},    {}, 8, 1, 'b'},
    {"Test15First4At",    {{"dpnet.dll", FileVer(4, 9, 0, 134)}},    {}, 8, 2, B},
    {"Test15First4Below", {{"dpnet.dll", FileVer(4, 9, 0, 133)}},    {}, 0, 0, B},
    {"Test15First5At",    {{"dpnet.dll", FileVer(5, 2, 3677, 134)}}, {15}, 8, 2, B},
    {"Test15First5Below", {{"dpnet.dll", FileVer(5, 2, 3677, 133)}}, {15}, 0, 0, B},
    {"Test15First6",      {{"dpnet.dll", FileVer(6, 0, 0, 0)}},      {}, 0, 0, B},
    // The ungated tests take any first part above theirs.
    {"DdrawFirst6PassesUngated", {{"ddraw.dll", FileVer(6, 0, 0, 0)}, {"dinput.dll", FileVer(4, 7, 0, 716)}}, {}, 7, 0, 'a'},
    // The later test wins, and d3d9.dll ends the ladder at 9.0.
    {"D3d8AndDpnet",      {{"d3d8.dll", FileVer(5, 1, 2600, 901)}, {"dpnet.dll", FileVer(5, 2, 3677, 134)}}, {12, 13, 15}, 8, 2, B},
    {"DpnetBelowMpg2Passes", {{"dpnet.dll", FileVer(5, 2, 3677, 133)}, {"mpg2splt.ax", FileVer(6, 3, 1, 885)}}, {15}, 8, 1, 'b'},
    {"DplayxThenDdraw7",  {{"dplayx.dll", FileVer(4, 6, 3, 518)}, {"ddraw.dll", FileVer(4, 7, 0, 700)}}, {}, 7, 0, B},
    {"AllPassingNoD3d9",  kAllPassing, {}, 8, 2, B},
    {"AllPassingD3d9",    GetAllPassingWithD3d9(FileVer(4, 9, 0, 904)), {}, 9, 0, B},
    {"D3d9OnlyZero",      {{"d3d9.dll", 0}},                         {}, 9, 0, B},
    {"D3d9OnlyLow",       {{"d3d9.dll", FileVer(1, 0, 0, 0)}},       {}, 9, 0, B},
    {"D3d9OnlyMax",       {{"d3d9.dll", ~0ULL}},                     {}, 9, 0, B},
    {"D3d9WithLowDdraw",  {{"ddraw.dll", FileVer(4, 2, 0, 94)}, {"d3d9.dll", FileVer(5, 3, 1, 904)}}, {}, 9, 0, B},
    {"WineFiles",         kWineFiles, {11, 12, 13, 15}, 9, 0, B},
    {"WineFilesNoD3d9",   GetWineFilesWithoutD3d9(), {11, 12, 13, 15}, 8, 2, B},
    // The system directory.
    MakeDirCase("DirFails",          kSystemDir,      0,    kAllPassing, {}, 0, 0, B),
    MakeDirCase("DirFailsWithD3d9",  kSystemDir,      0,    GetAllPassingWithD3d9(0), {}, 0, 0, B),
    MakeDirCase("DirTooLong260",     kDir260.c_str(), 260,  kWineFiles, {}, 0, 0, B),
    MakeDirCase("DirTooLong300",     kDir260.c_str(), 300,  kWineFiles, {}, 0, 0, B),
    MakeDirCase("DirLongest259",     kDir259.c_str(), 259,  kWineFiles, {11, 12, 13, 15}, 9, 0, B),
    // 260 characters and no terminator: the ladder cuts the text at 259.
    MakeDirCase("DirUnterminated",   kDir260.c_str(), 20,   {{"ddraw.dll", FileVer(4, 2, 0, 95)}}, {}, 1, 0, B),
    MakeDirCase("DirTrailingSlash",  "C:\\",          DIR_LENGTH, {{"dinput.dll", FileVer(4, 7, 0, 716)}}, {}, 7, 0, 'a'),
    // Null outputs: the others are still written, every file is still read.
    MakeNullCase("NullMajor",        NULL_MAJOR,  kAllPassing, {}, 8, 2, B),
    MakeNullCase("NullMinor",        NULL_MINOR,  kAllPassing, {}, 8, 2, B),
    MakeNullCase("NullLetter",       NULL_LETTER, {{"mpg2splt.ax", FileVer(6, 3, 1, 885)}}, {}, 8, 1, 'b'),
    MakeNullCase("NullAll",          NULL_ALL,    kWineFiles, {11, 12, 13, 15}, 9, 0, B),
    MakeNullCase("NullAllNoneFound", NULL_ALL,    {}, {}, 0, 0, B),
    MakeNullCase("NullMajorD3d9",    NULL_MAJOR,  {{"d3d9.dll", 0}}, {}, 9, 0, B),
    MakeNullCase("NullLetterNone",   NULL_LETTER, {}, {}, 0, 0, B),
};
// clang-format on

const int kJunkMajor = 0x5A5A5A5A;
const int kJunkMinor = -0x3C3C3C3C;
const char kJunkLetter = '#';

class GetDXVerFromFilesCase : public testing::TestWithParam<LadderCase>
{
};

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

    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(GetExpectedCalls(tc), ladder.log);
    // Whatever the caller held is replaced, unless it passed null.
    EXPECT_EQ(tc.nullMask & NULL_MAJOR ? kJunkMajor : tc.nMajor, nMajor);
    EXPECT_EQ(tc.nullMask & NULL_MINOR ? kJunkMinor : tc.nMinor, nMinor);
    EXPECT_EQ(tc.nullMask & NULL_LETTER ? kJunkLetter : tc.chLetter, chLetter);
}

INSTANTIATE_TEST_SUITE_P(Table, GetDXVerFromFilesCase, testing::ValuesIn(kLadderCases), CaseName());

} // namespace
