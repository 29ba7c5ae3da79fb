// Times each export of Vormelind.dll against the bare sequence of platform
// calls that the export has to make, written out here with the same calls in
// the same order and with the same arguments. Rounds alternate which side
// goes first, so that drift of the machine falls on both alike; each figure
// is the median over the rounds of the time per call.
//
// Usage: vormelind_bench provider <Vormelind.dll> <empty.dll>
//        vormelind_bench ladder <Vormelind.dll>
// "provider" runs where the diagnostic provider answers; "ladder" where it is
// switched off and the files' builtin names are set to native.
//
// Prints a table. The targets stand beside the figures and are not enforced.
#include <windows.h>

// Before anything else that reads <dxdiag.h>: it defines the provider's ids.
#include "provider_ids.h"

#include <oleauto.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ladder_table.h"
#include "module.h"
#include "vormelind.h"
#include "wine_path.h"

namespace
{

typedef void (*PFN_WORK)(int cCalls);
typedef void(WINAPI *PFN_GETNATIVESYSTEMINFO)(SYSTEM_INFO *);

const double EXPORT_TARGET = 1.05;
const double LOAD_TARGET = 1.2;
const DWORD MODULE_SIZE_TARGET = 64 * 1024;

double g_dTicksPerUs = 1.0;
volatile unsigned long g_ulSink; // every result lands here, so no call is dropped

std::string g_strModule;
std::string g_strEmpty;
std::string g_strDxdiagCommand;
std::string g_strDxdiagOutput;
std::string g_strDxdiagFault;

// Loaded once and held for the run.
vormelind_test::Module g_module;

// ---- Timing ---------------------------------------------------------------

double ReadMicroseconds()
{
    LARGE_INTEGER liNow;
    QueryPerformanceCounter(&liNow);
    return static_cast<double>(liNow.QuadPart) / g_dTicksPerUs;
}

double TimePerCall(PFN_WORK pfnWork, int cCalls)
{
    const double dStart = ReadMicroseconds();
    pfnWork(cCalls);
    return (ReadMicroseconds() - dStart) / cCalls;
}

double GetMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t iMiddle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[iMiddle];
    return (values[iMiddle - 1] + values[iMiddle]) / 2;
}

struct Figures {
    double dExport;
    double dBare;
};

// A and B alternate which goes first; the first calls of each, which pay for
// loading and for cold caches, are not counted.
Figures CompareInRounds(PFN_WORK pfnExport, PFN_WORK pfnBare, int cRounds, int cCalls)
{
    pfnExport(1);
    pfnBare(1);
    std::vector<double> exportTimes;
    std::vector<double> bareTimes;
    for (int iRound = 0; iRound < cRounds; ++iRound) {
        if (iRound % 2 == 0) {
            exportTimes.push_back(TimePerCall(pfnExport, cCalls));
            bareTimes.push_back(TimePerCall(pfnBare, cCalls));
        } else {
            bareTimes.push_back(TimePerCall(pfnBare, cCalls));
            exportTimes.push_back(TimePerCall(pfnExport, cCalls));
        }
    }
    return Figures{GetMedian(exportTimes), GetMedian(bareTimes)};
}

std::string FormatMicroseconds(double dUs)
{
    char szText[32];
    if (dUs < 10)
        _snprintf(szText, sizeof(szText), "%.3f us", dUs);
    else if (dUs < 10000)
        _snprintf(szText, sizeof(szText), "%.1f us", dUs);
    else
        _snprintf(szText, sizeof(szText), "%.1f ms", dUs / 1000);
    szText[sizeof(szText) - 1] = '\0';
    return szText;
}

void PrintHeader(const char *pszTitle)
{
    printf("\n%s\n\n", pszTitle);
    printf("| %-34s | %12s | %12s | %6s | %-16s |\n", "Measure", "Vormelind", "Bare", "Ratio",
           "Target");
    printf("|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(14, '-').c_str(),
           std::string(14, '-').c_str(), std::string(8, '-').c_str(), std::string(18, '-').c_str());
}

