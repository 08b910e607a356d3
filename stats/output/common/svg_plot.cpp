#include "output/common/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/text_format.h"
#include "model/utc_time.h"
#include "output/common/display_text.h"
#include "output/common/html.h"

namespace {

// Above the plot, the legend's row, then the row of the labels of lines
// across x.
constexpr int kTop = 40, kBottom = 48, kRight = 24;
// A chart's left margin: room for a value axis's ticks at least, and no
// more than a row's label needs, up to a third of a wide chart; a longer
// label is cut in its middle.
constexpr double kLeastLeft = 64, kMostLeft = 320, kLabelGap = 12;
constexpr double kLineLabelSize = 11, kLineLabelGap = 6, kLineLabelRow = 13;

// Room left of the ticks for the value axis's title, turned upright.
constexpr double kAxisTitleRoom = 24;

int LeftMargin(const PlotAxis& y) {
    if (y.categories.empty()) {
        // Ticks of many digits (a narrow span: 2.0845) push the title out.
        double widest = 0;
        for (const double tick : Ticks(y)) widest = std::max(widest, TextWidth(TickLabel(y, tick)));
        return static_cast<int>(std::ceil(std::max(kLeastLeft, widest + 6 + kAxisTitleRoom)));
    }
    double widest = 0;
    for (const std::string& name : y.categories) widest = std::max(widest, TextWidth(name));
    return static_cast<int>(std::ceil(std::clamp(widest + kLabelGap, kLeastLeft, kMostLeft)));
}

// A coordinate in pixels, to a tenth: the page stays small with many marks.
std::string Px(double value) { return Format("%.1f", value); }

std::string Attribute(std::string_view kind) { return "class=\"" + Escaped(kind) + "\""; }

}  // namespace

std::string ClassName(std::string_view word) {
    std::string name(word);
    std::replace(name.begin(), name.end(), ' ', '-');
    return name;
}

std::string Short(double value) {
    const double size = std::fabs(value);
    const int decimals = size >= 1000 ? 0 : size >= 100 ? 1 : size >= 1 ? 3 : size > 0 ? 4 : 0;
    std::string text = Fixed(value, decimals);
    if (text.find('.') != std::string::npos && size < 1 && size > 0) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

SvgPlot::SvgPlot(std::string name, int width, int height, PlotAxis x, PlotAxis y)
    : name_(std::move(name)),
      width_(width),
      height_(height),
      x_(std::move(x)),
      y_(std::move(y)),
      left_(LeftMargin(y_)) {}

SvgPlot SvgPlot::Rows(std::string name, int width, PlotAxis x, std::vector<std::string> names) {
    const int rows = static_cast<int>(std::max<std::size_t>(names.size(), 1));
    return SvgPlot(std::move(name), width, kPlotRowHeight * rows, std::move(x), PlotAxis::Categories(std::move(names)));
}

double SvgPlot::X(double value) const { return left_ + Fraction(x_, value) * width_; }

double SvgPlot::Y(double value) const {
    // Categories run from the top; figures grow upwards.
    const double f = Fraction(y_, value);
    return kTop + (y_.categories.empty() ? 1 - f : f) * height_;
}

bool SvgPlot::InX(double value) const { return value >= x_.low && value <= x_.high; }
bool SvgPlot::InY(double value) const { return value >= y_.low && value <= y_.high; }

void SvgPlot::Drawn(std::string_view kind) {
    for (std::size_t start = 0; start < kind.size();) {
        const std::size_t end = std::min(kind.find(' ', start), kind.size());
        if (end > start) drawn_.emplace(kind.substr(start, end - start));
        start = end + 1;
    }
}

void SvgPlot::Dot(double x, double y, std::string_view kind, double radius, std::string_view tip) {
    Drawn(kind);
    marks_ += "<circle " + Attribute("mark " + std::string(kind)) + " cx=\"" + Px(X(x)) + "\" cy=\"" + Px(Y(y)) +
              "\" r=\"" + Px(radius) + "\"" + (tip.empty() ? "/>" : "><title>" + Escaped(tip) + "</title></circle>");
}

void SvgPlot::Bar(double x0, double x1, double y, int count, std::string_view kind, std::string_view tip) {
    Drawn(kind);
    const double top = Y(y), base = Y(y_.low);
    marks_ += "<rect " + Attribute("mark " + std::string(kind)) + " data-count=\"" + std::to_string(count) + "\" x=\"" +
              Px(X(x0)) + "\" y=\"" + Px(top) + "\" width=\"" + Px(std::max(X(x1) - X(x0) - 1, 1.0)) + "\" height=\"" +
              Px(base - top) + "\"><title>" + Escaped(tip) + "</title></rect>";
}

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
    Drawn(kind);
    const bool own = !inMark_;
    if (own) BeginMark(kind, tip);
    const std::string row = Px(Y(y) + offset);
    marks_ += "<line class=\"whisker " + Escaped(kind) + "\" x1=\"" + Px(X(low)) + "\" x2=\"" + Px(X(high)) +
              "\" y1=\"" + row + "\" y2=\"" + row + "\"/>";
    marks_ += "<circle class=\"figure " + Escaped(kind) + "\" cx=\"" + Px(X(figure)) + "\" cy=\"" + row +
              "\" r=\"4\"><title>" + Escaped(tip) + "</title></circle>";
    if (own) EndMark();
}

