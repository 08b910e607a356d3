// This run's cycles against those of an earlier --json document, in the
// manner of benchstat and Criterion: a change is only called one when it
// is both larger than the noise threshold and unlikely to be chance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "statistics.h"

constexpr int kSchemaVersion = 3;     // of the --json document
constexpr int kOldestBaselineSchema = 2;  // the oldest document that compares
constexpr double kNoiseThreshold = 0.01;  // changes within ±1% are noise
constexpr double kSignificance = 0.05;
constexpr int kBootstrapResamples = 10'000;
constexpr std::uint64_t kBootstrapSeed = 0x7e57'6400;

// What a baseline's core probe said (schema 3 on).
struct BaselineCore {
    double quietProbe = 0;  // cycles per ADD
    int sharedRuns = 0, clockStableRuns = 0;

    bool MostlyShared() const { return 2 * sharedRuns > clockStableRuns; }
};

// The per-run cycles per product of each kernel in a baseline document:
// the runs that document counted, chosen by the same rules as this run's.
struct Baseline {
    std::string path;
    std::vector<double> shortCycles, longCycles;
    std::optional<BaselineCore> core;  // none in a schema 2 document
};

// Reads and checks a baseline document; on failure, error says what is
// wrong with it in a few words, and nothing is returned.
std::optional<Baseline> LoadBaseline(const std::string& path, std::string& error);

// The same, from the document's text.
std::optional<Baseline> ParseBaseline(const std::string& text, std::string& error);

// Two-sided p-value of the Mann-Whitney U test (normal approximation with
// the tie and continuity corrections): how likely samples as far apart as
// these are if both come from one distribution.
double MannWhitneyPValue(const std::vector<double>& a, const std::vector<double>& b);

// 95% percentile-bootstrap interval of median(current) / median(baseline),
// from kBootstrapResamples resamples of each with a fixed seed.
Interval BootstrapRatioOfMedians(const std::vector<double>& baseline, const std::vector<double>& current);

enum class Verdict { NoChange, Faster, Slower, NotComparable };

// "no change", "faster", "slower", "not comparable".
const char* VerdictName(Verdict verdict);

struct Comparison {
    double baselineMedian = 0, currentMedian = 0;
    double ratio = 0;  // current / baseline: above 1 is slower
    Interval ratioCi;
    double pValue = 1;
    Verdict verdict = Verdict::NoChange;
};

// Both sets must not be empty.
Comparison Compare(const std::vector<double>& baseline, const std::vector<double>& current);
