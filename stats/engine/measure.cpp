#include "engine/measure.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/system.h"
#include "kernels.h"
#include "x87_control.h"

namespace {

// Runs between two looks at the progress: small at first, so a short
// --precision run stops soon, then a tenth of what is done, so that the
// looks cost nothing next to the runs; never more than the runs that
// still have to count, while some do.
int NextBlock(const StatsOptions& options, const Progress& progress) {
    const int block = std::max(10, progress.runs / 10);
    const bool counting = !options.precisionPercent && progress.counted < options.runsToCount;
    const int wanted = counting ? options.runsToCount - progress.counted : kMaxRuns;
    return std::max(std::min({block, wanted, kMaxRuns - progress.runs}), 1);
}

// Records the judgement in the progress: the fewest counted, each precision,
// which routines stand on their record, and what share of the runs was left
// out, and mostly why.
void RecordJudgement(std::vector<RoutineSoFar> judged, const std::vector<const RoutineSamples*>& samples,
                     Progress& progress) {
    progress.precision.clear();
    progress.onRecord.clear();
    for (std::size_t i = 0; i < judged.size() && i < samples.size(); ++i)
        if (judged[i].onRecord) progress.onRecord.push_back(samples[i]->name);
    progress.allOnRecord = !judged.empty() && std::all_of(judged.begin(), judged.end(),
                                                          [](const RoutineSoFar& routine) { return routine.onRecord; });
    progress.busyThroughout = std::any_of(judged.begin(), judged.end(),
                                          [](const RoutineSoFar& routine) { return routine.coreBusyThroughout; });
    progress.counted = judged.empty() ? progress.runs : kMaxRuns;
    int shared = 0, unstable = 0, runs = 0;
    for (const RoutineSoFar& routine : judged) {
        progress.counted = std::min(progress.counted, routine.counted);
        progress.precision.push_back(routine.precision);
        shared += routine.runs.sharedCore;
        unstable += routine.runs.clockUnstable;
        runs += progress.runs;
    }
    // What was left out, not what does not count yet: while the core looks
    // shared none counts toward stopping, though the quiet runs will.
    progress.leftOut = runs > 0 ? static_cast<double>(shared + unstable) / runs : 0;
    progress.mostlyShared = shared >= unstable;
}

}  // namespace

bool EnoughRuns(const StatsOptions& options, const Progress& progress, double minSeconds) {
    if (progress.runs >= kMaxRuns) return true;
    const bool spanned = progress.seconds >= std::min(minSeconds, options.maxSeconds);
    if (!options.precisionPercent)
        return ((spanned || progress.allOnRecord) && progress.counted >= options.runsToCount) ||
               (progress.runs >= options.runsToCount && progress.seconds >= options.maxSeconds);
    const double target = *options.precisionPercent / 100;
    const bool met = !progress.precision.empty() && std::all_of(progress.precision.begin(), progress.precision.end(),
                                                                [&](double precision) { return precision <= target; });
    return (spanned && met) || progress.seconds >= options.maxSeconds;
}

void RunRounds(const std::vector<TimedRoutine>& routines, int rounds, std::vector<RoutineSamples*> samples,
               const std::function<double()>& calibrate, const std::function<ProbeTicks()>& probe) {
    double before = calibrate();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t routine = 0; routine < routines.size(); ++routine) {
            const std::int64_t ticks = routines[routine]();
            const ProbeTicks probeTicks = probe();
            const double after = calibrate();
            samples[routine]->runs.push_back({ticks, before, after, probeTicks});
            before = after;
        }
        // At the end of a round, so that every routine has as many runs.
        if (StopSignal()) return;
    }
}

Progress RunBlocks(const StatsOptions& options, const std::vector<const RoutineSamples*>& samples,
                   const std::function<void(int)>& runBlock, const JudgeRuns& judge,
                   const std::function<void(const Progress&)>& onBlock, std::vector<int>* blockEnds, double minSeconds,
                   const LeaveCore& leave) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    Progress progress;
    progress.minSeconds = minSeconds;
    while (!StopSignal()) {
        runBlock(NextBlock(options, progress));
        progress.runs = static_cast<int>(samples.front()->runs.size());
        progress.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (blockEnds) blockEnds->push_back(progress.runs);
        RecordJudgement(judge ? judge(samples) : std::vector<RoutineSoFar>{}, samples,
                        progress);  // no judge: every run counts
        if (onBlock) onBlock(progress);
        if (EnoughRuns(options, progress, minSeconds)) return progress;
        if (progress.busyThroughout && leave && leave(progress)) {
            progress.left = true;
            return progress;
        }
    }
    progress.stopped = true;
    return progress;
}

Measurements Measure(const StatsOptions& options, const JudgeRuns& judge,
                     const std::function<void(const Progress&)>& onBlock, const LeaveCore& leave) {
    Measurements measured;

    // The kernels' x87 mode holds for a block alone, so that what runs
    // between blocks rounds as usual.
    std::vector<TimedRoutine> routines;
    const auto fresh = [&] {
        measured.kernels.clear();
        for (const KernelRoutine& kernel : kKernels) measured.kernels.push_back(KernelSamples(kernel));
    };
    for (const KernelRoutine& kernel : kKernels) routines.emplace_back(kernel.run);
    const auto runBlock = [&](int n) {
        const X87ControlWordGuard callersMode;
        SetKernelFpuMode();
        std::vector<RoutineSamples*> samples;
        for (RoutineSamples& kernel : measured.kernels) samples.push_back(&kernel);
        RunRounds(routines, n, samples);
    };

    fresh();
    if (options.warmup > 0) {
        runBlock(options.warmup);
        fresh();
    }

    // Take the memory for a fixed number of runs now, so that a lack of it
    // shows before the runs rather than after them.
    if (!options.precisionPercent) {
        for (RoutineSamples& samples : measured.kernels)
            samples.runs.reserve(static_cast<std::size_t>(options.runsToCount));
    }

    const unsigned cpu = options.pinCpu.value_or(CurrentCpu());
    const CoreActivity activityBefore = ReadCoreActivity(cpu);
    std::vector<const RoutineSamples*> samples;
    for (const RoutineSamples& kernel : measured.kernels) samples.push_back(&kernel);
    Progress progress = RunBlocks(options, samples, runBlock, judge, onBlock, &measured.blockEnds, kMinSeconds, leave);
    measured.stopSignal = progress.stopped ? StopSignal() : 0;
    measured.left = progress.left;
    measured.seconds = progress.seconds;
    measured.activity = Between(activityBefore, ReadCoreActivity(cpu), measured.seconds);

    measured.ticksPerSecond = EstimateTicksPerSecond();
    measured.hypervisor = RunsUnderHypervisor();
    return measured;
}

RoutineSamples KernelSamples(const KernelRoutine& kernel) {
    RoutineSamples samples;
    samples.name = kernel.name;
    samples.lanes = kernel.lanes;
    samples.band = kernel.band;
    return samples;
}

const KernelRoutine* FindKernel(const std::string& name) {
    for (const KernelRoutine& kernel : kKernels)
        if (name == kernel.name) return &kernel;
    return nullptr;
}
