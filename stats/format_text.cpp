// The report for a terminal: the context, tables of cycles and ticks per
// product, the comparison, the histograms and the methods table on stdout;
// the warnings, one line each, for stderr.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "core_clock.h"
#include "display_text.h"
#include "formats.h"
#include "kernels.h"
#include "method.h"
#include "system.h"

namespace {

// Lays out the results as fixed-width text and returns it as strings, leaving the printing to the
// caller. FormatText goes through one report from context to tables, FormatProcessorsText puts
// several reports in one table with a row per processor, and FormatFilesText sets saved results
// side by side; the first two add FormatMethods where it was asked for. FormatWarnings is kept
// apart so that its lines can go to another stream. Rows are mostly made by snprintf into local
// buffers, with widths that must agree with the headings written separately.
std::string WithCi(double median, const Interval& ci) { return WithInterval(median, ci.low, ci.high); }

// The widths here are those of kTableHeader: two blanks, a label of 6 and a blank put the median
// in the tenth column, where its heading starts. An ordinary row takes a little over 100 of the
// 200 characters.
std::string SummaryRow(std::string_view label, const Summary& s) {
    char row[200];
    // A string_view need not end in a null character, so the label is printed with its length as
    // the precision, which printf requires to be an int.
    std::snprintf(row, sizeof row, "  %-6.*s %-28s %9.3f %9.3f %8.3f %9.3f %9.3f %7zu %5d/%d\n",
                  static_cast<int>(label.size()), label.data(), WithCi(s.median, s.medianCi).c_str(), s.min,
                  s.trimmedMean, s.mad, s.p90, s.max, s.count, s.outliers.mild, s.outliers.severe);
    return row;
}

// Shared by the cycles and the ticks table; a change of width in SummaryRow needs the same change
// here.
constexpr char kTableHeader[] =
    "         median [95% CI]               min(*)   trimmed      MAD       p90       max    runs  outliers\n";

// "short 84, long 83": a count for each kernel.
template <typename Count>
std::string PerKernel(const Report& r, Count count) {
    // The callable takes a KernelAnalysis and returns a number that std::to_string accepts. The
    // separator depends on the text so far, so none comes before the first kernel.
    std::string text;
    for (const KernelAnalysis& kernel : r.kernels)
        text += (text.empty() ? "" : ", ") + kernel.name + " " + std::to_string(count(kernel));
    return text;
}

// An infinite value stands for a precision that could not be worked out, and is given as a word
// rather than as "inf".
std::string PercentText(double value) { return std::isfinite(value) ? "+/-" + PercentDigits(value) + "%" : "unknown"; }

// Takes a ratio, not a change: 1.05 gives "+5.00%" and 0.98 gives "-2.00%". A caller that holds a
// relative change adds 1 to it first, as CoreLine and RowClock do.
std::string SignedPercent(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f%%", 100 * (ratio - 1));
    return text;
}

std::string ComparisonRow(const char* kernel, const std::optional<Comparison>& c) {
    if (!c) return std::string("  ") + kernel + ": no counted run in this invocation to compare\n";
    char row[200];
    // The interval of the ratio is turned into changes end by end, so a ratio of 1.02 within 0.99
    // to 1.05 reads "+2.00% [-1.00%, +5.00%]".
    const std::string change =
        SignedPercent(c->ratio) + " [" + SignedPercent(c->ratioCi.low) + ", " + SignedPercent(c->ratioCi.high) + "]";
    std::snprintf(row, sizeof row, "  %-6s %9.3f %9.3f   %-28s %8.4f  %s\n", kernel, c->baselineMedian,
                  c->currentMedian, change.c_str(), c->pValue, VerdictName(c->verdict));
    return row;
}

// "Core: quiet (...)" or "Core: shared in N of M runs (...)".
std::string CoreLine(const Report& a) {
    const CoreAnalysis& core = a.core;
    // Tested first, because without a clock-stable run there is no probe figure to judge the core
    // by, whatever the verdict field holds.
    if (core.clockStableRuns == 0) return "Core: not known (no clock-stable run)\n";
    const std::string probe =
        "probe " + Fixed(core.quietProbe, 4) + " cycles per add, p90/p10 " + Fixed(core.probeSpread, 3);
    // Built from each kernel's own count of shared runs, while the sentence below uses the core's
    // single count.
    const std::string left =
        "; left out: " + PerKernel(a, [](const KernelAnalysis& k) { return k.runs.sharedCore; }) + " runs";
    // A quiet verdict does not mean that no run was shared: a few may have been left out, and they
    // are then still listed.
    if (core.verdict == CoreVerdict::Quiet)
        return "Core: quiet (" + probe + ")" + (core.sharedRuns > 0 ? left : "") + "\n";
    // Reached for every verdict other than Quiet. The excess is a fraction, so 0.5 shows as
    // "+50.00%".
    return "Core: shared in " + std::to_string(core.sharedRuns) + " of " + std::to_string(core.clockStableRuns) +
           " clock-stable runs (" + probe + "; shared runs' probe " + SignedPercent(1 + core.sharedExcess) + ")" +
           left + "\n";
}

// The methods table's short word for a row without a figure.
const char* NoThroughputFigure(const CountedRuns& runs) {
    // The order matters: the share of shared runs says something only once there are clock-stable
    // runs. NoCyclesReason makes the same tests in the same order, with longer wording for the
    // kernel tables, and the two should stay in step.
    if (runs.ClockStable() == 0) return "no stable run";
    return runs.MostlyShared() ? "core shared" : "no counted run";
}

std::string NoCyclesReason(const CountedRuns& runs) {
    if (runs.ClockStable() == 0) return "no clock-stable run";
    if (runs.MostlyShared())
        return "no figure: the core was shared in " + std::to_string(runs.sharedCore) + " of " +
               std::to_string(runs.ClockStable()) + " clock-stable runs";
    return "no counted run";
}

// The methods table's clock column: the kernels are part of the reference.
std::string RowClock(const MethodRow& row) {
    if (row.operands == OperandSet::KernelOperands) return "-";
    // The change is a fraction of the reference clock, so -0.1 shows as "-10.00%"; no value means
    // that the row's clock is reported as the same, as the legend in FormatMethods explains.
    return row.clockChange ? SignedPercent(1 + *row.clockChange) : "same";
}

}  // namespace

