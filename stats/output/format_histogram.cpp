// Per-run figures as a histogram of text bars, the median's bin marked.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/formats.h"

// Splits the range from lowest to highest into equal bins and writes one row for each, with its
// lower edge and count. No figures, or fewer than one bin, give an empty text.
std::string FormatHistogram(const std::vector<double>& figures, int bins, int width) {
    if (figures.empty() || bins < 1) return "";
    const auto [lowest, highest] = std::minmax_element(figures.begin(), figures.end());
    const double low = *lowest;
    const double span = *highest - low;
    if (span == 0) bins = 1;
    const auto binOf = [&](double figure) {
        // The highest figure would land one past the end: with 10 bins over 6 to 8, 7 goes to bin
        // 5, but 8 gives 10 and is held at 9.
        return span == 0 ? 0 : std::min(bins - 1, static_cast<int>((figure - low) / span * bins));
    };
    std::vector<int> counts(static_cast<std::size_t>(bins), 0);
    for (double figure : figures) ++counts[static_cast<std::size_t>(binOf(figure))];
    std::vector<double> sorted = figures;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    const double median = sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    const int medianBin = binOf(median);
    const int most = *std::max_element(counts.begin(), counts.end());
    std::string text;
    for (int bin = 0; bin < bins; ++bin) {
        const int count = counts[static_cast<std::size_t>(bin)];
        // A bin that holds anything shows at least one mark: 1 against 300 at width 40 would round
        // to 0.
        const int bar = count == 0 ? 0 : std::max(1, static_cast<int>(std::lround(double(count) / most * width)));
        char row[64];
        std::snprintf(row, sizeof row, "  %10.3f %6d |", low + span * bin / bins, count);
        text += row + std::string(static_cast<std::size_t>(bar), '#') + (bin == medianBin ? "  <- median" : "") + "\n";
    }
    return text;
}
