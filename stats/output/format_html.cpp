// One HTML page of a result, for people who would rather look than read:
// the context in words, then charts, each beside the table of its numbers.
// The charts are SVG that this program writes (svg_plot.h): the page needs
// no script, no network and no other file, and its policy forbids all
// three, so that a hostile label can only ever show as text.
#include "output/common/display_text.h"
#include "output/common/html.h"
#include "output/common/report_words.h"
#include "output/common/table.h"
#include "output/comparison/html_charts_compare.h"
#include "output/comparison/text_comparison.h"
#include "output/formats.h"
#include "output/history/history_views.h"
#include "output/run/html_charts_run.h"
#include "output/run/text_run.h"
#include "output/sweep/html_charts_sweep.h"

namespace {

// The text's lines, a paragraph each.
std::string Paragraphs(const std::string& text, const std::string& kind) {
    std::string html;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) html += "<p class=\"" + kind + "\">" + Escaped(text.substr(start, end - start)) + "</p>\n";
        start = end + 1;
    }
    return html;
}

// Each as what it is: a note in the page's quiet colour, a warning in red.
std::string Warnings(const Report& report) {
    std::string html;
    for (const Warning& warning : report.warnings) {
        const std::string level = WarningLevelName(warning.level);
        html += "<p class=\"" + level + "\">" + Escaped(level + ": " + warning.message) + "</p>\n";
    }
    return html;
}

// "short 6.002 [6.000, 6.004]; long no figure; the core quiet": the
// answer, before anything that explains it.
std::string Answer(const Report& r) {
    std::vector<std::string> figures;
    for (const RoutineResult* kernel : r.Kernels())
        figures.push_back(kernel->name + " " + (kernel->cycles ? WithCi(*kernel->cycles) : NoFigure(*kernel)));
    std::string answer = Joined(figures, "; ") + " core cycles per product; the core " +
                         CoreVerdictName(r.core.verdict);
    if (r.comparison) answer += ". " + ComparisonSummary(*r.comparison);
    return "<p class=\"summary\">" + Escaped(answer) + "</p>\n";
}

// The answer first (with what the page puts under it: the gate's outcome,
// where the run came from), then the figures and the baseline's verdict,
// then how the runs went, and last the words on how they were made.
std::string RunBody(const Report& r, const std::string& underAnswer = "") {
    std::string body = Answer(r) + underAnswer;
    if (r.comparison)
        body += Section("Compared with the baseline " + r.comparison->results.front().label,
                        ComparisonFigures(*r.comparison));
    body += r.options.compareMethods ? Section("Methods", MethodsFigure(r))
                                     : Section("Figures", HtmlTable(RoutineTable(r)));
    for (const RoutineResult* kernel : r.Kernels())
        body += Section("The " + kernel->name + " kernel, run by run", KernelFigures(r, *kernel));
    body += Section("How it ran", Paragraphs(ContextText(r), "context") + Warnings(r));
    return body;
}

// The --fail-on outcome, beside the answer it judged.
std::string GateLine(const std::optional<GateOutcome>& gate) {
    if (!gate) return "";
    return std::string("<p class=\"gate ") + (gate->met.empty() ? "passed" : "failed") + "\">" +
           Escaped(GateText(*gate)) + "</p>\n";
}

// Where the result came from, under its answer.
std::string Provenance(const RunMetadata& metadata) {
    const std::string provenance = ProvenanceText(metadata);
    return provenance.empty() ? "" : "<p class=\"context\">" + Escaped(provenance) + "</p>\n";
}

std::string RunPage(const Report& r) {
    return HtmlPage("test64-stats: " + BrandName(r.profile->BrandText),
                    RunBody(r, GateLine(r.gate) + Provenance(r.metadata)));
}

std::string SweepPage(const Sweep& sweep) {
    std::string body = "<p class=\"context\">" +
                       Escaped(std::to_string(sweep.processors.size()) + " processors measured") + "</p>\n" +
                       GateLine(sweep.gate) +
                       (sweep.processors.empty() ? "" : Provenance(sweep.processors.front().report.metadata)) +
                       Paragraphs(InterruptionText(sweep.interrupted), "interrupted");
    body += Section("Each processor's kernels", SweepFigure(sweep));
    for (const ProcessorRun& p : sweep.processors)
        body += "<details><summary>" +
                Escaped("Processor " + std::to_string(p.cpu) + " (" + p.coreType + "), run by run") + "</summary>\n" +
                RunBody(p.report) + "</details>\n";
    const std::string brand =
        sweep.processors.empty() ? "" : BrandName(sweep.processors.front().report.profile->BrandText);
    return HtmlPage("test64-stats: processors of " + brand, body);
}

std::string ComparisonPage(const ResultsComparison& c) {
    std::string body = "<p class=\"summary\">" + Escaped(ComparisonSummary(c)) + "</p>\n" + GateLine(c.gate);
    for (const ResultHeading& result : c.results) {
        std::string line = result.label + ": " + result.processor;
        if (&result == &c.results.front()) line += " (the reference)";
        if (!result.coreKnown) line += "; core state not known (schema_version 2)";
        if (const std::string provenance = ProvenanceText(result.metadata); !provenance.empty())
            line += ". " + provenance;
        body += "<p class=\"context\">" + Escaped(line) + "</p>\n";
    }
    for (const ComparisonNote& note : c.notes)
        body += "<p class=\"note\">" + Escaped("note: " + note.message) + "</p>\n";
    body += Section("Each routine in each result, and each ratio to the first", ComparisonFigures(c));
    return HtmlPage("test64-stats: " + std::to_string(c.results.size()) + " results compared", body);
}

// The neighbour monitor: how often and how much other work slowed this
// processor's core, invocation by invocation, with its record.
std::string HistoryPage(const ProcessorHistory& history) {
    std::string body = Paragraphs(HistoryText(history), "context");
    body += Section("Other work on the core, and the figures against the record", HistoryCharts(history));
    body += Section("Each invocation", HtmlTable(HistoryTable(history)));
    return HtmlPage("test64-stats: the history of " + history.identity.brand, body);
}

// The processors a folder of histories holds.
std::string HistoryListPage(const HistoryListing& listing) {
    return HtmlPage("test64-stats: the histories in " + listing.folder,
                    Section("Each processor's history", HtmlTable(HistoryListTable(listing))));
}

}  // namespace

const Renderer kHtmlRenderer = {RunPage, SweepPage, ComparisonPage, HistoryPage, HistoryListPage};
