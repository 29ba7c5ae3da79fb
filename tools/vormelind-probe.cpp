// vormelind-probe: loads Vormelind.dll the way a host does, calls its four
// exports and reports what they answer, in plain words or as one JSON object.
//
// It links nothing of the library: the module is loaded with LoadLibrary and
// every export is looked up by name, so the probe also tells a module that
// lacks an export from one that is missing altogether. Everything is
// collected, and the module freed, before the first line is printed, so a
// failure never leaves a half report behind.
//
// The probe imports only DLLs that Windows maps from its KnownDLLs list.
// Everything else it needs (the version-resource functions, user32's metrics)
// is loaded by its full path in the system directory, so a file planted in
// the probe's folder or in the current folder is never run.
#include <algorithm>
#include <iterator>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>
#include <winternl.h>

#include "vormelind.h"

namespace
{

// The exit codes, also listed in --help and in the README.
enum ProbeExit {
    ExitReported = 0,      // report (or help) printed
    ExitInternal = 1,      // the probe could not work out a path
    ExitUsage = 2,         // unknown option, or more than one module named
    ExitNotFound = 3,      // no module at the path
    ExitNotLoadable = 4,   // a file is there, but LoadLibrary refuses it
    ExitMissingExport = 5, // the module lacks one of the four exports
    ExitModuleFault = 6,   // the module faulted during a call
};

// One kind of failure: its exit code and the name a script sees in JSON.
struct Failure {
    int nExit;
    const char *pszCode;
};

const Failure c_failBadPath = {ExitInternal, "bad_path"};
const Failure c_failUnknownOption = {ExitUsage, "unknown_option"};
const Failure c_failTwoModules = {ExitUsage, "more_than_one_module"};
const Failure c_failNotFound = {ExitNotFound, "module_not_found"};
const Failure c_failNotLoadable = {ExitNotLoadable, "module_not_loadable"};
const Failure c_failMissingExport = {ExitMissingExport, "missing_exports"};
const Failure c_failModuleFault = {ExitModuleFault, "module_fault"};

// The layout of the JSON output; a script checks it before it reads a field.
const int c_nJsonSchema = 1;

const char c_szProgram[] = "vormelind-probe";
const wchar_t c_szModuleName[] = L"Vormelind.dll";
// Long enough for any path the wide file functions accept.
const DWORD c_cchPathMax = 32768;

const char c_szHelp[] =
    "Usage: vormelind-probe [--json] [MODULE]\n"
    "       vormelind-probe --version | --help\n"
    "\n"
    "Loads Vormelind.dll, calls its four exports and reports what they answer:\n"
    "the module's path and file version, the Windows release (GetOSVer) with\n"
    "its code and the version facts it was given, the service pack (GetSPVer),\n"
    "the DirectX version (GetDXVer) with its packed number, and a sum from Add.\n"
    "\n"
    "  MODULE     the module to load: a file, or a folder that holds Vormelind.dll.\n"
    "             Without it the probe loads Vormelind.dll from its own folder.\n"
    "  --json     print the report as one JSON object; on failure print one\n"
    "             JSON object that names the error, as well as the line on stderr.\n"
    "  --version  print the probe's version.\n"
    "  --help, -h, /?\n"
    "             print this help.\n"
    "  --         take what follows as the module, even if it starts with '-'.\n"
    "\n"
    "Exit codes:\n"
    "  0  report printed (or this help, or the version)\n"
    "  1  internal error: the probe could not work out a path\n"
    "  2  bad command line: unknown option, or more than one module\n"
    "  3  module not found\n"
    "  4  module found but not loadable (not a 32-bit DLL, or it failed to start)\n"
    "  5  module lacks one of the exports Add, GetDXVer, GetOSVer, GetSPVer\n"
    "  6  the module faulted during a call\n";

struct Options {
    bool fJson;
    bool fHelp;
    bool fVersion;
    const wchar_t *pszModule; // null: beside the probe
    // The first bad argument, if any, and what the report says before it.
    const Failure *pFailure;
    const char *pszBadArgText;
    const wchar_t *pszBadArg;
};

struct Exports {
    VORMELIND_PFN_ADD pfnAdd;
    VORMELIND_PFN_GETDXVER pfnGetDXVer;
    VORMELIND_PFN_GETOSVER pfnGetOSVer;
    VORMELIND_PFN_GETSPVER pfnGetSPVer;
};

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

// What the fault handler needs to know; the probe has one thread.
struct FaultContext {
    bool fJson;
    const char *pszCurrentCall; // what the module is running
    const wchar_t *pszModule;   // null until the module path is known
};

struct OsName {
    unsigned long dwCode;
    const char *pszName;
};

// Every row of the OS code table that names a system, as the README names it.
const OsName c_rgOsNames[] = {
    {VORMELIND_OS_NT4, "Windows NT 4.0 and earlier"},
    {VORMELIND_OS_2000, "Windows 2000"},
    {VORMELIND_OS_XP_HOME, "Windows XP Home Edition"},
    {VORMELIND_OS_XP_PRO, "Windows XP Professional"},
    {VORMELIND_OS_XP_MCE, "Windows XP Media Center Edition"},
    {VORMELIND_OS_XP_X64, "Windows XP Professional x64 Edition"},
    {VORMELIND_OS_2003, "Windows Server 2003"},
    {VORMELIND_OS_2003_R2, "Windows Server 2003 R2"},
    {VORMELIND_OS_2008, "Windows Server 2008"},
    {VORMELIND_OS_VISTA, "Windows Vista"},
    {VORMELIND_OS_VISTA_X64, "Windows Vista, x64"},
    {VORMELIND_OS_7, "Windows 7"},
    {VORMELIND_OS_7_X64, "Windows 7, x64"},
    {VORMELIND_OS_8, "Windows 8"},
    {VORMELIND_OS_8_X64, "Windows 8, x64"},
};

const char c_szWindows8Caveat[] =
    "Windows 8.1 and later also read as Windows 8 to a host without a compatibility manifest, "
    "like this probe";

FaultContext g_fault = {false, "its entry point", nullptr};

// ---- Output ----------------------------------------------------------------

// Wide text in the code page that the console (or, redirected, the system) uses.
void PrintWide(FILE *pFile, const wchar_t *psz)
{
    UINT uCodePage = GetConsoleOutputCP();
    if (uCodePage == 0)
        uCodePage = CP_ACP;
    // Static: the probe has one thread, and the buffer is too big for a frame.
    static char szOut[4 * c_cchPathMax];
    int cb = WideCharToMultiByte(uCodePage, 0, psz, -1, szOut, sizeof(szOut), nullptr, nullptr);
    if (cb <= 0)
        cb = WideCharToMultiByte(CP_ACP, 0, psz, -1, szOut, sizeof(szOut), nullptr, nullptr);
    if (cb > 0)
        fputs(szOut, pFile);
}

// The inside of a JSON string; everything outside printable ASCII becomes a
// \u escape, so the output is plain ASCII whatever the code page.
void PrintJsonChars(const wchar_t *psz)
{
    for (; *psz; ++psz) {
        unsigned int ch = static_cast<unsigned int>(*psz);
        if (ch == '"' || ch == '\\')
            printf("\\%c", static_cast<char>(ch));
        else if (ch == '\n')
            fputs("\\n", stdout);
        else if (ch == '\r')
            fputs("\\r", stdout);
        else if (ch == '\t')
            fputs("\\t", stdout);
        else if (ch < 0x20 || ch >= 0x7F)
            printf("\\u%04x", ch & 0xFFFFu);
        else
            putchar(static_cast<int>(ch));
    }
}

// Text in the system's code page; every caller's text fits the buffer.
void PrintJsonAnsiChars(const char *psz)
{
    wchar_t szWide[512] = L"";
    MultiByteToWideChar(CP_ACP, 0, psz, -1, szWide, ARRAYSIZE(szWide));
    szWide[ARRAYSIZE(szWide) - 1] = L'\0';
    PrintJsonChars(szWide);
}

void PrintJsonString(const wchar_t *psz)
{
    putchar('"');
    PrintJsonChars(psz);
    putchar('"');
}

void PrintJsonAnsiString(const char *psz)
{
    putchar('"');
    PrintJsonAnsiChars(psz);
    putchar('"');
}

void PrintJsonStringOrNull(const char *psz)
{
    if (psz)
        PrintJsonAnsiString(psz);
    else
        fputs("null", stdout);
}

void PrintJsonHeader()
{
    printf("{\n  \"schema\": %d,\n  \"probe_version\": \"%s\",\n", c_nJsonSchema,
           VORMELIND_VERSION_STRING);
}

// One failure: a line on stderr, "vormelind-probe: BEFORE'PATH'AFTER", and
// with --json one object on stdout with the same message. pszModule is the
// module path once the probe has one.
int ReportFailure(bool fJson, const Failure &failure, const char *pszBefore, const wchar_t *pszPath,
                  const char *pszAfter, const wchar_t *pszModule)
{
    fprintf(stderr, "%s: %s", c_szProgram, pszBefore);
    if (pszPath) {
        fputs("'", stderr);
        PrintWide(stderr, pszPath);
        fputs("'", stderr);
    }
    fprintf(stderr, "%s\n", pszAfter);
    fflush(stderr);
    if (!fJson)
        return failure.nExit;

    PrintJsonHeader();
    printf("  \"error\": {\n    \"code\": \"%s\",\n    \"message\": \"", failure.pszCode);
    PrintJsonAnsiChars(pszBefore);
    if (pszPath) {
        putchar('\'');
        PrintJsonChars(pszPath);
        putchar('\'');
    }
    PrintJsonAnsiChars(pszAfter);
    fputs("\",\n    \"module\": ", stdout);
    if (pszModule)
        PrintJsonString(pszModule);
    else
        fputs("null", stdout);
    printf(",\n    \"exit_code\": %d\n  }\n}\n", failure.nExit);
    fflush(stdout);
    return failure.nExit;
}

// Turns a fault inside the module into one report of the failure and an exit
// code instead of the system's crash handling. The fault happened inside the
// module, never inside the runtime's output, so the handler may print.
LONG WINAPI ReportModuleFault(EXCEPTION_POINTERS *pInfo)
{
    char szAfter[128];
    snprintf(szAfter, sizeof(szAfter), "the module faulted in %s (exception 0x%08lX)",
             g_fault.pszCurrentCall,
             static_cast<unsigned long>(pInfo->ExceptionRecord->ExceptionCode));
    ReportFailure(g_fault.fJson, c_failModuleFault, "", nullptr, szAfter, g_fault.pszModule);
    ExitProcess(ExitModuleFault);
    return EXCEPTION_EXECUTE_HANDLER;
}

// ---- Arguments and the module path -----------------------------------------

bool IsHelpOption(const wchar_t *pszArg)
{
    return wcscmp(pszArg, L"--help") == 0 || wcscmp(pszArg, L"-h") == 0 ||
           wcscmp(pszArg, L"/?") == 0;
}

void NoteBadArg(Options *pOptions, const Failure &failure, const char *pszText,
                const wchar_t *pszArg)
{
    if (pOptions->pFailure)
        return;
    pOptions->pFailure = &failure;
    pOptions->pszBadArgText = pszText;
    pOptions->pszBadArg = pszArg;
}

// Reads every argument first, so that --json anywhere also shapes the report
// of a bad one; the first bad argument is the one reported.
int ParseArgs(int argc, wchar_t **argv, Options *pOptions)
{
    bool fOptionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const wchar_t *pszArg = argv[i];
        if (!fOptionsEnd && IsHelpOption(pszArg)) {
            pOptions->fHelp = true;
        } else if (!fOptionsEnd && pszArg[0] == L'-' && pszArg[1] != L'\0') {
            if (wcscmp(pszArg, L"--json") == 0)
                pOptions->fJson = true;
            else if (wcscmp(pszArg, L"--version") == 0)
                pOptions->fVersion = true;
            else if (wcscmp(pszArg, L"--") == 0)
                fOptionsEnd = true;
            else
                NoteBadArg(pOptions, c_failUnknownOption, "unknown option ", pszArg);
        } else if (pOptions->pszModule) {
            NoteBadArg(pOptions, c_failTwoModules, "more than one module given: ", pszArg);
        } else {
            pOptions->pszModule = pszArg;
        }
    }
    if (pOptions->pFailure)
        return ReportFailure(pOptions->fJson, *pOptions->pFailure, pOptions->pszBadArgText,
                             pOptions->pszBadArg, " (try --help)", nullptr);
    return ExitReported;
}

