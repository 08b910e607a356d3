// A figure over a set of per-run figures, and how far to trust it: the
// value that the estimators (analysis/statistics.h) yield.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

struct Interval {
    double low = 0, high = 0;
    double confidence = 0;  // the coverage that the two order statistics give
};

struct OutlierCounts {
    int mild = 0;    // beyond Tukey's inner fences (1.5 IQR), within the outer
    int severe = 0;  // beyond the outer fences (3 IQR)
};

// The value below which a fraction p (0 to 1) of the sorted samples lie,
// interpolated linearly between the two nearest ranks: the one percentile
// of the estimators and of the charts.
double Percentile(const std::vector<double>& sorted, double p);

struct Summary {
    std::size_t count = 0;
    double min = 0;  // a lower bound on the figure, not an estimate of it
    double median = 0;
    // The figure's 95% interval: what a second invocation on the same quiet
    // core gives (FigureSummary), or for other figures the median's own.
    Interval interval;
    Interval medianCi;       // 95% distribution-free interval for the median, within these samples
    double trimmedMean = 0;  // mean of the middle 60% (20% cut from each end)
    double mad = 0;          // 1.4826 * median absolute deviation: the standard
                             // deviation's robust stand-in
    double mean = 0;
    double p90 = 0;
    double max = 0;
    OutlierCounts outliers;

    // The figure's interval's larger distance from the median, as a fraction of it.
    double RelativeHalfWidth() const {
        if (median == 0) return INFINITY;
        return std::max(median - interval.low, interval.high - median) / std::fabs(median);
    }
};

// A set of figures in bins of equal width, for the eye: the text's bars
// and the page's chart draw the same one.
struct Histogram {
    double low = 0, width = 1;
    std::vector<int> counts;  // one per bin, from low
    int beyond = 0;           // figures outside the bins' span, counted in the end bins

    double From(std::size_t bin) const { return low + width * static_cast<double>(bin); }
};
