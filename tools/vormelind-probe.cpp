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
//
// This file holds what meets the system: loading, the calls and their
// faults, and the bindings of the parts (args.h, report.h, pe_machine.h) to
// the real file functions and the standard streams.
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>
#include <winternl.h>

#include "args.h"
#include "console_text.h"
#include "failure.h"
#include "pe_machine.h"
#include "report.h"
#include "text_sink.h"
#include "threads_up.h"
#include "vormelind.h"

namespace
{

using namespace vormelind_probe;

struct Exports {
    VORMELIND_PFN_ADD pfnAdd;
    VORMELIND_PFN_GETDXVER pfnGetDXVer;
    VORMELIND_PFN_GETOSVER pfnGetOSVer;
    VORMELIND_PFN_GETSPVER pfnGetSPVer;
};

// What the fault handler needs to know; the probe has one thread.
struct FaultContext {
    bool fJson;
    const char *pszCurrentCall; // what the module is running
    const wchar_t *pszModule;   // null until the module path is known
};

FaultContext g_fault = {false, "its entry point", nullptr};

// ---- Output ----------------------------------------------------------------

// The standard handles, for ConsoleText (console_text.h).
struct Win32Console {
    typedef HANDLE Handle;

    bool IsConsole(HANDLE h)
    {
        DWORD dwMode = 0;
        return GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &dwMode);
    }

    bool WriteConsoleW(HANDLE h, const wchar_t *psz, DWORD cch)
    {
        DWORD cchWritten = 0;
        return ::WriteConsoleW(h, psz, cch, &cchWritten, nullptr) && cchWritten == cch;
    }

    void AnsiToWide(const char *psz, wchar_t *pszOut, size_t cchOut)
    {
        if (MultiByteToWideChar(CP_ACP, 0, psz, -1, pszOut, static_cast<int>(cchOut)) <= 0)
            pszOut[0] = L'\0';
        pszOut[cchOut - 1] = L'\0';
    }

    bool WriteFile(HANDLE h, const char *pb, DWORD cb)
    {
        while (cb > 0) {
            DWORD cbWritten = 0;
            if (!::WriteFile(h, pb, cb, &cbWritten, nullptr) || cbWritten == 0)
                return false;
            pb += cbWritten;
            cb -= cbWritten;
        }
        return true;
    }
};

// Text to a standard handle: UTF-16 to a console, UTF-8 to anything else.
class StdOut
{
public:
    explicit StdOut(DWORD nStdHandle) : m_text(m_console, GetStdHandle(nStdHandle)) {}
    TextSink &Sink() { return m_text; }

private:
    Win32Console m_console;
    ConsoleText<Win32Console> m_text;
};

// One failure: a line on stderr, and with --json one object on stdout with
// the same message.
int ReportFailure(bool fJson, const Failure &failure, const FailureText &text)
{
    StdOut err(STD_ERROR_HANDLE);
    WriteFailureLine(err.Sink(), text);
    if (!fJson)
        return failure.nExit;
    StdOut out(STD_OUTPUT_HANDLE);
    WriteFailureJson(out.Sink(), failure, text);
    return failure.nExit;
}

