// Before a program ends: a wait until every other thread of its process has
// come up, as far as its DLL_THREAD_ATTACH.
//
// Under Wine 8 a 32-bit process that ends while one of its threads is still
// being started is now and then killed by SIGSEGV as it ends, after all its
// work and output (docs/wine-notes.md). Threads the program never asked for
// start late: Wine's DirectX diagnostic provider starts one near the end of
// a query, GoogleTest one at a program's first failure. Waiting until they
// run costs a few milliseconds; the wait has a bound, so a thread that never
// comes up (one created suspended and left so) only delays the end.
#pragma once

#include <windows.h>

namespace vormelind_probe
{

// The bound of the wait: longer only on a machine too busy to run anything.
const DWORD THREADS_UP_WAIT_MS = 5000;

// TPlatform gives:
//   long CountOtherThreads()   the threads of this process but the caller's,
//                              or -1 when they cannot be listed
//   long CountThreadsUp()      the threads that came up and have not ended
//   DWORD GetTicks()           milliseconds, as GetTickCount
//   void Pause()               gives the other threads the processor a while
// True once every other thread is up (or none can be listed); false when the
// bound ran out first.
template <class TPlatform> bool WaitForThreadsUp(TPlatform &platform, DWORD dwBoundMs)
{
    const DWORD dwStart = platform.GetTicks();
    for (;;) {
        const long cOthers = platform.CountOtherThreads();
        if (cOthers < 0 || platform.CountThreadsUp() >= cOthers)
            return true;
        if (platform.GetTicks() - dwStart >= dwBoundMs)
            return false;
        platform.Pause();
    }
}

// The wait bound to this process (threads_up_win32.cpp, which must be linked
// into the program itself: its TLS callback counts the threads that come up).
bool WaitForThreadsUpWin32();

} // namespace vormelind_probe
