#include "output/run/text_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "model/text_format.h"
#include "output/common/display_text.h"
#include "output/common/report_words.h"
#include "output/common/text_table.h"
#include "output/comparison/text_comparison.h"
#include "output/run/text_histogram.h"
#include "output/run/text_methods.h"
#include "output/run/text_profile.h"

namespace {

// A kernel's summary in a row: its name, the median with its interval, and
// the spread; or why it has no figure.
Table::Row SummaryRow(const RoutineResult& kernel, const std::optional<Summary>& s) {
    if (!s) return {{kernel.name, NoFigure(kernel)}, NoFigureReason(kernel)};
    return {{kernel.name, WithCi(*s), Fixed(s->min), Fixed(s->trimmedMean), Fixed(s->mad), Fixed(s->p90), Fixed(s->max),
             std::to_string(s->count), Format("%d/%d", s->outliers.mild, s->outliers.severe)},
            ""};
}

std::string SummaryTable(const Report& r, std::optional<Summary> RoutineResult::*figure, const char* median) {
    Table table;
    table.columns = {{"", false, true}, {median},      {"min(*)", true}, {"trimmed", true}, {"MAD", true},
                     {"p90", true},     {"max", true}, {"runs", true},   {"outliers", true}};
    for (const RoutineResult* kernel : r.Kernels()) table.rows.push_back(SummaryRow(*kernel, kernel->*figure));
    return AlignedText(table);
}

// "short 84, long 83": a count for each kernel.
template <typename Count>
std::string PerKernel(const Report& r, Count count) {
    std::vector<std::string> counts;
    for (const RoutineResult* kernel : r.Kernels())
        counts.push_back(kernel->name + " " + std::to_string(count(*kernel)));
    return Joined(counts);
}

std::string PercentText(double value) { return std::isfinite(value) ? "+/-" + PercentDigits(value) + "%" : "unknown"; }

// "Core: quiet (...)" or "Core: shared in N of M runs (...)".
std::string CoreLine(const Report& a) {
    const CoreAnalysis& core = a.core;
    if (core.clockStableRuns == 0) return "Core: not known (no clock-stable run)\n";
    std::string probe = "probe " + Fixed(core.quietProbe, 4) + " cycles per add, p90/p10 " + Fixed(core.probeSpread, 3);
    for (const ProbeLegAnalysis& leg : core.legs)
        if (leg.name != core.legs.front().name && leg.quietProbe > 0)
            probe += ", " + Fixed(leg.quietProbe, 4) + " per " + leg.name;
    // On a quiet core the runs above the floor are a quiet core's spread,
    // not other work: left out, and called no more than that.
    const std::string left =
        "; above the floor, left out: " + PerKernel(a, [](const RoutineResult& k) { return k.judged.sharedCore; }) +
        " runs";
    const auto kernels = a.Kernels();
    const bool anyLeft =
        std::any_of(kernels.begin(), kernels.end(), [](const RoutineResult* k) { return k->judged.sharedCore > 0; });
    std::string disagreed;
    if (core.probeFalseAlarms + core.probeMisses > 0)
        disagreed = "\n  the probe read busy beside " + std::to_string(core.probeFalseAlarms) +
                    " runs at the floor and quiet beside " + std::to_string(core.probeMisses) + " runs above it";
    if (core.verdict == CoreVerdict::Quiet)
        return "Core: quiet (" + probe + ")" + (anyLeft ? left : "") + disagreed + "\n";
    std::string verdict = "shared:";
    if (core.verdict == CoreVerdict::BusyThroughout) {
        std::vector<std::string> busy;
        for (const RoutineResult* kernel : a.Kernels())
            if (kernel->judged.slowedThroughout) busy.push_back(kernel->name);
        verdict = "busy throughout:";
        if (!busy.empty())
            verdict += " no quiet spell for the " + Joined(busy, " and ") + " kernel" + (busy.size() > 1 ? "s" : "") +
                       ", whose figure" + (busy.size() > 1 ? "s are" : " is") + " withheld;";
        if (!core.legsAboveRecord.empty())
            verdict += " the probe read far above its record (" + Joined(core.legsAboveRecord) + ");";
    }
    return "Core: " + verdict + " other work slowed the kernels in " + std::to_string(core.sharedRuns) + " of " +
           std::to_string(core.clockStableRuns) + " clock-stable runs, by " + SignedPercent(1 + core.slowedBy, 1) +
           " (" + probe + ")" + left + disagreed + "\n";
}

}  // namespace

