// The text format: a run's report, a sweep's and a comparison's for a
// terminal on stdout, and the warnings, one line each, for stderr.
#include "output/display_text.h"
#include "output/formats.h"
#include "output/history_views.h"
#include "output/report_words.h"
#include "output/text_comparison.h"
#include "output/text_run.h"
#include "output/text_sweep.h"

namespace {

std::string HistoryTableText(const ProcessorHistory& history) {
    Table table = HistoryTable(history);
    std::string notes;
    for (const std::string& note : table.notes) notes += "  note: " + Printable(note) + "\n";
    table.notes.clear();
    return HistoryText(history) + (table.rows.empty() ? "" : AlignedText(table)) + notes;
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