void PrintRow(const char *pszMeasure, const Figures &figures, double dTarget)
{
    const double dRatio = figures.dExport / figures.dBare;
    char szTarget[32];
    _snprintf(szTarget, sizeof(szTarget), "<= %.2fx %s", dTarget,
              dRatio <= dTarget ? "met" : "not met");
    szTarget[sizeof(szTarget) - 1] = '\0';
    printf("| %-34s | %12s | %12s | %5.2fx | %-16s |\n", pszMeasure,
           FormatMicroseconds(figures.dExport).c_str(), FormatMicroseconds(figures.dBare).c_str(),
           dRatio, szTarget);
}

// ---- Add ---------------------------------------------------------------

int __cdecl AddBare(int nA, int nB)
{
    return static_cast<int>(static_cast<unsigned int>(nA) + static_cast<unsigned int>(nB));
}

// Called through a pointer of the export's shape that the compiler cannot
// see through, as the export is.
VORMELIND_PFN_ADD volatile g_pfnAddBare = AddBare;

void RunAddExport(int cCalls)
{
    unsigned long ulSum = 0;
    for (int i = 0; i < cCalls; ++i)
        ulSum += static_cast<unsigned long>(g_module.pfnAdd(i, 7));
    g_ulSink = ulSum;
}

void RunAddBare(int cCalls)
{
    unsigned long ulSum = 0;
    for (int i = 0; i < cCalls; ++i)
        ulSum += static_cast<unsigned long>(g_pfnAddBare(i, 7));
    g_ulSink = ulSum;
}

// ---- GetOSVer and GetSPVer -----------------------------------------------

void FillVersion(OSVERSIONINFOEXA &osvi)
{
    memset(&osvi, 0, sizeof(osvi));
    osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&osvi));
}

// The calls GetOSVer makes, with the one system metric that this system's
// version makes it ask for, if any.
unsigned long GetOSVerBare()
{
    SYSTEM_INFO si;
    memset(&si, 0, sizeof(si));
    OSVERSIONINFOEXA osvi;
    FillVersion(osvi);
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    FARPROC pfn = GetProcAddress(hKernel, "GetNativeSystemInfo");
    if (pfn)
        reinterpret_cast<PFN_GETNATIVESYSTEMINFO>(reinterpret_cast<void *>(pfn))(&si);
    else
        GetSystemInfo(&si);
    if (osvi.dwPlatformId != VER_PLATFORM_WIN32_NT || osvi.dwMajorVersion != 5)
        return osvi.dwMajorVersion;
    if (osvi.dwMinorVersion == 2)
        return static_cast<unsigned long>(GetSystemMetrics(SM_SERVERR2));
    if (osvi.dwMinorVersion == 1 && osvi.wProductType == VER_NT_WORKSTATION &&
        si.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_AMD64)
        return static_cast<unsigned long>(GetSystemMetrics(SM_MEDIACENTER));
    return osvi.dwMinorVersion;
}

void RunOSVerExport(int cCalls)
{
    for (int i = 0; i < cCalls; ++i)
        g_ulSink = g_module.pfnGetOSVer();
}

void RunOSVerBare(int cCalls)
{
    for (int i = 0; i < cCalls; ++i)
        g_ulSink = GetOSVerBare();
}

void RunSPVerExport(int cCalls)
{
    for (int i = 0; i < cCalls; ++i)
        g_ulSink = g_module.pfnGetSPVer();
}

void RunSPVerBare(int cCalls)
{
    OSVERSIONINFOEXA osvi;
    for (int i = 0; i < cCalls; ++i) {
        FillVersion(osvi);
        g_ulSink = osvi.wServicePackMajor;
    }
}

// ---- GetDXVer ------------------------------------------------------------

void FormatDXVer(int nMajor, int nMinor, char chLetter)
{
    char szText[32];
    if (chLetter == ' ')
        _snprintf(szText, sizeof(szText), "%d.%d", nMajor, nMinor);
    else
        _snprintf(szText, sizeof(szText), "%d.%d%c", nMajor, nMinor, chLetter);
    szText[sizeof(szText) - 1] = '\0';
    g_ulSink = static_cast<unsigned long>(nMajor) * 65536 + static_cast<unsigned long>(szText[0]);
}

