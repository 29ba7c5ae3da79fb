// The version functions found at run time: LoadVersionApi and the file ladder
// with version.dll loaded for its one call, against a scripted loader whose
// version functions are scripted too and log into the same log. Each row
// proves where version.dll was loaded from, that it was loaded and freed once
// around all the reads, and what the ladder answered. Then the Win32 binding
// against the real system directory.
#include <string.h>

#include "dxver_win32.h"
#include "unit_support.h"
#include "verapi.h"

namespace
{

using vormelind_test::CallLog;
using vormelind_test::CaseName;
using vormelind_test::operator<<;
using vormelind_test::DIR_LENGTH;
using vormelind_test::FileEntry;
using vormelind_test::FileVer;
using vormelind_test::FindFileEntry;
using vormelind_test::FormatHex;
using vormelind_test::FormatInt;
using vormelind_test::GetLongDir;
using vormelind_test::kSystemDir;

// Which of the three functions the scripted version.dll lacks.
enum Missing { MISSING_NONE, MISSING_SIZE, MISSING_INFO, MISSING_QUERY };

const bool LOADS = true;
const bool REFUSES = false;

struct LoaderCase {
    const char *pszName;
    bool fLoads; // whether LoadLibraryExA gives a module
    Missing missing;
    std::vector<FileEntry> files; // readable through the scripted functions
    int nMajor;                   // the ladder's answer
    int nMinor;
    char chLetter;
    const char *pszDir = kSystemDir;
    UINT uDirResult = DIR_LENGTH;
};

HMODULE const hFakeVersion = reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x6D400000));
const DWORD kBlockSize = 400;
const size_t kFixedOffset = 40;

// What the scripted version functions log into and read from; set by the
// loader for the length of one case.
CallLog *g_pLog = NULL;
const std::vector<FileEntry> *g_pFiles = NULL;

const FileEntry *FindFile(LPCSTR pszPath)
{
    return FindFileEntry(*g_pFiles, pszPath);
}

// A readable file has a 400-byte block with a binary root and its fixed part
// 40 bytes in, where a real resource keeps it.
DWORD WINAPI FakeGetFileVersionInfoSizeA(LPCSTR pszPath, LPDWORD pdwHandle)
{
    g_pLog->push_back(std::string("GetFileVersionInfoSizeA(") + pszPath + ")");
    *pdwHandle = 0;
    return FindFile(pszPath) ? kBlockSize : 0;
}

BOOL WINAPI FakeGetFileVersionInfoA(LPCSTR pszPath, DWORD dwHandle, DWORD cb, LPVOID pBlock)
{
    g_pLog->push_back(std::string("GetFileVersionInfoA(") + pszPath + ", " +
                      FormatInt(static_cast<long>(dwHandle)) + ", " +
                      FormatInt(static_cast<long>(cb)) + ")");
    const FileEntry *pEntry = FindFile(pszPath);
    if (!pEntry || cb != kBlockSize)
        return FALSE;
    memset(pBlock, 0, cb);
    VS_FIXEDFILEINFO info;
    memset(&info, 0, sizeof(info));
    info.dwSignature = 0xFEEF04BD;
    info.dwFileVersionMS = static_cast<DWORD>(pEntry->ullVer >> 32);
    info.dwFileVersionLS = static_cast<DWORD>(pEntry->ullVer);
    memcpy(static_cast<BYTE *>(pBlock) + kFixedOffset, &info, sizeof(info));
    return TRUE;
}

BOOL WINAPI FakeVerQueryValueA(LPCVOID pBlock, LPCSTR pszSubBlock, LPVOID *ppValue, PUINT pcbValue)
{
    g_pLog->push_back(std::string("VerQueryValueA(") + pszSubBlock + ")");
    *ppValue = const_cast<BYTE *>(static_cast<const BYTE *>(pBlock)) + kFixedOffset;
    *pcbValue = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

template <class TProc> FARPROC AsFarProc(TProc pfn)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(pfn));
}

class FakeLoader
{
public:
    explicit FakeLoader(const LoaderCase &tc) : m_case(tc)
    {
        g_pLog = &log;
        g_pFiles = &m_case.files;
    }
    ~FakeLoader()
    {
        g_pLog = NULL;
        g_pFiles = NULL;
    }
    FakeLoader(const FakeLoader &) = delete;
    FakeLoader &operator=(const FakeLoader &) = delete;

    CallLog log;
    int cLoads = 0;
    int cFrees = 0;

