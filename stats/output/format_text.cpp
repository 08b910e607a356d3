// The text format: a run's report, a sweep's and a comparison's for a
// terminal on stdout, and the warnings, one line each, for stderr.
#include <algorithm>

#include "output/common/display_text.h"
#include "output/common/report_words.h"
#include "output/common/text_table.h"
#include "output/comparison/text_comparison.h"
#include "output/formats.h"
#include "output/history/history_views.h"
#include "output/run/text_run.h"
#include "output/sweep/text_sweep.h"

namespace {

// The column of that header moved to the end, with its cells.
void MoveToEnd(Table& table, const std::string& header) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        if (table.columns[c].header != header) continue;
        std::rotate(table.columns.begin() + c, table.columns.begin() + c + 1, table.columns.end());
        for (Table::Row& row : table.rows)
            if (c < row.cells.size()) std::rotate(row.cells.begin() + c, row.cells.begin() + c + 1, row.cells.end());
        return;
    }
}

// The units once, above the table, so that its columns are as wide as
// their figures; the verdict and the figures first, which the first part
// of a folded table should hold, then how much was slowed and where.
std::string HistoryTableText(const ProcessorHistory& history) {
    Table table = HistoryTable(history);
    for (Table::Column& column : table.columns)
        if (column.header.ends_with(kFigureUnits)) column.header.resize(column.header.size() - std::size(kFigureUnits) + 1);
    for (const char* header : {"processor", "slowed runs", "slowed by", "seconds", "host", "labels"})
        MoveToEnd(table, header);
    const std::string heading = table.rows.empty() ? "" : "Each invocation, its figures in core cycles per product:\n";
    if (table.rows.empty()) table.columns.clear();
    return HistoryText(history) + heading + AlignedText(table);
}

std::string HistoryListText(const HistoryListing& listing) {
    Table table = HistoryListTable(listing);
    std::string text = "Histories in " + Printable(listing.folder) + ": " + std::to_string(table.rows.size()) +
                       " processor" + (table.rows.size() == 1 ? "" : "s") + "\n";
    if (!table.rows.empty()) text += AlignedText(table);
    return text;
}

}  // namespace

const Renderer kTextRenderer = {RunText, SweepText, ComparisonText, HistoryTableText, HistoryListText};

namespace {

// "test64-stats: note: ..." or "test64-stats: processor 3: warning: ...";
// none for a note with --quiet.
std::string WarningLine(const std::string& where, const Warning& warning, const StatsOptions& options) {
    if (options.quiet && warning.level == Warning::Level::Note) return "";
    return "test64-stats: " + where + WarningLevelName(warning.level) + ": " + Printable(warning.message) + "\n";
}

}  // namespace

std::string FormatWarnings(const Report& report) {
    std::string text;
    for (const Warning& warning : report.warnings) text += WarningLine("", warning, report.options);
    return text;
}

std::string FormatWarnings(const Sweep& sweep) {
    std::string text;
    for (const ProcessorRun& processor : sweep.processors)
        for (const Warning& warning : processor.report.warnings)
            text += WarningLine("processor " + std::to_string(processor.cpu) + ": ", warning, processor.report.options);
    return text;
}
