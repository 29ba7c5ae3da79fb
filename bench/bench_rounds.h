// What the benchmark's hosts share: the targets, the paired rounds that time
// two sides in turns, and the table they print.
#pragma once

#include <windows.h>

#include <stdio.h> // snprintf, MinGW's own: msvcrt's misreads doubles on an arm64 Wine

#include <string>
#include <vector>

#include "bench_stats.h"

namespace vormelind_bench
{

typedef void (*PFN_WORK)(int cCalls);

const double EXPORT_TARGET = 1.05;
// Against a module with no imports, and against the stand-in, which has the
// module's imports and nothing else: the second shows the module's own cost
// apart from what the platform takes to bind its DLLs.
const double LOAD_TARGET = 1.10;
const char LOAD_MEASURE[] = "LoadLibrary + FreeLibrary vs empty";
const double LOAD_STAND_IN_TARGET = 1.05;
const char LOAD_STAND_IN_MEASURE[] = "LoadLibrary + FreeLibrary vs stand-in";

// How often a row alternates its two sides, and how many calls each side
// makes in a round: rounds of a few milliseconds or less where a call is
// cheap, so that a pause of the machine spoils few of them; one call a side
// where a call alone costs tens of milliseconds.
struct RoundPlan {
    int cRounds;
    int cCalls;
};

// Rounds run first and not counted: the first calls pay for loading, for
// cold caches and for the platform's own caches filling.
const int WARM_UP_ROUNDS = 2;

// The time per call of cCalls calls, in microseconds. The frequency is read
// after the second stamp, outside what is timed.
inline double TimePerCall(PFN_WORK pfnWork, int cCalls)
{
    LARGE_INTEGER liStart;
    LARGE_INTEGER liEnd;
    QueryPerformanceCounter(&liStart);
    pfnWork(cCalls);
    QueryPerformanceCounter(&liEnd);
    LARGE_INTEGER liFrequency;
    QueryPerformanceFrequency(&liFrequency);
    return static_cast<double>(liEnd.QuadPart - liStart.QuadPart) * 1e6 /
           static_cast<double>(liFrequency.QuadPart) / cCalls;
}

// Both sides of every round, in turns of which goes first, after rounds
// that warm both up.
inline PairedRounds CompareInRounds(PFN_WORK pfnSubject, PFN_WORK pfnBaseline,
                                    const RoundPlan &plan)
{
    for (int iRound = 0; iRound < WARM_UP_ROUNDS; ++iRound) {
        pfnSubject(plan.cCalls);
        pfnBaseline(plan.cCalls);
    }
    PairedRounds rounds;
    for (int iRound = 0; iRound < plan.cRounds; ++iRound) {
        if (iRound % 2 == 0) {
            rounds.subject.push_back(TimePerCall(pfnSubject, plan.cCalls));
            rounds.baseline.push_back(TimePerCall(pfnBaseline, plan.cCalls));
        } else {
            rounds.baseline.push_back(TimePerCall(pfnBaseline, plan.cCalls));
            rounds.subject.push_back(TimePerCall(pfnSubject, plan.cCalls));
        }
    }
    return rounds;
}

inline PairedSummary CompareAndSummarise(PFN_WORK pfnSubject, PFN_WORK pfnBaseline,
                                         const RoundPlan &plan)
{
    return SummarisePairs(CompareInRounds(pfnSubject, pfnBaseline, plan));
}

// A load goes through the Wine server, whose turns on a busy machine vary
// from one load to the next: a load row's rounds make one load a side, which
// keeps each pair close in time.
inline void CycleLoad(const std::string &strPath, int cCycles)
{
    for (int i = 0; i < cCycles; ++i) {
        HMODULE hModule = LoadLibraryA(strPath.c_str());
        if (hModule)
            FreeLibrary(hModule);
    }
}

// One side timed alone, for the breakdown of a sequence.
inline std::vector<double> TimeInRounds(PFN_WORK pfnWork, const RoundPlan &plan)
{
    for (int iRound = 0; iRound < WARM_UP_ROUNDS; ++iRound)
        pfnWork(plan.cCalls);
    std::vector<double> times;
    for (int iRound = 0; iRound < plan.cRounds; ++iRound)
        times.push_back(TimePerCall(pfnWork, plan.cCalls));
    return times;
}

// A time and its spread in the unit that suits the time: "33.0 us (32.1-34.0)".
inline std::string FormatTime(double dUs, const Interval &spread)
{
    double dScale = 1;
    const char *pszFormat = "%.1f %s (%.1f-%.1f)";
    const char *pszUnit = "us";
    if (dUs < 1) {
        dScale = 1000;
        pszFormat = dUs < 0.01 ? "%.2f %s (%.2f-%.2f)" : "%.1f %s (%.1f-%.1f)";
        pszUnit = "ns";
    } else if (dUs >= 10000) {
        dScale = 0.001;
        pszUnit = "ms";
    }
    char szText[64];
    snprintf(szText, sizeof(szText), pszFormat, dUs * dScale, pszUnit, spread.dLow * dScale,
             spread.dHigh * dScale);
    szText[sizeof(szText) - 1] = '\0';
    return szText;
}

inline std::string FormatTime(const std::vector<double> &times)
{
    return FormatTime(GetMedian(times), GetInterquartileRange(times));
}

inline std::string FormatRatio(const PairedSummary &summary)
{
    char szText[48];
    snprintf(szText, sizeof(szText), "%.3fx [%.3f, %.3f]", summary.dRatio,
             summary.ratioInterval.dLow, summary.ratioInterval.dHigh);
    szText[sizeof(szText) - 1] = '\0';
    return szText;
}

inline std::string FormatPlan(const RoundPlan &plan)
{
    return std::to_string(plan.cRounds) + " x " + std::to_string(plan.cCalls);
}

// The flavour's name (its ARCH in cmake/flavours.cmake), and whether its
// Wine runs emulated: bench/CMakeLists.txt defines both.
#if !defined(VORMELIND_BENCH_FLAVOUR) || !defined(VORMELIND_BENCH_EMULATED)
#error "bench/CMakeLists.txt defines VORMELIND_BENCH_FLAVOUR and VORMELIND_BENCH_EMULATED"
#endif

inline void PrintHeader(const char *pszPath)
{
    printf("\nVormelind.dll (%s) under Wine: %s\n\n", VORMELIND_BENCH_FLAVOUR, pszPath);
    if (VORMELIND_BENCH_EMULATED)
        printf("Emulated: this host and its Wine run under qemu-user on the build machine's "
               "processor, both sides of every row alike. The ratios compare the two sides "
               "there; the times are the emulator's, not those of %s hardware.\n\n",
               VORMELIND_BENCH_FLAVOUR);
    printf("Time: the median time per call over the rounds (the middle half of the rounds).\n"
           "Ratio: the median of the per-round ratios [its %.0f%% bootstrap interval, %d "
           "resamples].\n"
           "Rounds: rounds x calls of each side per round, the two sides alternating.\n\n",
           BOOTSTRAP_LEVEL * 100, BOOTSTRAP_RESAMPLES);
    char szRatio[32];
    snprintf(szRatio, sizeof(szRatio), "Ratio [%.0f%% interval]", BOOTSTRAP_LEVEL * 100);
    szRatio[sizeof(szRatio) - 1] = '\0';
    printf("| %-37s | %-24s | %-24s | %-22s | %-21s | %-12s |\n", "Measure", "Vormelind", "Bare",
           szRatio, "Target", "Rounds");
    printf("|%s|%s|%s|%s|%s|%s|\n", std::string(39, '-').c_str(), std::string(26, '-').c_str(),
           std::string(26, '-').c_str(), std::string(24, '-').c_str(), std::string(23, '-').c_str(),
           std::string(14, '-').c_str());
}

inline void PrintRow(const std::string &strMeasure, const PairedSummary &summary, double dTarget,
                     const RoundPlan &plan)
{
    char szTarget[48];
    snprintf(szTarget, sizeof(szTarget), "<= %.2fx %s", dTarget,
             GetVerdictName(JudgeTarget(summary.ratioInterval, dTarget)));
    szTarget[sizeof(szTarget) - 1] = '\0';
    printf("| %-37s | %-24s | %-24s | %-22s | %-21s | %-12s |\n", strMeasure.c_str(),
           FormatTime(summary.dSubject, summary.subjectQuartiles).c_str(),
           FormatTime(summary.dBaseline, summary.baselineQuartiles).c_str(),
           FormatRatio(summary).c_str(), szTarget, FormatPlan(plan).c_str());
    fflush(stdout);
}

inline void MeasureRow(const std::string &strMeasure, PFN_WORK pfnSubject, PFN_WORK pfnBaseline,
                       const RoundPlan &plan, double dTarget)
{
    PrintRow(strMeasure, CompareAndSummarise(pfnSubject, pfnBaseline, plan), dTarget, plan);
}

} // namespace vormelind_bench