bool AppendModuleName(wchar_t *pszDir, DWORD cchDir)
{
    size_t cch = wcslen(pszDir);
    bool fSlash = cch > 0 && (pszDir[cch - 1] == L'\\' || pszDir[cch - 1] == L'/');
    size_t cchNeeded = cch + (fSlash ? 0 : 1) + wcslen(c_szModuleName) + 1;
    if (cchNeeded > cchDir)
        return false;
    if (!fSlash)
        wcscat(pszDir, L"\\");
    wcscat(pszDir, c_szModuleName);
    return true;
}

// The module path: the argument made absolute (a folder gets the module's
// name appended), or Vormelind.dll beside the probe.
int FindModulePath(const Options &options, wchar_t *pszPath, DWORD cchPath)
{
    if (options.pszModule) {
        DWORD cch = GetFullPathNameW(options.pszModule, cchPath, pszPath, nullptr);
        if (cch == 0 || cch >= cchPath)
            return ReportFailure(options.fJson, c_failBadPath, "cannot make a full path of ",
                                 options.pszModule, "", nullptr);
        DWORD dwAttr = GetFileAttributesW(pszPath);
        if (dwAttr != INVALID_FILE_ATTRIBUTES && (dwAttr & FILE_ATTRIBUTE_DIRECTORY) &&
            !AppendModuleName(pszPath, cchPath))
            return ReportFailure(options.fJson, c_failBadPath, "path too long: ", pszPath, "",
                                 nullptr);
        return ExitReported;
    }
    DWORD cch = GetModuleFileNameW(nullptr, pszPath, cchPath);
    if (cch == 0 || cch >= cchPath)
        return ReportFailure(options.fJson, c_failBadPath, "cannot find the probe's own path",
                             nullptr, "", nullptr);
    wchar_t *pszSlash = wcsrchr(pszPath, L'\\');
    if (pszSlash)
        pszSlash[1] = L'\0';
    else
        pszPath[0] = L'\0';
    if (!AppendModuleName(pszPath, cchPath))
        return ReportFailure(options.fJson, c_failBadPath, "path too long: ", pszPath, "", nullptr);
    return ExitReported;
}