// The report's profile pointer must be set, as the brand is read from it without a test. Warnings
// are not included; FormatWarnings gives them.
std::string FormatText(const Report& r) {
    std::string text = "test64-stats: " + std::to_string(r.runs) + " runs of each kernel after " +
                       std::to_string(r.options.warmup) + " warm-up runs; " +
                       std::to_string(KERNEL_ITERATIONS_PER_RUN) + " iterations of " +
                       std::to_string(KERNEL_PRODUCTS_PER_ITERATION) + " products a run\n";
    if (r.stopSignal)
        text += "Interrupted after " + std::to_string(r.runs) + " runs (" + SignalName(r.stopSignal) +
                "): the figures are those of the runs measured until then\n";
    text += std::string("Processor: ") + r.profile->BrandText + "\n";
    text +=
        "Thread: " +
        (r.options.pinCpu ? "pinned to processor " + std::to_string(*r.options.pinCpu) : std::string("not pinned")) +
        "\n";
    // The TSC rate is in ticks per second, hence the division by 1e9 for GHz.
    text += "Clock: TSC ~" + Fixed(r.ticksPerSecond / 1e9, 2) + " GHz; core " + Fixed(r.clock.median) +
            " cycles per tick (median; " + Fixed(r.clock.lowest) + " to " + Fixed(r.clock.highest) +
            " from the 5th to the 95th percentile), from dependent IMULs before and after every run\n";
    text += "Clock-stable runs: " + PerKernel(r, [](const KernelAnalysis& k) { return k.runs.ClockStable(); }) +
            " of " + std::to_string(r.runs) + " (the two calibrations within " + Fixed(100 * kClockStabilityBound, 0) +
            "%)\n";
    text += CoreLine(r);
    // The sum only decides whether the line appears; the line itself gives the count for each
    // kernel.
    int tooFast = 0;
    for (const KernelAnalysis& kernel : r.kernels) tooFast += kernel.runs.tooFast;
    if (tooFast > 0)
        text += "Too fast for their clock: " + PerKernel(r, [](const KernelAnalysis& k) { return k.runs.tooFast; }) +
                " runs below Tukey's lower outer fence and 1% under the median, left out\n";
    if (r.precision) {
        const PrecisionReached& p = *r.precision;
        std::string reached;
        // Kernels and percentages are matched by position, up to the shorter of the two lists.
        for (std::size_t k = 0; k < r.kernels.size() && k < p.percent.size(); ++k)
            reached += (k ? ", " : "") + r.kernels[k].name + " " + PercentText(p.percent[k]);
        text += "Precision: " + reached + " of the median cycles; target +/-" + PercentDigits(p.targetPercent) + "% " +
                (p.met ? "met" : "not met") + " after " + std::to_string(r.runs) + " runs in " + Fixed(r.seconds, 1) +
                " s\n";
    }
    if (r.options.profile) text += "\n" + FormatProfile(*r.profile);

    text += "\nCore cycles per product (each run at its own clock; counted runs only)\n";
    text += kTableHeader;
    // A kernel whose runs were all left out has no summary, and its row gives the reason instead
    // of figures.
    for (const KernelAnalysis& kernel : r.kernels)
        text += kernel.cyclesPerProduct ? SummaryRow(kernel.name, *kernel.cyclesPerProduct)
                                        : "  " + kernel.name + "  " + NoCyclesReason(kernel.runs) + "\n";
    text += "\nTicks per product (every run)\n";
    text += kTableHeader;
    // Needs no such test: ticks are summarised over every run, including those left out of the
    // cycles table.
    for (const KernelAnalysis& kernel : r.kernels) text += SummaryRow(kernel.name, kernel.ticksPerProduct);
    text +=
        "(*) the min is a lower bound, not a typical figure; MAD is 1.4826 times the median absolute deviation;\n"
        "    outliers are mild/severe beyond Tukey's fences (1.5/3 IQR), and are kept\n";

    if (r.comparison) {
        text += "\nCompared with " + Printable(r.comparison->path) + " (median cycles per product)\n";
        text += "          baseline  this run   change [95% CI]                p-value  verdict\n";
        for (std::size_t k = 0; k < r.kernels.size() && k < r.comparison->kernels.size(); ++k)
            text += ComparisonRow(r.kernels[k].name.c_str(), r.comparison->kernels[k]);
        // The reason and the note are independent of each other and of the rows above, so both can
        // follow the same table.
        if (!r.comparison->notComparable.empty()) text += "  not comparable: " + r.comparison->notComparable + "\n";
        if (!r.comparison->note.empty()) text += "  note: " + r.comparison->note + "\n";
    }
    if (r.options.histogram) {
        for (const KernelAnalysis& kernel : r.kernels) {
            std::string title = kernel.name;
            // The cast to unsigned char is needed because std::toupper is undefined for a negative
            // char. "short" becomes "Short" in the title only.
            title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
            text += "\n" + title + " kernel, cycles per product, run by run (counted runs)\n" +
                    FormatHistogram(kernel.runs.cycles);
        }
    }
    if (r.options.compareMethods) text += FormatMethods(r.methods);
    return text;
}

