#include "output/run/html_charts_run.h"

#include <algorithm>
#include <cmath>

#include "output/common/display_text.h"
#include "output/common/html.h"
#include "output/common/report_words.h"
#include "output/common/svg_plot.h"
#include "output/common/table.h"
#include "output/run/html_run_dots.h"

namespace {

constexpr int kWide = 820;

constexpr RunFate kFates[] = {RunFate::Counted, RunFate::ClockUnstable, RunFate::SharedCore, RunFate::TooFast};

std::vector<std::pair<std::string, std::string>> FateLegend(const JudgedRuns& runs) {
    std::vector<std::pair<std::string, std::string>> legend;
    for (RunFate fate : kFates)
        legend.push_back(
            {FateKind(fate), std::string(RunFateName(fate)) + " (" + std::to_string(runs.Count(fate)) + ")"});
    return legend;
}

// The counted runs' histogram (HistogramOf); the few beyond its axis are
// in its end bars, and the caption says so.
std::string HistogramChart(const RoutineResult& kernel) {
    const Histogram& h = kernel.kernelOnly.histogram;
    if (h.counts.empty()) return "";
    const std::size_t bins = h.counts.size();
    const int most = *std::max_element(h.counts.begin(), h.counts.end());
    SvgPlot plot("histogram " + kernel.name, 360, 160, PlotAxis::Linear(h.low, h.From(bins), "cycles per product"),
                 PlotAxis::Linear(0, most * 1.1, "counted runs"));
    for (std::size_t b = 0; b < bins; ++b) {
        const double from = h.From(b), to = h.From(b + 1);
        const std::string range = bins == 1       ? "in all"
                                  : b == 0        ? "up to " + Short(to)
                                  : b == bins - 1 ? "from " + Short(from) + " and above"
                                                  : "from " + Short(from) + " to " + Short(to);
        if (h.counts[b] > 0)
            plot.Bar(from, to, h.counts[b], h.counts[b], "bar", std::to_string(h.counts[b]) + " runs " + range);
    }
    std::string caption;
    if (h.beyond > 0)
        caption = "<p class=\"caption\">" +
                  Escaped(std::to_string(h.beyond) + " counted runs lie beyond the axis and are in its end bars") +
                  "</p>";
    return plot.Svg("Histogram of the counted runs of " + kernel.name) + caption;
}

Table FatesTable(const Report& report, const RoutineResult& kernel) {
    Table table;
    table.columns = {{"runs of " + kernel.name}, {"count", true}, {"share", true}};
    const double all = kernel.judged.runs;
    for (RunFate fate : kFates) {
        const int count = kernel.judged.Count(fate);
        table.rows.push_back({{RunFateName(fate), std::to_string(count),
                               all > 0 ? PercentDigits(100 * static_cast<double>(count) / all) + "%" : ""},
                              ""});
    }
    table.rows.push_back({{"all", std::to_string(kernel.judged.runs), ""}, ""});
    table.notes.push_back(kernel.cycles ? "median " + WithCi(*kernel.cycles) + " cycles per product, with its interval"
                                        : "no figure: " + NoFigureReason(kernel));
    std::vector<std::string> legs;
    for (const ProbeLegAnalysis& leg : report.core.legs)
        if (leg.quietProbe > 0) legs.push_back(leg.name + " " + Fixed(leg.quietProbe, 4));
    table.notes.push_back("core probe, quiet cycles per operation: " + Joined(legs) +
                          "; a run shared its core when a leg read over +" +
                          Fixed(100 * report.settings.thresholds.sharedCoreBound, 0) + "%");
    return table;
}

}  // namespace

