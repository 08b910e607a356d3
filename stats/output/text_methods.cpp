// The methods table for a terminal: a row per method and operand set, the
// kernels among them, with a bar for the speed relative to div.
#include "output/text_methods.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/text_format.h"
#include "output/display_text.h"
#include "output/report_words.h"
#include "output/table.h"

namespace {

// The clock column: the kernels are part of the reference.
std::string RowClock(const RoutineResult& row) {
    if (row.IsKernel()) return "-";
    return row.methodOnly.clockChange ? SignedPercent(1 + *row.methodOnly.clockChange) : "same";
}

}  // namespace

std::string MethodsText(const Report& report) {
    std::string text =
        "\nWays to compute a*b mod m, in core cycles per product (median [95% CI]; each run at its own clock)\n"
        "  method      domain         lanes  operands                  throughput                   latency"
        "     ticks    clock  speed vs div\n";
    std::string reasons;
    for (const RoutineResult& row : report.routines) {
        text += Format("  %-11s %-14s %5d  %-24s ", row.name.c_str(), row.domain.c_str(), row.lanes,
                       OperandSetName(row.operands));
        if (!row.methodOnly.supported) {
            text += "not supported here (needs " + row.methodOnly.needs + ")\n";
            continue;
        }
        if (row.state == RoutineState::NotReached) {
            text += StateNote(row, report.interrupted) + "\n";
            continue;
        }
        text += Format("%-28s %8s %9s %8s", row.cycles ? WithCi(*row.cycles).c_str() : NoFigure(row).c_str(),
                       row.methodOnly.latency ? Fixed(row.methodOnly.latency->median).c_str() : "-",
                       row.ticks ? Fixed(row.ticks->median).c_str() : "-", RowClock(row).c_str());
        if (!row.cycles) reasons += "  " + Printable(row.RowName()) + ": no figure: " + NoFigureReason(row) + "\n";
        if (row.relativeToDiv) {
            // On a log scale, so that 16 times faster and 2 times slower both
            // fit: 24 marks for div's own speed, 6 more or fewer a doubling.
            const int bar = std::clamp(static_cast<int>(std::lround(6 * (std::log2(*row.relativeToDiv) + 4))), 1, 60);
            text += Format("  %6.2fx ", *row.relativeToDiv) + std::string(static_cast<std::size_t>(bar), '#');
        }
        if (row.state == RoutineState::CutShort) text += "  (" + StateNote(row, report.interrupted) + ")";
        text += "\n";
    }
    text += "  (throughput: independent products, " + std::to_string(report.settings.methodIterations) +
            " iterations a run; latency: x <- x*b mod m, " + std::to_string(report.settings.latencySteps) +
            " a run;\n"
            "   clock: the core clock of the row's runs against the scalar rows' (the kernels and the one-lane\n"
            "   methods; same: within their 5th to 95th percentiles); a row's cycles are at the clock its own\n"
            "   code ran at, measured around each run;\n"
            "   speed vs div: div's throughput cycles over the row's, on the same operands; the bar is\n"
            "   logarithmic, 24 # for div, 6 more for each doubling of speed)\n";
    return text + reasons;
}
