#include "analysis.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Format(const char* format, auto... values) {
    char text[320];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

void AppendClockFactors(const KernelSamples& samples, bool stableOnly, std::vector<double>& factors) {
    for (const RunClock& clock : samples.clocks)
        if (!stableOnly || clock.Stable()) factors.push_back(clock.CyclesPerTick());
}

void WarnOfVariation(const char* kernel, const char* unit, const Summary& s, std::vector<Warning>& warnings) {
    if (s.median <= 0 || s.mad / s.median <= kRelativeMadBound) return;
    warnings.push_back({"high_variation",
                        Format("%s kernel: %s vary by %.1f%% of the median (scaled MAD); add runs (--runs or "
                               "--precision) or pin the thread (--pin) on an idle machine",
                               kernel, unit, 100 * s.mad / s.median)});
}

}  // namespace

KernelAnalysis AnalyzeKernel(const KernelSamples& samples) {
    KernelAnalysis analysis;
    analysis.ticksPerProduct = Summarize(samples.TicksPerProduct());
    analysis.ticksPerIteration = Summarize(samples.TicksPerIteration());
    const std::vector<double> cycles = samples.CyclesPerProduct();
    if (!cycles.empty()) analysis.cyclesPerProduct = Summarize(cycles);
    analysis.unstableRuns = samples.UnstableRuns();
    return analysis;
}

ClockAnalysis AnalyzeClock(const KernelSamples& shortKernel, const KernelSamples& longKernel) {
    ClockAnalysis clock;
    clock.unstableRuns = shortKernel.UnstableRuns() + longKernel.UnstableRuns();
    clock.runs = static_cast<int>(shortKernel.clocks.size() + longKernel.clocks.size());
    const bool anyStable = clock.unstableRuns < clock.runs;
    std::vector<double> factors;
    AppendClockFactors(shortKernel, anyStable, factors);
    AppendClockFactors(longKernel, anyStable, factors);
    if (factors.empty()) return clock;
    std::sort(factors.begin(), factors.end());
    clock.median = Percentile(factors, 0.5);
    clock.lowest = Percentile(factors, kClockRangeTail);
    clock.highest = Percentile(factors, 1 - kClockRangeTail);
    return clock;
}

Analysis Analyze(const StatsOptions& options, const Measurements& measured, const Baseline* baseline) {
    Analysis analysis;
    analysis.shortKernel = AnalyzeKernel(measured.shortKernel);
    analysis.longKernel = AnalyzeKernel(measured.longKernel);
    analysis.clock = AnalyzeClock(measured.shortKernel, measured.longKernel);
    const ClockAnalysis& clock = analysis.clock;

    if (options.precisionPercent) {
        PrecisionReached& precision = analysis.precision.emplace();
        precision.targetPercent = *options.precisionPercent;
        precision.shortPercent = 100 * CyclePrecision(measured.shortKernel);
        precision.longPercent = 100 * CyclePrecision(measured.longKernel);
        precision.met = precision.shortPercent <= precision.targetPercent &&
                        precision.longPercent <= precision.targetPercent;
    }

    if (baseline) {
        BaselineComparison& comparison = analysis.comparison.emplace();
        comparison.path = baseline->path;
        const auto compare = [](const std::vector<double>& before, const KernelSamples& now) {
            const std::vector<double> cycles = now.CyclesPerProduct();
            return cycles.empty() ? std::nullopt : std::optional<Comparison>(Compare(before, cycles));
        };
        comparison.shortKernel = compare(baseline->shortCycles, measured.shortKernel);
        comparison.longKernel = compare(baseline->longCycles, measured.longKernel);
    }

    std::vector<Warning>& warnings = analysis.warnings;
    if (clock.median > 0 && (clock.highest - clock.lowest) / clock.median > kClockWanderBound)
        warnings.push_back({"clock_wander",
                            Format("the core clock wandered from %.3f to %.3f cycles per tick (%.1f%%) during the "
                                   "runs; compare cycles per product rather than ticks",
                                   clock.lowest, clock.highest,
                                   100 * (clock.highest - clock.lowest) / clock.median)});
    if (clock.runs > 0 && clock.unstableRuns > kUnstableShareBound * clock.runs)
        warnings.push_back({"clock_unstable",
                            Format("%d of %d runs (%.0f%%) were clock-unstable and are left out of the cycle "
                                   "figures; pin the thread (--pin) on an idle machine, or add runs",
                                   clock.unstableRuns, clock.runs, 100.0 * clock.unstableRuns / clock.runs)});
    const std::pair<const char*, const KernelAnalysis*> kernels[] = {{"short", &analysis.shortKernel},
                                                                     {"long", &analysis.longKernel}};
    for (const auto& [name, kernel] : kernels) {
        if (kernel->cyclesPerProduct) WarnOfVariation(name, "cycles per product", *kernel->cyclesPerProduct, warnings);
        WarnOfVariation(name, "ticks per product", kernel->ticksPerProduct, warnings);
    }
    if (measured.hypervisor)
        warnings.push_back({"hypervisor",
                            "running under a hypervisor (CPUID.1:ECX bit 31): other guests move the clock and "
                            "the ticks; compare cycles rather than ticks, and pin the thread (--pin)"});
    return analysis;
}

namespace {

std::optional<Summary> CycleSummary(const KernelSamples& samples) {
    const std::vector<double> cycles = samples.CyclesPerProduct();
    return cycles.empty() ? std::nullopt : std::optional<Summary>(Summarize(cycles));
}

}  // namespace

std::vector<MethodRow> AnalyzeMethods(const Analysis& kernels, const std::vector<MethodRun>& runs) {
    std::vector<MethodRow> rows;
    const std::pair<const char*, const KernelAnalysis*> fixed[] = {{"short", &kernels.shortKernel},
                                                                   {"long", &kernels.longKernel}};
    for (const auto& [name, kernel] : fixed) {
        MethodRow& row = rows.emplace_back();
        row.name = name;
        row.domain = "the kernel";
        row.operands = "fixed, 700*500 mod 100";
        row.lanes = std::string(name) == "long" ? 2 : 1;
        row.throughput = kernel->cyclesPerProduct;
        row.ticks = kernel->ticksPerProduct;
    }
    std::optional<double> div50, divLargest;
    for (const MethodRun& run : runs) {
        MethodRow& row = rows.emplace_back();
        row.name = run.method->name;
        row.domain = run.method->domain;
        row.operands = OperandSetName(run.operands);
        row.lanes = run.method->lanes;
        row.modulus = run.modulus;
        row.supported = run.supported;
        if (!run.supported) {
            row.needs = run.method->needs;
            continue;
        }
        row.throughput = CycleSummary(run.throughput);
        row.latency = CycleSummary(run.latency);
        row.ticks = Summarize(run.throughput.TicksPerProduct());
        if (row.name == "div" && row.throughput)
            (run.operands == OperandSet::Random50Bit ? div50 : divLargest) = row.throughput->median;
    }
    for (MethodRow& row : rows) {
        const std::optional<double>& div = row.operands == OperandSetName(OperandSet::LargestModulus) ? divLargest : div50;
        if (div && row.throughput && row.throughput->median > 0) row.relativeToDiv = *div / row.throughput->median;
    }
    return rows;
}
