// Loads the module, calls its exports and unloads it again, some thousand
// times. Neither heap memory, committed private memory nor handles may grow
// with the cycles, every cycle must give the first one's answers, and the
// module must be gone after every unload.
//
// Two phases: many cheap cycles (load, Add, GetOSVer, GetSPVer, unload: a
// few milliseconds each under Wine) and fewer with GetDXVer too (its version
// reads cost some 60 ms a cycle under Wine). Each phase samples the process
// at checkpoints and judges the trend, the least-squares slope per cycle, not
// the difference of two samples: a heap's one growth step halfway moves the
// end by its whole size but the slope by little, while a leak of a few bytes
// a cycle is a steady slope.
//
// What Wine keeps, and so what is watched: Wine answers 0 for the process
// handle count and the private usage counters. The busy blocks of every heap
// (HeapWalk) count to the byte; committed private pages are summed over the
// address space with VirtualQuery (for what bypasses the heaps); and the value
// a fresh handle gets, since Wine hands out the lowest free slot and every
// handle left open pushes the next fresh one up by a slot.
//
// The host keeps the platform DLLs that the module imports loaded, as a host
// that uses COM does. Wine itself leaks one handle each time ole32 is loaded,
// fails a CoCreateInstance and is unloaded again (a bare host that does just
// that, without our module, shows it); with ole32 going away on every cycle
// the check would measure that, not the module.
//
// The Catches cases run the same phases over stand-ins that leak 100 bytes
// or a handle in a cycle, or pin themselves (fixtures/faulty_cycles.c), and
// must see exactly that fault.
#include <gtest/gtest.h>

#include <vector>

#include "reliability_support.h"

using vormelind_test::AskDXVer;
using vormelind_test::DXAnswer;
using vormelind_test::Module;

