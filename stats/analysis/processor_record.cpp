/*
 * Turns a report into a history entry, and a list of such entries into the figures that later
 * floors are held against. EntryOf writes the kernels' and probe legs' figures under an identity
 * from IdentityOf. RecordOf collects them by name and lets RecordFor pick the lowest that another
 * one supports. AboveRecord and RecordNote then word how a new figure stands to that record.
 */
#include "analysis/processor_record.h"

#include <algorithm>
#include <optional>

#include "analysis/quiet_floor.h"
#include "analysis/wording.h"
#include "engine/core_clock.h"
#include "model/printable_text.h"
#include "profile_display.h"
#include "version.h"

namespace {

// One sighting of a figure, with the time of the invocation that gave it.
struct Seen {
    double figure = 0;
    std::string time;
};

// The lowest figure with another within the band above it, and those
// that agree with it; none when no two agree.
std::optional<RecordFigure> RecordFor(const std::string& name, double band, std::vector<Seen> seen) {
    // Ascending order makes the first group of two or more the lowest one, so the search can stop
    // there.
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.figure < b.figure; });
    for (std::size_t first = 0; first < seen.size(); ++first) {
        // With a band of 0.02 and figures 5.00, 6.00, 6.05 and 6.30, 5.00 reaches up to 5.10 and
        // stands alone, so it is passed over. 6.00 reaches 6.12 and takes in 6.05: the record is
        // 6.00, spread 6.00 to 6.05, from two invocations.
        std::size_t end = first;
        while (end < seen.size() && seen[end].figure <= seen[first].figure * (1 + band)) ++end;
        if (end - first < 2) continue;
        RecordFigure record{name,
                            seen[first].figure,
                            band,
                            seen[first].figure,
                            seen[end - 1].figure,
                            static_cast<int>(end - first),
                            seen[first].time};
        // The group is ordered by figure, not by time, so the earliest has to be searched for.
        // Comparing the strings works because the times are written year first at fixed width.
        for (std::size_t i = first; i < end; ++i) record.since = std::min(record.since, seen[i].time);
        return record;
    }
    return std::nullopt;
}

// "2026-12-14" of "2026-12-14T17:20:05Z".
std::string Day(const std::string& time) { return time.substr(0, 10); }

}  // namespace

// The entries must belong to one processor, since the key is taken from the first. The invocations
// field counts the entries alone, without those behind the carried figures.
ProcessorRecord RecordOf(const std::vector<HistoryEntry>& entries, const Thresholds& thresholds,
                         const std::vector<RecordFigure>& carried) {
    ProcessorRecord record;
    record.invocations = static_cast<int>(entries.size());
    if (!entries.empty()) record.key = entries.front().identity.Key();
    // The routines' names, then the legs', each once, in the order seen.
    std::vector<std::string> names;
    const auto note = [&](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    // Carried figures come first, so their names lead the order, and a routine that no remaining
    // entry mentions still keeps its record.
    for (const RecordFigure& f : carried) {
        note(f.name);
        if (record.since.empty() || f.since < record.since) record.since = f.since;
    }
    for (const HistoryEntry& entry : entries) {
        if (record.since.empty() || entry.time < record.since) record.since = entry.time;
        for (const HistoryFigure& f : entry.routines) note(f.name);
        for (const HistoryFigure& f : entry.legs) note(f.name);
    }
    for (const std::string& name : names) {
        // Decides both which list of an entry is searched and which band applies, so a routine's
        // figures are not mixed with a probe leg's.
        const bool leg = FindProbeLeg(name) != nullptr;
        // Absent and non-positive figures are passed over, as a band relative to zero would have
        // no width. A carried figure goes in twice, which lets it pass RecordFor's test for two by
        // itself and adds two to the count of invocations.
        std::vector<Seen> seen;
        for (const HistoryEntry& entry : entries)
            for (const HistoryFigure& f : leg ? entry.legs : entry.routines)
                if (f.name == name && f.figure && *f.figure > 0) seen.push_back({*f.figure, entry.time});
        // What earlier invocations confirmed stays so: twice seen.
        for (const RecordFigure& f : carried)
            if (f.name == name && f.quiet > 0) seen.insert(seen.end(), 2, {f.quiet, f.since});
        if (std::optional<RecordFigure> figure =
                RecordFor(name, leg ? thresholds.probeRecordBound : QuietBand(name, thresholds), std::move(seen)))
            record.figures.push_back(std::move(*figure));
    }
    return record;
}

std::string AboveRecord(double figure, const RecordFigure& record) {
    if (figure <= record.quiet * (1 + record.band)) return "";
    return Format(
        "slowed throughout: the floor %.3f is %.1f%% above this processor's quiet record %.3f (%d "
        "invocations since %s)",
        figure, Percent(figure / record.quiet - 1), record.quiet, record.invocations, Day(record.since).c_str());
}

// Empty for a routine without cycles, as there is no figure to speak of; a null record means that
// nothing has been confirmed for it yet.
std::string RecordNote(const RoutineResult& routine, const RecordFigure* record) {
    if (!routine.cycles) return "";
    if (!record) return "first on this processor";
    return Format("as on record: %.3f [%.3f, %.3f] (%d invocations since %s)", record->quiet, record->spreadLow,
                  record->spreadHigh, record->invocations, Day(record->since).c_str());
}

// The kernels' digest is a constant of the build; the rest describes the machine. Brand and
// microcode are outside text, so they pass through ValidUtf8 before they are kept.
ProcessorIdentity IdentityOf(const SystemProfile& profile, const std::string& microcode, bool hypervisor) {
    ProcessorIdentity identity;
    identity.kernels = TEST64_KERNELS_DIGEST;
    identity.signature = Format("family %u model %u stepping %u", DisplayFamily(profile), DisplayModel(profile),
                                static_cast<unsigned>(profile.Stepping));
    identity.brand = ValidUtf8(BrandName(profile.BrandText));
    identity.microcode = ValidUtf8(microcode);
    identity.hypervisor = hypervisor;
    return identity;
}

// Takes the kernels and the probe legs; the report's other routines do not enter the history.
HistoryEntry EntryOf(const Report& report, const ProcessorIdentity& identity, const std::string& time) {
    HistoryEntry entry;
    entry.time = time;
    entry.identity = identity;
    entry.cpu = report.options.pinCpu;
    for (const RoutineResult* kernel : report.Kernels()) {
        HistoryFigure& f = entry.routines.emplace_back();
        f.name = kernel->name;
        // Without cycles the figure stays unset, which RecordOf skips, and noFigure carries the
        // reason.
        if (kernel->cycles) {
            f.figure = kernel->cycles->median;
            f.low = kernel->cycles->interval.low;
            f.high = kernel->cycles->interval.high;
        }
        f.noFigure = kernel->judged.noFigure;
        if (const std::optional<FloorBounds>& floor = kernel->judged.floor) {
            f.floor = floor->low;
            // Counts over all runs with a stable clock, not just those behind the figure. With a
            // floor of 6.0 to 6.1, runs of 5.9, 6.0, 6.05 and 6.4 give one below and two within;
            // the last is in neither count.
            for (const MeasuredRun& run : kernel->everyRun) {
                if (!run.clockStable) continue;
                f.below += run.cycles < floor->low;
                f.within += run.cycles >= floor->low && run.cycles <= floor->high;
            }
        }
    }
    for (const ProbeLegAnalysis& leg : report.core.legs) {
        HistoryFigure& f = entry.legs.emplace_back();
        f.name = leg.name;
        // A probe of zero counts as no reading. A leg has a single value, so both ends of its
        // interval are that value.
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
    return entry;
}
