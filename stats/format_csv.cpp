// The table as CSV (RFC 4180): one header line, then a line per row; a
// cell with a comma, a quote or a line break is quoted, its quotes doubled.
#include "formats.h"

namespace {

std::string Cell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string Line(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + Cell(cells[i]);
    return line + "\r\n";
}

}  // namespace

std::string FormatCsv(const Table& table) {
    std::vector<std::string> headers;
    for (const Table::Column& column : table.columns) headers.push_back(column.header);
    std::string text = Line(headers);
    for (const std::vector<std::string>& row : table.rows) text += Line(row);
    return text;
}
