// Times each export of Vormelind.dll against the bare sequence of platform
// calls that the export has to make, written out here with the same calls in
// the same order and with the same arguments. Each row is a paired
// comparison: many short rounds, each of which runs both sides, in turns of
// which goes first. The ratio is taken within each round, where both sides
// met the same state of the machine, and a row's figure is the median of
// those ratios with its bootstrap interval (bench_stats.h).
//
// Usage: vormelind_bench provider <Vormelind.dll> <empty.dll> <stand-in.dll> <bench_add.dll>
//        vormelind_bench ladder <Vormelind.dll>
// "provider" runs where the diagnostic provider answers; "ladder" where it is
// switched off and the files' builtin names are set to native.
//
// Prints a table. The targets stand beside the figures and are not enforced:
// a target is met when the ratio's interval lies at or below it.
#include <windows.h>

// Before anything else that reads <dxdiag.h>: it defines the provider's ids.
#include "provider_ids.h"

#include <oleauto.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench_rounds.h"
#include "ladder_table.h"
#include "module.h"
#include "vormelind.h"
#include "wine_path.h"

namespace
{

typedef void(WINAPI *PFN_GETNATIVESYSTEMINFO)(SYSTEM_INFO *);

using vormelind_bench::CompareAndSummarise;
using vormelind_bench::EXPORT_TARGET;
using vormelind_bench::FormatPlan;
using vormelind_bench::FormatRatio;
using vormelind_bench::FormatTime;
using vormelind_bench::LOAD_STAND_IN_MEASURE;
using vormelind_bench::LOAD_STAND_IN_TARGET;
using vormelind_bench::LOAD_TARGET;
using vormelind_bench::MeasureRow;
using vormelind_bench::PairedSummary;
using vormelind_bench::PrintHeader;
using vormelind_bench::PrintRow;
using vormelind_bench::RoundPlan;
using vormelind_bench::TimeInRounds;

const DWORD MODULE_SIZE_TARGET = 64 * 1024;

// Each row's rounds (RoundPlan, bench_rounds.h): a whole run stays near a
// minute, and the slow rows get the most rounds that fit.
const RoundPlan ADD_PLAN = {201, 200000};
const RoundPlan OSVER_PLAN = {501, 20};
const RoundPlan SPVER_PLAN = {201, 10000};
const RoundPlan PROVIDER_PLAN = {161, 1};
const RoundPlan LOAD_PLAN = {1001, 1};
const RoundPlan LADDER_PLAN = {201, 1};
const RoundPlan DXDIAG_PLAN = {21, 1};
// The parts of the bare ladder sequence, each timed alone.
const RoundPlan LADDER_PART_PLAN = {21, 5};

volatile unsigned long g_ulSink; // every result lands here, so no call is dropped

std::string g_strModule;
std::string g_strEmpty;
std::string g_strStandIn;
std::string g_strBareAdd;
std::string g_strDxdiagCommand;
std::string g_strDxdiagOutput;
std::string g_strDxdiagFault;

// Loaded once and held for the run.
vormelind_test::Module g_module;
HMODULE g_hBareAdd = NULL;
VORMELIND_PFN_ADD g_pfnBareAdd = NULL;

// ---- Add ---------------------------------------------------------------

// The same function in the host's own image: not the bare side (see
// bare_add.c), but printed beside it to show what placement alone does.
int __cdecl AddInHost(int nA, int nB)
{
    return static_cast<int>(static_cast<unsigned int>(nA) + static_cast<unsigned int>(nB));
}

// Both sides run this one loop, which calls through a pointer of the
// export's shape that the compiler cannot see through (noipa: neither
// inlined nor cloned for either pointer). So the two differ in the function
// called alone, not in the code or the alignment of two loops, which at a
// few nanoseconds a call would swing the ratio more than the callee does.
// clang knows no noipa, and clones no function at all.
#ifdef __clang__
#define BENCH_OPAQUE __attribute__((noinline))
#else
#define BENCH_OPAQUE __attribute__((noipa))
#endif
BENCH_OPAQUE void CallAdd(VORMELIND_PFN_ADD pfnAdd, int cCalls)
{
    unsigned long ulSum = 0;
    for (int i = 0; i < cCalls; ++i)
        ulSum += static_cast<unsigned long>(pfnAdd(i, 7));
    g_ulSink = ulSum;
}

void RunAddExport(int cCalls)
{
    CallAdd(g_module.pfnAdd, cCalls);
}

void RunAddBare(int cCalls)
{
    CallAdd(g_pfnBareAdd, cCalls);
}

void RunAddInHost(int cCalls)
{
    CallAdd(AddInHost, cCalls);
}

bool LoadBareAdd()
{
    g_hBareAdd = LoadLibraryA(g_strBareAdd.c_str());
    if (g_hBareAdd)
        g_pfnBareAdd = VORMELIND_PROC(VORMELIND_PFN_ADD, GetProcAddress(g_hBareAdd, "Add"));
    return g_pfnBareAdd != NULL;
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

// The same bare sequence as a function of the export's shape, reached as
// the export is: through a pointer that the compiler cannot see through.
// Against it the export loses what the row's bare side does not make, the
// call into the export and its return: next to one GetVersionExA a few per
// cent under an emulator, where an indirect call and its return cost most.
BENCH_OPAQUE unsigned short VORMELIND_CDECL SPVerBareFunction(void)
{
    OSVERSIONINFOEXA osvi;
    FillVersion(osvi);
    return osvi.wServicePackMajor;
}

VORMELIND_PFN_GETSPVER volatile g_pfnSPVerBare = SPVerBareFunction;

void RunSPVerBareCalled(int cCalls)
{
    const VORMELIND_PFN_GETSPVER pfnSPVer = g_pfnSPVerBare;
    for (int i = 0; i < cCalls; ++i)
        g_ulSink = pfnSPVer();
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
        g_module.pfnGetDXVer(&ulPacked, szText, static_cast<int>(sizeof(szText)));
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

void RunLoadExport(int cCalls)
{
    vormelind_bench::CycleLoad(g_strModule, cCalls);
}

void RunLoadEmpty(int cCalls)
{
    vormelind_bench::CycleLoad(g_strEmpty, cCalls);
}

void RunLoadStandIn(int cCalls)
{
    vormelind_bench::CycleLoad(g_strStandIn, cCalls);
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
    g_module.pfnGetDXVer(&ulPacked, szText, static_cast<int>(sizeof(szText)));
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

void PrintDxdiagComparison()
{
    PrepareDxdiag();
    if (g_strDxdiagCommand.empty() || !RunDxdiagOnce()) {
        printf("\nGetDXVer against `dxdiag /t`: dxdiag not available (%s)\n",
               g_strDxdiagFault.empty() ? "no system directory" : g_strDxdiagFault.c_str());
        return;
    }
    // dxdiag against the export: the ratio the other way round reads as "faster".
    const PairedSummary summary = CompareAndSummarise(RunDxdiag, RunDXVerExport, DXDIAG_PLAN);
    printf("\nGetDXVer against `dxdiag /t <file>` (CreateProcess and wait), %s rounds: %s "
           "against %s, %.2fx faster [%.2f, %.2f]\n",
           FormatPlan(DXDIAG_PLAN).c_str(),
           FormatTime(summary.dBaseline, summary.baselineQuartiles).c_str(),
           FormatTime(summary.dSubject, summary.subjectQuartiles).c_str(), summary.dRatio,
           summary.ratioInterval.dLow, summary.ratioInterval.dHigh);
    DeleteFileA(g_strDxdiagOutput.c_str());
}

int RunProviderBench()
{
    PrintHeader("provider path (default prefix)");
    // The load measures first, while nothing holds the module.
    const PairedSummary load = CompareAndSummarise(RunLoadExport, RunLoadEmpty, LOAD_PLAN);
    const PairedSummary loadStandIn = CompareAndSummarise(RunLoadExport, RunLoadStandIn, LOAD_PLAN);

    if (!LoadModule()) {
        fprintf(stderr, "cannot load %s (error %lu)\n", g_strModule.c_str(),
                g_module.GetLoadError());
        return 1;
    }
    if (!LoadBareAdd()) {
        fprintf(stderr, "cannot load Add from %s (error %lu)\n", g_strBareAdd.c_str(),
                GetLastError());
        return 1;
    }
    MeasureRow("Add", RunAddExport, RunAddBare, ADD_PLAN, EXPORT_TARGET);
    const PairedSummary addInHost = CompareAndSummarise(RunAddExport, RunAddInHost, ADD_PLAN);
    MeasureRow("GetOSVer", RunOSVerExport, RunOSVerBare, OSVER_PLAN, EXPORT_TARGET);
    MeasureRow("GetSPVer", RunSPVerExport, RunSPVerBare, SPVER_PLAN, EXPORT_TARGET);
    const PairedSummary spverCalled =
        CompareAndSummarise(RunSPVerExport, RunSPVerBareCalled, SPVER_PLAN);
    MeasureRow("GetDXVer, provider (" + AskDXVerText() + ")", RunDXVerExport, RunProviderBare,
               PROVIDER_PLAN, EXPORT_TARGET);
    PrintRow(vormelind_bench::LOAD_MEASURE, load, LOAD_TARGET, LOAD_PLAN);
    PrintRow(LOAD_STAND_IN_MEASURE, loadStandIn, LOAD_STAND_IN_TARGET, LOAD_PLAN);

    printf("\nAdd against the same function in the host's own image instead of a module of "
           "its own (placement alone, no target): %s\n",
           FormatRatio(addInHost).c_str());
    printf("\nGetSPVer against its bare sequence behind a call through a pointer, as the "
           "export is reached (the export's own call out, no target): %s\n",
           FormatRatio(spverCalled).c_str());

    PrintDxdiagComparison();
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
    PrintHeader("ladder path (provider switched off)");
    MeasureRow("GetDXVer, ladder (" + AskDXVerText() + ")", RunDXVerExport, RunLadderBare,
               LADDER_PLAN, EXPORT_TARGET);
    // Where the bare sequence's time goes: the provider that fails to come
    // up; version.dll loaded by its full path, the version reads and the
    // free; and of those, the run-time lookup alone.
    const std::vector<double> failed = TimeInRounds(RunFailedProviderBare, LADDER_PART_PLAN);
    const std::vector<double> reads = TimeInRounds(RunLadderReadsBare, LADDER_PART_PLAN);
    const std::vector<double> lookup = TimeInRounds(RunVersionLookupBare, LADDER_PART_PLAN);
    printf("\nOf the bare ladder sequence (median and middle half of %s rounds): the failed "
           "provider attempt %s; version.dll loaded, GetSystemDirectoryA, the %u version reads "
           "and FreeLibrary %s, of which the load, the three lookups and the free alone take %s\n",
           FormatPlan(LADDER_PART_PLAN).c_str(), FormatTime(failed).c_str(),
           static_cast<unsigned>(LADDER_READS.size()), FormatTime(reads).c_str(),
           FormatTime(lookup).c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || (strcmp(argv[1], "provider") == 0 && argc < 6)) {
        fprintf(stderr, "usage: vormelind_bench provider <Vormelind.dll> <empty.dll> "
                        "<stand-in.dll> <bench_add.dll>\n"
                        "       vormelind_bench ladder <Vormelind.dll>\n");
        return 2;
    }
    g_strModule = vormelind_test::ToWinePath(argv[2]);
    if (argc > 5) {
        g_strEmpty = vormelind_test::ToWinePath(argv[3]);
        g_strStandIn = vormelind_test::ToWinePath(argv[4]);
        g_strBareAdd = vormelind_test::ToWinePath(argv[5]);
    }
    const int nResult = strcmp(argv[1], "ladder") == 0 ? RunLadderBench() : RunProviderBench();
    fflush(stdout);
    return nResult;
}
