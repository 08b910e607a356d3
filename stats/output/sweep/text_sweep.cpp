// A --cpus sweep for a terminal: a row per processor, then each one's
// comparison, histograms and methods table.
#include "output/sweep/text_sweep.h"

#include <algorithm>
#include <cstdio>

#include "model/text_format.h"
#include "output/common/display_text.h"
#include "output/common/report_words.h"
#include "output/common/text_table.h"
#include "output/comparison/text_comparison.h"
#include "output/run/text_methods.h"
#include "output/run/text_profile.h"
#include "output/run/text_run.h"

namespace {

// "test64-stats: 101 runs of each kernel on each processor ...", the runs
// measured, which a signal or --precision may leave fewer or unequal.
std::string SweepHeading(const Sweep& sweep) {
    const Report& first = sweep.processors.front().report;
    int fewest = first.runsEach, most = first.runsEach;
    for (const ProcessorRun& processor : sweep.processors) {
        fewest = std::min(fewest, processor.report.runsEach);
        most = std::max(most, processor.report.runsEach);
    }
    const std::string runs = std::to_string(fewest) + (fewest == most ? "" : " to " + std::to_string(most));
    const std::string until =
        first.options.precisionPercent ? " (until +/-" + PercentDigits(*first.options.precisionPercent) + "%)" : "";
    return "test64-stats: " + runs + " runs of each kernel" + until +
           " on each processor, pinned to each in turn, after " + std::to_string(first.options.warmup) +
           " warm-up runs\n";
}

// A row per processor: its number, core type and siblings, each kernel's
// figure, its clock and the core's word.
Table ProcessorTable(const Sweep& sweep) {
    Table table;
    table.columns = {{"cpu", true, true}, {"core type"}, {"siblings"}};
    for (const RoutineResult* kernel : sweep.processors.front().report.Kernels())
        table.columns.push_back({kernel->name});
    table.columns.insert(table.columns.end(), {{"clock", true}, {"core"}, {""}});
    for (const ProcessorRun& processor : sweep.processors) {
        const std::string siblings = Joined(processor.siblings, ",");
        Table::Row row{{std::to_string(processor.cpu), processor.coreType, siblings.empty() ? "-" : siblings}, ""};
        for (const RoutineResult* kernel : processor.report.Kernels())
            row.cells.push_back(kernel->cycles ? WithCi(*kernel->cycles) : NoFigure(*kernel));
        row.cells.push_back(Fixed(processor.report.clock.median));
        row.cells.push_back(CoreVerdictName(processor.report.core.verdict));
        row.cells.push_back(processor.differs.empty() ? "" : "differs: " + Joined(processor.differs));
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace

std::string SweepText(const Sweep& sweep) {
    if (sweep.processors.empty()) return InterruptionText(sweep.interrupted);
    const Report& first = sweep.processors.front().report;
    const std::string provenance = ProvenanceText(first.metadata);
    std::string text = Wrapped((provenance.empty() ? "" : provenance + "\n") + SweepHeading(sweep) +
                               InterruptionText(sweep.interrupted));
    text += "Processor: " + Printable(BrandName(first.profile->BrandText)) + "\n";
    if (!sweep.readAtStart.empty())
        text += Wrapped("Read before the runs, against one another: " + ReadingsText(sweep.readAtStart)) + "\n";
    if (first.options.profile) text += "\n" + ProfileText(*first.profile);
    text += "\n" +
            Wrapped("Core cycles per product (median [interval]; each run at its own clock; counted runs only; " +
                    std::string(kIntervalMeaning) + ")") +
            "\n";
    text += AlignedText(ProcessorTable(sweep));
    text += Wrapped(
                "  (clock: core cycles per tick, median; differs: with three processors or more, the kernel's "
                "median lies outside its interval's reach of the processors' median of medians, by more than " +
                    Fixed(100 * first.settings.thresholds.noiseThreshold, 0) + "%)",
                "   ") +
            "\n";
    for (const ProcessorRun& processor : sweep.processors) {
        const std::string name = "Processor " + std::to_string(processor.cpu) + ": ";
        if (processor.report.comparison) text += "\n" + ComparisonText(*processor.report.comparison, name);
        if (first.options.histogram) text += HistogramsText(processor.report, name);
        if (first.options.compareMethods)
            text += "\n" + name.substr(0, name.size() - 1) + MethodsText(processor.report);
    }
    return text;
}
