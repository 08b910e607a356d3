#include "output/common/text_table.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "output/common/display_text.h"

namespace {

constexpr std::size_t kGap = 2;  // spaces before each column

// The columns each part repeats: the keys, or the first column.
std::vector<std::size_t> Keys(const Table& table) {
    std::vector<std::size_t> keys;
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        if (table.columns[c].key) keys.push_back(c);
    if (keys.empty() && !table.columns.empty()) keys.push_back(0);
    return keys;
}

// The columns of each part, in the table's order.
std::vector<std::vector<std::size_t>> Parts(const Table& table, const std::vector<std::size_t>& widths) {
    const auto wide = [&](const std::vector<std::size_t>& columns) {
        return std::accumulate(columns.begin(), columns.end(), std::size_t{0},
                               [&](std::size_t sum, std::size_t c) { return sum + kGap + widths[c]; });
    };
    std::vector<std::size_t> all(table.columns.size());
    std::iota(all.begin(), all.end(), 0);
    if (wide(all) <= TextColumns()) return {all};
    const std::vector<std::size_t> keys = Keys(table);
    std::vector<std::size_t> others;
    for (const std::size_t c : all)
        if (!table.columns[c].picture && std::find(keys.begin(), keys.end(), c) == keys.end()) others.push_back(c);
    std::vector<std::vector<std::size_t>> parts;
    std::vector<std::size_t> part = keys;
    for (const std::size_t c : others) {
        std::vector<std::size_t> wider = part;
        wider.push_back(c);
        if (part.size() > keys.size() && wide(wider) > TextColumns()) {
            parts.push_back(part);
            part = keys;
            part.push_back(c);
        } else {
            part = wider;
        }
    }
    parts.push_back(part);
    // Each part in the table's order, its keys where they stand.
    for (std::vector<std::size_t>& columns : parts) std::sort(columns.begin(), columns.end());
    return parts;
}

}  // namespace

std::string AlignedText(const Table& table) {
    std::vector<std::size_t> widths;
    for (const Table::Column& column : table.columns) widths.push_back(Printable(column.header).size());
    for (const Table::Row& row : table.rows)
        for (std::size_t c = 0; c < row.cells.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], Printable(row.cells[c]).size());
    const auto line = [&](const std::vector<std::string>& cells, const std::vector<std::size_t>& columns) {
        std::string text;
        for (const std::size_t c : columns) {
            const std::string cell = c < cells.size() ? Printable(cells[c]) : "";
            const std::string pad(widths[c] - std::min(widths[c], cell.size()), ' ');
            text += std::string(kGap, ' ') + (table.columns[c].number ? pad + cell : cell + pad);
        }
        text.erase(text.find_last_not_of(' ') + 1);
        return text + "\n";
    };
    std::vector<std::string> headers;
    for (const Table::Column& column : table.columns) headers.push_back(column.header);
    std::string text;
    const std::vector<std::size_t> keys = Keys(table);
    const std::vector<std::vector<std::size_t>> parts =
        table.columns.empty() ? std::vector<std::vector<std::size_t>>{} : Parts(table, widths);
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (p > 0) text += "\n";
        text += line(headers, parts[p]);
        for (const Table::Row& row : table.rows) {
            // A later part leaves out the rows it has nothing for: the
            // routines an invocation did not run.
            if (p > 0 && std::all_of(parts[p].begin(), parts[p].end(), [&](std::size_t c) {
                    return std::find(keys.begin(), keys.end(), c) != keys.end() || c >= row.cells.size() ||
                           row.cells[c].empty();
                }))
                continue;
            text += line(row.cells, parts[p]);
            if (p == 0 && !row.note.empty()) text += Wrapped("    (" + Printable(row.note) + ")", "     ") + "\n";
        }
    }
    for (const std::string& note : table.notes) text += Wrapped("  note: " + Printable(note), "    ") + "\n";
    return text;
}
