// The main() of every GoogleTest program of ours: GoogleTest's own, and
// around it what a failing run's output must say beyond the failed checks:
// the Windows version the process sees (the persona of its prefix), how the
// process ends (an unhandled exception, with its code, address and the case
// that was running, or the exit code main() returns).
#include <windows.h>

#include <stdio.h>

#include <gtest/gtest.h>

#include "threads_up.h"

namespace
{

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
    if (!fListing)
        PrintPersona();
    const int nExit = RUN_ALL_TESTS();
    if (!fListing)
        printf("process: exit code %d\n", nExit);
    fflush(stdout);
    // GoogleTest starts a thread at a program's first failure, which may be
    // its last case (threads_up.h).
    vormelind_probe::WaitForThreadsUpWin32();
    return nExit;
}