void SvgPlot::WhiskerY(double x, double low, double figure, double high, std::string_view kind, std::string_view tip) {
    Drawn(kind);
    BeginMark(kind, tip);
    const std::string at = Px(X(x));
    marks_ += "<line class=\"whisker " + Escaped(kind) + "\" x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + Px(Y(low)) +
              "\" y2=\"" + Px(Y(high)) + "\"/>";
    marks_ += "<circle class=\"figure " + Escaped(kind) + "\" cx=\"" + at + "\" cy=\"" + Px(Y(figure)) + "\" r=\"3\"/>";
    EndMark();
}

void SvgPlot::Missing(double y, std::string_view kind, std::string_view reason) {
    // Whole where it fits; else its words up to the first colon, which say
    // what is missing, and the rest on hover and in the table beside.
    const double room = width_ - kLabelGap;
    const std::string_view head = reason.substr(0, reason.find(": "));
    const std::string shown = TextWidth(reason) <= room                         ? std::string(reason)
                              : TextWidth(std::string(head) + " (...)") <= room ? std::string(head) + " (...)"
                                                                                : Elided(reason, room);
    marks_ += "<text " + Attribute("mark missing " + std::string(kind)) + " x=\"" + Px(X(x_.low) + 6) + "\" y=\"" +
              Px(Y(y) + 4) + "\">" + Escaped(shown) +
              (shown == reason ? "" : "<title>" + Escaped(reason) + "</title>") + "</text>";
}