// ---- Loading -----------------------------------------------------------------

// GetProcAddress hands back a generic pointer; the caller names the real
// type, and the header's VORMELIND_PROC makes the cast.
template <class TPfn> TPfn LookUpProc(HMODULE hModule, const char *pszName)
{
    return VORMELIND_PROC(TPfn, GetProcAddress(hModule, pszName));
}

// A function of a DLL that every process already has mapped (kernel32,
// ntdll); null where this system lacks it.
template <class TPfn> TPfn LookUpLoadedProc(const wchar_t *pszDll, const char *pszName)
{
    HMODULE hDll = GetModuleHandleW(pszDll);
    return hDll ? LookUpProc<TPfn>(hDll, pszName) : nullptr;
}

typedef BOOL(WINAPI *PfnSetDefaultDllDirectories)(DWORD);

PfnSetDefaultDllDirectories LookUpSetDefaultDllDirectories()
{
    return LookUpLoadedProc<PfnSetDefaultDllDirectories>(L"kernel32.dll",
                                                         "SetDefaultDllDirectories");
}

// Takes the current folder out of the DLL search path, before anything is
// loaded. Both functions are looked up: SetDllDirectoryA came with XP SP1,
// SetDefaultDllDirectories with Windows 8 (and an update of 7). The second
// leaves only the system directory, so it also drops PATH and the probe's
// own folder, and it is the one that Wine honours: there SetDllDirectoryA("")
// leaves the current folder in the search.
void ConfineDllSearch()
{
    typedef BOOL(WINAPI * PfnSetDllDirectoryA)(LPCSTR);
    PfnSetDllDirectoryA pfnSetDllDirectoryA =
        LookUpLoadedProc<PfnSetDllDirectoryA>(L"kernel32.dll", "SetDllDirectoryA");
    if (pfnSetDllDirectoryA)
        pfnSetDllDirectoryA("");
    PfnSetDefaultDllDirectories pfnSetDefaultDllDirectories = LookUpSetDefaultDllDirectories();
    if (pfnSetDefaultDllDirectories)
        pfnSetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// How a DLL named by its full path is loaded: its dependencies are looked for
// beside it and in the system directory. LOAD_WITH_ALTERED_SEARCH_PATH would
// bring back the current folder and PATH, so it is used only where the search
// flags, which came with SetDefaultDllDirectories, do not exist.
DWORD GetLoadFlags()
{
    return LookUpSetDefaultDllDirectories()
               ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
               : LOAD_WITH_ALTERED_SEARCH_PATH;
}

// A system DLL, loaded by its full path in the system directory; its own
// dependencies are looked for there too. Null if it cannot be loaded.
HMODULE LoadSystemDll(const wchar_t *pszName)
{
    wchar_t szPath[MAX_PATH];
    UINT cchDir = GetSystemDirectoryW(szPath, MAX_PATH);
    if (cchDir == 0 || cchDir + 1 + wcslen(pszName) + 1 > MAX_PATH)
        return nullptr;
    wcscat(szPath, L"\\");
    wcscat(szPath, pszName);
    return LoadLibraryExW(szPath, nullptr, GetLoadFlags());
}

// The system's text for an error on one line, with "the module" for its
// inserts: the probe passes no arguments, so none may be read.
void GetSystemText(DWORD dwError, char *pszText, size_t cchText)
{
    char szRaw[256] = "";
    DWORD cch = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               dwError, 0, szRaw, sizeof(szRaw), nullptr);
    szRaw[cch < sizeof(szRaw) ? cch : sizeof(szRaw) - 1] = '\0';
    size_t ich = 0;
    for (const char *pch = szRaw; *pch && ich + 1 < cchText; ++pch) {
        if (pch[0] == '%' && pch[1] >= '1' && pch[1] <= '9') {
            const char szInsert[] = "the module";
            for (size_t i = 0; szInsert[i] && ich + 1 < cchText; ++i)
                pszText[ich++] = szInsert[i];
            ++pch;
        } else {
            pszText[ich++] = (*pch == '\r' || *pch == '\n') ? ' ' : *pch;
        }
    }
    pszText[ich] = '\0';
}