void ReadProviderProps(IDxDiagContainer *pSysInfo, int &nMajor, int &nMinor, char &chLetter)
{
    VARIANT var;
    VariantInit(&var);
    if (SUCCEEDED(pSysInfo->GetProp(L"dwDirectXVersionMajor", &var)) && var.vt == VT_UI4)
        nMajor = static_cast<int>(var.ulVal);
    VariantClear(&var);
    if (SUCCEEDED(pSysInfo->GetProp(L"dwDirectXVersionMinor", &var)) && var.vt == VT_UI4)
        nMinor = static_cast<int>(var.ulVal);
    VariantClear(&var);
    if (SUCCEEDED(pSysInfo->GetProp(L"szDirectXVersionLetter", &var)) && var.vt == VT_BSTR &&
        SysStringLen(var.bstrVal) != 0) {
        char szLetter[10] = {0};
        WideCharToMultiByte(CP_ACP, 0, var.bstrVal, -1, szLetter, 10, NULL, NULL);
        chLetter = static_cast<char>(tolower(static_cast<unsigned char>(szLetter[0])));
    }
    VariantClear(&var);
}

// The provider query of GetDXVer: COM up, provider, root and system
// information containers, three properties, everything released, COM down.
bool QueryProviderBare(int &nMajor, int &nMinor, char &chLetter)
{
    const HRESULT hrInit = CoInitialize(NULL);
    IDxDiagProvider *pProvider = NULL;
    bool fCreated =
        SUCCEEDED(CoCreateInstance(CLSID_DxDiagProvider, NULL, CLSCTX_INPROC_SERVER,
                                   IID_IDxDiagProvider, reinterpret_cast<void **>(&pProvider)));
    if (fCreated) {
        DXDIAG_INIT_PARAMS params;
        memset(&params, 0, sizeof(params));
        params.dwSize = sizeof(params);
        params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
        IDxDiagContainer *pRoot = NULL;
        if (SUCCEEDED(pProvider->Initialize(&params)) &&
            SUCCEEDED(pProvider->GetRootContainer(&pRoot))) {
            IDxDiagContainer *pSysInfo = NULL;
            if (SUCCEEDED(pRoot->GetChildContainer(L"DxDiag_SystemInfo", &pSysInfo))) {
                ReadProviderProps(pSysInfo, nMajor, nMinor, chLetter);
                pSysInfo->Release();
            }
            pRoot->Release();
        }
        pProvider->Release();
    }
    if (SUCCEEDED(hrInit))
        CoUninitialize();
    return fCreated;
}

void RunDXVerExport(int cCalls)
{
    char szText[32];
    unsigned long ulPacked = 0;
    for (int i = 0; i < cCalls; ++i) {
        g_module.pfnGetDXVer(&ulPacked, szText, sizeof(szText));
        g_ulSink = ulPacked;
    }
}

void RunProviderBare(int cCalls)
{
    for (int i = 0; i < cCalls; ++i) {
        int nMajor = 0;
        int nMinor = 0;
        char chLetter = ' ';
        QueryProviderBare(nMajor, nMinor, chLetter);
        FormatDXVer(nMajor, nMinor, chLetter);
    }
}

// The files in the ladder's order, from the ladder table: a file read again
// appears again.
const std::vector<std::string> LADDER_READS = vormelind_test::GetLadderReads();

typedef DWORD(WINAPI *PFN_GETFILEVERSIONINFOSIZEA)(LPCSTR, LPDWORD);
typedef BOOL(WINAPI *PFN_GETFILEVERSIONINFOA)(LPCSTR, DWORD, DWORD, LPVOID);
typedef BOOL(WINAPI *PFN_VERQUERYVALUEA)(LPCVOID, LPCSTR, LPVOID *, PUINT);

// The three version functions, looked up in version.dll as GetDXVer does.
struct VersionFunctions {
    PFN_GETFILEVERSIONINFOSIZEA pfnSize;
    PFN_GETFILEVERSIONINFOA pfnInfo;
    PFN_VERQUERYVALUEA pfnQuery;
};

