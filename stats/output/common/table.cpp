#include "output/common/table.h"

#include <algorithm>
#include <iterator>

#include "output/common/display_text.h"

namespace {

const std::vector<Table::Column> kRoutineColumns = {
    {"routine"},
    {"operands"},
    {"median cycles per product", true},
    {"interval low (cycles)", true},
    {"interval high (cycles)", true},
    {"counted runs", true},
    {"latency cycles per product", true},
    {"ticks per product", true},
    {"core cycles per tick", true},
    {"core"},
};

// A later result's ratio to the first, and the verdict: compare's long
// table's columns, and a --baseline run's after its own.
std::vector<Table::Column> RatioColumns(const std::string& first) {
    return {{"ratio to " + first, true}, {"ratio 95% CI low", true}, {"ratio 95% CI high", true}, {"verdict"}};
}

std::string FixedOrEmpty(const std::optional<Summary>& summary, double Summary::*field) {
    return summary ? Fixed((*summary).*field) : "";
}

void AppendComparisonCells(std::vector<std::string>& cells, const std::optional<Comparison>& c) {
    for (const std::string& cell : {c ? Fixed(c->ratio, 4) : "", c ? Fixed(c->ratioCi.low, 4) : "",
                                    c ? Fixed(c->ratioCi.high, 4) : "", c ? std::string(VerdictName(c->verdict)) : ""})
        cells.push_back(cell);
}

// A --baseline run's routine against the baseline, from the comparison
// of the two: its ratio cells, and why there are none, why the two do not
// compare and what to know of them in the notes.
void AppendBaselineCells(Table::Row& row, std::vector<std::string>& notes, const ResultsComparison& comparison,
                         const std::string& name) {
    const RoutineAcrossResults* across = comparison.Routine(name);
    AppendComparisonCells(row.cells, across ? across->cells.back().against : std::nullopt);
    // A row the comparison left out (one that did not run, or that the
    // baseline has none of) is said so by its state or the comparison's note.
    if (across && !across->cells.back().cycles)
        notes.push_back("not compared: this run: " + across->cells.back().missing);
    else if (across && !across->cells.back().against)
        notes.push_back("not compared: the baseline: " + across->cells.front().missing);
    for (const ComparisonNote& note : comparison.notes) notes.push_back(note.message);
}

// "interrupted by SIGINT during the methods' runs, after 40 runs of each
// kernel; cut short: ...; not measured: ...".
std::string InterruptionNote(const Interruption& i) {
    std::string note = "interrupted by " + i.signal + " during " + InterruptedRunsName(i.during) + ", after " +
                       std::to_string(i.runsEach) + " runs of each kernel";
    if (!i.cutShort.empty()) note += "; cut short: " + Joined(i.cutShort);
    if (!i.notReached.empty()) note += "; not measured: " + Joined(i.notReached);
    return note;
}

// The report's rows: every routine it measured or meant to, the
// unsupported methods aside.
// boundColumns: the methods' bounds, last, as a run with --methods has them.
void AppendRoutines(Table& table, const Report& report, const std::vector<std::string>& first,
                    bool boundColumns = false) {
    const std::string core = CoreVerdictName(report.core.verdict);
    for (const RoutineResult& routine : report.routines) {
        if (!routine.methodOnly.supported) continue;
        Table::Row& row = table.rows.emplace_back();
        row.cells = first;
        const std::optional<Summary>& cycles = routine.cycles;
        for (const std::string& cell :
             {routine.name, std::string(OperandSetName(routine.operands)), FixedOrEmpty(cycles, &Summary::median),
              cycles ? Fixed(cycles->interval.low) : "", cycles ? Fixed(cycles->interval.high) : "",
              std::to_string(routine.judged.counted.size()), FixedOrEmpty(routine.methodOnly.latency, &Summary::median),
              FixedOrEmpty(routine.ticks, &Summary::median),
              routine.clock.median > 0 ? Fixed(routine.clock.median, 4) : "", core})
            row.cells.push_back(cell);
        std::vector<std::string> notes;
        if (const std::string state = StateNote(routine, report.interrupted); !state.empty()) notes.push_back(state);
        if (report.comparison) AppendBaselineCells(row, notes, *report.comparison, routine.RowName());
        if (boundColumns) {
            const MethodOnly& method = routine.methodOnly;
            row.cells.push_back(method.bound ? Fixed(method.bound->cycles) : "");
            row.cells.push_back(method.bound ? PortName(method.bound->port) : "");
            row.cells.push_back(method.ofBound ? Fixed(*method.ofBound, 2) : "");
        }
        row.note = Joined(notes, "; ");
    }
}

}  // namespace

std::string StateNote(const RoutineResult& routine, const std::optional<Interruption>& interrupted) {
    const std::string signal = interrupted ? interrupted->signal : "a signal";
    if (routine.state == RoutineState::NotReached) return "not measured: interrupted by " + signal;
    if (routine.state == RoutineState::CutShort) return "cut short by " + signal;
    return "";
}

