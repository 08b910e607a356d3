// The table as GitHub-flavoured Markdown: a header row, an alignment row
// (numbers to the right), and a row per table row, each cell escaped so
// that a name cannot break the table; a note column
// where a row has a caveat, and the table's caveats as a list below it.
#include "output/common/display_text.h"
#include "output/common/report_words.h"
#include "output/common/table.h"
#include "output/formats.h"
#include "output/history/history_views.h"

namespace {

// Control characters escaped, invalid UTF-8 replaced, the backslash and
// the pipe escaped, so that "p\|x" stays one cell, and the characters of
// HTML as entities, so that a name's markup shows as text where the table
// is rendered.
std::string MarkdownCell(const std::string& text) {
    std::string escaped;
    for (char c : Printable(text)) {
        if (c == '<') {
            escaped += "&lt;";
        } else if (c == '>') {
            escaped += "&gt;";
        } else if (c == '&') {
            escaped += "&amp;";
        } else {
            if (c == '|' || c == '\\') escaped += '\\';
            escaped += c;
        }
    }
    return escaped;
}

std::string Line(const std::vector<std::string>& cells) {
    std::string line = "|";
    for (const std::string& cell : cells) line += " " + MarkdownCell(cell) + " |";
    return line + "\n";
}

std::string Markdown(const Table& table) {
    bool noted = false;
    for (const Table::Row& row : table.rows) noted = noted || !row.note.empty();
    std::vector<std::string> headers;
    std::string alignment = "|";
    for (const Table::Column& column : table.columns) {
        headers.push_back(column.header);
        alignment += column.number ? "---:|" : "---|";
    }
    if (noted) {
        headers.push_back("note");
        alignment += "---|";
    }
    std::string text = Line(headers) + alignment + "\n";
    for (const Table::Row& row : table.rows) {
        std::vector<std::string> cells = row.cells;
        if (noted) cells.push_back(row.note);
        text += Line(cells);
    }
    if (!table.notes.empty()) text += "\n";
    for (const std::string& note : table.notes) text += "- " + MarkdownCell(note) + "\n";
    return text;
}

// Where the result came from, a paragraph above its table, after the
// --fail-on outcome in bold.
std::string ProvenanceParagraph(const RunMetadata& metadata, const std::optional<GateOutcome>& gate = {}) {
    const std::string provenance = ProvenanceText(metadata);
    return (gate ? "**" + MarkdownCell(GateText(*gate)) + "**\n\n" : "") +
           (provenance.empty() ? "" : MarkdownCell(provenance) + "\n\n");
}

std::string RunMarkdown(const Report& report) {
    return ProvenanceParagraph(report.metadata, report.gate) + Markdown(RoutineTable(report));
}
std::string SweepMarkdown(const Sweep& sweep) {
    return (sweep.processors.empty() ? "" : ProvenanceParagraph(sweep.processors.front().report.metadata, sweep.gate)) +
           Markdown(RoutineTable(sweep));
}
// The table names each result by its short label; a label cut short is
// given whole once, in the notes.
std::string ComparisonMarkdown(const ResultsComparison& comparison) {
    Table table = ComparisonTable(comparison);
    for (auto result = comparison.results.rbegin(); result != comparison.results.rend(); ++result) {
        if (const std::string provenance = ProvenanceText(result->metadata); !provenance.empty())
            table.notes.insert(table.notes.begin(), ShortLabel(result->label) + ": " + provenance);
        if (ShortLabel(result->label) != result->label)
            table.notes.insert(table.notes.begin(), ShortLabel(result->label) + " stands for " + result->label);
    }
    return ProvenanceParagraph({}, comparison.gate) + Markdown(table);
}

std::string HistoryMarkdown(const ProcessorHistory& history) {
    const std::vector<std::string> record = RecordLines(history);
    std::string text = MarkdownCell(record.front()) + "\n\n";
    for (std::size_t i = 1; i < record.size(); ++i) text += "- " + MarkdownCell(record[i].substr(2)) + "\n";
    return text + (record.size() > 1 ? "\n" : "") + Markdown(HistoryTable(history));
}

std::string HistoryListMarkdown(const HistoryListing& listing) { return Markdown(HistoryListTable(listing)); }

}  // namespace

const Renderer kMarkdownRenderer = {RunMarkdown, SweepMarkdown, ComparisonMarkdown, HistoryMarkdown,
                                    HistoryListMarkdown};
