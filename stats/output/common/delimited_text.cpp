#include "output/common/delimited_text.h"

#include <cstdlib>

#include "output/common/display_text.h"

namespace {

bool IsNumber(const std::string& text) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// A cell as text that a spreadsheet or a terminal takes as it is: control
// characters escaped, invalid UTF-8 replaced, and a text that a spreadsheet
// would run as a formula (=, +, -, @ first) behind a ' (OWASP's advice).
std::string Cell(const std::string& raw, char separator) {
    std::string text = Printable(raw);
    if (!text.empty() && std::string("=+-@").find(text.front()) != std::string::npos && !IsNumber(text))
        text.insert(0, "'");
    if (text.find_first_of(std::string(1, separator) + "\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string Line(const std::vector<std::string>& cells, char separator) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i)
        line += (i ? std::string(1, separator) : "") + Cell(cells[i], separator);
    return line + "\r\n";
}

}  // namespace

std::string DelimitedText(const Table& table, char separator) {
    std::vector<std::string> headers;
    for (const Table::Column& column : table.columns) headers.push_back(column.header);
    headers.push_back("notes");
    std::string text = Line(headers, separator);
    for (const Table::Row& row : table.rows) {
        std::vector<std::string> cells = row.cells;
        cells.push_back(row.note);
        text += Line(cells, separator);
    }
    return text;
}
