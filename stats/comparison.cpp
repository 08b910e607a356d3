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

#include "measure.h"

namespace {

using nlohmann::json;

// The clock-stable runs' cycles, rebuilt as this program builds them from
// run_ticks, run_cycles_per_tick and run_clock_stable.
std::optional<std::vector<double>> KernelCycles(const json& document, const char* kernel, std::string& error) {
    const std::string where = std::string("kernels.") + kernel + ".";
    const json* fields[3] = {};
    const char* names[3] = {"run_ticks", "run_cycles_per_tick", "run_clock_stable"};
    for (int i = 0; i < 3; ++i) {
        const json::json_pointer pointer("/kernels/" + std::string(kernel) + "/" + names[i]);
        if (!document.contains(pointer) || !document.at(pointer).is_array()) {
            error = "no " + where + names[i];
            return std::nullopt;
        }
        fields[i] = &document.at(pointer);
    }
    const json& ticks = *fields[0];
    const json& factors = *fields[1];
    const json& stable = *fields[2];
    if (factors.size() != ticks.size() || stable.size() != ticks.size()) {
        error = where + "run_ticks, run_cycles_per_tick and run_clock_stable differ in length";
        return std::nullopt;
    }
    std::vector<double> cycles;
    for (std::size_t run = 0; run < ticks.size(); ++run) {
        if (!ticks[run].is_number_integer() || !factors[run].is_number() || !stable[run].is_boolean()) {
            error = where + "run " + std::to_string(run) + " is not a tick count, a factor and a flag";
            return std::nullopt;
        }
        if (stable[run].get<bool>())
            cycles.push_back(CyclesPerProduct(ticks[run].get<std::int64_t>(), factors[run].get<double>()));
    }
    if (cycles.empty()) {
        error = "no clock-stable run of the " + std::string(kernel) + " kernel to compare with";
        return std::nullopt;
    }
    return cycles;
}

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
    if (version != kSchemaVersion) {
        error = "schema_version " + version.dump() + ", expected " + std::to_string(kSchemaVersion);
        return std::nullopt;
    }
    Baseline baseline;
    auto shortCycles = KernelCycles(document, "short", error);
    if (!shortCycles) return std::nullopt;
    auto longCycles = KernelCycles(document, "long", error);
    if (!longCycles) return std::nullopt;
    baseline.shortCycles = std::move(*shortCycles);
    baseline.longCycles = std::move(*longCycles);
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
        const double averageRank = (static_cast<double>(i + j) + 1) / 2;  // ranks i+1 .. j
        const double tied = static_cast<double>(j - i);
        for (std::size_t k = i; k < j; ++k) rankSumA += all[k].fromA ? averageRank : 0;
        tieTerm += tied * tied * tied - tied;
        i = j;
    }
    const double u = rankSumA - n1 * (n1 + 1) / 2;
    const double variance = n1 * n2 / 12 * ((n + 1) - tieTerm / (n * (n - 1)));
    if (!(variance > 0)) return 1;
    const double z = std::max(0.0, std::fabs(u - n1 * n2 / 2) - 0.5) / std::sqrt(variance);
    return std::min(1.0, 2 * boost::math::cdf(boost::math::complement(boost::math::normal(), z)));
}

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
        const double baselineMedian = resampledMedian(baseline);
        ratios.push_back(resampledMedian(current) / baselineMedian);
    }
    std::sort(ratios.begin(), ratios.end());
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
    const bool significant = c.pValue < kSignificance;
    if (significant && c.ratioCi.low > 1 + kNoiseThreshold)
        c.verdict = "slower";
    else if (significant && c.ratioCi.high < 1 - kNoiseThreshold)
        c.verdict = "faster";
    else
        c.verdict = "no change";
    return c;
}
