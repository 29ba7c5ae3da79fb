// The benchmark's statistics, apart from any timing so that the unit tests
// hold them against known data: quantiles of per-round figures, the interval
// of a median, the summary of paired rounds, and the verdict on a target.
// Each row of the benchmark is a set of rounds; in every round both sides
// run, so their ratio in that round shares the machine's state of the moment.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

namespace vormelind_bench
{

// The share of bootstrap medians that the interval of a median holds.
const double BOOTSTRAP_LEVEL = 0.95;
const int BOOTSTRAP_RESAMPLES = 2000;
// Fixed, so that the same rounds always give the same interval.
const uint64_t BOOTSTRAP_SEED = 0x56524d4c424e4348ULL;

struct Interval {
    double dLow;
    double dHigh;
};

// The dQ-quantile (0 to 1) of the values, interpolated linearly between the
// two nearest ranks; the median is the 0.5-quantile. 0 for no values.
inline double GetQuantile(std::vector<double> values, double dQ)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double dRank = dQ * static_cast<double>(values.size() - 1);
    const size_t iLow = static_cast<size_t>(dRank);
    if (iLow + 1 >= values.size())
        return values.back();
    const double dFraction = dRank - static_cast<double>(iLow);
    return values[iLow] + (values[iLow + 1] - values[iLow]) * dFraction;
}

inline double GetMedian(const std::vector<double> &values)
{
    return GetQuantile(values, 0.5);
}

// The middle half of the values.
inline Interval GetInterquartileRange(const std::vector<double> &values)
{
    return Interval{GetQuantile(values, 0.25), GetQuantile(values, 0.75)};
}

// SplitMix64: small, and the same sequence from a seed on every compiler,
// which the standard library's distributions do not promise.
class SplitMix64
{
public:
    explicit SplitMix64(uint64_t ullSeed) : m_ullState(ullSeed) {}

    uint64_t Next()
    {
        m_ullState += 0x9e3779b97f4a7c15ULL;
        uint64_t ullZ = m_ullState;
        ullZ = (ullZ ^ (ullZ >> 30)) * 0xbf58476d1ce4e5b9ULL;
        ullZ = (ullZ ^ (ullZ >> 27)) * 0x94d049bb133111ebULL;
        return ullZ ^ (ullZ >> 31);
    }

private:
    uint64_t m_ullState;
};

// The percentile bootstrap interval of the median: the median of each of
// cResamples resamples drawn with replacement, and the quantiles of those
// medians that hold dLevel of them between.
inline Interval GetMedianInterval(const std::vector<double> &values, double dLevel, int cResamples,
                                  uint64_t ullSeed)
{
    if (values.empty() || cResamples <= 0)
        return Interval{0, 0};
    SplitMix64 rng(ullSeed);
    std::vector<double> medians;
    medians.reserve(static_cast<size_t>(cResamples));
    std::vector<double> resample(values.size());
    for (int iResample = 0; iResample < cResamples; ++iResample) {
        for (double &dValue : resample)
            dValue = values[static_cast<size_t>(rng.Next() % values.size())];
        medians.push_back(GetMedian(resample));
    }
    const double dTail = (1 - dLevel) / 2;
    return Interval{GetQuantile(medians, dTail), GetQuantile(medians, 1 - dTail)};
}

inline Interval GetMedianInterval(const std::vector<double> &values)
{
    return GetMedianInterval(values, BOOTSTRAP_LEVEL, BOOTSTRAP_RESAMPLES, BOOTSTRAP_SEED);
}

// One row's rounds: the time per call of each side in each round, in the
// same order, so that round i of one side pairs with round i of the other.
struct PairedRounds {
    std::vector<double> subject;
    std::vector<double> baseline;
};

struct PairedSummary {
    double dSubject;           // median time per call
    Interval subjectQuartiles; // the middle half of the rounds
    double dBaseline;
    Interval baselineQuartiles;
    double dRatio;          // median of the per-round ratios
    Interval ratioInterval; // its bootstrap interval
};

// The ratio is taken in each round and the median of those is the figure,
// not the ratio of the two medians: a round slowed by the machine slows both
// of its sides and drops out of the ratio. Rounds with a baseline of zero or
// less are left out of the ratio.
inline PairedSummary SummarisePairs(const PairedRounds &rounds)
{
    std::vector<double> ratios;
    const size_t cRounds = std::min(rounds.subject.size(), rounds.baseline.size());
    for (size_t i = 0; i < cRounds; ++i) {
        if (rounds.baseline[i] > 0)
            ratios.push_back(rounds.subject[i] / rounds.baseline[i]);
    }
    return PairedSummary{GetMedian(rounds.subject),  GetInterquartileRange(rounds.subject),
                         GetMedian(rounds.baseline), GetInterquartileRange(rounds.baseline),
                         GetMedian(ratios),          GetMedianInterval(ratios)};
}

enum Verdict { VERDICT_MET, VERDICT_NOT_MET, VERDICT_WITHIN_NOISE };

// Met when the whole interval lies at or below the target, not met when it
// lies wholly above, and within noise when it holds the target.
inline Verdict JudgeTarget(const Interval &ratio, double dTarget)
{
    if (ratio.dHigh <= dTarget)
        return VERDICT_MET;
    if (ratio.dLow > dTarget)
        return VERDICT_NOT_MET;
    return VERDICT_WITHIN_NOISE;
}

inline const char *GetVerdictName(Verdict verdict)
{
    switch (verdict) {
    case VERDICT_MET:
        return "met";
    case VERDICT_NOT_MET:
        return "not met";
    case VERDICT_WITHIN_NOISE:
        return "within noise";
    }
    return "?";
}

} // namespace vormelind_bench
