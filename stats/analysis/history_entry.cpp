#include "analysis/history_entry.h"

#include "analysis/processor_record.h"
#include "model/printable_text.h"
#include "model/text_format.h"
#include "profile_display.h"
#include "version.h"

ProcessorIdentity IdentityOf(const SystemProfile& profile, const std::string& microcode, bool hypervisor,
                             const std::string& coreType) {
    ProcessorIdentity identity;
    identity.kernels = TEST64_KERNELS_DIGEST;
    identity.signature = Format("family %u model %u stepping %u", DisplayFamily(profile), DisplayModel(profile),
                                static_cast<unsigned>(profile.Stepping));
    identity.brand = ValidUtf8(BrandName(profile.BrandText));
    identity.microcode = ValidUtf8(microcode);
    identity.hypervisor = hypervisor;
    identity.coreType = coreType;
    return identity;
}

HistoryEntry EntryOf(const Report& report, const ProcessorIdentity& identity, const std::string& time) {
    HistoryEntry entry;
    entry.time = time;
    entry.identity = identity;
    entry.cpu = report.options.pinCpu;
    for (const RoutineResult& routine : report.routines) {
        // A row that did not run to its end, or could not run, has no word
        // on the processor.
        if (!routine.IsKernel() && (!routine.methodOnly.supported || routine.state != RoutineState::Complete)) continue;
        if (!routine.IsKernel()) entry.methodsBuild = MethodsBuild();
        HistoryFigure& f = entry.routines.emplace_back();
        f.name = routine.RowName();
        if (routine.cycles) {
            f.figure = routine.cycles->median;
            f.low = routine.cycles->interval.low;
            f.high = routine.cycles->interval.high;
        }
        f.noFigure = routine.judged.noFigure;
        if (const std::optional<FloorBounds>& floor = routine.judged.floor) {
            f.floor = floor->low;
            for (const MeasuredRun& run : routine.everyRun) {
                if (!run.clockStable) continue;
                f.below += run.cycles < floor->low;
                f.within += run.cycles >= floor->low && run.cycles <= floor->high;
            }
        }
    }
    for (const ProbeLegAnalysis& leg : report.core.legs) {
        HistoryFigure& f = entry.legs.emplace_back();
        f.name = leg.name;
        if (leg.quietProbe > 0) {
            f.figure = leg.quietProbe;
            f.low = f.high = leg.quietProbe;
        }
    }
    entry.verdict = CoreVerdictName(report.core.verdict);
    entry.slowedRuns = report.core.sharedRuns;
    entry.clockStableRuns = report.core.clockStableRuns;
    entry.slowedBy = report.core.slowedBy;
    entry.seconds = report.seconds;
    entry.metadata = report.metadata;
    entry.metadata.time.clear();  // the line's own
    return entry;
}
