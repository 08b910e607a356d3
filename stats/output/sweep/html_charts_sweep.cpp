#include "output/sweep/html_charts_sweep.h"

#include <algorithm>

#include "output/common/display_text.h"
#include "output/common/html.h"
#include "output/common/report_words.h"
#include "output/common/svg_plot.h"
#include "output/common/table.h"

std::string SweepFigure(const Sweep& sweep) {
    std::vector<std::string> names, kernels;
    std::vector<Interval> intervals;
    for (const ProcessorRun& p : sweep.processors) {
        for (const RoutineResult* k : p.report.Kernels()) {
            names.push_back("processor " + std::to_string(p.cpu) + " " + k->name);
            if (k->cycles) intervals.push_back(k->cycles->interval);
            if (kernels.size() < p.report.Kernels().size()) kernels.push_back(k->name);
        }
    }
    const std::vector<std::string> notReached =
        sweep.interrupted ? sweep.interrupted->notReached : std::vector<std::string>{};
    for (const std::string& cpu : notReached)
        for (const std::string& kernel : kernels) names.push_back("processor " + cpu + " " + kernel);
    SvgPlot plot = SvgPlot::Rows("sweep", 560, IntervalAxis(intervals, {}, "cycles per product"), names);
    std::vector<std::pair<std::string, std::string>> legend;
    double row = 0;
    bool anyShared = false;
    for (const ProcessorRun& p : sweep.processors) {
        const bool shared = p.report.core.verdict != CoreVerdict::Quiet;
        const std::string kind = ClassName(p.coreType) + (shared ? " shared" : "");
        for (const RoutineResult* k : p.report.Kernels()) {
            // The legend names only the marks the chart draws: a shared
            // core's mark is drawn as shared, whatever its kind of core.
            if (k->cycles && !shared && std::none_of(legend.begin(), legend.end(), [&](const auto& l) {
                    return l.first == ClassName(p.coreType);
                }))
                legend.push_back({ClassName(p.coreType), p.coreType});
            anyShared = anyShared || (k->cycles && shared);
            if (k->cycles)
                plot.Whisker(k->cycles->interval.low, k->cycles->median, k->cycles->interval.high, row, kind,
                             "processor " + std::to_string(p.cpu) + " " + k->name + ": " + WithCi(*k->cycles) + " (" +
                                 p.coreType + (shared ? ", core shared" : "") + ")");
            else
                plot.Missing(row, "no-figure", NoFigureReason(*k));
            ++row;
        }
    }
    for (std::size_t i = 0; i < notReached.size() * kernels.size(); ++i)
        plot.Missing(row++, "not-reached", "not measured: interrupted by " + sweep.interrupted->signal);
    if (anyShared) legend.push_back({"shared", "core shared"});
    plot.Legend(legend);
    return Figure(plot.Svg("Each processor's kernels"), HtmlTable(RoutineTable(sweep)));
}
