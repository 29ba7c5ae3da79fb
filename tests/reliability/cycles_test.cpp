// Loads the module, calls every export and unloads it again, a few thousand
// times. Neither handles nor committed private memory may grow beyond noise.
//
// Wine answers 0 for the process handle count and the private usage
// counters, so a check built on them could never fail. What Wine does keep:
// the address space, walked with VirtualQuery for committed private pages,
// and the value a fresh handle gets: Wine hands out the lowest free slot, so
// every handle left open pushes the next fresh one up by a slot.
//
// The host keeps the platform DLLs that the module imports loaded, as a host
// that uses COM does. Wine itself leaks one handle each time ole32 is loaded,
// fails a CoCreateInstance and is unloaded again (a bare host that does just
// that, without our module, shows it); with ole32 going away on every cycle
// the check would measure that, not the module.
#include <gtest/gtest.h>

#include "reliability_support.h"

using vormelind_test::AskDXVer;
using vormelind_test::DXAnswer;
using vormelind_test::Module;

namespace
{

const int WARMUP_CYCLES = 100;
const int MEASURED_CYCLES = 3000;
const int CHECKPOINT_EVERY = 500;

const char *const PLATFORM_DLLS[] = {"ole32.dll", "oleaut32.dll", "user32.dll", "version.dll"};

// Tolerances, chosen from runs of this test: after the warm-up the heaps
// have their working size, and over the measured cycles the commit stayed
// flat to the byte and the fresh handle to the slot. The margins leave room
// for one heap growth step and a few handles of Wine's own, yet a leak of
// 100 bytes a cycle shows as 300 KB, and one handle a cycle as 3000 slots.
const SIZE_T COMMIT_TOLERANCE = 128 * 1024;
const UINT_PTR HANDLE_SLOT_TOLERANCE = 4;
const UINT_PTR HANDLE_SLOT_SIZE = 4; // handle values step by 4

SIZE_T SumPrivateCommit()
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    SIZE_T cbCommit = 0;
    const BYTE *pAddress = static_cast<const BYTE *>(si.lpMinimumApplicationAddress);
    const BYTE *pEnd = static_cast<const BYTE *>(si.lpMaximumApplicationAddress);
    MEMORY_BASIC_INFORMATION mbi;
    while (pAddress < pEnd && VirtualQuery(pAddress, &mbi, sizeof(mbi)) == sizeof(mbi)) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            cbCommit += mbi.RegionSize;
        pAddress = static_cast<const BYTE *>(mbi.BaseAddress) + mbi.RegionSize;
    }
    return cbCommit;
}

UINT_PTR ProbeFreshHandle()
{
    HANDLE hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    const UINT_PTR uValue = reinterpret_cast<UINT_PTR>(hEvent);
    if (hEvent)
        CloseHandle(hEvent);
    return uValue;
}

struct CycleResult {
    bool fLoaded;
    bool fFreed;
    bool fUnloaded;
    DXAnswer dx;
    unsigned long ulOSVer;
    unsigned short wSPVer;
    int nSum;
};

CycleResult RunCycle(const std::string &strPath)
{
    CycleResult result = {false, false, false, DXAnswer(), 0, 0, 0};
    Module module;
    result.fLoaded = module.Load(strPath);
    if (result.fLoaded) {
        result.nSum = module.pfnAdd(4, -7);
        result.ulOSVer = module.pfnGetOSVer();
        result.wSPVer = module.pfnGetSPVer();
        result.dx = AskDXVer(module);
    }
    // Only a module that is really gone makes the cycle a load and unload:
    // the last reference given back, and nothing else pinning it.
    result.fFreed = module.Unload();
    result.fUnloaded = GetModuleHandleA("Vormelind.dll") == NULL;
    return result;
}

bool IsSameAnswer(const CycleResult &first, const CycleResult &later)
{
    return later.fLoaded && later.fFreed && later.fUnloaded && later.nSum == first.nSum &&
           later.ulOSVer == first.ulOSVer && later.wSPVer == first.wSPVer && later.dx == first.dx;
}