std::string KernelFigures(const Report& report, const RoutineResult& kernel) {
    const std::size_t runs = kernel.everyRun.size();
    const std::vector<double> cycles = Column(kernel.everyRun, &MeasuredRun::cycles);
    if (runs == 0) return "<p>" + Escaped(kernel.name + ": no run") + "</p>\n";
    const PlotAxis x = PlotAxis::Linear(0.5, static_cast<double>(runs) + 0.5, "run, in order");

    // The axis frames the counted runs, with room above them as wide again
    // as they spread (and at least a figure's band): runs far above, the
    // slowed ones, are drawn at its top edge.
    std::vector<double> counted;
    for (const MeasuredRun& run : kernel.everyRun)
        if (run.fate == RunFate::Counted) counted.push_back(run.cycles);
    if (kernel.cycles) counted.insert(counted.end(), {kernel.cycles->interval.low, kernel.cycles->interval.high});
    std::vector<double> frame = counted;
    if (!counted.empty()) {
        const auto [lowest, highest] = std::minmax_element(counted.begin(), counted.end());
        const double spread = std::max(*highest - *lowest, 0.005 * *highest);
        frame = {*lowest - spread / 2, *highest + spread};
    }
    const PlotAxis y = counted.empty() ? PlotAxis::Spanning(cycles, {}, "cycles per product", true)
                                       : PlotAxis::Spanning(frame, {}, "cycles per product");
    SvgPlot plot("runs " + kernel.name, kWide, 240, x, y);
    if (const std::optional<Summary>& s = kernel.cycles) {
        plot.BandY(s->interval.low, s->interval.high, "interval", "interval of the median " + WithCi(*s));
        plot.LineY(s->median, "median", "median " + Short(s->median));
    }
    const std::string runsCaption = RunDots(plot, y, cycles, kernel.everyRun);
    plot.Legend(FateLegend(kernel.judged));

    // Each run's slowest probe leg over its quiet figure: what decides
    // whether the run shared its core.
    std::vector<double> excess;
    for (const MeasuredRun& run : kernel.everyRun) excess.push_back(100 * run.probeExcess);
    const double bound = 100 * report.settings.thresholds.sharedCoreBound;
    const PlotAxis probeY = PlotAxis::Spanning(excess, {0, bound}, "probe: slowest leg, % over quiet", true);
    SvgPlot probe("probe " + kernel.name, kWide, 140, x, probeY);
    probe.LineY(0, "quiet", "quiet");
    probe.LineY(bound, "shared-bound", "shared above +" + Fixed(bound, 0) + "%");
    const std::string probeCaption = RunDots(probe, probeY, excess, kernel.everyRun);

    const std::string beyond = std::any_of(cycles.begin(), cycles.end(), [&](double v) { return !y.Holds(v); })
                                   ? "<p class=\"caption\">Runs beyond the axis, slowed ones above it, are drawn at "
                                     "its edge.</p>"
                                   : "";
    const std::string charts =
        "<div class=\"charts\">" + plot.Svg("Cycles per product of every run of " + kernel.name) + runsCaption +
        beyond + "<p class=\"caption\">" +
        Escaped("The core probe beside each run of " + kernel.name + ": its slowest leg over the leg's quiet figure") +
        "</p>" + probe.Svg("The core probe beside every run of " + kernel.name) + probeCaption + "</div>";
    return Figure(charts, "<div>" + HtmlTable(FatesTable(report, kernel)) + HistogramChart(kernel) + "</div>");
}

std::string MethodsFigure(const Report& report) {
    std::vector<std::string> names;
    std::vector<double> figures;
    for (const RoutineResult& routine : report.routines) {
        names.push_back(routine.RowName());
        for (const std::optional<Summary>& s : {routine.cycles, routine.methodOnly.latency})
            if (s && s->interval.low > 0) figures.insert(figures.end(), {s->interval.low, s->interval.high});
    }
    const auto [low, high] = figures.empty() ? std::pair{1.0, 10.0}
                                             : std::pair{*std::min_element(figures.begin(), figures.end()),
                                                         *std::max_element(figures.begin(), figures.end())};
    SvgPlot plot = SvgPlot::Rows("methods", 560, PlotAxis::Log(low, high, "cycles per product (log scale)"), names);
    for (std::size_t row = 0; row < report.routines.size(); ++row) {
        const RoutineResult& r = report.routines[row];
        const double y = static_cast<double>(row);
        if (r.methodOnly.reference && r.operands == OperandSet::Random50Bit && r.cycles)
            plot.LineX(r.cycles->median, "reference", r.name + " " + Short(r.cycles->median));
        if (!r.methodOnly.supported) {
            plot.Missing(y, "unsupported", "not supported: needs " + r.methodOnly.needs);
        } else {
            // Each figure the row has, as the table beside it: a latency
            // with no throughput stands alone, and says why on hover.
            const std::string state = StateNote(r, report.interrupted);
            const std::string why = r.cycles ? "" : state.empty() ? NoFigureReason(r) : state;
            if (!r.cycles && !r.methodOnly.latency) {
                plot.Missing(y, "no-figure", why);
                continue;
            }
            plot.BeginMark("row", r.RowName());
            if (r.cycles)
                plot.Whisker(r.cycles->interval.low, r.cycles->median, r.cycles->interval.high, y, "throughput",
                             "throughput " + WithCi(*r.cycles), r.methodOnly.latency ? -4 : 0);
            if (r.methodOnly.latency)
                plot.Whisker(
                    r.methodOnly.latency->interval.low, r.methodOnly.latency->median,
                    r.methodOnly.latency->interval.high, y, "latency",
                    "latency " + WithCi(*r.methodOnly.latency) + (r.cycles ? "" : "; throughput: no figure: " + why),
                    r.cycles ? 4 : 0);
            plot.EndMark();
        }
    }
    plot.Legend({{"throughput", "throughput"}, {"latency", "latency"}});
    // The speed against div, as the text gives it, a cell for each row
    // the table has (the supported routines, in order).
    Table table = RoutineTable(report);
    table.columns.push_back({"speed vs div", true});
    std::size_t row = 0;
    for (const RoutineResult& r : report.routines)
        if (r.methodOnly.supported && row < table.rows.size())
            table.rows[row++].cells.push_back(r.relativeToDiv ? Fixed(*r.relativeToDiv, 2) + "x" : "");
    return Figure(plot.Svg("Each method's cycles per product, div as the reference"), HtmlTable(table));
}
