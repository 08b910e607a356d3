/*
 * Turns reports and file comparisons into rows of finished text. Both RoutineTable overloads lay
 * down the columns first and then have AppendRoutines fill the rows, so its cells must come in the
 * order of kRoutineColumns and kBaselineColumns; nothing checks this. The two compare tables walk
 * the same FilesComparison, routine by routine and then file by file. An absent figure still takes
 * up its cell, blank or "missing", so that later cells stay under their headers.
 */
#include "table.h"

#include <cstdio>

#include "display_text.h"
#include "measure.h"

namespace {

std::string WithInterval(const Summary& summary) {
    // The leading :: is needed: inside this namespace the plain name finds only the one-argument
    // overload, which hides the global function.
    return ::WithInterval(summary.median, summary.medianCi.low, summary.medianCi.high);
}

// Siblings 1 and 3 give "1 3"; an empty list gives an empty cell.
std::string Joined(const std::vector<unsigned>& numbers) {
    std::string text;
    for (unsigned number : numbers) text += (text.empty() ? "" : " ") + std::to_string(number);
    return text;
}

// A column added, removed or moved here needs the same change in the cell list that AppendRoutines
// builds.
const std::vector<Table::Column> kRoutineColumns = {
    {"routine"},
    {"operands"},
    {"median cycles per product", true},
    {"95% CI low (cycles)", true},
    {"95% CI high (cycles)", true},
    {"counted runs", true},
    {"latency cycles per product", true},
    {"ticks per product", true},
    {"core cycles per tick", true},
    {"core"},
};

// With --baseline, each kernel's ratio to it and the verdict.
const std::vector<Table::Column> kBaselineColumns = {
    {"ratio to the baseline", true}, {"ratio 95% CI low", true}, {"ratio 95% CI high", true}, {"verdict"}};

// The kernel's comparison with the baseline, if the report has one.
const std::optional<Comparison>* KernelComparison(const Report& report, const std::string& name) {
    if (!report.comparison) return nullptr;
    // The comparison's kernels carry no name that is read here: they pair with the report's by
    // index, so the name is looked up in the report and the index carried over. The result points
    // into the report and must not outlive it.
    for (std::size_t k = 0; k < report.kernels.size() && k < report.comparison->kernels.size(); ++k)
        if (report.kernels[k].name == name) return &report.comparison->kernels[k];
    return nullptr;
}

// The report's rows: the methods table when there is one (the kernels are
// its first rows), else the kernels alone.
void AppendRoutines(Table& table, const Report& report, const std::vector<std::string>& first, bool baseline) {
    // The verdict belongs to the whole report, so each of its rows repeats it.
    const std::string core = CoreVerdictName(report.core.verdict);
    const auto add = [&](const std::string& name, const std::string& operands, const std::optional<Summary>& cycles,
                         std::size_t counted, const std::optional<Summary>& latency,
                         const std::optional<Summary>& ticks, double clock, bool kernel) {
        // The leading cells are the caller's: none for a single report, three for a processor in a
        // sweep.
        std::vector<std::string> row = first;
        // The loop deduces the list's type from its elements, so each must be a std::string; a
        // bare string literal among them would not compile.
        for (const std::string& cell :
             {name, operands, cycles ? Fixed(cycles->median) : "", cycles ? Fixed(cycles->medianCi.low) : "",
              cycles ? Fixed(cycles->medianCi.high) : "", std::to_string(counted),
              latency ? Fixed(latency->median) : "", ticks ? Fixed(ticks->median) : "",
              clock > 0 ? Fixed(clock, 4) : "", core})
            row.push_back(cell);
        // The caller decides this for the whole table. A report without a comparison still adds
        // four blank cells when the columns are there.
        if (baseline) {
            // A method measured on other operands must not show a kernel's ratio, even if it bears
            // the same name, so only kernel rows are looked up.
            const std::optional<Comparison>* c = kernel ? KernelComparison(report, name) : nullptr;
            // Two cases count as unknown: no entry found (null pointer), and an entry whose
            // optional is empty.
            const bool known = c && c->has_value();
            for (const std::string& cell :
                 {known ? Fixed((*c)->ratio, 4) : "", known ? Fixed((*c)->ratioCi.low, 4) : "",
                  known ? Fixed((*c)->ratioCi.high, 4) : "", known ? std::string(VerdictName((*c)->verdict)) : ""})
                row.push_back(cell);
        }
        table.rows.push_back(std::move(row));
    };
    if (report.methods.empty()) {
        // Kernels have no latency figure here, hence the nullopt, and they share the report's
        // clock; the method rows below bring their own.
        for (const KernelAnalysis& kernel : report.kernels)
            add(kernel.name, OperandSetName(OperandSet::KernelOperands), kernel.cyclesPerProduct,
                kernel.runs.cycles.size(), std::nullopt, kernel.ticksPerProduct, report.clock.median, true);
        return;
    }
    for (const MethodRow& row : report.methods) {
        if (!row.supported) continue;
        add(row.name, OperandSetName(row.operands), row.throughput, row.throughputRuns.cycles.size(), row.latency,
            row.ticks, row.clock.median, row.operands == OperandSet::KernelOperands);
    }
}

}  // namespace

