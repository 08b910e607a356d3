#include "engine/method_runs.h"

#include <chrono>
#include <cstdio>

#include "engine/system.h"
#include "engine/unit_costs.h"

namespace {

constexpr std::uint64_t kOperandSeed = 0x7e5764;
// A 50-bit odd modulus (Montgomery and IFMA need odd ones), drawn once.
constexpr std::uint64_t kModulus50Bit = 0x3'9c4a'6d17'e2b5;

}  // namespace

double Thresholds::*RowBand(const Method& method) {
    return method.dividerTimed ? &Thresholds::dividerBand : &Thresholds::otherBand;
}

MethodRun RowOf(const Method& method, OperandSet operands, int productsPerIteration) {
    MethodRun run;
    const std::string name = MethodRowName(method.name, operands);
    run.throughput.name = name;
    run.latency.name = name + " latency";
    run.method = &method;
    run.operands = operands;
    run.modulus = ModulusFor(method, operands);
    run.throughput.band = run.latency.band = RowBand(method);
    run.throughput.productsPerRun =
        double{kMethodIterations} * (productsPerIteration > 0 ? productsPerIteration : method.productsPerIteration);
    run.latency.productsPerRun = kLatencySteps;
    return run;
}

// The random set shares one modulus among the methods, so their rows compare; the other set takes
// each method to its own limit.
std::uint64_t ModulusFor(const Method& method, OperandSet set) {
    return set == OperandSet::Random50Bit ? kModulus50Bit : method.largestModulus;
}

// Walking the table rather than the names keeps the table's order and selects a method named twice
// only once; a name that matches nothing adds nothing.
std::vector<const Method*> SelectedMethods(const StatsOptions& options) {
    std::vector<const Method*> selected;
    for (const Method& method : Methods()) {
        bool wanted = options.methods.empty();
        for (const std::string& name : options.methods) wanted = wanted || name == method.name;
        if (wanted) selected.push_back(&method);
    }
    return selected;
}

MethodsMeasured MeasureMethods(const StatsOptions& options, const JudgeRuns& judge,
                               const std::function<void(const std::string&)>& onRow) {
    const CpuFeatures cpu = QueryCpuFeatures();
    const std::vector<const Method*> methods = SelectedMethods(options);
    const std::vector<OperandSet> sets = {OperandSet::Random50Bit, OperandSet::LargestModulus};
    MethodsMeasured measured;
    const auto start = std::chrono::steady_clock::now();
    for (const Method* method : methods) {
        for (OperandSet set : sets) {
            const bool reached = !StopSignal();
            const std::string row = MethodRowName(method->name, set);
            if (reached && onRow) {
                // The rows so far say how long the rest may take.
                const std::size_t done = measured.rows.size(), all = methods.size() * sets.size();
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                char left[48] = "";
                if (done > 0) std::snprintf(left, sizeof left, ", about %.1f s to go", seconds / done * (all - done));
                onRow(row + ", " + std::to_string(done + 1) + " of " + std::to_string(all) + left);
            }
            if (reached) MeasureUnitCosts(cpu, kUnitRoundsPerRow, measured.unitCosts);
            MethodRun& run = measured.rows.emplace_back(RowOf(*method, set));
            const MethodVariant* variant = ChosenVariant(*method, cpu);
            run.supported = variant != nullptr;
            run.variant = variant;
            if (variant) run.lanes = variant->lanes;
            run.reached = reached || !run.supported;
            if (!run.supported || !reached) continue;
            MethodOperands operands;
            FillRandomOperands(operands, run.modulus, kOperandSeed);
            method->prepare(operands);
            const std::vector<TimedRoutine> routines = {
                [&] { return variant->throughput(operands); },
                [&] { return method->latency(operands, cpu); },
            };
            RoutineSamples warmThroughput, warmLatency;
            RunRounds(routines, options.warmup, {&warmThroughput, &warmLatency});
            run.cutShort = RunBlocks(
                               options, {&run.throughput, &run.latency},
                               [&](int rounds) {
                                   RunRounds(routines, rounds, {&run.throughput, &run.latency});
                               },
                               judge, {}, nullptr, kMethodMinSeconds)
                               .stopped;
        }
    }
    for (const MethodRun& run : measured.rows)
        if (run.cutShort || !run.reached) measured.stopSignal = StopSignal();
    return measured;
}