// " (error 193: <the system's text>)"
void FormatLoadError(DWORD dwError, char *pszText, size_t cchText)
{
    char szSystem[256];
    GetSystemText(dwError, szSystem, sizeof(szSystem));
    size_t cchSystem = strlen(szSystem);
    while (cchSystem > 0 && (szSystem[cchSystem - 1] == ' ' || szSystem[cchSystem - 1] == '.'))
        szSystem[--cchSystem] = '\0';
    if (cchSystem > 0)
        snprintf(pszText, cchText, " (error %lu: %s)", static_cast<unsigned long>(dwError),
                 szSystem);
    else
        snprintf(pszText, cchText, " (error %lu)", static_cast<unsigned long>(dwError));
}

int LoadModule(bool fJson, const wchar_t *pszPath, HMODULE *phModule)
{
    DWORD dwAttr = GetFileAttributesW(pszPath);
    if (dwAttr == INVALID_FILE_ATTRIBUTES || (dwAttr & FILE_ATTRIBUTE_DIRECTORY))
        return ReportFailure(fJson, c_failNotFound, "module not found: ", pszPath, "", pszPath);
    // Dependencies of the module are looked for beside it, as for a host
    // that keeps the module in its own folder.
    *phModule = LoadLibraryExW(pszPath, nullptr, GetLoadFlags());
    if (!*phModule) {
        char szError[320];
        FormatLoadError(GetLastError(), szError, sizeof(szError));
        return ReportFailure(fJson, c_failNotLoadable, "cannot load module ", pszPath, szError,
                             pszPath);
    }
    return ExitReported;
}