std::string ContextText(const Report& r) {
    std::string text = "test64-stats: " + std::to_string(r.runsEach) + " runs of each kernel after " +
                       std::to_string(r.options.warmup) + " warm-up runs; " +
                       std::to_string(r.settings.iterationsPerRun) + " iterations of " +
                       std::to_string(r.settings.productsPerIteration) + " products a run\n";
    text += InterruptionText(r.interrupted);
    text += "Processor: " + Printable(BrandName(r.profile->BrandText)) + "\n";
    text += "Thread: " +
            (r.placement        ? PlacementText(*r.placement)
             : r.options.pinCpu ? "pinned to processor " + std::to_string(*r.options.pinCpu)
                                : std::string("not pinned")) +
            "\n";
    text += "Clock: TSC ~" + Fixed(r.ticksPerSecond / 1e9, 2) + " GHz; core " + Fixed(r.clock.median) +
            " cycles per tick (median; " + Fixed(r.clock.lowest) + " to " + Fixed(r.clock.highest) +
            " from the 5th to the 95th percentile), from dependent IMULs before and after every run\n";
    text += "Clock-stable runs: " + PerKernel(r, [](const RoutineResult& k) { return k.judged.ClockStable(); }) +
            " of " + std::to_string(r.runsEach) + " (the two calibrations within " +
            Fixed(100 * r.settings.clockStabilityBound, 0) + "%)\n";
    text += CoreLine(r);
    if (r.record) {
        std::vector<std::string> notes;
        for (const RoutineResult* kernel : r.Kernels())
            notes.push_back(kernel->name + " " + (kernel->recordNote.empty() ? "withheld" : kernel->recordNote));
        text += "Record: " + Joined(notes, "; ") + "; " + Counted(r.record->invocations, "earlier invocation") +
                " of this processor\n";
    }
    int tooFast = 0;
    for (const RoutineResult* kernel : r.Kernels()) tooFast += kernel->judged.tooFast;
    if (tooFast > 0)
        text += "Too fast for their clock: " + PerKernel(r, [](const RoutineResult& k) { return k.judged.tooFast; }) +
                " runs below the quiet floor (without one, below Tukey's lower outer fence and " +
                Fixed(100 * r.settings.clockStabilityBound, 0) + "% under the median), left out\n";
    if (r.options.precisionPercent) {
        std::vector<std::string> reached;
        for (const RoutineResult* kernel : r.Kernels())
            reached.push_back(kernel->name + " " + PercentText(kernel->kernelOnly.precisionPercent.value_or(INFINITY)));
        text += "Precision: " + Joined(reached) + " of the median cycles; target +/-" +
                PercentDigits(*r.options.precisionPercent) + "% " +
                (r.precisionMet.value_or(false) ? "met" : "not met") + " after " + std::to_string(r.runsEach) +
                " runs in " + Fixed(r.seconds, 1) + " s\n";
    }
    return text;
}

std::string RunText(const Report& r) {
    const std::string provenance = ProvenanceText(r.metadata);
    std::string text = Wrapped((provenance.empty() ? "" : provenance + "\n") + ContextText(r));
    if (r.options.profile) text += "\n" + ProfileText(*r.profile);
    text += "\nCore cycles per product (each run at its own clock; counted runs only)\n";
    text += SummaryTable(r, &RoutineResult::cycles, "median [interval]");
    text += "\nTicks per product (every run)\n";
    text += SummaryTable(r, &RoutineResult::ticks, "median [95% CI]");
    text += Wrapped(std::string(kIntervalMeaning) +
                        "; (*) the min is a lower bound, not a typical figure; MAD is 1.4826 times the median absolute "
                        "deviation; outliers are mild/severe beyond Tukey's fences (1.5/3 IQR), and are kept",
                    "    ") +
            "\n";
    if (r.comparison) text += "\n" + ComparisonText(*r.comparison);
    if (r.options.histogram) text += HistogramsText(r, "");
    if (r.options.compareMethods) text += MethodsText(r);
    return text;
}

std::string HistogramsText(const Report& r, const std::string& heading) {
    std::string text;
    for (const RoutineResult* kernel : r.Kernels()) {
        std::string title = kernel->name;
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
        text += "\n" + heading + title + " kernel, cycles per product, run by run (counted runs)\n" +
                HistogramText(kernel->kernelOnly.histogram,
                              kernel->cycles ? std::optional(kernel->cycles->median) : std::nullopt);
    }
    return text;
}