template <class TProc> TProc LookUpProc(HMODULE hModule, const char *pszName)
{
    return reinterpret_cast<TProc>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(hModule, pszName)));
}

ULONGLONG ReadVersionBare(const VersionFunctions &fns, const char *pszPath)
{
    DWORD dwHandle = 0;
    const DWORD cbBlock = fns.pfnSize(pszPath, &dwHandle);
    if (cbBlock == 0)
        return 0;
    void *pBlock = malloc(cbBlock);
    if (!pBlock)
        return 0;
    ULONGLONG ullVer = 0;
    void *pValue = NULL;
    UINT cbValue = 0;
    if (fns.pfnInfo(pszPath, 0, cbBlock, pBlock) && fns.pfnQuery(pBlock, "\\", &pValue, &cbValue) &&
        pValue && cbValue >= sizeof(VS_FIXEDFILEINFO)) {
        const VS_FIXEDFILEINFO *pInfo = static_cast<const VS_FIXEDFILEINFO *>(pValue);
        ullVer = static_cast<ULONGLONG>(pInfo->dwFileVersionMS) << 32 | pInfo->dwFileVersionLS;
    }
    free(pBlock);
    return ullVer;
}

// version.dll by its full path in the system directory, its three functions,
// and FreeLibrary: the lookup alone, as GetDXVer makes it around the reads.
HMODULE LoadVersionBare(VersionFunctions &fns)
{
    char szPath[MAX_PATH + sizeof("\\version.dll")];
    const UINT cchDir = GetSystemDirectoryA(szPath, MAX_PATH);
    if (cchDir == 0 || cchDir >= MAX_PATH)
        return NULL;
    memcpy(szPath + cchDir, "\\version.dll", sizeof("\\version.dll"));
    HMODULE hVersion = LoadLibraryExA(szPath, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!hVersion)
        return NULL;
    fns.pfnSize = LookUpProc<PFN_GETFILEVERSIONINFOSIZEA>(hVersion, "GetFileVersionInfoSizeA");
    fns.pfnInfo = LookUpProc<PFN_GETFILEVERSIONINFOA>(hVersion, "GetFileVersionInfoA");
    fns.pfnQuery = LookUpProc<PFN_VERQUERYVALUEA>(hVersion, "VerQueryValueA");
    if (!fns.pfnSize || !fns.pfnInfo || !fns.pfnQuery) {
        FreeLibrary(hVersion);
        return NULL;
    }
    return hVersion;
}

// The ladder as GetDXVer runs it: version.dll loaded, the directory, the
// reads of the ladder table, version.dll freed.
void ReadLadderBare()
{
    VersionFunctions fns;
    HMODULE hVersion = LoadVersionBare(fns);
    if (!hVersion)
        return;
    char szDir[512];
    char szPath[512];
    if (GetSystemDirectoryA(szDir, MAX_PATH) != 0) {
        szDir[MAX_PATH - 1] = '\0';
        ULONGLONG ullAll = 0;
        for (const std::string &strName : LADDER_READS) {
            _snprintf(szPath, sizeof(szPath), "%s\\%s", szDir, strName.c_str());
            szPath[sizeof(szPath) - 1] = '\0';
            ullAll ^= ReadVersionBare(fns, szPath);
        }
        g_ulSink = static_cast<unsigned long>(ullAll);
    }
    FreeLibrary(hVersion);
}

// With the provider off, GetDXVer still tries it first: COM up, the failing
// CoCreateInstance, COM down; then the ladder.
void RunLadderBare(int cCalls)
{
    for (int i = 0; i < cCalls; ++i) {
        int nMajor = 0;
        int nMinor = 0;
        char chLetter = ' ';
        QueryProviderBare(nMajor, nMinor, chLetter);
        ReadLadderBare();
        FormatDXVer(nMajor, nMinor, chLetter);
    }
}

void RunFailedProviderBare(int cCalls)
{
    for (int i = 0; i < cCalls; ++i) {
        int nMajor = 0;
        int nMinor = 0;
        char chLetter = ' ';
        g_ulSink = QueryProviderBare(nMajor, nMinor, chLetter) ? 1 : 0;
    }
}

