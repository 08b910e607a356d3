#include "output/comparison/html_charts_compare.h"

#include <algorithm>
#include <cmath>

#include "output/common/display_text.h"
#include "output/common/html.h"
#include "output/common/report_words.h"
#include "output/common/svg_plot.h"
#include "output/common/table.h"

namespace {

constexpr std::size_t kMostChartLabel = 160;

// The kind of a later result's cell: its verdict, or the first result's.
std::string CellKind(std::size_t result, const ComparedCell& cell) {
    if (result == 0) return "reference";
    return cell.against ? ClassName(VerdictName(cell.against->verdict)) : "no-change";
}

const std::vector<std::pair<std::string, std::string>> kVerdictLegend = {{"reference", "the first result"},
                                                                         {"no-change", "no change"},
                                                                         {"faster", "faster"},
                                                                         {"slower", "slower"},
                                                                         {"not-comparable", "not comparable"}};

}  // namespace

std::string ComparisonFigures(const ResultsComparison& c) {
    std::vector<std::string> labels;
    // Whole, as the charts cut a label to the room they have, in its middle;
    // only a label too long for any chart is cut first.
    for (const ResultHeading& result : c.results)
        labels.push_back(result.label.size() <= kMostChartLabel ? result.label : ShortLabel(result.label));
    std::string panels = "<div class=\"figure-row\">";
    std::vector<std::string> ratioNames;
    std::vector<Interval> ratioIntervals;
    for (const RoutineAcrossResults& routine : c.routines) {
        std::vector<Interval> intervals;
        for (const ComparedCell& cell : routine.cells)
            if (cell.cycles) intervals.push_back(cell.cycles->interval);
        SvgPlot plot = SvgPlot::Rows("figures " + routine.name, 360,
                                     IntervalAxis(intervals, {}, routine.name + ": cycles per product"), labels);
        for (std::size_t r = 0; r < routine.cells.size(); ++r) {
            const ComparedCell& cell = routine.cells[r];
            if (!cell.cycles) {
                plot.Missing(static_cast<double>(r), "missing", "missing: " + cell.missing);
                continue;
            }
            std::string tip = labels[r] + ": " + WithCi(*cell.cycles);
            if (cell.against) tip += "; x" + Fixed(cell.against->ratio, 4) + " " + VerdictName(cell.against->verdict);
            plot.Whisker(cell.cycles->interval.low, cell.cycles->median, cell.cycles->interval.high,
                         static_cast<double>(r), CellKind(r, cell), tip);
            if (r > 0 && cell.against) ratioIntervals.push_back(cell.against->ratioCi);
        }
        // The first panel keys its marks, the first result's among them.
        if (&routine == &c.routines.front()) plot.Legend(kVerdictLegend);
        panels += plot.Svg(routine.name + " in each result");
        for (std::size_t r = 1; r < routine.cells.size(); ++r) ratioNames.push_back(routine.name + " - " + labels[r]);
    }
    panels += "</div>\n";

    SvgPlot ratios =
        SvgPlot::Rows("ratios", 560,
                      IntervalAxis(ratioIntervals, {1 - c.thresholds.noiseThreshold, 1 + c.thresholds.noiseThreshold},
                                   "each median over the first result's median"),
                      ratioNames);
    ratios.BandX(1 - c.thresholds.noiseThreshold, 1 + c.thresholds.noiseThreshold, "noise",
                 "within " + Fixed(100 * c.thresholds.noiseThreshold, 0) + "%: no change");
    ratios.LineX(1, "reference", "x1");
    double row = 0;
    for (const RoutineAcrossResults& routine : c.routines) {
        for (std::size_t r = 1; r < routine.cells.size(); ++r, ++row) {
            const ComparedCell& cell = routine.cells[r];
            if (const std::optional<Comparison>& a = cell.against) {
                ratios.Whisker(a->ratioCi.low, a->ratio, a->ratioCi.high, row, CellKind(r, cell),
                               ratioNames[static_cast<std::size_t>(row)] + ": x" + Fixed(a->ratio, 4) + " " +
                                   VerdictName(a->verdict));
            } else {
                ratios.Missing(row, "missing",
                               cell.cycles ? "missing in " + labels.front() + ": " + routine.cells.front().missing
                                           : "missing: " + cell.missing);
            }
        }
    }
    ratios.Legend(kVerdictLegend);
    return panels + Figure(ratios.Svg("Each result's ratio to the first"), HtmlTable(ComparisonTable(c)));
}
