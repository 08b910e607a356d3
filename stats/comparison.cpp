/*
 * Turns a saved document's text into two samples of cycles per product and judges two such samples
 * against each other. Parsing drops the runs that do not count and stops at the first fault, with
 * the reason in error and nothing returned. Judging combines medians, a bootstrap interval and a
 * rank test over the same samples. The random generator is seeded afresh for each interval, so
 * repeating a comparison gives the same verdict.
 */
#include "comparison.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/statistics/univariate_statistics.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "core_check.h"
#include "measure.h"

namespace {

using nlohmann::json;

// One kernel's counted runs, rebuilt as this program counts them from
// run_ticks, run_cycles_per_tick, run_clock_stable and (schema 3 on)
// run_core_quiet; shared and clockStable count that kernel's runs.
std::optional<std::vector<double>> KernelCycles(const json& document, const char* kernel, bool withCore,
                                                int& shared, int& clockStable, std::string& error) {
    const std::string where = std::string("kernels.") + kernel + ".";
    std::vector<const char*> names = {"run_ticks", "run_cycles_per_tick", "run_clock_stable"};
    if (withCore) names.push_back("run_core_quiet");
    std::vector<const json*> fields;
    for (const char* name : names) {
        const json::json_pointer pointer("/kernels/" + std::string(kernel) + "/" + name);
        if (!document.contains(pointer) || !document.at(pointer).is_array()) {
            error = "no " + where + name;
            return std::nullopt;
        }
        fields.push_back(&document.at(pointer));
    }
    const json& ticks = *fields[0];
    // The loop below indexes all the arrays by the same run number, so unequal lengths must be
    // refused first.
    for (const json* field : fields) {
        if (field->size() != ticks.size()) {
            error = where + "run_ticks, run_cycles_per_tick, run_clock_stable" +
                    (withCore ? " and run_core_quiet" : "") + " differ in length";
            return std::nullopt;
        }
    }
    std::vector<double> cycles;
    for (std::size_t run = 0; run < ticks.size(); ++run) {
        const json& factor = (*fields[1])[run];
        const json& stable = (*fields[2])[run];
        // Null for a document without core flags; such runs are judged by the clock flag alone.
        const json* quiet = withCore ? &(*fields[3])[run] : nullptr;
        if (!ticks[run].is_number_integer() || !factor.is_number() || !stable.is_boolean() ||
            (quiet && !quiet->is_boolean())) {
            error = where + "run " + std::to_string(run) + " is not a tick count, a factor and " +
                    (withCore ? "two flags" : "a flag");
            return std::nullopt;
        }
        // The clock is tested before the core, so a run with an unstable clock is never counted as
        // shared and shared cannot exceed clockStable. With stable flags true, true, false and
        // quiet flags false, true, false, clockStable grows by 2, shared by 1, and one run is
        // kept.
        if (!stable.get<bool>()) continue;
        ++clockStable;
        if (quiet && !quiet->get<bool>()) {
            ++shared;
            continue;
        }
        cycles.push_back(CyclesPerProduct(ticks[run].get<std::int64_t>(), factor.get<double>()));
    }
    if (cycles.empty()) {
        error = "no clock-stable run of the " + std::string(kernel) + " kernel on a quiet core to compare with";
        return std::nullopt;
    }
    // The fence is worked out over the runs that passed both flags, so a run with a doubtful clock
    // or a shared core cannot move it.
    const std::vector<bool> tooFast = FasterThanTheClockAllows(cycles);
    std::vector<double> counted;
    for (std::size_t i = 0; i < cycles.size(); ++i)
        if (!tooFast[i]) counted.push_back(cycles[i]);
    return counted;
}

// Boost's median reorders the vector it is given, so callers pass a scratch copy whose order no
// longer matters.
double Median(std::vector<double>& values) { return boost::math::statistics::median(values); }

}  // namespace

std::optional<Baseline> ParseBaseline(const std::string& text, std::string& error) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& e) {
        error = "not a JSON document (syntax error at byte " + std::to_string(e.byte) + ")";
        return std::nullopt;
    }
    if (!document.is_object() || !document.contains("schema_version")) {
        error = "no schema_version: not a test64-stats --json document, or one too old to compare with";
        return std::nullopt;
    }
    const json& version = document.at("schema_version");
    // The type is tested first, so the range comparisons see only integers. A version of 2.5 or
    // "3" in quotes is refused, and dump() shows it in the error as the document has it.
    if (!version.is_number_integer() || version < kOldestBaselineSchema || version > kSchemaVersion) {
        error = "schema_version " + version.dump() + ", expected " + std::to_string(kOldestBaselineSchema) + " to " +
                std::to_string(kSchemaVersion);
        return std::nullopt;
    }
    const bool withCore = version >= 3;
    Baseline baseline;
    BaselineCore core;
    if (withCore) {
        const json::json_pointer pointer("/core/quiet_probe_cycles_per_op");
        if (!document.contains(pointer) || !document.at(pointer).is_number()) {
            error = "no core.quiet_probe_cycles_per_op";
            return std::nullopt;
        }
        core.quietProbe = document.at(pointer).get<double>();
    }
    // Both kernels add to the same two counters: 2 shared of 10 stable short runs and 1 of 10 long
    // ones make 3 of 20.
    auto shortCycles = KernelCycles(document, "short", withCore, core.sharedRuns, core.clockStableRuns, error);
    if (!shortCycles) return std::nullopt;
    auto longCycles = KernelCycles(document, "long", withCore, core.sharedRuns, core.clockStableRuns, error);
    if (!longCycles) return std::nullopt;
    baseline.shortCycles = std::move(*shortCycles);
    baseline.longCycles = std::move(*longCycles);
    // Without core flags sharedRuns stays 0 for want of data, so core is left empty rather than
    // reporting a quiet core.
    if (withCore) baseline.core = core;
    return baseline;
}