void NoteMissing(const void *pfn, const char *pszName, char *pszMissing, size_t cchMissing)
{
    if (pfn)
        return;
    size_t cch = strlen(pszMissing);
    snprintf(pszMissing + cch, cchMissing - cch, "%s%s", cch ? ", " : "", pszName);
}

int LookUpExports(bool fJson, HMODULE hModule, const wchar_t *pszPath, Exports *pExports)
{
    pExports->pfnAdd = LookUpProc<VORMELIND_PFN_ADD>(hModule, "Add");
    pExports->pfnGetDXVer = LookUpProc<VORMELIND_PFN_GETDXVER>(hModule, "GetDXVer");
    pExports->pfnGetOSVer = LookUpProc<VORMELIND_PFN_GETOSVER>(hModule, "GetOSVer");
    pExports->pfnGetSPVer = LookUpProc<VORMELIND_PFN_GETSPVER>(hModule, "GetSPVer");

    char szMissing[64] = "";
    NoteMissing(reinterpret_cast<const void *>(pExports->pfnAdd), "Add", szMissing,
                sizeof(szMissing));
    NoteMissing(reinterpret_cast<const void *>(pExports->pfnGetDXVer), "GetDXVer", szMissing,
                sizeof(szMissing));
    NoteMissing(reinterpret_cast<const void *>(pExports->pfnGetOSVer), "GetOSVer", szMissing,
                sizeof(szMissing));
    NoteMissing(reinterpret_cast<const void *>(pExports->pfnGetSPVer), "GetSPVer", szMissing,
                sizeof(szMissing));
    if (szMissing[0] == '\0')
        return ExitReported;
    char szAfter[96];
    snprintf(szAfter, sizeof(szAfter), " lacks the export%s %s", strchr(szMissing, ',') ? "s" : "",
             szMissing);
    return ReportFailure(fJson, c_failMissingExport, "module ", pszPath, szAfter, pszPath);
}

// ---- What is read ------------------------------------------------------------

// The version-resource functions, looked up in the system's version.dll.
struct VersionApi {
    decltype(&GetFileVersionInfoSizeW) pfnGetFileVersionInfoSizeW;
    decltype(&GetFileVersionInfoW) pfnGetFileVersionInfoW;
    decltype(&VerQueryValueW) pfnVerQueryValueW;
};

bool LookUpVersionApi(HMODULE hVersion, VersionApi *pApi)
{
    pApi->pfnGetFileVersionInfoSizeW =
        LookUpProc<decltype(&GetFileVersionInfoSizeW)>(hVersion, "GetFileVersionInfoSizeW");
    pApi->pfnGetFileVersionInfoW =
        LookUpProc<decltype(&GetFileVersionInfoW)>(hVersion, "GetFileVersionInfoW");
    pApi->pfnVerQueryValueW = LookUpProc<decltype(&VerQueryValueW)>(hVersion, "VerQueryValueW");
    return pApi->pfnGetFileVersionInfoSizeW && pApi->pfnGetFileVersionInfoW &&
           pApi->pfnVerQueryValueW;
}

bool ReadFixedFileVersion(const VersionApi &api, const wchar_t *pszPath, WORD rgwVersion[4])
{
    DWORD dwHandle = 0;
    DWORD cbInfo = api.pfnGetFileVersionInfoSizeW(pszPath, &dwHandle);
    if (cbInfo == 0)
        return false;
    void *pInfo = HeapAlloc(GetProcessHeap(), 0, cbInfo);
    if (!pInfo)
        return false;
    bool fRead = false;
    VS_FIXEDFILEINFO *pFixed = nullptr;
    UINT cbFixed = 0;
    if (api.pfnGetFileVersionInfoW(pszPath, 0, cbInfo, pInfo) &&
        api.pfnVerQueryValueW(pInfo, L"\\", reinterpret_cast<void **>(&pFixed), &cbFixed) &&
        pFixed && cbFixed >= sizeof(VS_FIXEDFILEINFO) && pFixed->dwSignature == VS_FFI_SIGNATURE) {
        rgwVersion[0] = HIWORD(pFixed->dwFileVersionMS);
        rgwVersion[1] = LOWORD(pFixed->dwFileVersionMS);
        rgwVersion[2] = HIWORD(pFixed->dwFileVersionLS);
        rgwVersion[3] = LOWORD(pFixed->dwFileVersionLS);
        fRead = true;
    }
    HeapFree(GetProcessHeap(), 0, pInfo);
    return fRead;
}

