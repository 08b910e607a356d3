#include "analysis/processor_record.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/quiet_floor.h"
#include "analysis/wording.h"
#include "engine/core_clock.h"
#include "engine/measure.h"
#include "model/utc_time.h"
#include "version.h"

namespace {

// One invocation's figure of a routine or probe leg, or what a carried
// record confirmed: as many invocations as it names.
struct Seen {
    double figure = 0, low = 0, high = 0;  // low, high: the lowest and highest that agreed with it
    std::string time;
    int invocations = 1;
};

// Where the invocations that agree cluster, in windows of the band's width
// from each figure up: the window that holds the most invocations (the
// lowest of those that hold as many), two at least. So a pair that read
// its clock wrong loses to the invocations that agree above it. Only
// figures that stood come here, each a quiet core's by the floor rule, and
// a probe leg's only beside kernels that stood: a busy spell's do not. The
// record's figure is the median of its window's invocations: where they
// cluster, not their lowest edge, so that it does not sink as more come.
// None when no two agree.
std::optional<RecordFigure> RecordFor(const std::string& name, double band, std::vector<Seen> seen) {
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.figure < b.figure; });
    const auto windowEnd = [&](std::size_t first) {
        std::size_t end = first;
        while (end < seen.size() && seen[end].figure <= seen[first].figure * (1 + band)) ++end;
        return end;
    };
    const auto held = [&](std::size_t first) {
        int n = 0;
        for (std::size_t i = first; i < windowEnd(first); ++i) n += seen[i].invocations;
        return n;
    };
    int fullest = 0;
    for (std::size_t first = 0; first < seen.size(); ++first) fullest = std::max(fullest, held(first));
    for (std::size_t first = 0; first < seen.size(); ++first) {
        const int n = held(first);
        if (n < 2 || n < fullest) continue;
        const std::size_t end = windowEnd(first);
        RecordFigure record{name, 0, band, seen[first].low, seen[first].high, n, seen[first].time, "", false};
        int below = 0;
        for (std::size_t i = first; i < end; ++i) {
            if (record.quiet == 0 && 2 * (below + seen[i].invocations) >= n) record.quiet = seen[i].figure;
            below += seen[i].invocations;
            record.spreadLow = std::min(record.spreadLow, seen[i].low);
            record.spreadHigh = std::max(record.spreadHigh, seen[i].high);
            record.since = std::min(record.since, seen[i].time);
        }
        return record;
    }
    return std::nullopt;
}

// "2026-12-14" of "2026-12-14T17:20:05Z".
std::string Day(const std::string& time) { return time.substr(0, 10); }

const HistoryFigure* FirstNamed(const std::vector<HistoryFigure>& figures, const std::string& name) {
    for (const HistoryFigure& f : figures)
        if (f.name == name) return &f;
    return nullptr;
}

// True when each kernel the invocation ran gave its figure.
bool KernelsStood(const HistoryEntry& entry) {
    return std::all_of(entry.routines.begin(), entry.routines.end(),
                       [](const HistoryFigure& f) { return !FindKernel(f.name) || f.figure; });
}

// True when every probe leg of the invocation that has a record read
// within its ceiling: a quiet core, as the probe sees it.
bool ProbeAtRecord(const HistoryEntry& entry, const ProcessorRecord& record) {
    for (const HistoryFigure& leg : entry.legs) {
        const RecordFigure* onRecord = record.Figure(leg.name);
        if (onRecord && (!leg.figure || *leg.figure > onRecord->Ceiling()))
            return false;
    }
    return true;
}

// Why the record of a routine is in doubt: the last invocations, as many
// as the thresholds say and over more than their days, each with a quiet
// probe and the routine's floor above its record, all within its band of
// each other; "" when they are not.
std::string Doubt(const std::vector<HistoryEntry>& entries, const ProcessorRecord& record, const RecordFigure& routine,
                  const Thresholds& thresholds) {
    const std::size_t n = static_cast<std::size_t>(std::max(thresholds.doubtfulInvocations, 1));
    if (entries.size() < n) return "";
    double lowest = INFINITY, highest = 0;
    for (std::size_t i = entries.size() - n; i < entries.size(); ++i) {
        const HistoryFigure* f = FirstNamed(entries[i].routines, routine.name);
        if (!f || f->figure || !f->floor || *f->floor <= routine.Ceiling() ||
            !ProbeAtRecord(entries[i], record))
            return "";
        lowest = std::min(lowest, *f->floor);
        highest = std::max(highest, *f->floor);
    }
    const std::string& first = entries[entries.size() - n].time;
    const std::optional<std::int64_t> from = UtcSeconds(first), to = UtcSeconds(entries.back().time);
    if (highest > lowest * (1 + routine.band) || !from || !to ||
        static_cast<double>(*to - *from) <= thresholds.doubtfulDays * 86400)
        return "";
    return Format(
        "the record of %s may be wrong: the last %zu invocations (%s to %s), each on a quiet core by the probe, "
        "stood together at %.3f to %.3f, %.1f%% above it (%.3f); if this processor now runs it so, start the "
        "record afresh: test64-stats history --forget",
        routine.name.c_str(), n, Day(first).c_str(), Day(entries.back().time).c_str(), lowest, highest,
        Percent(lowest / routine.quiet - 1), routine.quiet);
}

// The band of a figure on record: a probe leg's probeRecordBound, a
// routine's band by its name.
double RecordBand(const std::string& name, bool probeLeg, const Thresholds& thresholds) {
    return probeLeg ? thresholds.probeRecordBound : QuietBand(name, thresholds);
}

}  // namespace

std::string MethodsBuild() { return TEST64_METHODS_DIGEST; }

