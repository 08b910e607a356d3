#include "output/common/display_text.h"

#include <algorithm>
#include <cmath>

#include "model/text_format.h"

std::string PercentDigits(double percent) {
    int decimals = 2;
    if (percent > 0 && percent < 0.1) decimals = 1 - static_cast<int>(std::floor(std::log10(percent)));
    return Format("%.*f", std::min(decimals, 12), percent);
}

std::string Fixed(double value, int decimals) { return Format("%.*f", decimals, value); }

std::string WithInterval(double median, double low, double high) {
    return Fixed(median) + " [" + Fixed(low) + ", " + Fixed(high) + "]";
}

std::string SignedPercent(double ratio, int decimals) { return Format("%+.*f%%", decimals, 100 * (ratio - 1)); }

std::string Hex32(unsigned value) { return Format("%08x", value); }

namespace {

std::size_t textColumns = kFileColumns;

}  // namespace

std::size_t TextColumns() { return textColumns; }

void SetTextColumns(std::size_t columns) { textColumns = std::clamp<std::size_t>(columns, 40, 1000); }

std::string Wrapped(const std::string& text, const std::string& indent) {
    std::string wrapped;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        while (line.size() > textColumns) {
            const std::size_t space = line.rfind(' ', textColumns);
            if (space == std::string::npos || space <= indent.size()) break;
            wrapped += line.substr(0, space) + "\n";
            line = indent + line.substr(space + 1);
        }
        wrapped += line;
        if (end < text.size()) wrapped += "\n";
        start = end + 1;
    }
    return wrapped;
}