Table RoutineTable(const Report& report) {
    Table table;
    table.columns = kRoutineColumns;
    if (report.comparison) std::ranges::copy(RatioColumns("the baseline"), std::back_inserter(table.columns));
    const bool bounds = report.options.compareMethods;
    if (bounds)
        table.columns.insert(table.columns.end(),
                             {{"bound (cycles per product)", true}, {"bound by"}, {"over the bound", true}});
    AppendRoutines(table, report, {}, bounds);
    if (report.interrupted) table.notes = {InterruptionNote(*report.interrupted)};
    return table;
}

Table RoutineTable(const Sweep& sweep) {
    Table table;
    table.columns = {{"processor", true}, {"core type"}, {"siblings"}};
    table.columns.insert(table.columns.end(), kRoutineColumns.begin(), kRoutineColumns.end());
    const bool baseline = !sweep.processors.empty() && sweep.processors.front().report.comparison.has_value();
    if (baseline) std::ranges::copy(RatioColumns("the baseline"), std::back_inserter(table.columns));
    for (const ProcessorRun& processor : sweep.processors)
        AppendRoutines(table, processor.report,
                       {std::to_string(processor.cpu), processor.coreType, Joined(processor.siblings, " ")});
    if (const std::optional<Interruption>& i = sweep.interrupted) {
        for (const std::string& cpu : i->notReached) {
            Table::Row& row = table.rows.emplace_back();
            row.cells.assign(table.columns.size(), "");
            row.cells[0] = cpu;
            row.note = "not measured: interrupted by " + i->signal;
        }
        table.notes.push_back("interrupted by " + i->signal + " during " + InterruptedRunsName(i->during) +
                              "; processors cut short: " + (i->cutShort.empty() ? "none" : Joined(i->cutShort)) +
                              "; not measured: " + (i->notReached.empty() ? "none" : Joined(i->notReached)));
    }
    return table;
}

Table ComparisonTable(const ResultsComparison& comparison) {
    Table table;
    table.columns.push_back({"routine"});
    for (const ResultHeading& result : comparison.results)
        table.columns.push_back(
            {ShortLabel(result.label) + (table.columns.size() == 1 ? " (cycles per product)" : ""), true});
    for (const RoutineAcrossResults& routine : comparison.routines) {
        Table::Row& row = table.rows.emplace_back();
        row.cells = {routine.name};
        for (const ComparedCell& cell : routine.cells) {
            if (!cell.cycles) {
                row.cells.push_back("missing: " + cell.missing);
                continue;
            }
            std::string text = WithInterval(cell.cycles->median, cell.cycles->interval.low, cell.cycles->interval.high);
            if (const std::optional<Comparison>& c = cell.against)
                text += "; x" + Fixed(c->ratio) + " [" + Fixed(c->ratioCi.low) + ", " + Fixed(c->ratioCi.high) + "] " +
                        VerdictName(c->verdict);
            row.cells.push_back(text);
        }
    }
    for (const ComparisonNote& note : comparison.notes) table.notes.push_back(note.message);
    return table;
}

Table ComparisonLongTable(const ResultsComparison& comparison) {
    Table table;
    table.columns = {{"routine"},
                     {"file"},
                     {"processor"},
                     {"median cycles per product", true},
                     {"interval low (cycles)", true},
                     {"interval high (cycles)", true},
                     {"counted runs", true}};
    std::ranges::copy(RatioColumns("the first file"), std::back_inserter(table.columns));
    for (const RoutineAcrossResults& routine : comparison.routines) {
        for (std::size_t r = 0; r < routine.cells.size(); ++r) {
            const std::optional<Summary>& s = routine.cells[r].cycles;
            Table::Row& row = table.rows.emplace_back();
            const std::string& label = comparison.results[r].label;
            row.cells = {routine.name,
                         ShortLabel(label),
                         comparison.results[r].processor,
                         s ? Fixed(s->median) : "missing",
                         s ? Fixed(s->interval.low) : "",
                         s ? Fixed(s->interval.high) : "",
                         s ? std::to_string(s->count) : ""};
            AppendComparisonCells(row.cells, routine.cells[r].against);
            std::vector<std::string> notes;
            if (&routine == &comparison.routines.front() && ShortLabel(label) != label)
                notes.push_back("file: " + label);
            if (!s) notes.push_back("missing: " + routine.cells[r].missing);
            if (!comparison.results[r].coreKnown) notes.push_back("core state not known (schema_version 2)");
            if (comparison.results[r].processor != comparison.results.front().processor)
                notes.push_back("another processor than the first file's: compare by cycles, not time");
            row.note = Joined(notes, "; ");
        }
    }
    for (const ComparisonNote& note : comparison.notes) table.notes.push_back(note.message);
    return table;
}
