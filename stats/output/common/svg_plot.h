// A chart as SVG text, for the HTML page: a frame, two axes with ticks and
// marks placed in data coordinates. An axis is linear, logarithmic, or a
// list of categories (a row per method, processor or file). Every datum
// is one element of class "mark", so that a reader (or a test) can count
// what was drawn; guides (bands, reference lines, legends) are not marks.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/summary.h"
#include "output/common/plot_axis.h"
#include "output/common/text_width.h"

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
    // A figure with its interval along y, at x: a whisker and a dot.
    void WhiskerY(double x, double low, double figure, double high, std::string_view kind, std::string_view tip);
    // A row without a figure: the reason, written at the row's start, cut
    // to the plot's width (whole in its tooltip).
    void Missing(double y, std::string_view kind, std::string_view reason);
    // The elements added from here on belong to one mark, until EndMark.
    void BeginMark(std::string_view kind, std::string_view tip);
    void EndMark();

    // Guides.
    void BandY(double low, double high, std::string_view kind, std::string_view label);
    void BandX(double low, double high, std::string_view kind, std::string_view label);
    // A line across the plot, labelled in the margin to its right, where no
    // mark lies; labels of lines close together are set apart.
    void LineY(double y, std::string_view kind, std::string_view label);
    void LineX(double x, std::string_view kind, std::string_view label);
    // The key to the marks' kinds, by name; a kind that no mark drew is left out.
    void Legend(const std::vector<std::pair<std::string, std::string>>& kindsAndNames);

    // The whole <svg> element, titled for screen readers.
    std::string Svg(std::string_view title) const;

private:
    struct LineLabel {
        double y;
        std::string text;
    };
    std::string name_;
    int width_, height_;
    PlotAxis x_, y_;
    int left_;  // the margin left of the plot: the widest category's label, within bounds
    // Each word of the kinds that a dot, bar or whisker drew.
    void Drawn(std::string_view kind);
    std::string marks_, guides_;
    std::vector<std::pair<std::string, std::string>> legend_;
    std::set<std::string, std::less<>> drawn_;
    std::vector<LineLabel> lineLabels_;
    bool inMark_ = false;
};

// A word as a class name: "no change" -> "no-change".
std::string ClassName(std::string_view word);

// A figure in a few characters, for ticks and tooltips: 6.004, 1234, 0.0521.
std::string Short(double value);