// The file version from the fixed part of the version resource, when the
// module has a well-formed one and the system's version.dll can read it.
bool ReadFileVersion(const wchar_t *pszPath, WORD rgwVersion[4])
{
    HMODULE hVersion = LoadSystemDll(L"version.dll");
    if (!hVersion)
        return false;
    VersionApi api = {};
    bool fRead = LookUpVersionApi(hVersion, &api) && ReadFixedFileVersion(api, pszPath, rgwVersion);
    FreeLibrary(hVersion);
    return fRead;
}

// The native processor, as the module reads it: GetNativeSystemInfo where
// the system has it (XP and later), else GetSystemInfo.
WORD ReadNativeArch()
{
    typedef void(WINAPI * PfnGetNativeSystemInfo)(SYSTEM_INFO *);
    PfnGetNativeSystemInfo pfnGetNativeSystemInfo =
        LookUpLoadedProc<PfnGetNativeSystemInfo>(L"kernel32.dll", "GetNativeSystemInfo");
    SYSTEM_INFO info = {};
    if (pfnGetNativeSystemInfo)
        pfnGetNativeSystemInfo(&info);
    else
        GetSystemInfo(&info);
    return info.wProcessorArchitecture;
}

// The two metrics the module reads; user32 is loaded only for them.
bool ReadMetrics(OsFacts *pOs)
{
    typedef int(WINAPI * PfnGetSystemMetrics)(int);
    HMODULE hUser = LoadSystemDll(L"user32.dll");
    if (!hUser)
        return false;
    PfnGetSystemMetrics pfnGetSystemMetrics =
        LookUpProc<PfnGetSystemMetrics>(hUser, "GetSystemMetrics");
    if (pfnGetSystemMetrics) {
        pOs->nServerR2 = pfnGetSystemMetrics(SM_SERVERR2);
        pOs->nMediaCenter = pfnGetSystemMetrics(SM_MEDIACENTER);
    }
    FreeLibrary(hUser);
    return pfnGetSystemMetrics != nullptr;
}

// RtlGetVersion answers what the system is; no missing manifest caps it.
bool ReadTrueVersion(OsFacts *pOs)
{
    typedef NTSTATUS(WINAPI * PfnRtlGetVersion)(RTL_OSVERSIONINFOW *);
    PfnRtlGetVersion pfnRtlGetVersion =
        LookUpLoadedProc<PfnRtlGetVersion>(L"ntdll.dll", "RtlGetVersion");
    RTL_OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!pfnRtlGetVersion || !NT_SUCCESS(pfnRtlGetVersion(&info)))
        return false;
    pOs->dwTrueMajor = info.dwMajorVersion;
    pOs->dwTrueMinor = info.dwMinorVersion;
    pOs->dwTrueBuild = info.dwBuildNumber;
    return true;
}

void ReadOsFacts(OsFacts *pOs)
{
    pOs->osvi.dwOSVersionInfoSize = sizeof(pOs->osvi);
    // The extended form is what the module asks for; GetVersionExA is
    // deprecated in the headers, not in the system.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    pOs->fHasVersion = GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&pOs->osvi)) != FALSE;
#pragma GCC diagnostic pop
    pOs->wNativeArch = ReadNativeArch();
    pOs->fHasMetrics = ReadMetrics(pOs);
    pOs->fHasTrueVersion = ReadTrueVersion(pOs);
}

void CallExports(const Exports &exports, Report *pReport)
{
    g_fault.pszCurrentCall = "Add";
    pReport->nAddA = 2;
    pReport->nAddB = 3;
    pReport->nAddSum = exports.pfnAdd(pReport->nAddA, pReport->nAddB);

    g_fault.pszCurrentCall = "GetOSVer";
    pReport->dwOSCode = exports.pfnGetOSVer();

    g_fault.pszCurrentCall = "GetSPVer";
    pReport->wSPVer = exports.pfnGetSPVer();

    g_fault.pszCurrentCall = "GetDXVer";
    pReport->hrDX =
        exports.pfnGetDXVer(&pReport->dwDXPacked, pReport->szDXText, sizeof(pReport->szDXText));
    // Whatever the module did, the text ends inside the buffer.
    pReport->szDXText[sizeof(pReport->szDXText) - 1] = '\0';
    g_fault.pszCurrentCall = "its entry point";
}

// ---- The report --------------------------------------------------------------

// Null for 0 (not identified) and for a code the table lacks.
const char *GetOSName(unsigned long dwCode)
{
    const OsName *pRow = std::find_if(std::begin(c_rgOsNames), std::end(c_rgOsNames),
                                      [dwCode](const OsName &row) { return row.dwCode == dwCode; });
    return pRow != std::end(c_rgOsNames) ? pRow->pszName : nullptr;
}

