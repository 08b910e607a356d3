#include "output/run/html_run_dots.h"

#include <cmath>
#include <set>
#include <tuple>

#include "output/common/html.h"

namespace {

// At most this many dots a chart, so that a page of a million runs stays
// as light as one of a few thousand. Beyond it, runs of one fate that fall
// into one cell of a grid share a dot, the grid coarsening from the dot's
// own size until they fit: where the runs lie and of what fate, which is
// what the chart shows, stays.
constexpr std::size_t kMostDots = 1500;

}  // namespace

std::string FateKind(RunFate fate) { return ClassName(RunFateName(fate)); }

std::string RunDots(SvgPlot& plot, const PlotAxis& y, const std::vector<double>& figures,
                    const std::vector<MeasuredRun>& measured) {
    const double radius = figures.size() > 2000 ? 1.2 : 2;
    struct Run {
        double x, at;
        RunFate fate;
        bool inside;
    };
    std::vector<Run> runs;
    for (bool counted : {false, true}) {
        for (std::size_t run = 0; run < figures.size(); ++run) {
            const RunFate fate = run < measured.size() ? measured[run].fate : RunFate::ClockUnstable;
            if ((fate == RunFate::Counted) != counted) continue;
            const double v = figures[run];
            const bool inside = std::isfinite(v) && v >= y.low && v <= y.high;
            runs.push_back({static_cast<double>(run + 1),
                            inside ? v : (std::isfinite(v) && v > y.high ? y.high : y.low), fate, inside});
        }
    }
    // The first run of each occupied cell stands for the cell.
    std::vector<const Run*> drawn;
    double cell = 0;
    for (drawn.clear(); runs.size() > kMostDots; drawn.clear()) {
        cell = cell > 0 ? 2 * cell : radius;
        std::set<std::tuple<long, long, RunFate, bool>> occupied;
        for (const Run& run : runs)
            if (occupied
                    .insert(
                        {std::lround(plot.X(run.x) / cell), std::lround(plot.Y(run.at) / cell), run.fate, run.inside})
                    .second)
                drawn.push_back(&run);
        if (drawn.size() <= kMostDots) break;
    }
    if (cell == 0)
        for (const Run& run : runs) drawn.push_back(&run);
    for (const Run* run : drawn)
        plot.Dot(run->x, run->at, FateKind(run->fate) + (run->inside ? "" : " clipped"), radius);
    if (cell == 0) return "";
    return "<p class=\"caption\">" +
           Escaped(std::to_string(runs.size()) + " runs drawn as " + std::to_string(drawn.size()) +
                   " dots: runs of one fate that lie together share a dot") +
           "</p>";
}