void RunLadderReadsBare(int cCalls)
{
    for (int i = 0; i < cCalls; ++i)
        ReadLadderBare();
}

void RunVersionLookupBare(int cCalls)
{
    for (int i = 0; i < cCalls; ++i) {
        VersionFunctions fns;
        HMODULE hVersion = LoadVersionBare(fns);
        if (hVersion)
            FreeLibrary(hVersion);
        g_ulSink = hVersion ? 1 : 0;
    }
}

// ---- Load and unload, dxdiag ---------------------------------------------

void CycleModule(const std::string &strPath, int cCalls)
{
    for (int i = 0; i < cCalls; ++i) {
        HMODULE hModule = LoadLibraryA(strPath.c_str());
        if (hModule)
            FreeLibrary(hModule);
    }
}

void RunLoadExport(int cCalls)
{
    CycleModule(g_strModule, cCalls);
}

void RunLoadEmpty(int cCalls)
{
    CycleModule(g_strEmpty, cCalls);
}

// Runs "dxdiag /t <file>" and waits for it; notes why when it fails.
bool RunDxdiagOnce()
{
    DeleteFileA(g_strDxdiagOutput.c_str());
    STARTUPINFOA si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    std::vector<char> command(g_strDxdiagCommand.begin(), g_strDxdiagCommand.end());
    command.push_back('\0');
    if (!CreateProcessA(NULL, command.data(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        g_strDxdiagFault = "CreateProcess failed, error " + std::to_string(GetLastError());
        return false;
    }
    const DWORD dwWait = WaitForSingleObject(pi.hProcess, 120000);
    DWORD dwExit = 1;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (dwWait != WAIT_OBJECT_0) {
        g_strDxdiagFault = "did not finish within 120 s";
    } else if (dwExit != 0) {
        g_strDxdiagFault = "exit code " + std::to_string(dwExit);
    } else if (!GetFileAttributesExA(g_strDxdiagOutput.c_str(), GetFileExInfoStandard, &data) ||
               data.nFileSizeLow == 0) {
        g_strDxdiagFault = "wrote no report";
    } else {
        return true;
    }
    return false;
}

void RunDxdiag(int cCalls)
{
    for (int i = 0; i < cCalls; ++i)
        RunDxdiagOnce();
}

// ---- Set-up and the two runs ---------------------------------------------

bool LoadModule()
{
    return g_module.Load(g_strModule);
}

std::string AskDXVerText()
{
    char szText[32] = {0};
    unsigned long ulPacked = 0;
    g_module.pfnGetDXVer(&ulPacked, szText, sizeof(szText));
    return szText;
}

void PrintModuleSize()
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(g_strModule.c_str(), GetFileExInfoStandard, &data)) {
        printf("\nVormelind.dll: size unknown (error %lu)\n", GetLastError());
        return;
    }
    printf("\nVormelind.dll: %lu bytes (%.1f KiB); target <= 64 KiB: %s\n", data.nFileSizeLow,
           data.nFileSizeLow / 1024.0, data.nFileSizeLow <= MODULE_SIZE_TARGET ? "met" : "not met");
}

void PrepareDxdiag()
{
    char szDir[MAX_PATH];
    char szTemp[MAX_PATH];
    const UINT cchDir = GetSystemDirectoryA(szDir, MAX_PATH);
    const DWORD cchTemp = GetTempPathA(MAX_PATH, szTemp);
    if (cchDir == 0 || cchDir >= MAX_PATH || cchTemp == 0 || cchTemp >= MAX_PATH)
        return;
    g_strDxdiagOutput = std::string(szTemp) + "vormelind-bench-dxdiag.txt";
    g_strDxdiagCommand =
        std::string("\"") + szDir + "\\dxdiag.exe\" /t \"" + g_strDxdiagOutput + "\"";
}

