// WaitForThreadsUp (threads_up.h) bound to this process: the threads listed
// by a Toolhelp snapshot against those that the image's TLS callback saw
// come up.
#include <windows.h>

#include <tlhelp32.h>

#include "threads_up.h"

namespace
{

// Threads that ran DLL_THREAD_ATTACH and not yet DLL_THREAD_DETACH. The TLS
// callback has no context to keep it in.
volatile LONG g_cThreadsUp = 0;

void NTAPI CountThreadsUp(PVOID, DWORD dwReason, PVOID)
{
    if (dwReason == DLL_THREAD_ATTACH)
        InterlockedIncrement(&g_cThreadsUp);
    else if (dwReason == DLL_THREAD_DETACH)
        InterlockedDecrement(&g_cThreadsUp);
}

// Called for every thread as it starts and ends: MinGW's CRT gathers the
// .CRT$XL* pointers into the image's TLS directory.
__attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK g_pfnCountThreadsUp =
    CountThreadsUp;

struct Win32Threads {
    long CountOtherThreads()
    {
        HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (hSnapshot == INVALID_HANDLE_VALUE)
            return -1;
        const DWORD dwProcess = GetCurrentProcessId();
        const DWORD dwSelf = GetCurrentThreadId();
        long cOthers = 0;
        THREADENTRY32 entry;
        entry.dwSize = sizeof(entry);
        for (BOOL fMore = Thread32First(hSnapshot, &entry); fMore;
             fMore = Thread32Next(hSnapshot, &entry)) {
            if (entry.th32OwnerProcessID == dwProcess && entry.th32ThreadID != dwSelf)
                ++cOthers;
            entry.dwSize = sizeof(entry);
        }
        CloseHandle(hSnapshot);
        return cOthers;
    }

    long CountThreadsUp() { return g_cThreadsUp; }

    DWORD GetTicks() { return GetTickCount(); }

    void Pause() { Sleep(1); }
};

} // namespace

namespace vormelind_probe
{

bool WaitForThreadsUpWin32()
{
    Win32Threads threads;
    return WaitForThreadsUp(threads, THREADS_UP_WAIT_MS);
}

} // namespace vormelind_probe