const int UNLIKE_REPORTED = 5;

// Runs cycle iCycle (the warm-up ones counted first) and counts it when it
// is unlike the first; the first few such are described, so that a failure
// says what changed.
void RunAndCompare(const std::string &strPath, const CycleResult &first, int iCycle, int &cUnlike)
{
    const CycleResult later = RunCycle(strPath);
    if (IsSameAnswer(first, later))
        return;
    if (++cUnlike <= UNLIKE_REPORTED)
        printf("cycles: cycle %d unlike the first: loaded %d, freed %d, unloaded %d, sum %d, "
               "OS 0x%08lX, SP %u, DX 0x%08lX 0x%06lX \"%s\"\n",
               iCycle, later.fLoaded ? 1 : 0, later.fFreed ? 1 : 0, later.fUnloaded ? 1 : 0,
               later.nSum, later.ulOSVer, static_cast<unsigned>(later.wSPVer),
               static_cast<unsigned long>(later.dx.hr), later.dx.ulPacked,
               later.dx.strText.c_str());
}

TEST(Cycles, LoadCallUnloadLeavesNoHandlesOrMemoryBehind)
{
    const std::string strPath = vormelind_test::GetModulePath();
    ASSERT_EQ(static_cast<HMODULE>(NULL), GetModuleHandleA("Vormelind.dll"));
    for (const char *pszDll : PLATFORM_DLLS)
        ASSERT_NE(static_cast<HMODULE>(NULL), LoadLibraryA(pszDll)) << pszDll;

    const CycleResult first = RunCycle(strPath);
    ASSERT_TRUE(first.fLoaded) << GetLastError();
    ASSERT_TRUE(first.fFreed);
    ASSERT_TRUE(first.fUnloaded);
    EXPECT_EQ(-3, first.nSum);
    EXPECT_EQ(VORMELIND_S_OK, first.dx.hr);

    int cUnlike = 0;
    for (int i = 0; i < WARMUP_CYCLES; ++i)
        RunAndCompare(strPath, first, 1 + i, cUnlike);

    const SIZE_T cbStart = SumPrivateCommit();
    const UINT_PTR uHandleStart = ProbeFreshHandle();
    printf("cycles: after %d warm-up cycles: private commit %lu bytes, fresh handle 0x%lx\n",
           WARMUP_CYCLES, static_cast<unsigned long>(cbStart),
           static_cast<unsigned long>(uHandleStart));

    for (int i = 1; i <= MEASURED_CYCLES; ++i) {
        RunAndCompare(strPath, first, WARMUP_CYCLES + i, cUnlike);
        if (i % CHECKPOINT_EVERY == 0)
            printf("cycles: %5d: private commit %lu bytes (%+ld), fresh handle 0x%lx\n", i,
                   static_cast<unsigned long>(SumPrivateCommit()),
                   static_cast<long>(SumPrivateCommit()) - static_cast<long>(cbStart),
                   static_cast<unsigned long>(ProbeFreshHandle()));
    }

    const SIZE_T cbEnd = SumPrivateCommit();
    const UINT_PTR uHandleEnd = ProbeFreshHandle();
    printf("cycles: %d cycles measured, %d unlike the first; commit grew by %ld bytes, "
           "fresh handle moved by %ld slots\n",
           MEASURED_CYCLES, cUnlike, static_cast<long>(cbEnd) - static_cast<long>(cbStart),
           (static_cast<long>(uHandleEnd) - static_cast<long>(uHandleStart)) /
               static_cast<long>(HANDLE_SLOT_SIZE));

    EXPECT_EQ(0, cUnlike);
    EXPECT_LE(cbEnd, cbStart + COMMIT_TOLERANCE);
    EXPECT_LE(uHandleEnd, uHandleStart + HANDLE_SLOT_TOLERANCE * HANDLE_SLOT_SIZE);
}

} // namespace