    UINT GetSystemDirectoryA(LPSTR pszBuffer, UINT cchBuffer)
    {
        return vormelind_test::ScriptGetSystemDirectoryA(log, m_case.pszDir, m_case.uDirResult,
                                                         pszBuffer, cchBuffer);
    }

    HMODULE LoadLibraryExA(LPCSTR pszPath, HANDLE hFile, DWORD dwFlags)
    {
        log.push_back(std::string("LoadLibraryExA(") + pszPath + ", " + (hFile ? "file" : "null") +
                      ", " + FormatHex(dwFlags) + ")");
        ++cLoads;
        return m_case.fLoads ? hFakeVersion : NULL;
    }

    FARPROC GetProcAddress(HMODULE hModule, LPCSTR pszName)
    {
        log.push_back(std::string("GetProcAddress(") + NameModule(hModule) + ", " + pszName + ")");
        const std::string strName = pszName;
        if (strName == "GetFileVersionInfoSizeA")
            return m_case.missing == MISSING_SIZE ? NULL : AsFarProc(FakeGetFileVersionInfoSizeA);
        if (strName == "GetFileVersionInfoA")
            return m_case.missing == MISSING_INFO ? NULL : AsFarProc(FakeGetFileVersionInfoA);
        if (strName == "VerQueryValueA")
            return m_case.missing == MISSING_QUERY ? NULL : AsFarProc(FakeVerQueryValueA);
        return NULL;
    }

    BOOL FreeLibrary(HMODULE hModule)
    {
        log.push_back("FreeLibrary(" + NameModule(hModule) + ")");
        ++cFrees;
        return TRUE;
    }

private:
    const LoaderCase &m_case;

    static std::string NameModule(HMODULE hModule)
    {
        return hModule == hFakeVersion ? "version" : "other";
    }
};

bool IsDirectoryKnown(const LoaderCase &tc)
{
    return vormelind_test::IsScriptedDirUsable(tc.pszDir, tc.uDirResult);
}

std::string GetRealSystemDir()
{
    char szDir[MAX_PATH];
    const UINT cchDir = ::GetSystemDirectoryA(szDir, MAX_PATH);
    return cchDir != 0 && cchDir < MAX_PATH ? std::string(szDir, cchDir) : std::string();
}

bool IsReadable(const LoaderCase &tc, const char *pszFile)
{
    return FindFileEntry(tc.files, pszFile) != NULL;
}

CallLog GetExpectedCalls(const LoaderCase &tc)
{
    CallLog calls = {"GetSystemDirectoryA(260)"};
    if (!IsDirectoryKnown(tc))
        return calls;
    calls.push_back(std::string("LoadLibraryExA(") + tc.pszDir + "\\version.dll, null, " +
                    FormatHex(LOAD_WITH_ALTERED_SEARCH_PATH) + ")");
    if (!tc.fLoads)
        return calls;
    calls.push_back("GetProcAddress(version, GetFileVersionInfoSizeA)");
    calls.push_back("GetProcAddress(version, GetFileVersionInfoA)");
    calls.push_back("GetProcAddress(version, VerQueryValueA)");
    if (tc.missing != MISSING_NONE) {
        calls.push_back("FreeLibrary(version)");
        return calls;
    }
    // The ladder's reads, in the table's order, through the real system
    // directory: the ladder's own GetSystemDirectoryA is the platform's.
    const std::string strDir = GetRealSystemDir();
    for (const std::string &strFile : vormelind_test::GetLadderReads()) {
        const std::string strPath = strDir + "\\" + strFile;
        calls.push_back("GetFileVersionInfoSizeA(" + strPath + ")");
        if (!IsReadable(tc, strFile.c_str()))
            continue;
        calls.push_back("GetFileVersionInfoA(" + strPath + ", 0, 400)");
        calls.push_back("VerQueryValueA(\\)");
    }
    calls.push_back("FreeLibrary(version)");
    return calls;
}

const std::string kDir259 = GetLongDir(MAX_PATH - 1);
const std::string kDir260 = GetLongDir(MAX_PATH);

const char B = ' ';

// Files that would make the ladder answer 8.1a, were they read.
const std::vector<FileEntry> kFiles81a = {
    {"ddraw.dll", FileVer(4, 6, 0, 436)},
    {"d3d8.dll", FileVer(5, 1, 2600, 901)},
};
// And 9.0.
const std::vector<FileEntry> kFiles90 = {
    {"ddraw.dll", FileVer(4, 6, 0, 436)},
    {"d3d9.dll", FileVer(5, 3, 1, 904)},
};