namespace
{

const char *const PLATFORM_DLLS[] = {"ole32.dll", "oleaut32.dll", "user32.dll", "version.dll"};

// What a phase does in each cycle, and how long it runs.
struct Phase {
    const char *pszName;
    bool fCallDXVer;
    int cWarmup;     // cycles before the first sample: heaps reach their working size
    int cMeasured;   // cycles sampled
    int cCheckEvery; // cycles between samples
};

const Phase PHASES[] = {
    {"load", false, 50, 1000, 50},
    {"dxver", true, 10, 250, 10},
};

// What a sample holds.
struct Footprint {
    double dHeapBusy;   // bytes in the busy blocks of every heap
    double dCommit;     // committed private bytes
    double dHandleSlot; // the slot a fresh handle gets
};

// One thing a sample holds, and the slope per cycle it may not exceed. In
// runs of this test all three stayed flat to the byte and to the slot after
// the warm-up. A leak of 100 bytes a cycle is a slope of 100 heap bytes, one
// handle a cycle one slot, and a page a cycle (VirtualAlloc) 4096 committed
// bytes. The commit limit leaves room for the heaps' own growth: one 64 KiB
// step halfway through the shorter phase is 1.5 x 65536 / 250 = 393 bytes a
// cycle (a step of h in the middle of n cycles fits a slope of 1.5 h / n).
struct Measure {
    const char *pszWhat;
    const char *pszUnit;
    double Footprint::*pValue;
    double dLimitPerCycle;
};

const Measure MEASURES[] = {
    {"heap in use", "bytes", &Footprint::dHeapBusy, 25.0},
    {"private commit", "bytes", &Footprint::dCommit, 1024.0},
    {"fresh handle", "slots", &Footprint::dHandleSlot, 0.25},
};

const UINT_PTR HANDLE_SLOT_SIZE = 4; // handle values step by 4
const DWORD MAX_HEAPS = 256;

double SumHeapBusy()
{
    HANDLE rghHeaps[MAX_HEAPS];
    const DWORD cHeaps = GetProcessHeaps(MAX_HEAPS, rghHeaps);
    double dBusy = 0;
    for (DWORD i = 0; i < cHeaps && i < MAX_HEAPS; ++i) {
        if (!HeapLock(rghHeaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = NULL;
        while (HeapWalk(rghHeaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                dBusy += entry.cbData;
        HeapUnlock(rghHeaps[i]);
    }
    return dBusy;
}

double SumPrivateCommit()
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    double dCommit = 0;
    const BYTE *pAddress = static_cast<const BYTE *>(si.lpMinimumApplicationAddress);
    const BYTE *pEnd = static_cast<const BYTE *>(si.lpMaximumApplicationAddress);
    MEMORY_BASIC_INFORMATION mbi;
    while (pAddress < pEnd && VirtualQuery(pAddress, &mbi, sizeof(mbi)) == sizeof(mbi)) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            dCommit += mbi.RegionSize;
        pAddress = static_cast<const BYTE *>(mbi.BaseAddress) + mbi.RegionSize;
    }
    return dCommit;
}

double ProbeFreshHandleSlot()
{
    HANDLE hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    const UINT_PTR uValue = reinterpret_cast<UINT_PTR>(hEvent);
    if (hEvent)
        CloseHandle(hEvent);
    return static_cast<double>(uValue / HANDLE_SLOT_SIZE);
}

Footprint TakeFootprint()
{
    Footprint fp;
    fp.dHeapBusy = SumHeapBusy();
    fp.dCommit = SumPrivateCommit();
    fp.dHandleSlot = ProbeFreshHandleSlot();
    return fp;
}

// The least-squares slope of y over x.
double FitSlope(const std::vector<double> &x, const std::vector<double> &y)
{
    const double n = static_cast<double>(x.size());
    double dMeanX = 0, dMeanY = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        dMeanX += x[i] / n;
        dMeanY += y[i] / n;
    }
    double dCov = 0, dVar = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        dCov += (x[i] - dMeanX) * (y[i] - dMeanY);
        dVar += (x[i] - dMeanX) * (x[i] - dMeanX);
    }
    return dVar > 0 ? dCov / dVar : 0;
}

struct CycleResult {
    bool fLoaded;
    DWORD dwLoadError;
    bool fFreed;
    bool fUnloaded;
    DXAnswer dx;
    unsigned long ulOSVer;
    unsigned short wSPVer;
    int nSum;
};

// The file name of a module path, which GetModuleHandleA looks for.
std::string GetBaseName(const std::string &strPath)
{
    const size_t iSlash = strPath.find_last_of("\\/");
    return iSlash == std::string::npos ? strPath : strPath.substr(iSlash + 1);
}

CycleResult RunCycle(const std::string &strPath, bool fCallDXVer)
{
    CycleResult result = {false, 0, false, false, DXAnswer(), 0, 0, 0};
    Module module;
    result.fLoaded = module.Load(strPath);
    result.dwLoadError = module.GetLoadError();
    if (result.fLoaded) {
        result.nSum = module.pfnAdd(4, -7);
        result.ulOSVer = module.pfnGetOSVer();
        result.wSPVer = module.pfnGetSPVer();
        if (fCallDXVer)
            result.dx = AskDXVer(module);
    }
    // Only a module that is really gone makes the cycle a load and unload:
    // the last reference given back, and nothing else pinning it.
    result.fFreed = module.Unload();
    result.fUnloaded = GetModuleHandleA(GetBaseName(strPath).c_str()) == NULL;
    return result;
}

bool IsSameAnswer(const CycleResult &first, const CycleResult &later, bool fCallDXVer)
{
    return later.fLoaded && later.fFreed && later.fUnloaded && later.nSum == first.nSum &&
           later.ulOSVer == first.ulOSVer && later.wSPVer == first.wSPVer &&
           (!fCallDXVer || later.dx == first.dx);
}

std::string Describe(const CycleResult &result)
{
    char szText[256];
    _snprintf(szText, sizeof(szText),
              "loaded %d (error %lu), freed %d, unloaded %d, sum %d, OS 0x%08lX, SP %u, "
              "DX 0x%08lX 0x%06lX \"%s\"",
              result.fLoaded ? 1 : 0, result.dwLoadError, result.fFreed ? 1 : 0,
              result.fUnloaded ? 1 : 0, result.nSum, result.ulOSVer,
              static_cast<unsigned>(result.wSPVer), static_cast<unsigned long>(result.dx.hr),
              result.dx.ulPacked, result.dx.strText.c_str());
    szText[sizeof(szText) - 1] = '\0';
    return szText;
}

// What went wrong, one line each, in the order of the checks; empty when
// nothing did. Each line starts with what caught it ("first:", "unlike:",
// or a measure's name) and the phase, so that a test can tell them apart.
typedef std::vector<std::string> Findings;

const int UNLIKE_REPORTED = 5;

// Runs one phase's cycles and judges them against the first cycle.
void RunPhase(const std::string &strPath, const Phase &phase, const CycleResult &first,
              Findings &findings)
{
    int cUnlike = 0;
    std::vector<double> rgdCycle;
    std::vector<std::vector<double>> rgrgdValue(sizeof(MEASURES) / sizeof(MEASURES[0]));
    const size_t cSamples = static_cast<size_t>(phase.cMeasured / phase.cCheckEvery + 1);
    rgdCycle.reserve(cSamples);
    for (std::vector<double> &rgdValue : rgrgdValue)
        rgdValue.reserve(cSamples);

    for (int i = -phase.cWarmup; i <= phase.cMeasured; ++i) {
        if (i >= 0 && i % phase.cCheckEvery == 0) {
            const Footprint fp = TakeFootprint();
            rgdCycle.push_back(i);
            for (size_t m = 0; m < rgrgdValue.size(); ++m)
                rgrgdValue[m].push_back(fp.*MEASURES[m].pValue);
        }
        if (i == phase.cMeasured)
            break;
        const CycleResult later = RunCycle(strPath, phase.fCallDXVer);
        if (IsSameAnswer(first, later, phase.fCallDXVer))
            continue;
        if (++cUnlike <= UNLIKE_REPORTED)
            printf("cycles: %s cycle %d unlike the first: %s\n", phase.pszName,
                   i + phase.cWarmup + 1, Describe(later).c_str());
    }
    printf("cycles: %s: %d warm-up and %d measured cycles, %d unlike the first\n", phase.pszName,
           phase.cWarmup, phase.cMeasured, cUnlike);
    if (cUnlike > 0)
        findings.push_back(std::string("unlike: ") + phase.pszName + ": " +
                           std::to_string(cUnlike) + " of " +
                           std::to_string(phase.cWarmup + phase.cMeasured) +
                           " cycles unlike the first (" + Describe(first) + ")");

    for (size_t m = 0; m < rgrgdValue.size(); ++m) {
        const Measure &measure = MEASURES[m];
        const std::vector<double> &rgdValue = rgrgdValue[m];
        const double dSlope = FitSlope(rgdCycle, rgdValue);
        char szLine[256];
        // MinGW's own snprintf: msvcrt's misreads doubles on an arm64 Wine.
        snprintf(szLine, sizeof(szLine),
                 "%s: %s: %.0f to %.0f %s over %d cycles, a slope of %.3f %s a cycle (at most "
                 "%.3f)",
                 measure.pszWhat, phase.pszName, rgdValue.front(), rgdValue.back(), measure.pszUnit,
                 phase.cMeasured, dSlope, measure.pszUnit, measure.dLimitPerCycle);
        szLine[sizeof(szLine) - 1] = '\0';
        printf("cycles: %s\n", szLine);
        if (dSlope > measure.dLimitPerCycle)
            findings.push_back(szLine);
    }
}

// Runs every phase over the module at strPath; what went wrong.
Findings RunCycles(const std::string &strPath)
{
    Findings findings;
    const CycleResult first = RunCycle(strPath, true);
    if (!first.fLoaded || !first.fFreed || !first.fUnloaded || first.nSum != -3 ||
        first.dx.hr != VORMELIND_S_OK) {
        findings.push_back("first: the first cycle of " + strPath + " gave " + Describe(first) +
                           ", wanted loaded, freed, unloaded, sum -3 and DX S_OK");
        if (!first.fLoaded)
            return findings;
    }
    for (const Phase &phase : PHASES)
        RunPhase(strPath, phase, first, findings);
    return findings;
}

std::string Join(const Findings &findings)
{
    std::string strText;
    for (const std::string &strLine : findings)
        strText += "\n  " + strLine;
    return strText;
}

class Cycles : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        for (const char *pszDll : PLATFORM_DLLS)
            ASSERT_NE(static_cast<HMODULE>(NULL), LoadLibraryA(pszDll)) << pszDll;
    }
};