const char *GetOSNameText(unsigned long dwCode)
{
    const char *pszName = GetOSName(dwCode);
    if (pszName)
        return pszName;
    return dwCode == VORMELIND_OS_UNKNOWN ? "not identified" : "not in the code table";
}

// Null unless the code is of the Windows 8 family, which later systems
// also read as to a host without a manifest.
const char *GetOSCaveat(unsigned long dwCode)
{
    return VORMELIND_OS_FAMILY(dwCode) == VORMELIND_OS_FAMILY_8 ? c_szWindows8Caveat : nullptr;
}

bool HasTrueVersionApart(const OsFacts &os)
{
    return os.fHasVersion && os.fHasTrueVersion &&
           (os.dwTrueMajor != os.osvi.dwMajorVersion || os.dwTrueMinor != os.osvi.dwMinorVersion ||
            os.dwTrueBuild != os.osvi.dwBuildNumber);
}

void PrintPlainVersion(const OsFacts &os)
{
    if (!os.fHasVersion) {
        puts("Version:       not available");
        return;
    }
    printf("Version:       %lu.%lu.%lu", os.osvi.dwMajorVersion, os.osvi.dwMinorVersion,
           os.osvi.dwBuildNumber);
    if (HasTrueVersionApart(os))
        printf(" (the system itself reports %lu.%lu.%lu)", os.dwTrueMajor, os.dwTrueMinor,
               os.dwTrueBuild);
    putchar('\n');
}

void PrintPlain(const Report &report)
{
    fputs("Module:        ", stdout);
    PrintWide(stdout, report.szPath);
    fputs("\n", stdout);
    if (report.fHasFileVer)
        printf("File version:  %u.%u.%u.%u\n", report.rgwFileVer[0], report.rgwFileVer[1],
               report.rgwFileVer[2], report.rgwFileVer[3]);
    else
        puts("File version:  not available (no readable version resource)");
    printf("Windows:       %s (code 0x%08lX)\n", GetOSNameText(report.dwOSCode), report.dwOSCode);
    if (GetOSCaveat(report.dwOSCode))
        puts("               (Windows 8.1 and later also read as Windows 8 to a host without\n"
             "               a compatibility manifest, like this probe)");
    PrintPlainVersion(report.os);
    if (report.wSPVer)
        printf("Service pack:  %u\n", report.wSPVer);
    else
        puts("Service pack:  none");
    if (report.hrDX >= 0)
        printf("DirectX:       %s (packed 0x%08lX)\n", report.szDXText, report.dwDXPacked);
    else
        printf("DirectX:       not found (GetDXVer returned 0x%08lX)\n",
               static_cast<unsigned long>(report.hrDX));
    printf("Add(%d, %d):     %d\n", report.nAddA, report.nAddB, report.nAddSum);
}

// "  \"name\": value,\n" for an unsigned fact that may be missing.
void PrintJsonFact(const char *pszName, bool fHas, unsigned long dwValue, bool fLast = false)
{
    printf("    \"%s\": ", pszName);
    if (fHas)
        printf("%lu", dwValue);
    else
        fputs("null", stdout);
    fputs(fLast ? "\n" : ",\n", stdout);
}

void PrintJsonModule(const Report &report)
{
    fputs("  \"module\": {\n    \"path\": ", stdout);
    PrintJsonString(report.szPath);
    fputs(",\n    \"file_version\": ", stdout);
    if (report.fHasFileVer)
        printf("\"%u.%u.%u.%u\"", report.rgwFileVer[0], report.rgwFileVer[1], report.rgwFileVer[2],
               report.rgwFileVer[3]);
    else
        fputs("null", stdout);
    fputs("\n  },\n", stdout);
}

void PrintJsonWindows(unsigned long dwCode)
{
    printf("  \"windows\": {\n    \"code\": %lu,\n    \"code_hex\": \"0x%08lX\",\n    \"name\": ",
           dwCode, dwCode);
    PrintJsonStringOrNull(GetOSName(dwCode));
    printf(",\n    \"family\": %lu,\n    \"variant\": %lu,\n    \"caveat\": ",
           VORMELIND_OS_FAMILY(dwCode), VORMELIND_OS_VARIANT(dwCode));
    PrintJsonStringOrNull(GetOSCaveat(dwCode));
    fputs("\n  },\n", stdout);
}