// The text starts with a line break, which gives the blank line in FormatText and ends the
// "Processor N:" line in FormatProcessorsText.
std::string FormatMethods(const std::vector<MethodRow>& rows) {
    std::string text =
        "\nWays to compute a*b mod m, in core cycles per product (median [95% CI]; each run at its own clock)\n"
        "  method      domain         lanes  operands                  throughput                   latency"
        "     ticks    clock  speed vs div\n";
    for (const MethodRow& row : rows) {
        char head[96];
        std::snprintf(head, sizeof head, "  %-11s %-14s %5d  %-24s ", row.name.c_str(), row.domain.c_str(), row.lanes,
                      OperandSetName(row.operands));
        text += head;
        // An unsupported method has no figures, so the row ends after its reason and the loop goes
        // on; the line break is added here because the one at the end of the loop is skipped.
        if (!row.supported) {
            text += "not supported here (needs " + row.needs + ")\n";
            continue;
        }
        char figures[192];
        // The strings made by WithCi, Fixed and RowClock are temporaries that live until the end
        // of this full statement, so their pointers are valid for the call. Storing one of these
        // pointers in a variable first would leave it dangling.
        std::snprintf(figures, sizeof figures, "%-28s %8s %9s %8s",
                      row.throughput ? WithCi(row.throughput->median, row.throughput->medianCi).c_str()
                                     : NoThroughputFigure(row.throughputRuns),
                      row.latency ? Fixed(row.latency->median).c_str() : "-",
                      row.ticks ? Fixed(row.ticks->median).c_str() : "-", RowClock(row).c_str());
        text += figures;
        // For a ratio of 4 the bar is 6 * (2 + 4) = 36 marks, for 16 it is 48 and for 0.5 it is
        // 18. The clamp holds it at 60 from 64 times div's speed upwards, and at 1 for very slow
        // rows.
        if (row.relativeToDiv) {
            // On a log scale, so that 16 times faster and 2 times slower both
            // fit: 24 marks for div's own speed, 6 more or fewer a doubling.
            const int bar = std::clamp(static_cast<int>(std::lround(6 * (std::log2(*row.relativeToDiv) + 4))), 1, 60);
            char speed[16];
            std::snprintf(speed, sizeof speed, "%6.2fx ", *row.relativeToDiv);
            // The clamp keeps the bar at 1 or more, so the cast to an unsigned size cannot wrap
            // round.
            text += std::string("  ") + speed + std::string(static_cast<std::size_t>(bar), '#');
        }
        text += "\n";
    }
    // The step counts come from the constants themselves, so the legend follows when they change.
    text += "  (throughput: independent products, " + std::to_string(kMethodIterations) +
            " iterations a run; latency: x <- x*b mod m, " + std::to_string(kLatencySteps) +
            " a run;\n"
            "   clock: the core clock of the row's runs against the scalar rows' (the kernels and the one-lane\n"
            "   methods; same: within their 5th to 95th percentiles); a row's cycles are at the clock its own\n"
            "   code ran at, measured around each run;\n"
            "   speed vs div: div's throughput cycles over the row's, on the same operands; the bar is\n"
            "   logarithmic, 24 # for div, 6 more for each doubling of speed)\n";
    return text;
}