TEST_F(Cycles, LoadCallUnloadLeavesNoHandlesOrMemoryBehind)
{
    const std::string strPath = vormelind_test::GetModulePath();
    ASSERT_EQ(static_cast<HMODULE>(NULL), GetModuleHandleA(GetBaseName(strPath).c_str()));
    const Findings findings = RunCycles(strPath);
    EXPECT_TRUE(findings.empty()) << "wanted no finding, saw:" << Join(findings);
}

// A stand-in with one fault, and the findings it must give: each begins with
// one of these, in this order, and there is no other.
struct FaultCase {
    const char *pszName;
    const char *pszFile; // in VORMELIND_CYCLES_FIXTURES
    std::vector<std::string> rgstrFindings;
};

// A fault at load shows in both phases, one in GetDXVer in its phase alone.
const FaultCase FAULT_CASES[] = {
    {"LeaksMemoryAtLoad", "leak_memory_load.dll", {"heap in use: load:", "heap in use: dxver:"}},
    {"LeaksMemoryInGetDXVer", "leak_memory_dxver.dll", {"heap in use: dxver:"}},
    {"LeaksHandleAtLoad", "leak_handle_load.dll", {"fresh handle: load:", "fresh handle: dxver:"}},
    {"LeaksHandleInGetDXVer", "leak_handle_dxver.dll", {"fresh handle: dxver:"}},
    {"StaysMapped", "stays_mapped.dll", {"first:", "unlike: load:", "unlike: dxver:"}},
};

