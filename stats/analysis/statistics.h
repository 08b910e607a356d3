// Estimators over a set of per-run figures: what a figure is, and how far
// to trust it. Distribution-free throughout, since run times are skewed
// and heavy-tailed, never normal.
#pragma once

#include <cstddef>
#include <vector>

#include "model/summary.h"

constexpr double kMedianConfidence = 0.95;
// The fewest samples whose median has a 95% interval: below it the order
// statistics cannot reach 95%, and the interval is [min, max].
constexpr std::size_t kFewestForMedianInterval = 6;
constexpr double kTrimFraction = 0.2;
constexpr double kMadToSigma = 1.4826;

// [x(k), x(n+1-k)] for the largest k whose coverage, from the binomial
// distribution of how many samples fall below the true median, is still
// at least confidence. Below 6 samples no k reaches 95%: the interval is
// then [min, max] with the coverage it does have.
Interval MedianConfidenceInterval(const std::vector<double>& sorted, double confidence = kMedianConfidence);

// Mean of what remains when floor(fraction * n) samples are cut from each
// end of the sorted samples.
double TrimmedMean(const std::vector<double>& sorted, double fraction = kTrimFraction);

// 1.4826 times the median of the absolute deviations from the median.
double ScaledMad(const std::vector<double>& samples);

// Samples beyond Tukey's fences around the sorted samples' quartiles.
OutlierCounts CountOutliers(const std::vector<double>& sorted);

// Every estimator above; samples must not be empty.
Summary Summarize(std::vector<double> samples);

// Summarize for a figure over the runs of a quiet band (counted): its
// interval (Summary::interval) is the median's widened to the runs' spread
// percentile and its complement (Thresholds::figureSpread), what holds
// from one invocation to the next.
Summary FigureSummary(std::vector<double> counted, double spread);

// The figures' histogram: square-root-of-n bins (1 to 30) from the 1st to
// the 99th percentile, so that a few wild figures do not squeeze the rest
// into one bar; they fall into the end bins. Empty for no figures.
Histogram HistogramOf(const std::vector<double>& figures);