ProcessorRecord RecordOf(const std::vector<HistoryEntry>& entries, const Thresholds& thresholds,
                         const std::vector<RecordFigure>& carried, const std::string& methodsBuild) {
    ProcessorRecord record;
    record.invocations = static_cast<int>(entries.size());
    if (!entries.empty()) record.key = entries.front().identity.Key();
    // The routines' names, then the legs', each once, in the order seen.
    std::vector<std::string> routines, legs;
    const auto note = [](std::vector<std::string>& names, const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    for (const RecordFigure& f : carried) {
        note(f.probeLeg ? legs : routines, f.name);
        if (record.since.empty() || f.since < record.since) record.since = f.since;
    }
    for (const HistoryEntry& entry : entries) {
        if (record.since.empty() || entry.time < record.since) record.since = entry.time;
        for (const HistoryFigure& f : entry.routines) note(routines, f.name);
        for (const HistoryFigure& f : entry.legs) note(legs, f.name);
    }
    const auto onRecord = [&](const std::string& name, bool leg) {
        // A methods row's figures depend on the code built for it: only
        // those of this build agree with its runs.
        const std::string build = leg || FindKernel(name) ? "" : methodsBuild;
        std::vector<Seen> seen;
        // Each invocation's first figure of the name, once: a line that
        // names a routine twice is one invocation. A probe leg's reading
        // counts where the kernels' figures stood: beside a kernel withheld
        // it read a slowed core, and a long busy spell must not lift the
        // leg's record to its level.
        for (const HistoryEntry& entry : entries)
            if (const HistoryFigure* f = FirstNamed(leg ? entry.legs : entry.routines, name);
                f && f->figure && (build.empty() || entry.methodsBuild == build) && (!leg || KernelsStood(entry)))
                seen.push_back({*f->figure, *f->figure, *f->figure, entry.time, 1});
        // What earlier invocations confirmed stays so, by as many as did.
        for (const RecordFigure& f : carried)
            if (f.name == name && f.build == build) seen.push_back({f.quiet, f.spreadLow, f.spreadHigh, f.since, f.invocations});
        if (std::optional<RecordFigure> figure =
                RecordFor(name, RecordBand(name, leg, thresholds), std::move(seen))) {
            figure->build = build;
            figure->probeLeg = leg;
            record.figures.push_back(std::move(*figure));
        }
    };
    for (const std::string& name : routines) onRecord(name, false);
    for (const std::string& name : legs) onRecord(name, true);
    for (const std::string& name : routines)
        if (const RecordFigure* figure = record.Figure(name))
            if (std::string doubt = Doubt(entries, record, *figure, thresholds); !doubt.empty())
                record.doubts.push_back(std::move(doubt));
    return record;
}

std::string AboveRecord(double figure, const RecordFigure& record) {
    if (figure <= record.Ceiling()) return "";
    // Two invocations are the least a record rests on, and the easiest to
    // be wrong together: the way back goes with them.
    const std::string onRecord =
        record.invocations > 2 ? Format("%d invocations since %s", record.invocations, Day(record.since).c_str())
                               : Format("only %d invocations, since %s: if they were wrong, test64-stats history "
                                        "--forget starts it afresh",
                                        record.invocations, Day(record.since).c_str());
    return Format("slowed throughout: the floor %.3f is %.1f%% above this processor's quiet record %.3f, beyond the "
                  "%.3f its quiet invocations reach (%s)",
                  figure, Percent(figure / record.quiet - 1), record.quiet, record.Ceiling(), onRecord.c_str());
}

void TakeTodaysBand(RecordFigure& figure, const Thresholds& thresholds) {
    figure.band = RecordBand(figure.name, figure.probeLeg, thresholds);
}

bool ConfirmsRecord(const RecordFigure& record, double figure) {
    const double reach = std::max((record.spreadHigh - record.spreadLow) / 2, record.quiet * record.band / 8);
    return figure >= record.spreadLow - reach && figure <= record.spreadHigh + reach;
}

std::vector<std::string> LegsAboveRecord(const std::array<double, kProbeLegCount>& quiet, const ProcessorRecord* record) {
    std::vector<std::string> above;
    for (std::size_t leg = 0; record && leg < kProbeLegCount; ++leg) {
        const RecordFigure* onRecord = record->Figure(kProbeLegs[leg].name);
        if (onRecord && quiet[leg] > onRecord->Ceiling())
            above.push_back(std::string(kProbeLegs[leg].name) + " " +
                            Format("%+.1f%%", Percent(quiet[leg] / onRecord->quiet - 1)));
    }
    return above;
}

std::string RecordNote(const RoutineResult& routine, const ProcessorRecord& record) {
    if (!routine.cycles) return "";
    const RecordFigure* figure = record.Figure(routine.RowName());
    if (!figure) {
        // A record takes two invocations that agree: this one may be the second.
        if (record.invocations == 0) return "no record yet (no earlier invocation)";
        return "no record yet (" + Counted(record.invocations, "earlier invocation") + ")";
    }
    const double median = routine.cycles->median;
    const std::string invocations = Format("%d invocations, %.3f to %.3f, since %s", figure->invocations,
                                           figure->spreadLow, figure->spreadHigh, Day(figure->since).c_str());
    if (ConfirmsRecord(*figure, median)) return Format("as on record: %.3f (%s)", figure->quiet, invocations.c_str());
    // A figure that stands beside a record it does not confirm is the
    // runs' own: the record may be a slowed spell's, or this core another.
    return Format("%.1f%% %s the record %.3f (%s)", Percent(std::abs(median / figure->quiet - 1)),
                  median < figure->quiet ? "below" : "above", figure->quiet, invocations.c_str());
}
