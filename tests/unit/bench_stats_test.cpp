// The benchmark's statistics against data whose answers are known: the
// quantiles, the bootstrap interval of a median, the paired summary and the
// verdict on a target.
#include <math.h>

#include <vector>

#include "bench_stats.h"
#include "case_name.h"

namespace
{

using vormelind_bench::GetMedianInterval;
using vormelind_bench::Interval;
using vormelind_test::CaseName;
using vormelind_test::operator<<;

// ---- Quantiles -------------------------------------------------------------

struct QuantileCase {
    const char *pszName;
    std::vector<double> values;
    // Mostly given unsorted, so a quantile taken without ordering the values first would fail.
    double dQ;
    // The quantile as a fraction from 0 (least) to 1 (greatest).
    double dExpected;
};

// The expected values put quantile q of n sorted values at position q * (n - 1), counted from 0,
// and interpolate linearly between neighbours. For 1, 2, 3, 4 and q = 0.75 the position is 2.25, a
// quarter of the way from 3 to 4, hence 3.25. An empty set has no position and is expected to give
// 0.
const QuantileCase kQuantileCases[] = {
    {"MedianOfOddCount", {3, 1, 2}, 0.5, 2},
    {"MedianOfEvenCountAveragesTheMiddleTwo", {4, 1, 3, 2}, 0.5, 2.5},
    {"LowerQuartileOnARank", {5, 4, 3, 2, 1}, 0.25, 2},
    {"UpperQuartileBetweenRanks", {1, 2, 3, 4}, 0.75, 3.25},
    {"LowerQuartileBetweenRanks", {4, 3, 2, 1}, 0.25, 1.75},
    {"ZeroIsTheLeast", {5, 1, 9}, 0, 1},
    {"OneIsTheGreatest", {5, 1, 9}, 1, 9},
    {"SingleValueIsEveryQuantile", {7}, 0.25, 7},
    {"NoValuesGiveZero", {}, 0.5, 0},
};

class QuantileTable : public testing::TestWithParam<QuantileCase>
{
};

TEST_P(QuantileTable, InterpolatesBetweenNearestRanks)
{
    const QuantileCase &tc = GetParam();
    EXPECT_DOUBLE_EQ(tc.dExpected, vormelind_bench::GetQuantile(tc.values, tc.dQ));
}

INSTANTIATE_TEST_SUITE_P(Table, QuantileTable, testing::ValuesIn(kQuantileCases), CaseName());

TEST(InterquartileRange, IsTheMiddleHalf)
{
    // Sorted, the values are 1, 3, 5, 7, 9; the quartiles fall on positions 1 and 3 exactly, so no
    // interpolation is involved.
    const Interval iqr = vormelind_bench::GetInterquartileRange({9, 1, 5, 3, 7});
    EXPECT_DOUBLE_EQ(3, iqr.dLow);
    EXPECT_DOUBLE_EQ(7, iqr.dHigh);
}

// ---- The bootstrap interval of the median ----------------------------------

// n values spread evenly over [0, 1) in no order: the golden-ratio sequence.
std::vector<double> SpreadValues(int cValues)
{
    std::vector<double> values;
    for (int i = 1; i <= cValues; ++i) {
        // Only the fractional part is kept: i = 1, 2, 3 give about 0.618, 0.236 and 0.854. No
        // random source is involved, so every run tests the same data.
        const double dX = i * 0.6180339887498949;
        values.push_back(dX - floor(dX));
    }
    return values;
}

TEST(MedianInterval, SameDataGiveTheSameInterval)
{
    const std::vector<double> values = SpreadValues(101);
    const Interval first = GetMedianInterval(values);
    const Interval second = GetMedianInterval(values);
    // Compared exactly, without a tolerance: the resampling has to repeat the same draws on each
    // call, not merely come close.
    EXPECT_EQ(first.dLow, second.dLow);
    EXPECT_EQ(first.dHigh, second.dHigh);
}

TEST(MedianInterval, HoldsTheMedianOfEvenlySpreadData)
{
    // The median of 401 values uniform on [0, 1) has a standard error of
    // 1 / (2 sqrt(401)) = 0.025: the 95% interval is about 0.5 +- 0.05.
    const Interval interval = GetMedianInterval(SpreadValues(401));
    // Each end must lie at least 0.01 away from 0.5 and at most 0.1, which rules out both a
    // collapsed interval and one far too wide.
    EXPECT_GT(interval.dLow, 0.4);
    EXPECT_LT(interval.dLow, 0.49);
    EXPECT_GT(interval.dHigh, 0.51);
    EXPECT_LT(interval.dHigh, 0.6);
}

TEST(MedianInterval, NarrowsWithMoreRounds)
{
    const Interval few = GetMedianInterval(SpreadValues(21));
    const Interval many = GetMedianInterval(SpreadValues(401));
    // The width shrinks roughly with the square root of the count: sqrt(401 / 21) is about 4.4, so
    // asking for a factor of 2 leaves a wide margin.
    EXPECT_GT(few.dHigh - few.dLow, 2 * (many.dHigh - many.dLow))
        << "21 rounds: [" << few.dLow << ", " << few.dHigh << "], 401 rounds: [" << many.dLow
        << ", " << many.dHigh << "]";
}

TEST(MedianInterval, NarrowsWithALowerLevel)
{
    const std::vector<double> values = SpreadValues(101);
    // The last two arguments are the same in both calls, so only the level can account for a
    // difference.
    const Interval wide = GetMedianInterval(values, 0.95, 2000, 1);
    const Interval narrow = GetMedianInterval(values, 0.5, 2000, 1);
    EXPECT_LT(wide.dLow, narrow.dLow);
    EXPECT_GT(wide.dHigh, narrow.dHigh);
}

TEST(MedianInterval, MovesWithAScaleAndAShiftOfTheData)
{
    const std::vector<double> values = SpreadValues(51);
    std::vector<double> moved;
    for (double dValue : values)
        moved.push_back(3 * dValue + 2);
    // Scaling by a positive factor keeps the order of the values, so the same draws pick the same
    // elements and the interval's ends move exactly as the data do. The tolerance below covers
    // rounding, since the arithmetic is done in a different order.
    const Interval interval = GetMedianInterval(values);
    const Interval movedInterval = GetMedianInterval(moved);
    EXPECT_NEAR(3 * interval.dLow + 2, movedInterval.dLow, 1e-12);
    EXPECT_NEAR(3 * interval.dHigh + 2, movedInterval.dHigh, 1e-12);
}

// One round that the machine stalled must not move the interval, however
// long the stall: a mean would follow it.
TEST(MedianInterval, IgnoresHowFarAnOutlierLies)
{
    std::vector<double> values = SpreadValues(31);
    // Both replacements are greater than every other value, which are all below 1, so the rank of
    // this element is the same in both runs and only its distance changes.
    values[7] = 1e3;
    const Interval near = GetMedianInterval(values);
    values[7] = 1e9;
    const Interval far = GetMedianInterval(values);
    EXPECT_EQ(near.dLow, far.dLow);
    EXPECT_EQ(near.dHigh, far.dHigh);
    // An upper end below 1 shows that the outlier itself did not enter the interval.
    EXPECT_LT(far.dHigh, 1);
}

TEST(MedianInterval, OfEqualValuesIsThatValue)
{
    // Every resample of equal values has the same median, so the interval shrinks to a point.
    const Interval interval = GetMedianInterval({1.25, 1.25, 1.25, 1.25});
    EXPECT_DOUBLE_EQ(1.25, interval.dLow);
    EXPECT_DOUBLE_EQ(1.25, interval.dHigh);
}

TEST(MedianInterval, OfNoValuesIsZero)
{
    const Interval interval = GetMedianInterval({});
    EXPECT_EQ(0, interval.dLow);
    EXPECT_EQ(0, interval.dHigh);
}

// ---- Paired rounds ---------------------------------------------------------

TEST(SummarisePairs, TakesTheRatioInEachRound)
{
    // Per round 1, 0.5 and 3: median 1. The ratio of the medians would be 2.
    const vormelind_bench::PairedSummary summary =
        vormelind_bench::SummarisePairs({{1, 2, 3}, {1, 4, 1}});
    EXPECT_DOUBLE_EQ(1, summary.dRatio);
    EXPECT_DOUBLE_EQ(2, summary.dSubject);
    EXPECT_DOUBLE_EQ(1, summary.dBaseline);
}

TEST(SummarisePairs, GivesEachSideItsMedianAndMiddleHalf)
{
    // The first list is the subject and the second the baseline, paired by position. Each side is
    // sorted on its own for its median and quartiles, here positions 1, 2 and 3 of five.
    const vormelind_bench::PairedSummary summary =
        vormelind_bench::SummarisePairs({{5, 1, 4, 2, 3}, {30, 10, 50, 40, 20}});
    EXPECT_DOUBLE_EQ(3, summary.dSubject);
    EXPECT_DOUBLE_EQ(2, summary.subjectQuartiles.dLow);
    EXPECT_DOUBLE_EQ(4, summary.subjectQuartiles.dHigh);
    EXPECT_DOUBLE_EQ(30, summary.dBaseline);
    EXPECT_DOUBLE_EQ(20, summary.baselineQuartiles.dLow);
    EXPECT_DOUBLE_EQ(40, summary.baselineQuartiles.dHigh);
}

TEST(SummarisePairs, RoundsSlowedOnBothSidesKeepTheRatio)
{
    // The slow rounds grow on both sides alike: 11 / 10, 110 / 100 and 1100 / 1000 are all 1.1, so
    // the ratio's interval has no width although the times differ a hundredfold.
    const vormelind_bench::PairedSummary summary =
        vormelind_bench::SummarisePairs({{11, 110, 11, 1100, 11}, {10, 100, 10, 1000, 10}});
    EXPECT_DOUBLE_EQ(1.1, summary.dRatio);
    EXPECT_DOUBLE_EQ(1.1, summary.ratioInterval.dLow);
    EXPECT_DOUBLE_EQ(1.1, summary.ratioInterval.dHigh);
}

TEST(SummarisePairs, LeavesRoundsWithoutABaselineOutOfTheRatio)
{
    // Rounds two and four have a baseline of 0 and no finite ratio; the two that remain both give
    // 2 / 1.
    const vormelind_bench::PairedSummary summary =
        vormelind_bench::SummarisePairs({{2, 5, 2, 5}, {1, 0, 1, 0}});
    EXPECT_DOUBLE_EQ(2, summary.dRatio);
    // A ratio from a zero baseline would be infinite and would pull up this end first.
    EXPECT_DOUBLE_EQ(2, summary.ratioInterval.dHigh);
}

// ---- The verdict on a target -----------------------------------------------

struct VerdictCase {
    const char *pszName;
    double dLow;
    double dHigh;
    // An upper limit: lower values are better.
    double dTarget;
    const char *pszExpected;
};

// The rows fix which side each boundary belongs to. A high end at or below the target is met, a
// low end strictly above it is not met, and anything else is within noise. PointAtTarget has both
// ends on the target and still counts as met, while LowEndAtTarget, from 1.05 to 1.20 against
// 1.05, is within noise.
const VerdictCase kVerdictCases[] = {
    {"WhollyBelow", 0.90, 1.00, 1.05, "met"},
    {"HighEndAtTarget", 1.00, 1.05, 1.05, "met"},
    {"PointAtTarget", 1.10, 1.10, 1.10, "met"},
    {"HoldsTarget", 1.00, 1.10, 1.05, "within noise"},
    {"LowEndAtTarget", 1.05, 1.20, 1.05, "within noise"},
    {"JustAbove", 1.051, 1.20, 1.05, "not met"},
    {"LoadWhollyAbove", 1.12, 1.30, 1.10, "not met"},
    {"LoadBelow", 0.95, 1.09, 1.10, "met"},
};

class VerdictTable : public testing::TestWithParam<VerdictCase>
{
};

TEST_P(VerdictTable, FollowsWhereTheIntervalLies)
{
    const VerdictCase &tc = GetParam();
    const Interval interval = {tc.dLow, tc.dHigh};
    // Comparing the names checks the verdict and its wording together, and a failure prints the
    // words.
    EXPECT_STREQ(tc.pszExpected, vormelind_bench::GetVerdictName(
                                     vormelind_bench::JudgeTarget(interval, tc.dTarget)));
}

INSTANTIATE_TEST_SUITE_P(Table, VerdictTable, testing::ValuesIn(kVerdictCases), CaseName());

} // namespace