int RunProviderBench()
{
    // The load measure first, while nothing holds the module.
    PrintHeader("Vormelind.dll under Wine: provider path (default prefix)");
    const Figures load = CompareInRounds(RunLoadExport, RunLoadEmpty, 15, 40);

    if (!LoadModule()) {
        fprintf(stderr, "cannot load %s (error %lu)\n", g_strModule.c_str(),
                g_module.GetLoadError());
        return 1;
    }
    PrintRow("Add", CompareInRounds(RunAddExport, RunAddBare, 21, 1000000), EXPORT_TARGET);
    PrintRow("GetOSVer", CompareInRounds(RunOSVerExport, RunOSVerBare, 21, 2000), EXPORT_TARGET);
    PrintRow("GetSPVer", CompareInRounds(RunSPVerExport, RunSPVerBare, 21, 5000), EXPORT_TARGET);
    const std::string strText = AskDXVerText();
    PrintRow(("GetDXVer, provider (" + strText + ")").c_str(),
             CompareInRounds(RunDXVerExport, RunProviderBare, 7, 1), EXPORT_TARGET);
    PrintRow("LoadLibrary + FreeLibrary vs empty", load, LOAD_TARGET);

    PrepareDxdiag();
    if (g_strDxdiagCommand.empty() || !RunDxdiagOnce()) {
        printf("\nGetDXVer against `dxdiag /t`: dxdiag not available (%s)\n",
               g_strDxdiagFault.empty() ? "no system directory" : g_strDxdiagFault.c_str());
    } else {
        const Figures dxdiag = CompareInRounds(RunDXVerExport, RunDxdiag, 3, 1);
        printf("\nGetDXVer against `dxdiag /t <file>` (CreateProcess and wait): %s against "
               "%s, %.0fx faster\n",
               FormatMicroseconds(dxdiag.dExport).c_str(), FormatMicroseconds(dxdiag.dBare).c_str(),
               dxdiag.dBare / dxdiag.dExport);
        DeleteFileA(g_strDxdiagOutput.c_str());
    }
    PrintModuleSize();
    return 0;
}

int RunLadderBench()
{
    if (!LoadModule()) {
        fprintf(stderr, "cannot load %s (error %lu)\n", g_strModule.c_str(),
                g_module.GetLoadError());
        return 1;
    }
    const std::string strText = AskDXVerText();
    PrintHeader("Vormelind.dll under Wine: ladder path (provider switched off)");
    PrintRow(("GetDXVer, ladder (" + strText + ")").c_str(),
             CompareInRounds(RunDXVerExport, RunLadderBare, 31, 5), EXPORT_TARGET);
    // Where the bare sequence's time goes: the provider that fails to come
    // up; version.dll loaded by its full path, the eleven version reads and
    // the free; and of those, the run-time lookup alone.
    std::vector<double> failed;
    std::vector<double> reads;
    std::vector<double> lookup;
    for (int iRound = 0; iRound < 9; ++iRound) {
        failed.push_back(TimePerCall(RunFailedProviderBare, 10));
        reads.push_back(TimePerCall(RunLadderReadsBare, 10));
        lookup.push_back(TimePerCall(RunVersionLookupBare, 100));
    }
    printf("\nOf the bare ladder sequence: the failed provider attempt %s; "
           "version.dll loaded, GetSystemDirectoryA, the 11 version reads and FreeLibrary %s, "
           "of which the load, the three lookups and the free alone take %s\n",
           FormatMicroseconds(GetMedian(failed)).c_str(),
           FormatMicroseconds(GetMedian(reads)).c_str(),
           FormatMicroseconds(GetMedian(lookup)).c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || (strcmp(argv[1], "provider") == 0 && argc < 4)) {
        fprintf(stderr, "usage: vormelind_bench provider <Vormelind.dll> <empty.dll>\n"
                        "       vormelind_bench ladder <Vormelind.dll>\n");
        return 2;
    }
    LARGE_INTEGER liFrequency;
    QueryPerformanceFrequency(&liFrequency);
    g_dTicksPerUs = static_cast<double>(liFrequency.QuadPart) / 1e6;
    g_strModule = vormelind_test::ToWinePath(argv[2]);
    if (argc > 3)
        g_strEmpty = vormelind_test::ToWinePath(argv[3]);
    const int nResult = strcmp(argv[1], "ladder") == 0 ? RunLadderBench() : RunProviderBench();
    fflush(stdout);
    return nResult;
}
