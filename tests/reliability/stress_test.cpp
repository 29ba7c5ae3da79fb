// Sixteen threads call all four exports at once. Every answer must match the
// one a single thread got first, nothing may crash, and every thread's COM
// state must be as it was: the module initialises COM for one query only and
// balances only what it initialised.
#include <gtest/gtest.h>
#include <objbase.h>

#include <vector>

#include "reliability_support.h"

using vormelind_test::AskDXVer;
using vormelind_test::DXAnswer;
using vormelind_test::Module;

namespace
{

const int THREAD_COUNT = 16;
// Every round calls the three cheap exports, every fourth one GetDXVer too:
// under Wine one ladder query costs some 40 ms, the others microseconds.
// 16 threads x 200 rounds x 3.25 calls: 10,400 calls in all.
const int ROUNDS_PER_THREAD = 200;
const int DX_EVERY = 4;
const int CALLS_PER_THREAD = 3 * ROUNDS_PER_THREAD + (ROUNDS_PER_THREAD + DX_EVERY - 1) / DX_EVERY;

// How a thread meets the module: fresh, or already in an apartment of its own.
enum ComStart { COM_FRESH, COM_STA, COM_MTA };

struct AddCase {
    int nA;
    int nB;
};

const AddCase ADD_CASES[] = {
    {2147483647, 1}, {-2147483647 - 1, -1}, {2147483647, 2147483647}, {-1, 1}, {4, -7}};
const int ADD_CASE_COUNT = sizeof(ADD_CASES) / sizeof(ADD_CASES[0]);

// What one thread got first, alone; every later answer is held against it.
struct Reference {
    int rgnAdd[ADD_CASE_COUNT];
    unsigned long ulOSVer;
    unsigned short wSPVer;
    DXAnswer dx;
};

struct ThreadWork {
    const Module *pModule;
    const Reference *pRef;
    HANDLE hStart;
    ComStart eStart;
    HRESULT hrEnter; // the thread's own CoInitializeEx before any call
    HRESULT hrAfter; // the probe of the COM state after the calls
    int cRounds;
    int cCalls;
    int cMismatches;
};

Reference TakeReference(const Module &module)
{
    Reference ref;
    for (int i = 0; i < ADD_CASE_COUNT; ++i)
        ref.rgnAdd[i] = module.pfnAdd(ADD_CASES[i].nA, ADD_CASES[i].nB);
    ref.ulOSVer = module.pfnGetOSVer();
    ref.wSPVer = module.pfnGetSPVer();
    ref.dx = AskDXVer(module);
    return ref;
}

void CallAllExports(ThreadWork &work, int iRound)
{
    const Module &module = *work.pModule;
    const Reference &ref = *work.pRef;
    const int iAdd = iRound % ADD_CASE_COUNT;
    if (module.pfnAdd(ADD_CASES[iAdd].nA, ADD_CASES[iAdd].nB) != ref.rgnAdd[iAdd])
        ++work.cMismatches;
    if (module.pfnGetOSVer() != ref.ulOSVer)
        ++work.cMismatches;
    if (module.pfnGetSPVer() != ref.wSPVer)
        ++work.cMismatches;
    work.cCalls += 3;
    if (iRound % DX_EVERY == 0) {
        if (!(AskDXVer(module) == ref.dx))
            ++work.cMismatches;
        ++work.cCalls;
    }
}

// Asks for the apartment the thread started in: S_OK for a fresh thread,
// S_FALSE for one still in its own apartment. Leaves the state as it found it.
HRESULT ProbeComState(ComStart eStart)
{
    if (eStart == COM_FRESH) {
        const HRESULT hr = CoInitialize(NULL);
        if (SUCCEEDED(hr))
            CoUninitialize();
        return hr;
    }
    const DWORD dwModel = eStart == COM_STA ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    const HRESULT hr = CoInitializeEx(NULL, dwModel);
    if (SUCCEEDED(hr))
        CoUninitialize();
    return hr;
}

DWORD WINAPI RunWorker(LPVOID pParam)
{
    ThreadWork &work = *static_cast<ThreadWork *>(pParam);
    if (work.eStart == COM_STA)
        work.hrEnter = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    else if (work.eStart == COM_MTA)
        work.hrEnter = CoInitializeEx(NULL, COINIT_MULTITHREADED);

    WaitForSingleObject(work.hStart, INFINITE);
    for (int iRound = 0; iRound < ROUNDS_PER_THREAD; ++iRound) {
        CallAllExports(work, iRound);
        ++work.cRounds;
    }

    work.hrAfter = ProbeComState(work.eStart);
    if (work.eStart != COM_FRESH && SUCCEEDED(work.hrEnter))
        CoUninitialize();
    return 0;
}

int WrapAdd(int nA, int nB)
{
    return static_cast<int>(static_cast<unsigned int>(nA) + static_cast<unsigned int>(nB));
}

TEST(Stress, SixteenThreadsAgreeWithOneAndKeepTheirComState)
{
    Module module;
    ASSERT_TRUE(module.Load(vormelind_test::GetModulePath())) << GetLastError();

    // The reference comes from this thread alone, before any other runs; it
    // must itself follow the rules and leave this thread's COM state alone.
    const Reference ref = TakeReference(module);
    for (int i = 0; i < ADD_CASE_COUNT; ++i)
        EXPECT_EQ(WrapAdd(ADD_CASES[i].nA, ADD_CASES[i].nB), ref.rgnAdd[i]) << i;
    EXPECT_EQ(VORMELIND_S_OK, ref.dx.hr);
    EXPECT_EQ(vormelind_test::FormatPackedDXVer(ref.dx.ulPacked), ref.dx.strText);
    EXPECT_EQ(S_OK, ProbeComState(COM_FRESH));

    HANDLE hStart = CreateEventA(NULL, TRUE, FALSE, NULL);
    ASSERT_NE(static_cast<HANDLE>(NULL), hStart);
    std::vector<ThreadWork> works(THREAD_COUNT);
    std::vector<HANDLE> threads;
    for (int i = 0; i < THREAD_COUNT; ++i) {
        // Twelve fresh threads, two in their own STA, two in the MTA.
        const ComStart eStart = i < 12 ? COM_FRESH : i < 14 ? COM_STA : COM_MTA;
        works[i] = ThreadWork{&module, &ref, hStart, eStart, S_OK, E_UNEXPECTED, 0, 0, 0};
        HANDLE hThread = CreateThread(NULL, 0, RunWorker, &works[i], 0, NULL);
        ASSERT_NE(static_cast<HANDLE>(NULL), hThread);
        threads.push_back(hThread);
    }
    SetEvent(hStart);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(THREAD_COUNT, threads.data(), TRUE, 300000));
    for (HANDLE hThread : threads)
        CloseHandle(hThread);
    CloseHandle(hStart);

    int cCalls = 0;
    int cMismatches = 0;
    for (int i = 0; i < THREAD_COUNT; ++i) {
        const ThreadWork &work = works[i];
        cCalls += work.cCalls;
        cMismatches += work.cMismatches;
        EXPECT_EQ(S_OK, work.hrEnter) << "thread " << i;
        // Every thread went the whole way, each round with all its calls.
        EXPECT_EQ(ROUNDS_PER_THREAD, work.cRounds) << "thread " << i;
        EXPECT_EQ(CALLS_PER_THREAD, work.cCalls) << "thread " << i;
        // A fresh thread must still be fresh; one in an apartment still in it.
        EXPECT_EQ(work.eStart == COM_FRESH ? S_OK : S_FALSE, work.hrAfter) << "thread " << i;
    }
    printf("stress: %d threads, %d calls, %d answers unlike the single-threaded one\n",
           THREAD_COUNT, cCalls, cMismatches);
    printf("stress: reference OS 0x%08lX, SP %u, DX %s (0x%06lX)\n", ref.ulOSVer,
           static_cast<unsigned>(ref.wSPVer), ref.dx.strText.c_str(), ref.dx.ulPacked);
    EXPECT_EQ(0, cMismatches);
    module.Unload();
}

} // namespace
