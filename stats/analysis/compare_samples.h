// This run's cycles against those of an earlier --json document, in the
// manner of benchstat and Criterion: a change is only called one when it
// is both larger than the noise threshold and unlikely to be chance.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/statistics.h"
#include "model/comparison.h"
#include "model/thresholds.h"

constexpr std::uint64_t kBootstrapSeed = 0x7e57'6400;

// Two-sided p-value of the Mann-Whitney U test (normal approximation with
// the tie and continuity corrections): how likely samples as far apart as
// these are if both come from one distribution.
double MannWhitneyPValue(const std::vector<double>& a, const std::vector<double>& b);

// The median of a resample, with replacement, of the n sorted values, drawn
// in O(1) without forming the resample: its middle order statistic is the
// sample's value at the middle order statistic of n uniforms, whose law is
// a Beta distribution. Exactly the law of resampling every value.
double ResampledMedian(const std::vector<double>& sorted, std::mt19937_64& random);

// 95% percentile-bootstrap interval of median(current) / median(baseline),
// from this many resampled medians of each with a fixed seed: in
// O(n log n) for the sorting, however many runs.
Interval BootstrapRatioOfMedians(const std::vector<double>& baseline, const std::vector<double>& current,
                                 int resamples);

// The verdict on current against baseline: a change when the ratio's
// interval lies beyond the noise threshold and Mann-Whitney finds it
// significant, both as the thresholds say. Both sets must not be empty.
// Below kFewestForMedianInterval runs on either side the verdict is
// TooFewRuns, whatever the figures say.
Comparison Compare(const std::vector<double>& baseline, const std::vector<double>& current,
                   const Thresholds& thresholds);
