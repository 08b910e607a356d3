#include "output/history/history_views.h"

#include <algorithm>
#include <cmath>

#include "model/text_format.h"
#include "model/utc_time.h"
#include "output/common/display_text.h"
#include "output/common/html.h"
#include "output/common/report_words.h"
#include "output/common/svg_plot.h"

namespace {

// The kernels the invocations name, in the order seen.
std::vector<std::string> RoutineNames(const ProcessorHistory& history) {
    std::vector<std::string> names;
    for (const HistoryEntry& entry : history.entries)
        for (const HistoryFigure& f : entry.routines)
            if (std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(f.name);
    return names;
}

const HistoryFigure* FigureNamed(const std::vector<HistoryFigure>& figures, const std::string& name) {
    for (const HistoryFigure& f : figures)
        if (f.name == name) return &f;
    return nullptr;
}

double SlowedShare(const HistoryEntry& entry) {
    return entry.clockStableRuns > 0 ? static_cast<double>(entry.slowedRuns) / entry.clockStableRuns : 0;
}

std::string ProcessorLine(const ProcessorHistory& history) {
    const ProcessorIdentity& identity = history.identity;
    return "Processor: " + Printable(identity.brand) + " (" + Printable(identity.signature) +
           (identity.microcode.empty() ? "" : ", microcode " + Printable(identity.microcode)) +
           (identity.coreType.empty() ? "" : ", " + Printable(identity.coreType) + " core") +
           (identity.hypervisor ? ", under a hypervisor" : "") + "; record " + Printable(history.record.key) + ")";
}

// "commit=abc123 branch=main": an invocation's labels.
// A record figure as the history shows it: a probe leg's, below one cycle,
// with a digit more.
std::string RecordFigureText(double figure, double quiet) { return Fixed(figure, quiet < 1 ? 4 : 3); }

std::string LabelsText(const RunMetadata& metadata) {
    std::vector<std::string> labels;
    for (const auto& [key, value] : metadata.labels) labels.push_back(key + "=" + value);
    return Joined(labels, " ");
}

}  // namespace

std::vector<std::string> RecordLines(const ProcessorHistory& history) {
    std::vector<std::string> routines, legs;
    for (const RecordFigure& f : history.record.figures)
        (f.probeLeg ? legs : routines)
            .push_back(Printable((f.probeLeg ? "probe " : "") + f.name + " " + RecordFigureText(f.quiet, f.quiet) +
                                 " (" + Counted(f.invocations, "invocation") + ", " +
                                 RecordFigureText(f.spreadLow, f.quiet) + " to " +
                                 RecordFigureText(f.spreadHigh, f.quiet) + ", since " + f.since.substr(0, 10) + ")"));
    const std::string afresh =
        history.forgotten.empty() ? "" : "started afresh on " + Printable(history.forgotten.substr(0, 10));
    if (routines.empty() && legs.empty())
        return {"Record: none yet" + (afresh.empty() ? "" : " (" + afresh + ")") +
                ": a figure goes on record once two invocations agree on it"};
    std::vector<std::string> lines{"Record" + (afresh.empty() ? "" : " (" + afresh + ")") + ":"};
    for (const std::string& line : routines) lines.push_back("  " + line);
    for (const std::string& line : legs) lines.push_back("  " + line);
    return lines;
}

Table HistoryTable(const ProcessorHistory& history, HistoryCells cells) {
    const bool apart = cells == HistoryCells::Numbers;
    Table table;
    table.columns = {{"time (UTC)"}, {"processor"}, {"verdict"}, {"slowed runs", true}};
    if (apart) table.columns.push_back({"clock-stable runs", true});
    table.columns.push_back({apart ? "slowed by (%)" : "slowed by", true});
    table.columns.push_back({"seconds", true});
    // Where and under which labels each ran, once any line says.
    const bool hosts = std::any_of(history.entries.begin(), history.entries.end(),
                                   [](const HistoryEntry& e) { return !e.metadata.host.empty(); });
    const bool labels = std::any_of(history.entries.begin(), history.entries.end(),
                                    [](const HistoryEntry& e) { return !e.metadata.labels.empty(); });
    if (hosts) table.columns.push_back({"host"});
    if (labels) table.columns.push_back({"labels"});
    const std::vector<std::string> names = RoutineNames(history);
    for (const std::string& name : names) {
        table.columns.push_back({name + kFigureUnits, true});
        if (apart) table.columns.insert(table.columns.end(), {{name + " low", true}, {name + " high", true}});
    }
    table.columns.push_back({"probe add floor", true});
    bool notRun = false;
    for (const HistoryEntry& entry : history.entries) {
        Table::Row& row = table.rows.emplace_back();
        row.cells = {entry.time, entry.cpu ? std::to_string(*entry.cpu) : "", entry.verdict};
        if (apart) {
            row.cells.push_back(std::to_string(entry.slowedRuns));
            row.cells.push_back(std::to_string(entry.clockStableRuns));
            row.cells.push_back(entry.slowedRuns > 0 ? Fixed(100 * entry.slowedBy, 1) : "");
        } else {
            row.cells.push_back(std::to_string(entry.slowedRuns) + " of " + std::to_string(entry.clockStableRuns));
            row.cells.push_back(entry.slowedRuns > 0 ? SignedPercent(1 + entry.slowedBy, 1) : "");
        }
        row.cells.push_back(Fixed(entry.seconds, 2));
        if (hosts) row.cells.push_back(entry.metadata.host);
        if (labels) row.cells.push_back(LabelsText(entry.metadata));
        GroupedReasons reasons;
        for (const std::string& name : names) {
            const HistoryFigure* f = FigureNamed(entry.routines, name);
            if (f && f->figure && apart) {
                row.cells.insert(row.cells.end(), {Fixed(*f->figure, 3), Fixed(f->low, 3), Fixed(f->high, 3)});
            } else if (f && f->figure) {
                row.cells.push_back(WithInterval(*f->figure, f->low, f->high));
            } else {
                // A routine the invocation did not run is left blank: only
                // one it ran can have had no figure.
                row.cells.push_back(apart || !f ? "" : "no figure");
                if (apart) row.cells.insert(row.cells.end(), {"", ""});
                if (f && !f->noFigure.empty()) reasons.Add(f->noFigure, name);
                notRun = notRun || !f;
            }
        }
        const HistoryFigure* add = FigureNamed(entry.legs, "add");
        row.cells.push_back(add && add->figure ? Fixed(*add->figure, 4) : "");
        row.note = Joined(reasons.Lines(), "; ");
    }
    if (notRun) table.notes.push_back("a blank figure: a routine that the invocation did not run");
    if (history.skipped.Count() > 0) table.notes.push_back("skipped, and kept in the file: " + history.skipped.Text());
    if (history.repeated > 0)
        table.notes.push_back(std::to_string(history.repeated) + " repeated line" + (history.repeated > 1 ? "s" : "") +
                              " of an invocation counted once");
    if (!history.forgotten.empty())
        table.notes.push_back("the record started afresh on " + history.forgotten +
                              ": the invocations before it are shown, and not counted");
    for (const std::string& doubt : history.record.doubts) table.notes.push_back(doubt);
    return table;
}

Table HistoryListTable(const HistoryListing& listing) {
    Table table;
    table.columns = {{"key"},   {"processor"}, {"invocations", true}, {"first (UTC)"}, {"last (UTC)"},
                     {"hosts"}, {"record"}};
    for (const HistoryListing::Processor& p : listing.processors) {
        Table::Row& row = table.rows.emplace_back();
        std::vector<std::string> record;
        for (const RecordFigure& f : p.record.figures)
            if (!f.probeLeg) record.push_back(f.name + " " + RecordFigureText(f.quiet, f.quiet));
        row.cells = {p.record.key.empty() ? p.path : p.record.key,
                     p.identity.brand,
                     std::to_string(p.invocations),
                     p.first,
                     p.last,
                     Joined(p.hosts, " "),
                     record.empty() ? "none yet" : Joined(record, ", ")};
        if (!p.unreadable.empty()) row.note = "cannot be read: " + p.unreadable;
        if (p.skipped.Count() > 0) row.note = "skipped, and kept in the file: " + p.skipped.Text();
    }
    if (listing.processors.empty()) table.notes.push_back("no processor's history in " + listing.folder);
    return table;
}

std::string HistoryText(const ProcessorHistory& history) {
    std::string text = Wrapped(ProcessorLine(history)) + "\n";
    for (const std::string& line : RecordLines(history)) text += line + "\n";
    text += Counted(static_cast<long long>(history.entries.size()), "invocation") + "\n";
    if (history.entries.empty()) return text;
    std::size_t slowed = 0;
    for (const HistoryEntry& entry : history.entries) slowed += entry.slowedRuns > 0 && entry.verdict != "quiet";
    text += "Other work slowed the core in " + std::to_string(slowed) + " of them\n\n";
    return text;
}

std::string HistoryCharts(const ProcessorHistory& history) {
    if (history.entries.empty()) return "";
    const std::size_t n = history.entries.size();
    // Each invocation at its time, so that a week apart and a minute apart
    // look it; by its place in order where a time is not one.
    std::vector<double> at;
    for (const HistoryEntry& e : history.entries)
        if (const std::optional<std::int64_t> seconds = UtcSeconds(e.time)) at.push_back(static_cast<double>(*seconds));
    const bool timed = at.size() == n;
    if (!timed)
        for (std::size_t i = 0; i < n; ++i) at[i] = static_cast<double>(i);
    at.resize(n);
    const PlotAxis when = timed ? PlotAxis::Time(at.front(), at.back(), "time of the invocation (UTC)")
                                : PlotAxis::Around(0, static_cast<double>(n - 1),
                                                   "invocation, in order (" + history.entries.front().time + " to " +
                                                       history.entries.back().time + ")");
    const std::vector<std::pair<std::string, std::string>> verdicts = {
        {"verdict-quiet", "quiet"}, {"verdict-shared", "shared"}, {"verdict-busy-throughout", "busy throughout"}};
    // How often and how much: the share of each invocation's runs slowed,
    // marked by its verdict; none and all of them lie inside the frame.
    SvgPlot share("slowed", 640, 180, when, PlotAxis::Around(0, 1, "share of the runs slowed"));
    for (std::size_t i = 0; i < n; ++i) {
        const HistoryEntry& e = history.entries[i];
        share.Dot(at[i], SlowedShare(e), "verdict-" + ClassName(e.verdict), 3,
                  e.time + ": " + e.verdict + ", " + std::to_string(e.slowedRuns) + " of " +
                      std::to_string(e.clockStableRuns) + " runs slowed by " + SignedPercent(1 + e.slowedBy, 1));
    }
    share.Legend(verdicts);
    const std::string shareTitle = "The share of each invocation's runs that other work slowed";
    std::string charts = "<p class=\"caption\">" + Escaped(shareTitle) + "</p>" + share.Svg(shareTitle);
    // The methods' rows, a chart each, open on request: there can be
    // eighteen of them.
    std::string methodCharts;
    int methodRows = 0;
    // Each kernel's figure with its interval against its record, coloured
    // by the invocation's verdict.
    for (const std::string& name : RoutineNames(history)) {
        std::vector<double> values;
        for (const HistoryEntry& e : history.entries)
            if (const HistoryFigure* f = FigureNamed(e.routines, name); f && f->figure)
                values.insert(values.end(), {*f->figure, f->low, f->high});
        const RecordFigure* record = history.record.Figure(name);
        std::vector<double> include;
        if (record) include = {record->quiet, record->Ceiling()};
        if (values.empty() && include.empty()) continue;
        SvgPlot figures("figures " + name, 640, 180, when, PlotAxis::Spanning(values, include, "cycles per product"));
        if (record) {
            figures.LineY(record->quiet, "record", "record " + Fixed(record->quiet));
            figures.LineY(record->Ceiling(), "band",
                          "slowed above (its highest +" + PercentDigits(100 * record->band) + "%)");
        }
        for (std::size_t i = 0; i < n; ++i) {
            const HistoryEntry& e = history.entries[i];
            const HistoryFigure* f = FigureNamed(e.routines, name);
            if (!f || !f->figure) continue;
            figures.WhiskerY(at[i], f->low, *f->figure, f->high, "verdict-" + ClassName(e.verdict),
                             e.time + " (" + e.verdict + "): " + WithInterval(*f->figure, f->low, f->high));
        }
        figures.Legend(verdicts);
        const bool method = IsMethodRowName(name);
        const std::string title = "The " + name + (method ? " row's" : " kernel's") +
                                  " figure in each invocation, with its interval, and its record";
        (method ? methodCharts : charts) += "<p class=\"caption\">" + Escaped(title) + "</p>" + figures.Svg(title);
        methodRows += method;
    }
    if (methodRows > 0)
        charts += "<details class=\"more\"><summary>" +
                  Escaped("The methods' rows: " + Counted(methodRows, "chart") + " of their figures") + "</summary>\n" +
                  methodCharts + "</details>\n";
    return charts;
}