LoaderCase MakeDirCase(const char *pszName, const char *pszDir, UINT uDirResult, bool fLoads,
                       int nMajor, int nMinor, char chLetter)
{
    LoaderCase tc = {pszName, fLoads, MISSING_NONE, kFiles81a, nMajor, nMinor, chLetter};
    tc.pszDir = pszDir;
    tc.uDirResult = uDirResult;
    return tc;
}

// clang-format off
const std::vector<LoaderCase> kLoaderCases = {
    // name                  loads    missing        files      answer
    {"Loaded",               LOADS,   MISSING_NONE,  kFiles81a, 8, 1, 'a'},
    {"LoadedD3d9",           LOADS,   MISSING_NONE,  kFiles90,  9, 0, B},
    {"LoadedNoFile",         LOADS,   MISSING_NONE,  {},        0, 0, B},
    // Whatever the files would say, nothing is read.
    {"LoadFails",            REFUSES, MISSING_NONE,  kFiles90,  0, 0, B},
    {"SizeFunctionMissing",  LOADS,   MISSING_SIZE,  kFiles90,  0, 0, B},
    {"InfoFunctionMissing",  LOADS,   MISSING_INFO,  kFiles90,  0, 0, B},
    {"QueryFunctionMissing", LOADS,   MISSING_QUERY, kFiles90,  0, 0, B},
    // The system directory as the loader sees it.
    MakeDirCase("Windows9xDir",      "C:\\WINDOWS\\SYSTEM", DIR_LENGTH, LOADS, 8, 1, 'a'),
    MakeDirCase("Dir259Fits",        kDir259.c_str(),       DIR_LENGTH, LOADS, 8, 1, 'a'),
    MakeDirCase("Dir260DoesNotFit",  kDir260.c_str(),       MAX_PATH,   LOADS, 0, 0, B),
    MakeDirCase("DirNeeds300",       kDir260.c_str(),       300,        LOADS, 0, 0, B),
    MakeDirCase("DirFails",          kSystemDir,            0,          LOADS, 0, 0, B),
};
// clang-format on

class LoadedFilesCase : public testing::TestWithParam<LoaderCase>
{
};

TEST_P(LoadedFilesCase, LoadsOnceFromSystemDirAndFreesAfterLastRead)
{
    const LoaderCase &tc = GetParam();
    ASSERT_FALSE(GetRealSystemDir().empty());
    FakeLoader loader(tc);
    int nMajor = -1;
    int nMinor = -1;
    char chLetter = '#';

    const HRESULT hr = vormelind::GetDXVerFromLoadedFiles(loader, &nMajor, &nMinor, &chLetter);

    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(tc.nMajor, nMajor);
    EXPECT_EQ(tc.nMinor, nMinor);
    EXPECT_EQ(tc.chLetter, chLetter);
    EXPECT_EQ(GetExpectedCalls(tc), loader.log);
    const bool fLoadAsked = IsDirectoryKnown(tc);
    EXPECT_EQ(fLoadAsked ? 1 : 0, loader.cLoads);
    // Freed once for every module handed out; nothing to free otherwise.
    EXPECT_EQ(fLoadAsked && tc.fLoads ? 1 : 0, loader.cFrees);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadedFilesCase, testing::ValuesIn(kLoaderCases), CaseName());

// LoadVersionApi on its own: the api is all set or all null.

vormelind::VersionApi MakeStaleApi()
{
    vormelind::VersionApi api;
    memset(&api, 0xCD, sizeof(api));
    return api;
}

bool IsEmpty(const vormelind::VersionApi &api)
{
    return !api.hModule && !api.pfnGetFileVersionInfoSizeA && !api.pfnGetFileVersionInfoA &&
           !api.pfnVerQueryValueA;
}

TEST(LoadVersionApi, SetsModuleAndAllThreeFunctions)
{
    const LoaderCase tc = kLoaderCases[0];
    FakeLoader loader(tc);
    vormelind::VersionApi api = MakeStaleApi();

    ASSERT_TRUE(vormelind::LoadVersionApi(loader, &api));

    EXPECT_EQ(hFakeVersion, api.hModule);
    EXPECT_EQ(&FakeGetFileVersionInfoSizeA, api.pfnGetFileVersionInfoSizeA);
    EXPECT_EQ(&FakeGetFileVersionInfoA, api.pfnGetFileVersionInfoA);
    EXPECT_EQ(&FakeVerQueryValueA, api.pfnVerQueryValueA);
    EXPECT_EQ(0, loader.cFrees);

    vormelind::FreeVersionApi(loader, &api);
    EXPECT_TRUE(IsEmpty(api));
    EXPECT_EQ(1, loader.cFrees);
}