Table RoutineTable(const Report& report) {
    Table table;
    table.columns = kRoutineColumns;
    const bool baseline = report.comparison.has_value();
    if (baseline) table.columns.insert(table.columns.end(), kBaselineColumns.begin(), kBaselineColumns.end());
    AppendRoutines(table, report, {}, baseline);
    return table;
}

Table RoutineTable(std::span<const ProcessorRun> processors) {
    Table table;
    table.columns = {{"processor", true}, {"core type"}, {"siblings"}};
    table.columns.insert(table.columns.end(), kRoutineColumns.begin(), kRoutineColumns.end());
    // The first processor's report settles the columns for the whole sweep, since all rows share
    // one header.
    const bool baseline = !processors.empty() && processors.front().report.comparison.has_value();
    if (baseline) table.columns.insert(table.columns.end(), kBaselineColumns.begin(), kBaselineColumns.end());
    for (const ProcessorRun& processor : processors)
        AppendRoutines(table, processor.report,
                       {std::to_string(processor.cpu), processor.coreType, Joined(processor.siblings)}, baseline);
    return table;
}

Table FilesTable(const FilesComparison& comparison) {
    Table table;
    table.columns.push_back({"routine"});
    for (const std::string& label : comparison.labels)
        table.columns.push_back({label + (table.columns.size() == 1 ? " (cycles per product)" : ""), true});
    for (const RoutineAcrossFiles& routine : comparison.routines) {
        std::vector<std::string> row = {routine.name};
        // The index f is a file's position, shared by labels, cycles and against, which must
        // therefore be equally long.
        for (std::size_t f = 0; f < routine.cycles.size(); ++f) {
            if (!routine.cycles[f]) {
                row.push_back("missing");
                continue;
            }
            std::string cell = WithInterval(*routine.cycles[f]);
            // An empty entry leaves the cell at the median and its interval; otherwise "; x<ratio>
            // [<low>, <high>] <verdict>" follows.
            if (const std::optional<Comparison>& c = routine.against[f])
                cell += "; x" + Fixed(c->ratio) + " [" + Fixed(c->ratioCi.low) + ", " + Fixed(c->ratioCi.high) + "] " +
                        VerdictName(c->verdict);
            row.push_back(cell);
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

Table FilesLongTable(const FilesComparison& comparison) {
    Table table;
    table.columns = {{"routine"},
                     {"file"},
                     {"processor"},
                     {"median cycles per product", true},
                     {"95% CI low (cycles)", true},
                     {"95% CI high (cycles)", true},
                     {"counted runs", true},
                     {"ratio to the first file", true},
                     {"ratio 95% CI low", true},
                     {"ratio 95% CI high", true},
                     {"verdict"}};
    for (const RoutineAcrossFiles& routine : comparison.routines) {
        // A file without the routine keeps its row, with "missing" as the median and blanks for
        // the interval and count, so each routine has one row per file.
        for (std::size_t f = 0; f < routine.cycles.size(); ++f) {
            const std::optional<Summary>& s = routine.cycles[f];
            // Tested apart from the summary: a file can have a figure and no comparison, which
            // blanks the last four columns only.
            const std::optional<Comparison>& c = routine.against[f];
            table.rows.push_back({routine.name, comparison.labels[f], comparison.processors[f],
                                  s ? Fixed(s->median) : "missing", s ? Fixed(s->medianCi.low) : "",
                                  s ? Fixed(s->medianCi.high) : "", s ? std::to_string(s->count) : "",
                                  c ? Fixed(c->ratio, 4) : "", c ? Fixed(c->ratioCi.low, 4) : "",
                                  c ? Fixed(c->ratioCi.high, 4) : "", c ? VerdictName(c->verdict) : ""});
        }
    }
    return table;
}