int ReportFailure(bool fJson, const Failure &failure, const char *pszBefore, const wchar_t *pszPath,
                  const char *pszAfter, const wchar_t *pszModule)
{
    return ReportFailure(fJson, failure, {pszBefore, pszPath, pszAfter, pszModule});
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

// ---- The module path -------------------------------------------------------

// The file functions FindModulePath asks.
struct Win32Paths {
    DWORD GetFullPathNameW(const wchar_t *pszName, DWORD cchPath, wchar_t *pszPath)
    {
        return ::GetFullPathNameW(pszName, cchPath, pszPath, nullptr);
    }
    DWORD GetFileAttributesW(const wchar_t *pszPath) { return ::GetFileAttributesW(pszPath); }
    DWORD GetModuleFileNameW(wchar_t *pszPath, DWORD cchPath)
    {
        return ::GetModuleFileNameW(nullptr, pszPath, cchPath);
    }
    HMODULE LoadLibraryExW(const wchar_t *pszName, DWORD dwFlags)
    {
        return ::LoadLibraryExW(pszName, nullptr, dwFlags);
    }
};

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

// The file of a module the loader refused, read for its PE headers.
class Win32File
{
public:
    explicit Win32File(const wchar_t *pszPath)
        : m_hFile(CreateFileW(pszPath, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~Win32File()
    {
        if (m_hFile != INVALID_HANDLE_VALUE)
            CloseHandle(m_hFile);
    }
    Win32File(const Win32File &) = delete;
    Win32File &operator=(const Win32File &) = delete;

    bool ReadAt(DWORD ibOffset, void *pvBuffer, DWORD cbBuffer)
    {
        DWORD cbRead = 0;
        return m_hFile != INVALID_HANDLE_VALUE &&
               SetFilePointer(m_hFile, static_cast<LONG>(ibOffset), nullptr, FILE_BEGIN) ==
                   ibOffset &&
               ReadFile(m_hFile, pvBuffer, cbBuffer, &cbRead, nullptr) && cbRead == cbBuffer;
    }

private:
    HANDLE m_hFile;
};

// Why the loader refused a module, in words where its headers tell: a file
// cut short, a DLL of the other bitness, or of another processor. Empty
// otherwise.
void FormatRefusalNote(const wchar_t *pszPath, char *pszNote, size_t cchNote)
{
    pszNote[0] = '\0';
    Win32File file(pszPath);
    WORD wMachine = 0;
    if (ReadPeMachine(file, &wMachine) != PeReadMachine)
        return;
    unsigned long long cbDescribed = 0;
    if (IsPeCutShort(file, &cbDescribed))
        FormatCutNote(wMachine, c_wOwnMachine, cbDescribed, pszNote, cchNote);
    else
        FormatMachineNote(wMachine, c_wOwnMachine, pszNote, cchNote);
}

// The name the module is loaded by: its path, with room for the '.' that
// keeps the loader from appending ".dll" (MakeLoadName).
wchar_t g_szLoadName[c_cchPathMax + 1];

int LoadModule(bool fJson, const wchar_t *pszPath, HMODULE *phModule)
{
    DWORD dwAttr = GetFileAttributesW(pszPath);
    if (dwAttr == INVALID_FILE_ATTRIBUTES || (dwAttr & FILE_ATTRIBUTE_DIRECTORY))
        return ReportFailure(fJson, c_failNotFound, "module not found: ", pszPath, "", pszPath);
    // Dependencies of the module are looked for beside it, as for a host
    // that keeps the module in its own folder.
    Win32Paths paths;
    *phModule = LoadModuleAsNamed(paths, pszPath, g_szLoadName, c_cchPathMax + 1, GetLoadFlags());
    if (!*phModule) {
        DWORD dwError = GetLastError();
        char szError[320];
        FormatLoadError(dwError, szError, sizeof(szError));
        char szNote[320];
        FormatRefusalNote(pszPath, szNote, sizeof(szNote));
        char szAfter[sizeof(szError) + sizeof(szNote)];
        snprintf(szAfter, sizeof(szAfter), "%s%s", szError, szNote);
        return ReportFailure(fJson, c_failNotLoadable, "cannot load module ", pszPath, szAfter,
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

// The report is large; it lives outside the stack.
Report g_report;

// Loads the module, reads everything and frees the module again.
int Probe(const Options &options, Report *pReport)
{
    wchar_t *pszPath = pReport->szPath;
    Win32Paths paths;
    FailureText failure;
    if (!FindModulePath(paths, options.pszModule, pszPath, c_cchPathMax, &failure))
        return ReportFailure(options.fJson, c_failBadPath, failure);
    // From here on a fault inside the module ends the probe with one report.
    g_fault.pszModule = pszPath;
    SetUnhandledExceptionFilter(ReportModuleFault);
    HMODULE hModule = nullptr;
    int nExit = LoadModule(options.fJson, pszPath, &hModule);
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

int RunProbe(int argc, wchar_t **argv)
{
    // A module that cannot be loaded is reported here, not in a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    ConfineDllSearch();

    Options options = {};
    ParseArgs(argc, argv, &options);
    if (options.pFailure)
        return ReportFailure(options.fJson, *options.pFailure, options.pszBadArgText,
                             options.pszBadArg, " (try --help)", nullptr);
    StdOut out(STD_OUTPUT_HANDLE);
    if (options.fHelp) {
        out.Sink().Put(c_szHelp);
        return ExitReported;
    }
    if (options.fVersion && options.fJson) {
        WriteVersionJson(out.Sink(), VORMELIND_SOURCE_COMMIT);
        return ExitReported;
    }
    if (options.fVersion) {
        out.Sink().Printf("%s %s (commit %s)\n", c_szProgram, VORMELIND_VERSION_STRING,
                          VORMELIND_SOURCE_COMMIT);
        return ExitReported;
    }
    g_fault.fJson = options.fJson;

    int nExit = Probe(options, &g_report);
    if (nExit != ExitReported)
        return nExit;
    if (options.fJson)
        WriteReportJson(out.Sink(), g_report);
    else
        WriteReportPlain(out.Sink(), g_report);
    return ExitReported;
}

} // namespace

extern "C" int wmain(int argc, wchar_t **argv)
{
    const int nExit = RunProbe(argc, argv);
    // The DirectX diagnostic provider may have started a thread late in its
    // query (threads_up.h).
    WaitForThreadsUpWin32();
    return nExit;
}