std::optional<Baseline> LoadBaseline(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may overwrite errno.
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        error = std::strerror(readError);
        return std::nullopt;
    }
    std::optional<Baseline> baseline = ParseBaseline(text, error);
    if (baseline) baseline->path = path;
    return baseline;
}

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
        // Equal values share the mean of their ranks: with i = 1 and j = 3 the ranks are 2 and 3,
        // and each value gets 2.5.
        const double averageRank = (static_cast<double>(i + j) + 1) / 2;  // ranks i+1 .. j
        const double tied = static_cast<double>(j - i);
        for (std::size_t k = i; k < j; ++k) rankSumA += all[k].fromA ? averageRank : 0;
        // Zero for a value that occurs once, 6 for a pair; ties shrink the variance below.
        tieTerm += tied * tied * tied - tied;
        i = j;
    }
    const double u = rankSumA - n1 * (n1 + 1) / 2;
    const double variance = n1 * n2 / 12 * ((n + 1) - tieTerm / (n * (n - 1)));
    // When all values are equal the tie term cancels the variance to 0, and there is no evidence
    // of a difference. The negated test also catches the NaN that a single pooled value gives
    // through 0 / 0.
    if (!(variance > 0)) return 1;
    // The half is the continuity correction. Clamping at 0 keeps a u within half of its mean from
    // giving a negative z.
    const double z = std::max(0.0, std::fabs(u - n1 * n2 / 2) - 0.5) / std::sqrt(variance);
    // The complement computes the upper tail directly, which keeps precision for tiny p-values
    // that 1 - cdf would round away.
    return std::min(1.0, 2 * boost::math::cdf(boost::math::complement(boost::math::normal(), z)));
}

// Neither sample may be empty, since size() - 1 would wrap around and pick an index outside it.
Interval BootstrapRatioOfMedians(const std::vector<double>& baseline, const std::vector<double>& current) {
    std::mt19937_64 random(kBootstrapSeed);
    std::vector<double> ratios;
    ratios.reserve(kBootstrapResamples);
    std::vector<double> resample;
    const auto resampledMedian = [&](const std::vector<double>& from) {
        std::uniform_int_distribution<std::size_t> pick(0, from.size() - 1);
        resample.resize(from.size());
        for (double& value : resample) value = from[pick(random)];
        return Median(resample);
    };
    for (int r = 0; r < kBootstrapResamples; ++r) {
        // Drawn in a statement of its own because C++ leaves the order of a division's operands
        // open. Both draws advance the same generator, so a changed order would change the
        // interval.
        const double baselineMedian = resampledMedian(baseline);
        ratios.push_back(resampledMedian(current) / baselineMedian);
    }
    std::sort(ratios.begin(), ratios.end());
    // Of 10,000 sorted ratios, about 250 lie outside the interval at each end.
    return {Percentile(ratios, 0.025), Percentile(ratios, 0.975), 0.95};
}

Comparison Compare(const std::vector<double>& baseline, const std::vector<double>& current) {
    Comparison c;
    std::vector<double> work = baseline;
    c.baselineMedian = Median(work);
    work = current;
    c.currentMedian = Median(work);
    c.ratio = c.currentMedian / c.baselineMedian;
    c.ratioCi = BootstrapRatioOfMedians(baseline, current);
    c.pValue = MannWhitneyPValue(baseline, current);
    // Both conditions must hold. With p = 0.01 an interval of 1.02 to 1.05 is Slower, but 1.005 to
    // 1.05 is NoChange because its low end is within the noise threshold.
    const bool significant = c.pValue < kSignificance;
    if (significant && c.ratioCi.low > 1 + kNoiseThreshold)
        c.verdict = Verdict::Slower;
    else if (significant && c.ratioCi.high < 1 - kNoiseThreshold)
        c.verdict = Verdict::Faster;
    else
        c.verdict = Verdict::NoChange;
    return c;
}

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Faster: return "faster";
        case Verdict::Slower: return "slower";
        case Verdict::NotComparable: return "not comparable";
        case Verdict::NoChange: break;
    }
    return "no change";
}
