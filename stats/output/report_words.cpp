#include "output/report_words.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "output/display_text.h"

std::string WithCi(const Summary& s) { return WithInterval(s.median, s.interval.low, s.interval.high); }

std::string NoFigure(const RoutineResult& routine) {
    return routine.state == RoutineState::NotReached ? "not measured" : "no figure";
}

std::string NoFigureReason(const RoutineResult& routine) {
    return routine.state == RoutineState::NotReached ? "not measured" : routine.judged.noFigure;
}

std::string InterruptionText(const std::optional<Interruption>& i) {
    if (!i) return "";
    std::string text = "Interrupted by " + i->signal + " during " + i->during + ", after " +
                       std::to_string(i->runsEach) +
                       " runs of each kernel: the figures are those of the runs measured until then\n";
    if (!i->cutShort.empty()) text += "  cut short: " + Printable(Joined(i->cutShort)) + "\n";
    if (!i->notReached.empty()) text += "  not measured: " + Printable(Joined(i->notReached)) + "\n";
    return text;
}

std::string AlignedText(const Table& table) {
    std::vector<std::size_t> widths;
    for (const Table::Column& column : table.columns) widths.push_back(Printable(column.header).size());
    for (const Table::Row& row : table.rows)
        for (std::size_t c = 0; c < row.cells.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], Printable(row.cells[c]).size());
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
            std::string cell = Printable(cells[c]);
            cell.resize(std::max(cell.size(), widths[c]), ' ');
            text += "  " + cell;
        }
        text.erase(text.find_last_not_of(' ') + 1);
        return text + "\n";
    };
    std::vector<std::string> headers;
    for (const Table::Column& column : table.columns) headers.push_back(column.header);
    std::string text = line(headers);
    for (const Table::Row& row : table.rows) {
        text += line(row.cells);
        if (!row.note.empty()) text += "    (" + Printable(row.note) + ")\n";
    }
    for (const std::string& note : table.notes) text += "  note: " + Printable(note) + "\n";
    return text;
}
