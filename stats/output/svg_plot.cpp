/*
 * Builds an SVG chart as text by mapping data values to pixels and appending elements to separate
 * strings for guides, marks and legend. The axes are fixed when the plot is constructed; drawing
 * calls then append, and Svg joins frame, grid and strings. SVG paints later elements over earlier
 * ones, so guides lie beneath marks whatever the order of calls, while marks overlap in the order
 * they were added.
 */
#include "output/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/text_format.h"
#include "output/display_text.h"
#include "output/html.h"

namespace {

// Pixels around the plot area. The top margin holds the legend and the labels of vertical lines,
// the bottom one the tick labels and the axis label.
constexpr int kTop = 28, kBottom = 44, kRight = 24;

// Category names need far more room than numbers. X, Legend and Svg all take the margin from here,
// which keeps marks, keys and frame aligned.
int LeftMargin(const PlotAxis& y) { return y.categories.empty() ? 64 : 250; }

// A coordinate in pixels, to a tenth: the page stays small with many marks.
std::string Px(double value) { return Format("%.1f", value); }

// Where a value lies along the axis, from 0 (low) to 1 (high).
double Fraction(const PlotAxis& axis, double value) {
    // On a log axis from 1 to 100 the value 10 gives (1 - 0) / (2 - 0) = 0.5. The bounds and the
    // value must be positive here. Neither branch clamps, so a value beyond the axis gives a
    // fraction outside 0 to 1 and is drawn outside the frame.
    if (axis.log) return (std::log10(value) - std::log10(axis.low)) / (std::log10(axis.high) - std::log10(axis.low));
    return (value - axis.low) / (axis.high - axis.low);
}

// The step between a linear axis's ticks: 1, 2 or 5 times a power of ten,
// for at most six ticks.
double TickStep(const PlotAxis& axis) {
    // A span of 40 gives 40 / 5 = 8 and a base step of 1; the factors 1, 2 and 5 leave 40, 20 and
    // 8 steps, so 10 is chosen. The span must be positive for the logarithm. The base step is
    // always more than a fiftieth of it, so a factor of 10 is enough.
    const double span = axis.high - axis.low;
    double step = std::pow(10.0, std::floor(std::log10(span / 5)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (span / (step * m) <= 6) return step * m;
    return step * 10;
}

std::vector<double> Ticks(const PlotAxis& axis) {
    std::vector<double> ticks;
    if (!axis.categories.empty()) {
        for (std::size_t i = 0; i < axis.categories.size(); ++i) ticks.push_back(static_cast<double>(i));
    } else if (axis.log) {
        // Whole decades around the range are tried and filtered by it: an axis from 3 to 30 gets
        // 5, 10 and 20.
        for (int power = static_cast<int>(std::floor(std::log10(axis.low)));
             power <= static_cast<int>(std::ceil(std::log10(axis.high))); ++power)
            for (double m : {1.0, 2.0, 5.0})
                if (const double v = m * std::pow(10.0, power); v >= axis.low && v <= axis.high) ticks.push_back(v);
    } else {
        const double step = TickStep(axis);
        // Starts at the first multiple of the step inside the axis. Repeated addition gathers
        // rounding error, so the end has a small tolerance to keep a tick lying on the upper
        // bound, and a sum that is nearly zero is set to exactly 0 before it is labelled.
        for (double v = std::ceil(axis.low / step) * step; v <= axis.high + step * 1e-9; v += step)
            ticks.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
    }
    return ticks;
}

// As many decimals as the ticks' step needs: 5000, 6.05, 0.2.
std::string TickLabel(const PlotAxis& axis, double value) {
    if (!axis.categories.empty()) return Escaped(axis.categories[static_cast<std::size_t>(value)]);
    // A step of 0.05 has a logarithm of about -1.3, whose floor of -2 asks for two decimals; a
    // step of 5000 asks for none. The 1e-9 keeps a power of ten whose logarithm falls just short
    // of an integer from gaining a decimal. Log ticks are unevenly spaced, so each one sets its
    // own decimals.
    const double step = axis.log ? value : TickStep(axis);
    return Fixed(value, std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9))));
}

std::string Attribute(std::string_view kind) { return "class=\"" + Escaped(kind) + "\""; }

}  // namespace

std::string ClassName(std::string_view word) {
    // Spaces separate classes in an attribute, so a phrase left as it is would become several
    // classes.
    std::string name(word);
    std::replace(name.begin(), name.end(), ' ', '-');
    return name;
}

