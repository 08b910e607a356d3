#include "analysis/statistics.h"

#include <boost/math/distributions/binomial.hpp>
#include <boost/math/statistics/univariate_statistics.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

Interval MedianConfidenceInterval(const std::vector<double>& sorted, double confidence) {
    const std::size_t n = sorted.size();
    // How many samples lie below the true median is Binomial(n, 1/2); the
    // interval [x(k), x(n+1-k)] misses the median when fewer than k do, or
    // more than n-k, each with probability P(B <= k-1).
    const boost::math::binomial_distribution<double> below(static_cast<double>(n), 0.5);
    const auto coverage = [&](std::size_t k) { return 1 - 2 * boost::math::cdf(below, static_cast<double>(k - 1)); };
    // Coverage falls as k grows: search for the last k that keeps it.
    std::size_t k = 1, tooFar = (n + 1) / 2 + 1;
    while (tooFar - k > 1) {
        const std::size_t middle = k + (tooFar - k) / 2;
        (coverage(middle) >= confidence ? k : tooFar) = middle;
    }
    return {sorted[k - 1], sorted[n - k], coverage(k)};
}

double TrimmedMean(const std::vector<double>& sorted, double fraction) {
    const auto cut = static_cast<std::size_t>(std::floor(fraction * static_cast<double>(sorted.size())));
    const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(cut);
    const auto last = sorted.end() - static_cast<std::ptrdiff_t>(cut);
    const double mean = boost::math::statistics::mean(first, last);
    // Rounding in the sum could otherwise put the mean of equal samples a
    // hair outside them.
    return std::clamp(mean, *first, *(last - 1));
}

double ScaledMad(const std::vector<double>& samples) {
    // Boost 1.74's median_absolute_deviation drops the centre from the
    // result (fixed upstream in 2023), so the deviations are formed here.
    std::vector<double> work = samples;
    const double median = boost::math::statistics::median(work);
    for (double& sample : work) sample = std::fabs(sample - median);
    return kMadToSigma * boost::math::statistics::median(work);
}

OutlierCounts CountOutliers(const std::vector<double>& sorted) {
    const double q1 = Percentile(sorted, 0.25);
    const double q3 = Percentile(sorted, 0.75);
    const double iqr = q3 - q1;
    OutlierCounts counts;
    for (double sample : sorted) {
        if (sample < q1 - 3 * iqr || sample > q3 + 3 * iqr)
            ++counts.severe;
        else if (sample < q1 - 1.5 * iqr || sample > q3 + 1.5 * iqr)
            ++counts.mild;
    }
    return counts;
}

Summary Summarize(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    Summary summary;
    summary.count = samples.size();
    summary.min = samples.front();
    summary.max = samples.back();
    summary.median = Percentile(samples, 0.5);
    summary.medianCi = MedianConfidenceInterval(samples);
    summary.interval = summary.medianCi;
    summary.trimmedMean = TrimmedMean(samples);
    summary.mad = ScaledMad(samples);
    summary.p90 = Percentile(samples, 0.9);
    summary.outliers = CountOutliers(samples);
    summary.mean = std::clamp(boost::math::statistics::mean(samples), summary.min, summary.max);
    return summary;
}

Summary FigureSummary(std::vector<double> counted, double spread) {
    Summary summary = Summarize(counted);
    std::sort(counted.begin(), counted.end());
    summary.interval.low = std::min(summary.medianCi.low, Percentile(counted, spread));
    summary.interval.high = std::max(summary.medianCi.high, Percentile(counted, 1 - spread));
    return summary;
}

Histogram HistogramOf(const std::vector<double>& figures) {
    Histogram histogram;
    if (figures.empty()) return histogram;
    std::vector<double> sorted = figures;
    std::sort(sorted.begin(), sorted.end());
    // The ends are runs' own figures (order statistics), so that a run at
    // either end is in the span, not beyond it.
    const std::size_t tail = (sorted.size() - 1) / 100;
    const double lowest = sorted[tail], highest = sorted[sorted.size() - 1 - tail];
    const int bins = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(sorted.size()))), 1, 30);
    histogram.low = lowest;
    histogram.width = highest > lowest ? (highest - lowest) / bins : 1;
    histogram.counts.assign(static_cast<std::size_t>(bins), 0);
    for (double v : figures) {
        const int bin = static_cast<int>(std::floor((v - lowest) / histogram.width));
        if (v < lowest || v > highest) ++histogram.beyond;
        ++histogram.counts[static_cast<std::size_t>(std::clamp(bin, 0, bins - 1))];
    }
    return histogram;
}
