// The methods table for a terminal: a row per method and operand set, the
// kernels among them, with a bar for the speed relative to div where the
// terminal has room for it.
#include "output/run/text_methods.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/text_format.h"
#include "output/common/display_text.h"
#include "output/common/report_words.h"
#include "output/common/table.h"
#include "output/common/text_table.h"

namespace {

// The clock column: the kernels are part of the reference.
std::string RowClock(const RoutineResult& row) {
    if (row.IsKernel()) return "-";
    return row.methodOnly.clockChange ? SignedPercent(1 + *row.methodOnly.clockChange) : "same";
}

// The operands in a word: the footnote says what each is.
std::string OperandsCell(OperandSet set) {
    switch (set) {
        case OperandSet::Random50Bit:
            return "50-bit m";
        case OperandSet::LargestModulus:
            return "largest m";
        case OperandSet::KernelOperands:
            break;
    }
    return "fixed";
}

// "0.253 FMA pipes, 1.14x": the fastest its units allow, what binds it,
// and how far above that the row runs.
std::string BoundCell(const MethodOnly& row) {
    if (!row.bound) return "-";
    std::string cell = Fixed(row.bound->cycles) + " " + PortName(row.bound->port);
    if (row.ofBound) cell += Format(", %.2fx", *row.ofBound);
    return cell;
}

// On a log scale, so that 16 times faster and 2 times slower both fit: 24
// marks for div's own speed, 6 more or fewer a doubling.
std::string SpeedBar(double relativeToDiv) {
    const int bar = std::clamp(static_cast<int>(std::lround(6 * (std::log2(relativeToDiv) + 4))), 1, 60);
    return std::string(static_cast<std::size_t>(bar), '#');
}

Table MethodsTable(const Report& report) {
    Table table;
    table.columns = {{"method", false, true}, {"domain"},       {"lanes", true},         {"operands", false, true},
                     {"throughput"},          {"bound"},        {"latency", true},       {"ticks", true},
                     {"clock", true},         {"vs div", true}, {"", false, false, true}};
    for (const RoutineResult& row : report.routines) {
        Table::Row line;
        line.cells = {row.name, row.domain, std::to_string(row.lanes), OperandsCell(row.operands)};
        if (!row.methodOnly.supported) {
            line.cells.push_back("not supported");
            line.note = "needs " + row.methodOnly.needs;
        } else if (row.state == RoutineState::NotReached) {
            line.cells.push_back(NoFigure(row));  // the interruption, above the tables, says why
        } else {
            line.cells.push_back(row.cycles ? WithCi(*row.cycles) : NoFigure(row));
            line.cells.push_back(BoundCell(row.methodOnly));
            line.cells.push_back(row.methodOnly.latency ? Fixed(row.methodOnly.latency->median) : "-");
            line.cells.push_back(row.ticks ? Fixed(row.ticks->median) : "-");
            line.cells.push_back(RowClock(row));
            if (row.relativeToDiv) {
                line.cells.push_back(Format("%.2fx", *row.relativeToDiv));
                line.cells.push_back(SpeedBar(*row.relativeToDiv));
            }
            if (row.state == RoutineState::CutShort) line.note = StateNote(row, report.interrupted);
        }
        table.rows.push_back(std::move(line));
    }
    return table;
}

// The three quickest rows with a figure on the 50-bit operands, quickest
// first: what a first invocation, with no record to go by, is asked.
std::string FastestHere(const Report& report) {
    std::vector<const RoutineResult*> standing;
    for (const RoutineResult& row : report.routines)
        if (!row.IsKernel() && row.operands == OperandSet::Random50Bit && row.cycles) standing.push_back(&row);
    if (standing.empty()) return "";
    std::stable_sort(standing.begin(), standing.end(), [](const RoutineResult* a, const RoutineResult* b) {
        return a->cycles->median < b->cycles->median;
    });
    std::string line = "  fastest here (50-bit m):";
    for (std::size_t i = 0; i < std::min<std::size_t>(3, standing.size()); ++i)
        line += (i ? ", " : " ") + standing[i]->name + " " + Fixed(standing[i]->cycles->median);
    return Wrapped(line + " cycles per product", "    ") + "\n";
}

}  // namespace

std::string MethodsText(const Report& report) {
    std::string text =
        "\n" +
        Wrapped(
            "Ways to compute a*b mod m, in core cycles per product (median [interval]; each run at its own clock)") +
        "\n" + AlignedText(MethodsTable(report)) + (report.record ? "" : FastestHere(report));
    text += Wrapped("  (throughput: independent products, " + std::to_string(report.settings.methodIterations) +
                        " iterations a run; latency: x <- x*b mod m, " + std::to_string(report.settings.latencySteps) +
                        " a run; operands: random a and b below a modulus m of 50 bits or the largest of the domain; "
                        "the kernels' fixed 700*500 mod 100;",
                    "   ") +
            "\n" +
            Wrapped(
                "   clock: the core clock of the row's runs against the scalar rows' (the kernels and the one-lane "
                "methods; same: within their 5th to 95th percentiles); a row's cycles are at the clock its own "
                "code ran at, measured around each run;",
                "   ") +
            "\n" +
            Wrapped(
                "   bound: the fastest the row's loop can run on this processor, from what one product uses of "
                "each unit and what each unit costs here, timed alone; the busiest unit binds it, and the "
                "row's throughput over the bound follows;",
                "   ") +
            "\n" +
            Wrapped(
                "   vs div: div's throughput cycles over the row's, on the same operands; where the terminal is "
                "wide enough, a bar after it on a logarithmic scale, 24 # for div, 6 more for each doubling of "
                "speed)",
                "   ") +
            "\n";
    for (const RoutineResult& row : report.routines)
        if (row.methodOnly.supported && row.state != RoutineState::NotReached && !row.cycles)
            text += Wrapped("  " + Printable(row.RowName()) + ": no figure: " + NoFigureReason(row), "    ") + "\n";
    return text;
}