void PrintJsonOs(const OsFacts &os)
{
    const OSVERSIONINFOEXA &osvi = os.osvi;
    bool fHas = os.fHasVersion;
    fputs("  \"os\": {\n", stdout);
    PrintJsonFact("major", fHas, osvi.dwMajorVersion);
    PrintJsonFact("minor", fHas, osvi.dwMinorVersion);
    PrintJsonFact("build", fHas, osvi.dwBuildNumber);
    PrintJsonFact("platform_id", fHas, osvi.dwPlatformId);
    PrintJsonFact("product_type", fHas, osvi.wProductType);
    PrintJsonFact("suite_mask", fHas, osvi.wSuiteMask);
    PrintJsonFact("service_pack_major", fHas, osvi.wServicePackMajor);
    PrintJsonFact("service_pack_minor", fHas, osvi.wServicePackMinor);
    PrintJsonFact("native_architecture", true, os.wNativeArch);
    PrintJsonFact("sm_serverr2", os.fHasMetrics, static_cast<unsigned long>(os.nServerR2));
    PrintJsonFact("sm_mediacenter", os.fHasMetrics, static_cast<unsigned long>(os.nMediaCenter));
    PrintJsonFact("true_major", os.fHasTrueVersion, os.dwTrueMajor);
    PrintJsonFact("true_minor", os.fHasTrueVersion, os.dwTrueMinor);
    PrintJsonFact("true_build", os.fHasTrueVersion, os.dwTrueBuild, true);
    fputs("  },\n", stdout);
}

void PrintJsonDirectX(const Report &report)
{
    printf("  \"directx\": {\n    \"result\": %ld,\n    \"result_hex\": \"0x%08lX\",\n"
           "    \"packed\": %lu,\n    \"packed_hex\": \"0x%08lX\",\n    \"major\": %lu,\n"
           "    \"minor\": %lu,\n    \"letter\": ",
           report.hrDX, static_cast<unsigned long>(report.hrDX), report.dwDXPacked,
           report.dwDXPacked, VORMELIND_DX_MAJOR(report.dwDXPacked),
           VORMELIND_DX_MINOR(report.dwDXPacked));
    if (VORMELIND_DX_LETTER_INDEX(report.dwDXPacked) >= 1 &&
        VORMELIND_DX_LETTER_INDEX(report.dwDXPacked) <= 26)
        printf("\"%c\"", VORMELIND_DX_LETTER(report.dwDXPacked));
    else
        fputs("null", stdout);
    fputs(",\n    \"text\": ", stdout);
    PrintJsonStringOrNull(report.hrDX >= 0 ? report.szDXText : nullptr);
    fputs("\n  },\n", stdout);
}

void PrintJson(const Report &report)
{
    PrintJsonHeader();
    PrintJsonModule(report);
    PrintJsonWindows(report.dwOSCode);
    PrintJsonOs(report.os);
    printf("  \"service_pack\": %u,\n", report.wSPVer);
    PrintJsonDirectX(report);
    printf("  \"add\": {\n    \"a\": %d,\n    \"b\": %d,\n    \"sum\": %d\n  }\n}\n", report.nAddA,
           report.nAddB, report.nAddSum);
}

// The report is large; it lives outside the stack.
Report g_report;

// Loads the module, reads everything and frees the module again.
int Probe(const Options &options, Report *pReport)
{
    wchar_t *pszPath = pReport->szPath;
    int nExit = FindModulePath(options, pszPath, c_cchPathMax);
    if (nExit != ExitReported)
        return nExit;
    // From here on a fault inside the module ends the probe with one report.
    g_fault.pszModule = pszPath;
    SetUnhandledExceptionFilter(ReportModuleFault);
    HMODULE hModule = nullptr;
    nExit = LoadModule(options.fJson, pszPath, &hModule);
    if (nExit != ExitReported)
        return nExit;
    // Report the file that was really loaded.
    DWORD cch = GetModuleFileNameW(hModule, pszPath, c_cchPathMax);
    if (cch == 0 || cch >= c_cchPathMax)
        return ReportFailure(options.fJson, c_failBadPath,
                             "cannot read the path of the loaded module", nullptr, "", nullptr);
    Exports exports = {};
    nExit = LookUpExports(options.fJson, hModule, pszPath, &exports);
    if (nExit != ExitReported)
        return nExit;

    pReport->fHasFileVer = ReadFileVersion(pszPath, pReport->rgwFileVer);
    ReadOsFacts(&pReport->os);
    CallExports(exports, pReport);
    FreeLibrary(hModule);
    // The module is gone: a fault from here on would be the probe's own.
    SetUnhandledExceptionFilter(nullptr);
    return ExitReported;
}

} // namespace

extern "C" int wmain(int argc, wchar_t **argv)
{
    // A module that cannot be loaded is reported here, not in a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    ConfineDllSearch();

    Options options = {};
    int nExit = ParseArgs(argc, argv, &options);
    if (nExit != ExitReported)
        return nExit;
    if (options.fHelp) {
        fputs(c_szHelp, stdout);
        return ExitReported;
    }
    if (options.fVersion) {
        printf("%s %s\n", c_szProgram, VORMELIND_VERSION_STRING);
        return ExitReported;
    }
    g_fault.fJson = options.fJson;

    nExit = Probe(options, &g_report);
    if (nExit != ExitReported)
        return nExit;
    if (options.fJson)
        PrintJson(g_report);
    else
        PrintPlain(g_report);
    fflush(stdout);
    return ExitReported;
}
