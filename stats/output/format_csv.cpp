// The table as CSV (RFC 4180): one header line, then a line per row, the
// last column the row's caveats, so that each row stands alone; a cell with
// a comma or a quote is quoted, its quotes doubled.
#include <cstdlib>

#include "output/display_text.h"
#include "output/formats.h"
#include "output/history_parts.h"
#include "output/table.h"

namespace {

bool IsNumber(const std::string& text) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// A cell as text that a spreadsheet or a terminal takes as it is: control
// characters escaped, invalid UTF-8 replaced, and a text that a spreadsheet
// would run as a formula (=, +, -, @ first) behind a ' (OWASP's advice).
std::string CsvCell(const std::string& raw) {
    std::string text = Printable(raw);
    if (!text.empty() && std::string("=+-@").find(text.front()) != std::string::npos && !IsNumber(text))
        text.insert(0, "'");
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string Line(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + CsvCell(cells[i]);
    return line + "\r\n";
}

std::string Csv(const Table& table) {
    std::vector<std::string> headers;
    for (const Table::Column& column : table.columns) headers.push_back(column.header);
    headers.push_back("notes");
    std::string text = Line(headers);
    for (const Table::Row& row : table.rows) {
        std::vector<std::string> cells = row.cells;
        cells.push_back(row.note);
        text += Line(cells);
    }
    return text;
}

std::string RunCsv(const Report& report) { return Csv(RoutineTable(report)); }
std::string SweepCsv(const Sweep& sweep) { return Csv(RoutineTable(sweep)); }
std::string ComparisonCsv(const ResultsComparison& comparison) { return Csv(ComparisonLongTable(comparison)); }
std::string HistoryCsv(const ProcessorHistory& history) { return Csv(HistoryTable(history, HistoryCells::Numbers)); }
std::string HistoryListCsv(const HistoryListing& listing) { return Csv(HistoryListTable(listing)); }

}  // namespace

const Renderer kCsvRenderer = {RunCsv, SweepCsv, ComparisonCsv, HistoryCsv, HistoryListCsv};
