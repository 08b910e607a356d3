#include "output/common/plot_axis.h"

#include <algorithm>
#include <cmath>

#include "model/text_format.h"
#include "model/utc_time.h"
#include "output/common/display_text.h"
#include "output/common/html.h"
#include "output/common/text_width.h"

namespace {

// The step between a time axis's ticks, in seconds: a second to a year,
// for at most six ticks.
double TimeStep(const PlotAxis& axis) {
    const double span = axis.high - axis.low;
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 300.0, 900.0, 3600.0, 3 * 3600.0, 6 * 3600.0, 86400.0,
                        2 * 86400.0, 7 * 86400.0, 14 * 86400.0, 30 * 86400.0, 91 * 86400.0, 365 * 86400.0})
        if (span / step <= 6) return step;
    return std::ceil(span / 6 / (365 * 86400.0)) * 365 * 86400.0;
}

// The step between a linear axis's ticks: 1, 2 or 5 times a power of ten,
// for at most six ticks.
double TickStep(const PlotAxis& axis) {
    const double span = axis.high - axis.low;
    double step = std::pow(10.0, std::floor(std::log10(span / 5)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (span / (step * m) <= 6) return step * m;
    return step * 10;
}

}  // namespace

// Where a value lies along the axis, from 0 (low) to 1 (high).
double Fraction(const PlotAxis& axis, double value) {
    if (axis.log) return (std::log10(value) - std::log10(axis.low)) / (std::log10(axis.high) - std::log10(axis.low));
    return (value - axis.low) / (axis.high - axis.low);
}

std::vector<double> Ticks(const PlotAxis& axis) {
    std::vector<double> ticks;
    if (axis.time) {
        const double step = TimeStep(axis);
        for (double v = std::ceil(axis.low / step) * step; v <= axis.high; v += step) ticks.push_back(v);
    } else if (!axis.categories.empty()) {
        for (std::size_t i = 0; i < axis.categories.size(); ++i) ticks.push_back(static_cast<double>(i));
    } else if (axis.log) {
        for (int power = static_cast<int>(std::floor(std::log10(axis.low)));
             power <= static_cast<int>(std::ceil(std::log10(axis.high))); ++power)
            for (double m : {1.0, 2.0, 5.0})
                if (const double v = m * std::pow(10.0, power); v >= axis.low && v <= axis.high) ticks.push_back(v);
    } else {
        const double step = TickStep(axis);
        for (double v = std::ceil(axis.low / step) * step; v <= axis.high + step * 1e-9; v += step)
            ticks.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
    }
    return ticks;
}

// As many decimals as the ticks' step needs: 5000, 6.05, 0.2.
std::string TickLabel(const PlotAxis& axis, double value, double width) {
    if (axis.time) {
        // The day; the time of day when the ticks are less than a day apart;
        // the seconds, alone, when they are less than a minute apart.
        const std::string at = UtcText(static_cast<std::int64_t>(value));
        const double step = TimeStep(axis);
        return step >= 86400 ? at.substr(0, 10)
               : step >= 60  ? at.substr(5, 5) + " " + at.substr(11, 5)
                             : at.substr(11, 8);
    }
    if (!axis.categories.empty()) {
        const std::string& name = axis.categories[static_cast<std::size_t>(value)];
        const std::string shown = Elided(name, width);
        return Escaped(shown) + (shown == name ? "" : "<title>" + Escaped(name) + "</title>");
    }
    const double step = axis.log ? value : TickStep(axis);
    return Fixed(value, std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9))));
}

PlotAxis PlotAxis::Linear(double low, double high, std::string label) {
    if (!(high > low)) high = low + 1;
    return {low, high, false, false, {}, std::move(label)};
}

PlotAxis PlotAxis::Log(double low, double high, std::string label) {
    low = std::pow(10.0, std::floor(std::log10(low) * 4) / 4);
    high = std::pow(10.0, std::ceil(std::log10(high) * 4) / 4);
    if (!(high > low)) high = low * 10;
    return {low, high, true, false, {}, std::move(label)};
}

PlotAxis PlotAxis::Categories(std::vector<std::string> names) {
    const double count = static_cast<double>(names.size());
    return {-0.5, std::max(count, 1.0) - 0.5, false, false, std::move(names), ""};
}

PlotAxis PlotAxis::Time(double first, double last, std::string label) {
    const double pad = last > first ? (last - first) / 20 : 60;
    PlotAxis axis = Linear(first - pad, last + pad, std::move(label));
    axis.time = true;
    return axis;
}

PlotAxis PlotAxis::Around(double lowest, double highest, std::string label) {
    const double pad = highest > lowest ? (highest - lowest) / 20 : std::max(std::fabs(lowest), 1.0) / 20;
    return Linear(lowest - pad, highest + pad, std::move(label));
}

PlotAxis PlotAxis::Spanning(std::vector<double> values, const std::vector<double>& include, std::string label,
                            bool wildAside) {
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    std::sort(values.begin(), values.end());
    double low = INFINITY, high = -INFINITY;
    if (!values.empty()) {
        low = values.front(), high = values.back();
        if (wildAside) {
            const double q1 = Percentile(values, 0.25), q3 = Percentile(values, 0.75);
            low = std::max(low, q1 - 3 * (q3 - q1));
            high = std::min(high, q3 + 3 * (q3 - q1));
        }
    }
    for (double v : include)
        if (std::isfinite(v)) low = std::min(low, v), high = std::max(high, v);
    if (!std::isfinite(low)) return Linear(0, 1, std::move(label));
    return Around(low, high, std::move(label));
}

PlotAxis IntervalAxis(const std::vector<Interval>& intervals, const std::vector<double>& extra, std::string label) {
    std::vector<double> ends;
    for (const Interval& i : intervals) ends.insert(ends.end(), {i.low, i.high});
    return PlotAxis::Spanning(std::move(ends), extra, std::move(label));
}
