#include "output/common/html.h"

#include "output/common/display_text.h"

// Light and dark alike; the fates' colours are told apart by people with
// the common colour blindnesses (Okabe and Ito's palette).
const std::string_view kPageStyle = R"(
body { font: 14px/1.45 system-ui, sans-serif; margin: 1.5em auto; max-width: 1500px; padding: 0 1em; color: #222; }
h1 { font-size: 1.5em; margin-bottom: .2em; } h2 { font-size: 1.2em; margin-top: 1.6em; }
.context { margin: .2em 0; } .warning { color: #a33; } .interrupted { color: #a33; font-weight: bold; }
p.note { color: #555; margin: .2em 0; padding-left: .6em; border-left: 3px solid #56b4e9; }
div.table { max-width: 100%; overflow-x: auto; } div.table td { white-space: nowrap; }
div.table td.note { white-space: normal; min-width: 24em; }
details.more > summary { cursor: pointer; margin: .8em 0; font-weight: bold; }
.figure-row { display: flex; flex-wrap: wrap; gap: 1.5em; align-items: flex-start; }
table { border-collapse: collapse; font-size: 13px; } th, td { border: 1px solid #ccc; padding: 2px 6px; }
th { background: #f3f3f3; text-align: left; } td.number { text-align: right; font-variant-numeric: tabular-nums; }
ul.notes { font-size: 13px; }
svg.chart { font: 12px system-ui, sans-serif; background: #fff; }
.frame { fill: none; stroke: #888; } .grid { stroke: #eee; } .tick, .legend { fill: #444; }
.axis-label { fill: #222; } .guide-label { fill: #555; font-size: 11px; }
.counted { fill: #0072b2; } .clock-unstable { fill: #e69f00; } .above-the-floor { fill: #cc79a7; }
.too-fast { fill: #009e73; } circle.mark:not(.counted) { fill-opacity: .7; } .clipped { fill-opacity: .3; }
.band.interval { fill: #0072b2; fill-opacity: .18; } .band.noise { fill: #009e73; fill-opacity: .15; }
.guide { stroke: #555; stroke-dasharray: 4 3; } .guide.shared-bound { stroke: #d55e00; }
.whisker { stroke: #333; stroke-width: 1.5; } circle.figure { fill: #0072b2; stroke: #fff; }
.latency circle.figure, circle.figure.latency { fill: #e69f00; } .whisker.latency { stroke: #e69f00; }
.key.throughput { fill: #0072b2; } .key.latency { fill: #e69f00; }
.mark.missing { fill: #a33; font-style: italic; } .not-comparable circle.figure { fill: #999; }
.faster circle.figure { fill: #009e73; } .slower circle.figure { fill: #d55e00; }
.key.faster { fill: #009e73; } .key.slower { fill: #d55e00; } .key.no-change { fill: #0072b2; }
.key.not-comparable { fill: #999; } .key.reference, .reference circle.figure { fill: #333; }
.key.performance, .performance circle.figure { fill: #0072b2; } .key.efficiency, .efficiency circle.figure { fill: #009e73; }
.key.not-hybrid, .not-hybrid circle.figure, .key.unknown, .unknown circle.figure { fill: #56b4e9; }
.shared circle.figure, .key.shared { stroke: #d55e00; stroke-width: 3; fill: #fff; }
.bar { fill: #0072b2; }
.verdict-quiet { fill: #0072b2; } .verdict-shared { fill: #e69f00; } .verdict-busy-throughout { fill: #d55e00; }
.verdict-quiet circle.figure { fill: #0072b2; } .verdict-shared circle.figure { fill: #e69f00; }
.verdict-busy-throughout circle.figure { fill: #d55e00; }
.mark.figure { fill: #0072b2; }
.summary { font-weight: bold; }
.gate { font-weight: bold; padding: .2em .6em; display: inline-block; border-radius: 3px; }
.gate.passed { background: #e3f2ea; color: #0b5d3b; } .gate.failed { background: #fbe5e1; color: #8a1c0c; }
)";

namespace {

bool NoteColumn(const Table& table) {
    for (const Table::Row& row : table.rows)
        if (!row.note.empty()) return true;
    return false;
}

}  // namespace

std::string Escaped(std::string_view text) {
    std::string escaped;
    for (char c : Printable(text)) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string HtmlTable(const Table& table) {
    const bool noted = NoteColumn(table);
    // A column no row fills says nothing on a page: it is left out.
    std::vector<bool> shown(table.columns.size(), table.rows.empty());
    for (const Table::Row& row : table.rows)
        for (std::size_t c = 0; c < row.cells.size() && c < shown.size(); ++c)
            shown[c] = shown[c] || !row.cells[c].empty();
    std::string html = "<div class=\"table\"><table><thead><tr>";
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        if (shown[c]) html += "<th>" + Escaped(table.columns[c].header) + "</th>";
    if (noted) html += "<th>note</th>";
    html += "</tr></thead><tbody>";
    for (const Table::Row& row : table.rows) {
        html += "<tr>";
        for (std::size_t c = 0; c < row.cells.size(); ++c)
            if (c >= shown.size() || shown[c])
                html += std::string(c < table.columns.size() && table.columns[c].number ? "<td class=\"number\">"
                                                                                        : "<td>") +
                        Escaped(row.cells[c]) + "</td>";
        if (noted) html += "<td class=\"note\">" + Escaped(row.note) + "</td>";
        html += "</tr>";
    }
    html += "</tbody></table>";
    if (!table.notes.empty()) {
        html += "<ul class=\"notes\">";
        for (const std::string& note : table.notes) html += "<li>" + Escaped(note) + "</li>";
        html += "</ul>";
    }
    return html + "</div>";
}

std::string HtmlPage(std::string_view title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           Escaped(title) + "</title>\n<style>" + std::string(kPageStyle) + "</style></head>\n<body>\n<h1>" +
           Escaped(title) + "</h1>\n" + body + "</body></html>\n";
}

std::string Section(std::string_view heading, const std::string& content) {
    return "<section>\n<h2>" + Escaped(heading) + "</h2>\n" + content + "</section>\n";
}

std::string Figure(const std::string& chart, const std::string& table) {
    return "<div class=\"figure-row\">" + chart + "\n" + table + "</div>\n";
}
