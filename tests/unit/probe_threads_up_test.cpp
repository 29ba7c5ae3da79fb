// The wait before a program ends until every other thread has come up,
// against a scripted process: each poll reads the next listed count and the
// next count of threads up, and a pause moves the clock.
#include "probe_support.h"
#include "threads_up.h"

#include <vector>

namespace
{

using vormelind_test::CaseName;
using vormelind_test::operator<<;

const DWORD BOUND_MS = 50;
const DWORD PAUSE_MS = 10;

struct FakeThreads {
    std::vector<long> others; // per poll; the last one holds from then on
    std::vector<long> up;
    size_t iPoll = 0;
    DWORD dwNow = 1000;
    int cPauses = 0;

    static long At(const std::vector<long> &counts, size_t i)
    {
        return counts[i < counts.size() ? i : counts.size() - 1];
    }
    long CountOtherThreads() { return At(others, iPoll); }
    long CountThreadsUp() { return At(up, iPoll); }
    DWORD GetTicks() { return dwNow; }
    void Pause()
    {
        ++iPoll;
        ++cPauses;
        dwNow += PAUSE_MS;
    }
};

struct ThreadsCase {
    const char *pszName;
    std::vector<long> others;
    std::vector<long> up;
    bool fAllUp;
    int cPauses;
};

const ThreadsCase kThreadsCases[] = {
    {"NoOtherThread", {0}, {0}, true, 0},
    {"AllUpAlready", {2}, {2}, true, 0},
    {"OneComesUpLate", {1}, {0, 0, 0, 1}, true, 3},
    // One listed, up and gone between the two counts of a poll.
    {"OneEndsWhileCounted", {1, 0}, {0}, true, 1},
    {"CannotList", {-1}, {0}, true, 0},
    // Created suspended and left so: the bound ends the wait.
    {"NeverUp", {1}, {0}, false, static_cast<int>(BOUND_MS / PAUSE_MS)},
};

class WaitForThreadsUpCase : public testing::TestWithParam<ThreadsCase>
{
};

TEST_P(WaitForThreadsUpCase, WaitsUntilEveryThreadIsUpOrTheBoundRunsOut)
{
    const ThreadsCase &tc = GetParam();
    FakeThreads threads;
    threads.others = tc.others;
    threads.up = tc.up;
    EXPECT_EQ(tc.fAllUp, vormelind_probe::WaitForThreadsUp(threads, BOUND_MS));
    EXPECT_EQ(tc.cPauses, threads.cPauses);
}

INSTANTIATE_TEST_SUITE_P(Table, WaitForThreadsUpCase, testing::ValuesIn(kThreadsCases), CaseName());

} // namespace
