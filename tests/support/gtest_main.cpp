// The main() of every GoogleTest program of ours: GoogleTest's own, and
// around it what a failing run's output must say beyond the failed checks:
// the Windows version the process sees (the persona of its prefix), how the
// process ends (an unhandled exception, with its code, address and the case
// that was running, or the exit code main() returns).
#include <windows.h>

#include <stdio.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace
{

// The threads that have come up far enough to run Windows code: the TLS
// callback below counts each one's DLL_THREAD_ATTACH.
volatile LONG g_cThreadsUp = 0;

void NTAPI CountThreadUp(PVOID, DWORD dwReason, PVOID)
{
    if (dwReason == DLL_THREAD_ATTACH)
        InterlockedIncrement(&g_cThreadsUp);
}

// Run for every thread of the process as it starts (MinGW's CRT gathers
// the .CRT$XL* pointers into the image's TLS directory).
__attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK g_pfnCountThreadUp =
    CountThreadUp;

// The most a thread is waited for: longer only on a machine so busy that
// every test would time out anyway.
const DWORD THREAD_UP_WAIT_MS = 10000;

// GoogleTest starts a thread that watches each thread that reports a result,
// when that thread first does: for the main thread at its first failure,
// which may come just before the process ends. Under Wine a 32-bit process
// that ends while one of its threads is still coming up is now and then
// killed by SIGSEGV after all its work (docs/wine-notes.md). So the main
// thread's watcher is started here, at the start, and waited for until it
// runs.
void StartResultWatcher()
{
    const LONG cBefore = g_cThreadsUp;
    {
        testing::TestPartResultArray results;
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    }
    const DWORD dwStart = GetTickCount();
    while (g_cThreadsUp == cBefore && GetTickCount() - dwStart < THREAD_UP_WAIT_MS)
        Sleep(1);
}

// The case that runs, for a report of an exception outside GoogleTest's reach.
std::string CurrentCase()
{
    const testing::TestInfo *pInfo = testing::UnitTest::GetInstance()->current_test_info();
    if (!pInfo)
        return "no case";
    return std::string(pInfo->test_suite_name()) + "." + pInfo->name();
}

// GoogleTest turns an exception inside a case into a failure of that case;
// one on another thread, or outside the cases, ends the process here.
LONG WINAPI ReportUnhandled(EXCEPTION_POINTERS *pInfo)
{
    printf("\nprocess: ends on unhandled exception 0x%08lX at %p (running: %s)\n",
           static_cast<unsigned long>(pInfo->ExceptionRecord->ExceptionCode),
           pInfo->ExceptionRecord->ExceptionAddress, CurrentCase().c_str());
    fflush(stdout);
    return EXCEPTION_CONTINUE_SEARCH;
}

typedef LONG(WINAPI *PFN_RTLGETVERSION)(OSVERSIONINFOW *);

// What GetVersionExA gives this program, and the system's own version, which
// a missing compatibility manifest does not cap.
void PrintPersona()
{
    OSVERSIONINFOA osv = {};
    osv.dwOSVersionInfoSize = sizeof(osv);
    GetVersionExA(&osv);
    OSVERSIONINFOW osvTrue = {};
    osvTrue.dwOSVersionInfoSize = sizeof(osvTrue);
    const HMODULE hNtdll = GetModuleHandleA("ntdll.dll");
    const PFN_RTLGETVERSION pfnRtlGetVersion =
        hNtdll ? reinterpret_cast<PFN_RTLGETVERSION>(
                     reinterpret_cast<void *>(GetProcAddress(hNtdll, "RtlGetVersion")))
               : NULL;
    if (pfnRtlGetVersion)
        pfnRtlGetVersion(&osvTrue);
    printf("process: persona Windows %lu.%lu.%lu, service pack \"%s\" (the system says "
           "%lu.%lu.%lu)\n",
           osv.dwMajorVersion, osv.dwMinorVersion, osv.dwBuildNumber, osv.szCSDVersion,
           osvTrue.dwMajorVersion, osvTrue.dwMinorVersion, osvTrue.dwBuildNumber);
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    SetUnhandledExceptionFilter(ReportUnhandled);
    // A listing (test discovery) prints nothing else: CTest reads it.
    const bool fListing = testing::GTEST_FLAG(list_tests);
    if (!fListing) {
        StartResultWatcher();
        PrintPersona();
    }
    const int nExit = RUN_ALL_TESTS();
    if (!fListing)
        printf("process: exit code %d\n", nExit);
    fflush(stdout);
    return nExit;
}
