// A --cpus sweep for a terminal: a row per processor, then each one's
// comparison, histograms and methods table.
#include "output/text_sweep.h"

#include <algorithm>
#include <cstdio>

#include "model/text_format.h"
#include "output/display_text.h"
#include "output/report_words.h"
#include "output/text_comparison.h"
#include "output/text_methods.h"
#include "output/text_profile.h"
#include "output/text_run.h"

namespace {

// "test64-stats: 101 runs of each kernel on each processor ...", the runs
// measured, which a signal or --precision may leave fewer or unequal.
std::string SweepHeading(const Sweep& sweep) {
    // Needs at least one processor, which SweepText makes sure of before calling. The options are
    // read from the first report and stand for the whole sweep.
    const Report& first = sweep.processors.front().report;
    int fewest = first.runsEach, most = first.runsEach;
    for (const ProcessorRun& processor : sweep.processors) {
        fewest = std::min(fewest, processor.report.runsEach);
        most = std::max(most, processor.report.runsEach);
    }
    // Equal counts give one number; 80 and 101 runs give "80 to 101".
    const std::string runs = std::to_string(fewest) + (fewest == most ? "" : " to " + std::to_string(most));
    const std::string until =
        first.options.precisionPercent ? " (until +/-" + PercentDigits(*first.options.precisionPercent) + "%)" : "";
    return "test64-stats: " + runs + " runs of each kernel" + until +
           " on each processor, pinned to each in turn, after " + std::to_string(first.options.warmup) +
           " warm-up runs\n";
}

std::string ProcessorRow(const ProcessorRun& processor, const std::vector<const RoutineResult*>& kernels) {
    const std::string siblings = Joined(processor.siblings, ",");
    std::string line = Format("  %4u  %-12s %-9s", processor.cpu, processor.coreType.c_str(),
                              siblings.empty() ? "-" : siblings.c_str());
    for (const RoutineResult* kernel : kernels) {
        std::string cell = kernel->cycles ? WithCi(*kernel->cycles) : NoFigure(*kernel);
        // Pads to 28 characters but does not cut a longer cell, which would lose part of the
        // interval.
        cell.resize(std::max<std::size_t>(cell.size(), 28), ' ');
        line += " " + cell;
    }
    // The temporary string behind c_str() lives until the end of the whole statement, so it is
    // still valid while Format reads it.
    line += Format(" %7.3f  %-7s %s", processor.report.clock.median, CoreVerdictName(processor.report.core.verdict),
                   processor.differs.empty() ? "" : ("differs: " + Joined(processor.differs)).c_str());
    // The verdict is padded to seven characters, which would leave blanks at the end when nothing
    // differs.
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

}  // namespace

std::string SweepText(const Sweep& sweep) {
    // A sweep stopped before its first processor has only the interruption to report, and front()
    // below needs an entry.
    if (sweep.processors.empty()) return InterruptionText(sweep.interrupted);
    const Report& first = sweep.processors.front().report;
    std::string text = SweepHeading(sweep);
    text += InterruptionText(sweep.interrupted);
    text += "Processor: " + Printable(BrandName(first.profile->BrandText)) + "\n";
    if (first.options.profile) text += "\n" + ProfileText(*first.profile);
    text += "\nCore cycles per product (median [95% CI]; each run at its own clock; counted runs only)\n";
    // The widths repeat those of ProcessorRow, including the 28 for each kernel, and have to be
    // changed together with them.
    std::string header = Format("  %4s  %-12s %-9s", "cpu", "core type", "siblings");
    for (const RoutineResult* kernel : first.Kernels()) {
        std::string name = kernel->name;
        name.resize(std::max<std::size_t>(name.size(), 28), ' ');
        header += " " + name;
    }
    text += header + "   clock  core\n";
    // The header names the first processor's kernels while each row uses its own, so the reports
    // must list the same kernels in the same order.
    for (const ProcessorRun& processor : sweep.processors) text += ProcessorRow(processor, processor.report.Kernels());
    text +=
        "  (clock: core cycles per tick, median; differs: with three processors or more, the kernel's median\n"
        "   lies outside its interval's reach of the processors' median of medians, by more than " +
        Fixed(100 * first.settings.thresholds.noiseThreshold, 0) + "%)\n";
    // The details follow the whole table, grouped by processor, and each block opens with the
    // processor's name because the blocks do not name it themselves.
    for (const ProcessorRun& processor : sweep.processors) {
        const std::string name = "Processor " + std::to_string(processor.cpu) + ": ";
        if (processor.report.comparison) text += "\n" + name + ComparisonText(*processor.report.comparison);
        if (first.options.histogram) text += HistogramsText(processor.report, name);
        // MethodsText begins with a line break, so the space after the colon is cut off to keep it
        // from ending the line.
        if (first.options.compareMethods)
            text += "\n" + name.substr(0, name.size() - 1) + MethodsText(processor.report);
    }
    return text;
}