TEST(LoadVersionApi, FailureLeavesNothingLoadedAndApiEmpty)
{
    for (const LoaderCase &tc : kLoaderCases) {
        if (tc.fLoads && tc.missing == MISSING_NONE && IsDirectoryKnown(tc))
            continue;
        FakeLoader loader(tc);
        vormelind::VersionApi api = MakeStaleApi();

        EXPECT_FALSE(vormelind::LoadVersionApi(loader, &api)) << tc.pszName;
        EXPECT_TRUE(IsEmpty(api)) << tc.pszName;
        EXPECT_EQ(loader.cLoads != 0 && tc.fLoads ? 1 : 0, loader.cFrees) << tc.pszName;

        // Freeing an empty api frees nothing.
        vormelind::FreeVersionApi(loader, &api);
        EXPECT_EQ(loader.cLoads != 0 && tc.fLoads ? 1 : 0, loader.cFrees) << tc.pszName;
    }
}

TEST(Win32FileEmptyApi, EveryFileUnreadable)
{
    vormelind::VersionApi api;
    memset(&api, 0, sizeof(api));
    vormelind::Win32File file(api);
    ULONGLONG ullVer = 0xC0C0C0C0C0C0C0C0ULL;

    const std::string strPath = GetRealSystemDir() + "\\version.dll";
    EXPECT_EQ(E_FAIL, vormelind::ReadFileVer(file, strPath.c_str(), &ullVer));
    EXPECT_EQ(0xC0C0C0C0C0C0C0C0ULL, ullVer);
}

// The Win32 binding: the system directory's own version.dll.

TEST(LoadVersionApiWin32, LoadsSystemVersionDllByFullPath)
{
    vormelind::Win32Loader loader;
    vormelind::VersionApi api = MakeStaleApi();

    ASSERT_TRUE(vormelind::LoadVersionApi(loader, &api));

    char szModule[MAX_PATH] = {0};
    ASSERT_NE(0u, GetModuleFileNameA(api.hModule, szModule, MAX_PATH));
    EXPECT_EQ(0, lstrcmpiA((GetRealSystemDir() + "\\version.dll").c_str(), szModule)) << szModule;
    EXPECT_EQ(GetProcAddress(api.hModule, "GetFileVersionInfoSizeA"),
              AsFarProc(api.pfnGetFileVersionInfoSizeA));
    EXPECT_EQ(GetProcAddress(api.hModule, "GetFileVersionInfoA"),
              AsFarProc(api.pfnGetFileVersionInfoA));
    EXPECT_EQ(GetProcAddress(api.hModule, "VerQueryValueA"), AsFarProc(api.pfnVerQueryValueA));

    vormelind::FreeVersionApi(loader, &api);
    EXPECT_TRUE(IsEmpty(api));
}

// The ladder's call leaves version.dll as it found it: unloaded again in a
// process where nothing else holds it, still there where something does
// (Wine's own USER32 imports VERSION). Loaded once and freed once is the
// fake's to prove; this is the real loader's side of it.
TEST(LoadVersionApiWin32, LadderLeavesVersionDllAsFound)
{
    const HMODULE hBefore = GetModuleHandleA("version.dll");
    vormelind::DXVerWiring dx;
    int nMajor = -1;
    int nMinor = -1;
    char chLetter = '#';

    EXPECT_EQ(S_OK, dx.GetDXVerFromFiles(&nMajor, &nMinor, &chLetter));

    EXPECT_EQ(hBefore, GetModuleHandleA("version.dll"));
    // The same answer as a ladder whose reads go through an api of our own.
    vormelind::Win32Loader loader;
    vormelind::VersionApi api;
    ASSERT_TRUE(vormelind::LoadVersionApi(loader, &api));
    vormelind::LadderWiring ladder(api);
    int nMajorOwn = -1;
    int nMinorOwn = -1;
    char chLetterOwn = '#';
    EXPECT_EQ(S_OK, vormelind::GetDXVerFromFiles(ladder, &nMajorOwn, &nMinorOwn, &chLetterOwn));
    vormelind::FreeVersionApi(loader, &api);
    EXPECT_EQ(nMajorOwn, nMajor);
    EXPECT_EQ(nMinorOwn, nMinor);
    EXPECT_EQ(chLetterOwn, chLetter);
}

} // namespace