std::string Short(double value) {
    const double size = std::fabs(value);
    // Decimals shrink as the figure grows: 1234.5 gets none, 123.4 one, 6.004 three and 0.0521
    // four.
    const int decimals = size >= 1000 ? 0 : size >= 100 ? 1 : size >= 1 ? 3 : size > 0 ? 4 : 0;
    std::string text = Fixed(value, decimals);
    // Only figures below one lose trailing zeros: 0.0500 becomes 0.05, while 6.000 stays. The
    // point stops the loop, so 0.00001, first written as 0.0000, ends as 0.
    if (text.find('.') != std::string::npos && size < 1 && size > 0) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

PlotAxis PlotAxis::Linear(double low, double high, std::string label) {
    // Equal or reversed bounds would make Fraction divide by zero or flip the axis, so a range
    // from 5 to 5 becomes 5 to 6.
    if (!(high > low)) high = low + 1;
    return {low, high, false, {}, std::move(label)};
}

PlotAxis PlotAxis::Log(double low, double high, std::string label) {
    // Both ends move outwards to a quarter of a decade: 3 to 30 becomes about 1.78 to 31.6. The
    // lower bound must be positive. If both ends meet, as with 10 and 10, the axis spans one
    // decade.
    low = std::pow(10.0, std::floor(std::log10(low) * 4) / 4);
    high = std::pow(10.0, std::ceil(std::log10(high) * 4) / 4);
    if (!(high > low)) high = low * 10;
    return {low, high, true, {}, std::move(label)};
}

PlotAxis PlotAxis::Categories(std::vector<std::string> names) {
    const double count = static_cast<double>(names.size());
    // Half a unit on either side centres each row on its integer: three names give -0.5 to 2.5,
    // with row 0 a sixth of the way down. An empty list still gets the height of one row, so the
    // range is never zero.
    return {-0.5, std::max(count, 1.0) - 0.5, false, std::move(names), ""};
}

PlotAxis PlotAxis::Around(double lowest, double highest, std::string label) {
    // Equal values of 200 are padded by 10, to 190 and 210. The floor of 1.0 gives a pad of 0.05
    // even when both are zero.
    const double pad = highest > lowest ? (highest - lowest) / 20 : std::max(std::fabs(lowest), 1.0) / 20;
    return Linear(lowest - pad, highest + pad, std::move(label));
}

PlotAxis PlotAxis::Spanning(std::vector<double> values, const std::vector<double>& include, std::string label,
                            bool wildAside) {
    // NaN has to go before sorting, since it breaks the ordering std::sort relies on; infinities
    // would stretch the axis without limit.
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    std::sort(values.begin(), values.end());
    double low = INFINITY, high = -INFINITY;
    if (!values.empty()) {
        low = values.front(), high = values.back();
        if (wildAside) {
            const double q1 = Percentile(values, 0.25), q3 = Percentile(values, 0.75);
            // Quartiles of 10 and 12 put the fences at 4 and 18. A largest value of 500 then ends
            // the range at 18, while one of 13 stays, because a fence can narrow the range but not
            // widen it.
            low = std::max(low, q1 - 3 * (q3 - q1));
            high = std::min(high, q3 + 3 * (q3 - q1));
        }
    }
    // These bounds are applied after the fences, so a finite one is inside the axis even where a
    // fence had cut the range short.
    for (double v : include)
        if (std::isfinite(v)) low = std::min(low, v), high = std::max(high, v);
    // The lower bound is still infinite only if no finite value or bound was given.
    if (!std::isfinite(low)) return Linear(0, 1, std::move(label));
    return Around(low, high, std::move(label));
}

PlotAxis IntervalAxis(const std::vector<Interval>& intervals, const std::vector<double>& extra, std::string label) {
    std::vector<double> ends;
    for (const Interval& i : intervals) ends.insert(ends.end(), {i.low, i.high});
    return PlotAxis::Spanning(std::move(ends), extra, std::move(label));
}

SvgPlot::SvgPlot(std::string name, int width, int height, PlotAxis x, PlotAxis y)
    : name_(std::move(name)), width_(width), height_(height), x_(std::move(x)), y_(std::move(y)) {}

SvgPlot SvgPlot::Rows(std::string name, int width, PlotAxis x, std::vector<std::string> names) {
    // The count is read before names is moved into the axis below. Three names give a plot area 66
    // pixels high.
    const int rows = static_cast<int>(std::max<std::size_t>(names.size(), 1));
    return SvgPlot(std::move(name), width, kPlotRowHeight * rows, std::move(x), PlotAxis::Categories(std::move(names)));
}

double SvgPlot::X(double value) const { return LeftMargin(y_) + Fraction(x_, value) * width_; }

double SvgPlot::Y(double value) const {
    // Categories run from the top; figures grow upwards.
    const double f = Fraction(y_, value);
    // SVG's y coordinate grows downwards, so a numeric fraction is flipped to put high values at
    // the top.
    return kTop + (y_.categories.empty() ? 1 - f : f) * height_;
}

bool SvgPlot::InX(double value) const { return value >= x_.low && value <= x_.high; }
bool SvgPlot::InY(double value) const { return value >= y_.low && value <= y_.high; }

void SvgPlot::Dot(double x, double y, std::string_view kind, double radius, std::string_view tip) {
    marks_ += "<circle " + Attribute("mark " + std::string(kind)) + " cx=\"" + Px(X(x)) + "\" cy=\"" + Px(Y(y)) +
              "\" r=\"" + Px(radius) + "\"" + (tip.empty() ? "/>" : "><title>" + Escaped(tip) + "</title></circle>");
}

void SvgPlot::Bar(double x0, double x1, double y, int count, std::string_view kind, std::string_view tip) {
    // The bar stands on the lower end of the y axis, not on zero. Its width gives up one pixel to
    // separate neighbours but never falls below one, so a very narrow bar stays visible.
    const double top = Y(y), base = Y(y_.low);
    marks_ += "<rect " + Attribute("mark " + std::string(kind)) + " data-count=\"" + std::to_string(count) + "\" x=\"" +
              Px(X(x0)) + "\" y=\"" + Px(top) + "\" width=\"" + Px(std::max(X(x1) - X(x0) - 1, 1.0)) + "\" height=\"" +
              Px(base - top) + "\"><title>" + Escaped(tip) + "</title></rect>";
}

// Opens a group that EndMark must close before Svg is called, or the markup is unbalanced. The
// state is a single flag, so groups cannot be nested.
void SvgPlot::BeginMark(std::string_view kind, std::string_view tip) {
    marks_ += "<g " + Attribute("mark " + std::string(kind)) + "><title>" + Escaped(tip) + "</title>";
    inMark_ = true;
}

void SvgPlot::EndMark() {
    marks_ += "</g>";
    inMark_ = false;
}

void SvgPlot::Whisker(double low, double figure, double high, double y, std::string_view kind, std::string_view tip,
                      double offset) {
    // Outside an open group the whisker makes its own; inside one it joins, so two figures of a
    // row count as one mark. The pixel offset moves such a second figure off the first.
    const bool own = !inMark_;
    if (own) BeginMark(kind, tip);
    const std::string row = Px(Y(y) + offset);
    marks_ += "<line class=\"whisker " + Escaped(kind) + "\" x1=\"" + Px(X(low)) + "\" x2=\"" + Px(X(high)) +
              "\" y1=\"" + row + "\" y2=\"" + row + "\"/>";
    marks_ += "<circle class=\"figure " + Escaped(kind) + "\" cx=\"" + Px(X(figure)) + "\" cy=\"" + row +
              "\" r=\"4\"><title>" + Escaped(tip) + "</title></circle>";
    if (own) EndMark();
}

void SvgPlot::Missing(double y, std::string_view kind, std::string_view reason) {
    marks_ += "<text " + Attribute("mark missing " + std::string(kind)) + " x=\"" + Px(X(x_.low) + 6) + "\" y=\"" +
              Px(Y(y) + 4) + "\">" + Escaped(reason) + "</text>";
}

void SvgPlot::BandY(double low, double high, std::string_view kind, std::string_view label) {
    // The band is cut to the axis so that it stays within the frame. The higher value gives the
    // smaller pixel coordinate and hence the top edge; a band thinner than one pixel is drawn as
    // one.
    const double top = Y(std::min(high, y_.high)), bottom = Y(std::max(low, y_.low));
    guides_ += "<rect " + Attribute("band " + std::string(kind)) + " x=\"" + Px(X(x_.low)) + "\" y=\"" + Px(top) +
               "\" width=\"" + Px(width_) + "\" height=\"" + Px(std::max(bottom - top, 1.0)) + "\"><title>" +
               Escaped(label) + "</title></rect>";
}

void SvgPlot::BandX(double low, double high, std::string_view kind, std::string_view label) {
    const double left = X(std::max(low, x_.low)), right = X(std::min(high, x_.high));
    guides_ += "<rect " + Attribute("band " + std::string(kind)) + " x=\"" + Px(left) + "\" y=\"" + Px(kTop) +
               "\" width=\"" + Px(std::max(right - left, 1.0)) + "\" height=\"" + Px(height_) + "\"><title>" +
               Escaped(label) + "</title></rect>";
}

void SvgPlot::LineY(double y, std::string_view kind, std::string_view label, bool labelAtStart) {
    // A line outside the axis is left out together with its label, unlike a band, which is
    // clipped.
    if (!InY(y)) return;
    const std::string at = Px(Y(y));
    guides_ += "<line " + Attribute("guide " + std::string(kind)) + " x1=\"" + Px(X(x_.low)) + "\" x2=\"" +
               Px(X(x_.high)) + "\" y1=\"" + at + "\" y2=\"" + at + "\"/><text class=\"guide-label\" x=\"" +
               Px(labelAtStart ? X(x_.low) + 4 : X(x_.high) - 4) + "\" y=\"" + Px(Y(y) - 4) + "\" text-anchor=\"" +
               (labelAtStart ? "start" : "end") + "\">" + Escaped(label) + "</text>";
}

void SvgPlot::LineX(double x, std::string_view kind, std::string_view label) {
    if (!InX(x)) return;
    const std::string at = Px(X(x));
    guides_ += "<line " + Attribute("guide " + std::string(kind)) + " x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" +
               Px(kTop) + "\" y2=\"" + Px(kTop + height_) + "\"/><text class=\"guide-label\" x=\"" + Px(X(x) + 4) +
               "\" y=\"" + Px(kTop - 6) + "\">" + Escaped(label) + "</text>";
}

void SvgPlot::Legend(const std::vector<std::pair<std::string, std::string>>& kindsAndNames) {
    // Entries are laid out from the left margin on each call, so a second call would write over
    // the first; pass all entries at once.
    double x = LeftMargin(y_);
    for (const auto& [kind, name] : kindsAndNames) {
        legend_ += "<circle class=\"key " + Escaped(kind) + "\" cx=\"" + Px(x + 5) + "\" cy=\"12\" r=\"5\"/>";
        legend_ += "<text class=\"legend\" x=\"" + Px(x + 14) + "\" y=\"16\">" + Escaped(name) + "</text>";
        // Text width is estimated at 7 pixels a byte, as nothing here can measure it: a name of 10
        // characters moves the next key by 94 pixels.
        x += 24 + 7.0 * static_cast<double>(name.size());
    }
}

std::string SvgPlot::Svg(std::string_view title) const {
    const int left = LeftMargin(y_);
    const int width = left + width_ + kRight, height = kTop + height_ + kBottom;
    std::string svg = "<svg class=\"chart\" data-chart=\"" + Escaped(name_) + "\" role=\"img\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) +
                      "\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + Escaped(title) + "</title>";
    svg += "<rect class=\"frame\" x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(kTop) + "\" width=\"" +
           std::to_string(width_) + "\" height=\"" + std::to_string(height_) + "\"/>";
    // The grid is written before the guides and marks so that it lies under them. Tick labels
    // arrive from TickLabel already escaped, and escaping them again would garble category names.
    for (double tick : Ticks(y_)) {
        const std::string at = Px(Y(tick));
        svg += "<line class=\"grid\" x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(left + width_) +
               "\" y1=\"" + at + "\" y2=\"" + at + "\"/><text class=\"tick\" x=\"" + std::to_string(left - 6) +
               "\" y=\"" + Px(Y(tick) + 4) + "\" text-anchor=\"end\">" + TickLabel(y_, tick) + "</text>";
    }
    for (double tick : Ticks(x_)) {
        const std::string at = Px(X(tick));
        svg += "<line class=\"grid\" x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + std::to_string(kTop) + "\" y2=\"" +
               std::to_string(kTop + height_) + "\"/><text class=\"tick\" x=\"" + at + "\" y=\"" +
               std::to_string(kTop + height_ + 16) + "\" text-anchor=\"middle\">" + TickLabel(x_, tick) + "</text>";
    }
    svg += "<text class=\"axis-label\" x=\"" + std::to_string(left + width_ / 2) + "\" y=\"" +
           std::to_string(height - 6) + "\" text-anchor=\"middle\">" + Escaped(x_.label) + "</text>";
    // A category axis has an empty label, so a chart of rows gets no rotated text over its names.
    if (!y_.label.empty())
        svg += "<text class=\"axis-label\" transform=\"translate(14," + std::to_string(kTop + height_ / 2) +
               ") rotate(-90)\" text-anchor=\"middle\">" + Escaped(y_.label) + "</text>";
    return svg + guides_ + marks_ + legend_ + "</svg>";
}
