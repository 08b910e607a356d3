// A chart as SVG text, for the HTML page: a frame, two axes with ticks and
// marks placed in data coordinates. An axis is linear, logarithmic, or a
// list of categories (a row per method, processor or file). Every datum
// is one element of class "mark", so that a reader (or a test) can count
// what was drawn; guides (bands, reference lines, legends) are not marks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/summary.h"

struct PlotAxis {
    double low = 0, high = 1;
    bool log = false;
    std::vector<std::string> categories;  // when not empty: a category per integer from 0, top to bottom
    std::string label;

    static PlotAxis Linear(double low, double high, std::string label);
    static PlotAxis Log(double low, double high, std::string label);
    static PlotAxis Categories(std::vector<std::string> names);
    // A linear axis over the values, padded by a twentieth of their span
    // (or of the value itself when they are all equal).
    static PlotAxis Around(double lowest, double highest, std::string label);
    // Around the finite values and the bounds to include. With wildAside,
    // values beyond Tukey's outer fences (3 IQR past the quartiles) do not
    // widen it: a few wild runs would flatten the rest, and are drawn at
    // the edge instead.
    static PlotAxis Spanning(std::vector<double> values, const std::vector<double>& include, std::string label,
                             bool wildAside = false);
};

// An axis over every interval given, and the extra values.
PlotAxis IntervalAxis(const std::vector<Interval>& intervals, const std::vector<double>& extra, std::string label);

// The height of a row of a chart of rows (a routine, a processor, a file).
constexpr int kPlotRowHeight = 22;

class SvgPlot {
public:
    // name goes into data-chart; the plot area is width by height pixels
    // with room for the axes around it.
    SvgPlot(std::string name, int width, int height, PlotAxis x, PlotAxis y);
    // A chart of a row per name, top to bottom, over the x axis.
    static SvgPlot Rows(std::string name, int width, PlotAxis x, std::vector<std::string> names);

    double X(double value) const;
    double Y(double value) const;
    bool InX(double value) const;
    bool InY(double value) const;

    // Marks: one datum each, its tooltip in a <title>.
    void Dot(double x, double y, std::string_view kind, double radius = 2, std::string_view tip = {});
    void Bar(double x0, double x1, double y, int count, std::string_view kind, std::string_view tip);
    // A figure with its interval along x, on the row y: a whisker and a
    // dot; another figure of the same row may follow in the same mark.
    void Whisker(double low, double figure, double high, double y, std::string_view kind, std::string_view tip,
                 double offset = 0);
    // A row without a figure: the reason, written at the row's start.
    void Missing(double y, std::string_view kind, std::string_view reason);
    // The elements added from here on belong to one mark, until EndMark.
    void BeginMark(std::string_view kind, std::string_view tip);
    void EndMark();

    // Guides.
    void BandY(double low, double high, std::string_view kind, std::string_view label);
    void BandX(double low, double high, std::string_view kind, std::string_view label);
    void LineY(double y, std::string_view kind, std::string_view label, bool labelAtStart = false);
    void LineX(double x, std::string_view kind, std::string_view label);
    void Legend(const std::vector<std::pair<std::string, std::string>>& kindsAndNames);

    // The whole <svg> element, titled for screen readers.
    std::string Svg(std::string_view title) const;

private:
    std::string name_;
    int width_, height_;
    PlotAxis x_, y_;
    std::string marks_, guides_, legend_;
    bool inMark_ = false;
};

// A word as a class name: "no change" -> "no-change".
std::string ClassName(std::string_view word);

// A figure in a few characters, for ticks and tooltips: 6.004, 1234, 0.0521.
std::string Short(double value);
