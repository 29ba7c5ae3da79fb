// Wine starts a program by forking the process that asks for it. A child
// forked while another thread of its parent held a lock of the emulator that
// runs the arm64 Wine (qemu-user) waited for that lock for ever, before it
// could exec; its parent's CreateProcess waited with it, and so did every
// program of the prefix that waited for the parent. Here threads look up file
// names, each new, while another thread starts child processes one after the
// other: every child must start and end in good time.
#include <windows.h>

#include <stdio.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

const int CHILD_COUNT = 40;
const int LOOKUP_THREAD_COUNT = 2;
// A child starts and ends in a few seconds even under emulation on a loaded
// machine; one that takes this long is stuck.
const DWORD CHILD_TIMEOUT_MS = 90000;

struct LookupWork {
    volatile LONG fStop;
    int iThread;
    LONG cLookups;
};

// Names that exist nowhere, a new one each time: the emulator looks up every
// absolute path it has not seen before.
DWORD WINAPI LookUpNewNames(LPVOID pParam)
{
    LookupWork &work = *static_cast<LookupWork *>(pParam);
    while (!InterlockedCompareExchange(&work.fStop, 0, 0)) {
        const std::string strName = "C:\\vormelind-missing-" + std::to_string(work.iThread) + "-" +
                                    std::to_string(work.cLookups);
        GetFileAttributesA(strName.c_str());
        ++work.cLookups;
    }
    return 0;
}

struct SpawnWork {
    std::string strSelf;
    volatile LONG cEnded; // children started and ended
    DWORD dwError;        // CreateProcess's error, when it failed
};

// Starts this program to run no case, detached and with no standard handles
// (as services are started: the forked child opens /dev/null for them), and
// waits for it to end; CHILD_COUNT times, or until one cannot be started.
DWORD WINAPI SpawnChildren(LPVOID pParam)
{
    SpawnWork &work = *static_cast<SpawnWork *>(pParam);
    for (int i = 0; i < CHILD_COUNT; ++i) {
        std::string strCommand = "\"" + work.strSelf + "\" --gtest_filter=-*";
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(work.strSelf.c_str(), &strCommand[0], NULL, NULL, FALSE,
                            DETACHED_PROCESS, NULL, NULL, &si, &pi)) {
            work.dwError = GetLastError();
            return 1;
        }
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        InterlockedIncrement(&work.cEnded);
    }
    return 0;
}

std::string GetOwnPath()
{
    char szPath[MAX_PATH];
    const DWORD cch = GetModuleFileNameA(NULL, szPath, MAX_PATH);
    return cch > 0 && cch < MAX_PATH ? std::string(szPath, cch) : std::string();
}

TEST(Spawn, ChildrenStartWhileOtherThreadsLookUpFiles)
{
    SpawnWork spawn = {GetOwnPath(), 0, 0};
    ASSERT_FALSE(spawn.strSelf.empty()) << GetLastError();

    std::vector<LookupWork> lookups(LOOKUP_THREAD_COUNT);
    std::vector<HANDLE> threads;
    for (int i = 0; i < LOOKUP_THREAD_COUNT; ++i) {
        lookups[i] = {0, i, 0};
        threads.push_back(CreateThread(NULL, 0, LookUpNewNames, &lookups[i], 0, NULL));
        ASSERT_NE(static_cast<HANDLE>(NULL), threads.back()) << GetLastError();
    }
    HANDLE hSpawner = CreateThread(NULL, 0, SpawnChildren, &spawn, 0, NULL);
    ASSERT_NE(static_cast<HANDLE>(NULL), hSpawner) << GetLastError();

    // The spawner may be stuck inside CreateProcess, beyond any timeout of its
    // own: it is watched from here, and a stuck one ends the process.
    LONG cSeen = 0;
    while (WaitForSingleObject(hSpawner, CHILD_TIMEOUT_MS) == WAIT_TIMEOUT) {
        const LONG cEnded = InterlockedCompareExchange(&spawn.cEnded, 0, 0);
        if (cEnded == cSeen) {
            ADD_FAILURE() << "child " << cEnded + 1 << " of " << CHILD_COUNT
                          << " did not start and end within " << CHILD_TIMEOUT_MS / 1000
                          << " s: a child forked while another thread looked up a file is "
                             "stuck (for the arm64 Wine, see qemu_run in "
                             "scripts/install-arm64.sh)";
            fflush(stdout);
            ExitProcess(1);
        }
        cSeen = cEnded;
    }
    DWORD dwSpawned = 1;
    GetExitCodeThread(hSpawner, &dwSpawned);
    CloseHandle(hSpawner);
    EXPECT_EQ(0u, dwSpawned) << "child " << spawn.cEnded + 1 << ": CreateProcess failed, error "
                             << spawn.dwError;
    EXPECT_EQ(CHILD_COUNT, spawn.cEnded);

    for (int i = 0; i < LOOKUP_THREAD_COUNT; ++i) {
        InterlockedExchange(&lookups[i].fStop, 1);
        WaitForSingleObject(threads[i], INFINITE);
        CloseHandle(threads[i]);
        EXPECT_GT(lookups[i].cLookups, CHILD_COUNT) << "lookup thread " << i << " hardly ran";
    }
}

} // namespace
