/*
 * Summarize sorts its own copy of the figures once, then reads the extremes and both percentiles
 * from it by position. Percentile relies on that order and does not check it.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

double Percentile(const std::vector<double>& sorted, double p) {
    // At least one sample is needed, as size() - 1 wraps around at zero. With four samples and p =
    // 0.9 the position is 2.7: 70% of the way from sorted[2] to sorted[3].
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    // At p = 1 below is already the last index, so above must not go past it.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (position - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

Summary Summarize(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    Summary summary;
    summary.min = samples.front();
    summary.max = samples.back();
    summary.median = Percentile(samples, 0.5);
    summary.p90 = Percentile(samples, 0.9);
    // Rounding in the sum could otherwise put the mean of equal samples a
    // hair outside them.
    const double sum = std::accumulate(samples.begin(), samples.end(), 0.0);
    summary.mean = std::clamp(sum / static_cast<double>(samples.size()), summary.min, summary.max);
    return summary;
}

std::vector<double> Scaled(const std::vector<double>& samples, double factor) {
    std::vector<double> scaled;
    scaled.reserve(samples.size());
    for (double sample : samples) scaled.push_back(sample * factor);
    return scaled;
}
