// A histogram as text bars, the median's bin marked.
#include "output/run/text_histogram.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/text_format.h"

std::string HistogramText(const Histogram& histogram, std::optional<double> median, int width) {
    if (histogram.counts.empty()) return "";
    const std::size_t bins = histogram.counts.size();
    const int most = *std::max_element(histogram.counts.begin(), histogram.counts.end());
    // Enough decimals that bins narrower than a thousandth still differ.
    int decimals = 3;
    while (decimals < 9 && histogram.width < std::pow(10.0, -decimals)) ++decimals;
    std::string text;
    for (std::size_t bin = 0; bin < bins; ++bin) {
        const int count = histogram.counts[bin];
        const int bar = count == 0 ? 0 : std::max(1, static_cast<int>(std::lround(double(count) / most * width)));
        const bool first = bin == 0, last = bin == bins - 1;
        const bool holdsMedian =
            median && (first || *median >= histogram.From(bin)) && (last || *median < histogram.From(bin + 1));
        text += Format("  %10.*f %6d |", decimals, histogram.From(bin), count) +
                std::string(static_cast<std::size_t>(bar), '#') + (holdsMedian ? "  <- median" : "") + "\n";
    }
    if (histogram.beyond > 0)
        text += "  (" + std::to_string(histogram.beyond) + " of them lie beyond these bins and are in the end ones)\n";
    return text;
}
