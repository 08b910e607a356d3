/*
 * Decides whether two sets of cycles differ, by a rank test and a bootstrap interval that must
 * agree. Compare takes the plain medians and their ratio, gets the interval from
 * BootstrapRatioOfMedians and the p-value from MannWhitneyPValue, and weighs both against the
 * thresholds. The bootstrap sorts each set once and then draws medians with ResampledMedian from
 * one generator, seeded afresh per call, so equal input gives an equal interval.
 */
#include "analysis/compare_samples.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/statistics/univariate_statistics.hpp>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Boost's median reorders the values it is given, so callers pass a working copy.
double Median(std::vector<double>& values) { return boost::math::statistics::median(values); }

}  // namespace

double MannWhitneyPValue(const std::vector<double>& a, const std::vector<double>& b) {
    struct Ranked {
        double value;
        bool fromA;
    };
    std::vector<Ranked> all;
    for (double v : a) all.push_back({v, true});
    for (double v : b) all.push_back({v, false});
    std::sort(all.begin(), all.end(), [](const Ranked& x, const Ranked& y) { return x.value < y.value; });

    const double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size()), n = n1 + n2;
    double rankSumA = 0, tieTerm = 0;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j].value == all[i].value) ++j;
        // Tied values share the mean of the ranks they span. For 1, 2, 2, 5 the pair has i = 1 and
        // j = 3, and each 2 gets (1 + 3 + 1) / 2 = 2.5.
        const double averageRank = (static_cast<double>(i + j) + 1) / 2;  // ranks i+1 .. j
        const double tied = static_cast<double>(j - i);
        for (std::size_t k = i; k < j; ++k) rankSumA += all[k].fromA ? averageRank : 0;
        tieTerm += tied * tied * tied - tied;
        i = j;
    }
    // For a = {1, 2} and b = {3, 4} the rank sum is 3 and u is 0, against an expected 2. The
    // variance is 4 / 12 * 5 = 1.67, z is 1.5 / 1.29 = 1.16, and p is about 0.25: samples this
    // small cannot show a difference.
    const double u = rankSumA - n1 * (n1 + 1) / 2;
    const double variance = n1 * n2 / 12 * ((n + 1) - tieTerm / (n * (n - 1)));
    // Written as a negation so that NaN ends here too, as from 0 / 0 when there is one value in
    // all. When all values tie the variance is zero: four equal ones give a tie term of 60, and 60
    // / 12 cancels n + 1 = 5.
    if (!(variance > 0)) return 1;
    // The half is the continuity correction; the max stops it from turning z negative when u is
    // within a half of its mean.
    const double z = std::max(0.0, std::fabs(u - n1 * n2 / 2) - 0.5) / std::sqrt(variance);
    return std::min(1.0, 2 * boost::math::cdf(boost::math::complement(boost::math::normal(), z)));
}

// Needs a sorted set with at least one value, as n - 1 would wrap around at zero.
double ResampledMedian(const std::vector<double>& sorted, std::mt19937_64& random) {
    const std::size_t n = sorted.size();
    // With n = 5 this is rank 3, drawn from Beta(3, 3); with n = 4 it is rank 2, from Beta(2, 3),
    // and rank 3 is drawn further down.
    const std::size_t k = (n + 1) / 2;  // the (lower) middle rank
    // The k-th smallest of n uniforms is Beta(k, n + 1 - k), drawn as a
    // ratio of gamma variates.
    const double a = std::gamma_distribution<double>(static_cast<double>(k))(random);
    const double b = std::gamma_distribution<double>(static_cast<double>(n + 1 - k))(random);
    const double u = a / (a + b);
    // The sample's value at a uniform: its inverse distribution function.
    const auto valueAt = [&](double uniform) {
        // The cap matters when rounding brings the uniform to 1, which would index one past the
        // end.
        return sorted[std::min(n - 1, static_cast<std::size_t>(uniform * static_cast<double>(n)))];
    };
    if (n % 2 == 1) return valueAt(u);
    // For an even count, the next order statistic too: the least of the
    // n - k uniforms above u.
    const double v = std::uniform_real_distribution<double>(0, 1)(random);
    // The least of m uniforms on (0, 1) is distributed as 1 - v^(1/m), here scaled to the stretch
    // from u to 1. For an even n, n - k is n / 2, so the division is never by zero.
    const double next = u + (1 - u) * (1 - std::pow(v, 1 / static_cast<double>(n - k)));
    return (valueAt(u) + valueAt(next)) / 2;
}

Interval BootstrapRatioOfMedians(const std::vector<double>& baseline, const std::vector<double>& current,
                                 int resamples) {
    std::mt19937_64 random(kBootstrapSeed);
    std::vector<double> sortedBaseline = baseline, sortedCurrent = current;
    std::sort(sortedBaseline.begin(), sortedBaseline.end());
    std::sort(sortedCurrent.begin(), sortedCurrent.end());
    std::vector<double> ratios;
    ratios.reserve(static_cast<std::size_t>(resamples));
    for (int r = 0; r < resamples; ++r) {
        // Drawn in a statement of its own: both draws advance the same generator, and the order in
        // which the operands of a division are evaluated is not fixed, so one expression could
        // give other intervals on another compiler.
        const double baselineMedian = ResampledMedian(sortedBaseline, random);
        ratios.push_back(ResampledMedian(sortedCurrent, random) / baselineMedian);
    }
    std::sort(ratios.begin(), ratios.end());
    return {Percentile(ratios, 0.025), Percentile(ratios, 0.975), 0.95};
}

Comparison Compare(const std::vector<double>& baseline, const std::vector<double>& current,
                   const Thresholds& thresholds) {
    Comparison c;
    std::vector<double> work = baseline;
    c.baselineMedian = Median(work);
    work = current;
    c.currentMedian = Median(work);
    c.ratio = c.currentMedian / c.baselineMedian;
    c.ratioCi = BootstrapRatioOfMedians(baseline, current, thresholds.bootstrapResamples);
    c.pValue = MannWhitneyPValue(baseline, current);
    // The checks below run from unusable to usable: a ratio that is not finite, then too few runs,
    // then a change. With a noise threshold of 0.02 and a significant p, an interval of [1.03,
    // 1.06] is Slower, while [1.01, 1.06] is NoChange because its low end does not clear 1.02.
    const bool significant = c.pValue < thresholds.significance;
    // Checked baselines give finite positive cycles; should a ratio still
    // not be a number, no verdict rests on it.
    if (!std::isfinite(c.ratio) || !std::isfinite(c.ratioCi.low) || !std::isfinite(c.ratioCi.high))
        c.verdict = Verdict::NotComparable;
    else if (baseline.size() < kFewestForMedianInterval || current.size() < kFewestForMedianInterval)
        c.verdict = Verdict::TooFewRuns;
    else if (significant && c.ratioCi.low > 1 + thresholds.noiseThreshold)
        c.verdict = Verdict::Slower;
    else if (significant && c.ratioCi.high < 1 - thresholds.noiseThreshold)
        c.verdict = Verdict::Faster;
    else
        c.verdict = Verdict::NoChange;
    return c;
}
