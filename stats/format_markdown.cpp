// The table as GitHub-flavoured Markdown: a header row, an alignment row
// (numbers to the right), and a row per table row, each cell's pipes and
// line breaks escaped so that a name cannot break the table.
#include "formats.h"

namespace {

std::string Cell(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '|')
            escaped += "\\|";
        else if (c == '\n' || c == '\r')
            escaped += ' ';
        else
            escaped += c;
    }
    return escaped;
}

std::string Row(const std::vector<std::string>& cells) {
    std::string line = "|";
    for (const std::string& cell : cells) line += " " + Cell(cell) + " |";
    return line + "\n";
}

}  // namespace

std::string FormatMarkdown(const Table& table) {
    std::vector<std::string> headers;
    std::string alignment = "|";
    for (const Table::Column& column : table.columns) {
        headers.push_back(column.header);
        alignment += column.number ? "---:|" : "---|";
    }
    std::string text = Row(headers) + alignment + "\n";
    for (const std::vector<std::string>& row : table.rows) text += Row(row);
    return text;
}
