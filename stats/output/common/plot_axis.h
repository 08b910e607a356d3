// A chart's axis: linear, logarithmic, of times, or a list of categories,
// with its ticks and their labels.
#pragma once

#include <string>
#include <vector>

#include "model/summary.h"

struct PlotAxis {
    double low = 0, high = 1;
    bool log = false;
    bool time = false;                    // seconds since 1970, ticked and labelled as UTC times
    std::vector<std::string> categories;  // when not empty: a category per integer from 0, top to bottom
    std::string label;

    static PlotAxis Linear(double low, double high, std::string label);
    static PlotAxis Log(double low, double high, std::string label);
    static PlotAxis Categories(std::vector<std::string> names);
    // Times from first to last (seconds since 1970), padded by a twentieth
    // of their span (or by a minute), so that no mark sits on the frame.
    static PlotAxis Time(double first, double last, std::string label);
    // A linear axis over the values, padded by a twentieth of their span
    // (or of the value itself when they are all equal).
    static PlotAxis Around(double lowest, double highest, std::string label);
    // Around the finite values and the bounds to include. With wildAside,
    // values beyond Tukey's outer fences (3 IQR past the quartiles) do not
    // widen it: a few wild runs would flatten the rest, and are drawn at
    // the edge instead.
    static PlotAxis Spanning(std::vector<double> values, const std::vector<double>& include, std::string label,
                             bool wildAside = false);
    // True when the value lies on the axis.
    bool Holds(double value) const { return value >= low && value <= high; }
};

// An axis over every interval given, and the extra values.
PlotAxis IntervalAxis(const std::vector<Interval>& intervals, const std::vector<double>& extra, std::string label);

// Where a value lies along the axis, from 0 (low) to 1 (high).
double Fraction(const PlotAxis& axis, double value);

// The axis's ticks, and each one's label as the chart writes it (markup):
// a category's cut in its middle to width pixels, whole in its tooltip.
std::vector<double> Ticks(const PlotAxis& axis);
std::string TickLabel(const PlotAxis& axis, double value, double width = 0);