bool IsFinding(const std::vector<std::string> &rgstrWanted, const Findings &findings)
{
    if (findings.size() != rgstrWanted.size())
        return false;
    for (size_t i = 0; i < findings.size(); ++i)
        if (findings[i].compare(0, rgstrWanted[i].size(), rgstrWanted[i]) != 0)
            return false;
    return true;
}

class Catches : public Cycles, public testing::WithParamInterface<FaultCase>
{
};

TEST_P(Catches, TheFaultOfAStandIn)
{
    const FaultCase &fault = GetParam();
    const std::string strPath =
        vormelind_test::GetEnvWinPath("VORMELIND_CYCLES_FIXTURES") + "\\" + fault.pszFile;
    const Findings findings = RunCycles(strPath);
    std::string strWanted;
    for (const std::string &strStart : fault.rgstrFindings)
        strWanted += "\n  " + strStart + " ...";
    EXPECT_TRUE(IsFinding(fault.rgstrFindings, findings))
        << "wanted the findings:" << strWanted << "\nsaw:" << Join(findings);
}

INSTANTIATE_TEST_SUITE_P(Faults, Catches, testing::ValuesIn(FAULT_CASES),
                         [](const testing::TestParamInfo<FaultCase> &info) {
                             return std::string(info.param.pszName);
                         });

} // namespace