void SvgPlot::BandY(double low, double high, std::string_view kind, std::string_view label) {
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

void SvgPlot::LineY(double y, std::string_view kind, std::string_view label) {
    if (!InY(y)) return;
    const std::string at = Px(Y(y));
    guides_ += "<line " + Attribute("guide " + std::string(kind)) + " x1=\"" + Px(X(x_.low)) + "\" x2=\"" +
               Px(X(x_.high)) + "\" y1=\"" + at + "\" y2=\"" + at + "\"/>";
    lineLabels_.push_back({Y(y) + 4, std::string(label)});
}

void SvgPlot::LineX(double x, std::string_view kind, std::string_view label) {
    if (!InX(x)) return;
    const std::string at = Px(X(x));
    guides_ += "<line " + Attribute("guide " + std::string(kind)) + " x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" +
               Px(kTop) + "\" y2=\"" + Px(kTop + height_) + "\"/><text class=\"guide-label\" x=\"" + Px(X(x) + 4) +
               "\" y=\"" + Px(kTop - 6) + "\">" + Escaped(label) + "</text>";
}

void SvgPlot::Legend(const std::vector<std::pair<std::string, std::string>>& kindsAndNames) {
    legend_.insert(legend_.end(), kindsAndNames.begin(), kindsAndNames.end());
}

std::string SvgPlot::Svg(std::string_view title) const {
    const int left = left_;
    // The lines' labels, top to bottom, each at least a row below the last.
    std::vector<LineLabel> labels = lineLabels_;
    std::sort(labels.begin(), labels.end(), [](const LineLabel& a, const LineLabel& b) { return a.y < b.y; });
    // Then none below the plot's bottom, where the x axis's ticks are: set
    // apart upwards from there.
    double widest = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) labels[i].y = std::max(labels[i].y, labels[i - 1].y + kLineLabelRow);
        widest = std::max(widest, TextWidth(labels[i].text, kLineLabelSize));
    }
    for (std::size_t i = labels.size(); i-- > 0;)
        labels[i].y = std::min(labels[i].y, i + 1 < labels.size() ? labels[i + 1].y - kLineLabelRow
                                                                  : static_cast<double>(kTop + height_ + 4));
    const int right = std::max(kRight, static_cast<int>(std::ceil(widest + 2 * kLineLabelGap)));
    const int width = left + width_ + right, height = kTop + height_ + kBottom;
    std::string svg = "<svg class=\"chart\" data-chart=\"" + Escaped(name_) + "\" role=\"img\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) +
                      "\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + Escaped(title) + "</title>";
    svg += "<rect class=\"frame\" x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(kTop) + "\" width=\"" +
           std::to_string(width_) + "\" height=\"" + std::to_string(height_) + "\"/>";
    for (double tick : Ticks(y_)) {
        const std::string at = Px(Y(tick));
        svg += "<line class=\"grid\" x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(left + width_) +
               "\" y1=\"" + at + "\" y2=\"" + at + "\"/><text class=\"tick\" x=\"" + std::to_string(left - 6) +
               "\" y=\"" + Px(Y(tick) + 4) + "\" text-anchor=\"end\">" + TickLabel(y_, tick, left - kLabelGap) +
               "</text>";
    }
    for (double tick : Ticks(x_)) {
        const std::string at = Px(X(tick));
        svg += "<line class=\"grid\" x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + std::to_string(kTop) + "\" y2=\"" +
               std::to_string(kTop + height_) + "\"/><text class=\"tick\" x=\"" + at + "\" y=\"" +
               std::to_string(kTop + height_ + 20) + "\" text-anchor=\"middle\">" + TickLabel(x_, tick) + "</text>";
    }
    svg += "<text class=\"axis-label\" x=\"" + std::to_string(left + width_ / 2) + "\" y=\"" +
           std::to_string(kTop + height_ + kBottom - 6) + "\" text-anchor=\"middle\">" + Escaped(x_.label) + "</text>";
    if (!y_.label.empty())
        svg += "<text class=\"axis-label\" transform=\"translate(14," + std::to_string(kTop + height_ / 2) +
               ") rotate(-90)\" text-anchor=\"middle\">" + Escaped(y_.label) + "</text>";
    std::string lineLabels;
    for (const LineLabel& label : labels)
        lineLabels += "<text class=\"guide-label\" x=\"" + Px(left + width_ + kLineLabelGap) + "\" y=\"" + Px(label.y) +
                      "\">" + Escaped(label.text) + "</text>";
    std::string legend;
    double x = left;
    for (const auto& [kind, name] : legend_) {
        if (!drawn_.contains(kind)) continue;
        legend += "<circle class=\"key " + Escaped(kind) + "\" cx=\"" + Px(x + 5) + "\" cy=\"12\" r=\"5\"/>";
        legend += "<text class=\"legend\" x=\"" + Px(x + 14) + "\" y=\"16\">" + Escaped(name) + "</text>";
        x += 24 + TextWidth(name);
    }
    return svg + guides_ + lineLabels + marks_ + legend + "</svg>";
}