// Gives an empty string when there are no warnings. Each line carries the program's name, so it
// can be told apart when stderr is mixed with other output.
std::string FormatWarnings(const Report& report) {
    std::string text;
    for (const Warning& warning : report.warnings) text += "test64-stats: warning: " + warning.message + "\n";
    return text;
}

std::string FormatProcessorsText(const std::vector<ProcessorRun>& processors) {
    // The list must not be empty. The heading takes its options and brand from the first report
    // and presents them as holding for all processors.
    const Report& first = processors.front().report;
    std::string text = "test64-stats: " + std::to_string(first.options.runs) +
                       " runs of each kernel on each processor, pinned to each in turn, after " +
                       std::to_string(first.options.warmup) + " warm-up runs\n";
    // Assigns rather than appends: with a precision target the number of runs is not fixed, so
    // this heading replaces the one above. It must therefore come before anything else is added to
    // the text.
    if (first.options.precisionPercent)
        text = "test64-stats: runs until +/-" + PercentDigits(*first.options.precisionPercent) +
               "% on each processor, pinned to each in turn\n";
    text += std::string("Processor: ") + first.profile->BrandText + "\n\n";
    text += "Core cycles per product (median [95% CI]; each run at its own clock; counted runs only)\n";
    char head[200];
    std::snprintf(head, sizeof head, "  %4s  %-12s %-9s %-28s %-28s %7s  %-7s %s\n", "cpu", "core type", "siblings",
                  "short", "long", "clock", "core", "");
    text += head;
    // The last column has an empty heading, which leaves blanks at the end of the line. They are
    // removed together with the line break, which is then put back.
    text.erase(text.find_last_not_of(" \n") + 1);
    text += "\n";
    for (const ProcessorRun& processor : processors) {
        const Report& r = processor.report;
        std::string siblings;
        for (unsigned sibling : processor.siblings) siblings += (siblings.empty() ? "" : ",") + std::to_string(sibling);
        std::string cells[2];
        // The columns are filled by position under the fixed headings "short" and "long", so the
        // kernels must come in that order. A kernel beyond the second is not shown, and a missing
        // one leaves its cell blank.
        for (std::size_t k = 0; k < 2 && k < r.kernels.size(); ++k)
            cells[k] = r.kernels[k].cyclesPerProduct
                           ? WithCi(r.kernels[k].cyclesPerProduct->median, r.kernels[k].cyclesPerProduct->medianCi)
                           : NoThroughputFigure(r.kernels[k].runs);
        std::string differs;
        // The first name brings the prefix and later ones a comma, as in "differs: short, long";
        // with no names the column stays empty.
        for (const std::string& kernel : processor.differs) differs += (differs.empty() ? "differs: " : ", ") + kernel;
        char row[320];
        std::snprintf(row, sizeof row, "  %4u  %-12s %-9s %-28s %-28s %7.3f  %-7s %s", processor.cpu,
                      processor.coreType.c_str(), siblings.empty() ? "-" : siblings.c_str(), cells[0].c_str(),
                      cells[1].c_str(), r.clock.median, CoreVerdictName(r.core.verdict), differs.c_str());
        std::string line = row;
        // Removes the blanks left where the last column is empty.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    text +=
        "  (clock: core cycles per tick, median; differs: with three processors or more, the kernel's median\n"
        "   lies outside its interval's reach of the processors' median of medians, by more than 1%)\n";
    // A second loop, so that the methods tables follow the whole processor table instead of
    // breaking it up.
    for (const ProcessorRun& processor : processors) {
        if (!processor.report.options.compareMethods) continue;
        text += "\nProcessor " + std::to_string(processor.cpu) + ":" + FormatMethods(processor.report.methods);
    }
    return text;
}

// The labels, processors and notComparable lists, and each routine's cycles and against lists, are
// indexed by the same file number and must be equally long.
std::string FormatFilesText(const FilesComparison& c) {
    std::string text =
        "Compared: core cycles per product, median [95% CI]; after the first file, the ratio to it\n"
        "[95% CI] (above 1 is slower) and the verdict\n";
    for (std::size_t f = 0; f < c.labels.size(); ++f)
        text += "  " + Printable(c.labels[f]) + ": " +
                (c.processors[f].empty() ? "processor not named" : Printable(c.processors[f])) +
                (c.notComparable[f].empty() ? "" : "; not comparable: " + c.notComparable[f]) + "\n";
    for (const std::string& note : c.notes) text += "  note: " + Printable(note) + "\n";
    // The least width leaves room for the heading "routine", which has 7 letters; longer names
    // widen the column.
    std::size_t nameWidth = 8;
    for (const RoutineAcrossFiles& routine : c.routines)
        nameWidth = std::max(nameWidth, Printable(routine.name).size());
    // Builds the full text of one cell: "missing" without a figure, otherwise the median with its
    // interval, then the ratio and verdict if there is a comparison. It is called once to measure
    // and once to print, so it must give the same text both times.
    const auto cell = [&](const RoutineAcrossFiles& routine, std::size_t f) -> std::string {
        if (!routine.cycles[f]) return "missing";
        std::string text = WithCi(routine.cycles[f]->median, routine.cycles[f]->medianCi);
        if (const std::optional<Comparison>& against = routine.against[f])
            text += " x" + Fixed(against->ratio) + " [" + Fixed(against->ratioCi.low) + ", " +
                    Fixed(against->ratioCi.high) + "] " + VerdictName(against->verdict);
        return text;
    };
    std::vector<std::size_t> widths;
    for (std::size_t f = 0; f < c.labels.size(); ++f) {
        // A column is as wide as its label or its widest cell, so every cell has to be built
        // before the first line can be written.
        std::size_t width = Printable(c.labels[f]).size();
        for (const RoutineAcrossFiles& routine : c.routines) width = std::max(width, cell(routine, f).size());
        widths.push_back(width);
    }
    const auto pad = [](std::string text, std::size_t width) {
        // Taking the larger size means that a text is only ever filled up with blanks; resize
        // alone would cut one longer than the width.
        text.resize(std::max(text.size(), width), ' ');
        return text;
    };
    std::string header = "\n  " + pad("routine", nameWidth);
    for (std::size_t f = 0; f < c.labels.size(); ++f) header += "  " + pad(Printable(c.labels[f]), widths[f]);
    header.erase(header.find_last_not_of(' ') + 1);
    text += header + "\n";
    for (const RoutineAcrossFiles& routine : c.routines) {
        std::string line = "  " + pad(Printable(routine.name), nameWidth);
        for (std::size_t f = 0; f < c.labels.size(); ++f) line += "  " + pad(cell(routine, f), widths[f]);
        // The last column is padded like the others, and the blanks this leaves at the end of the
        // line are removed.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}
