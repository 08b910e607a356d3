/*
 * Turns single figures into display strings, each from its arguments alone.
 */
#include "output/display_text.h"

#include <algorithm>
#include <cmath>

#include "model/text_format.h"

std::string PercentDigits(double percent) {
    int decimals = 2;
    // Two significant digits: 0.00042 has a log10 of about -3.38, floored to -4, which gives 1 + 4
    // = 5 decimals.
    if (percent > 0 && percent < 0.1) decimals = 1 - static_cast<int>(std::floor(std::log10(percent)));
    return Format("%.*f", std::min(decimals, 12), percent);
}

std::string Fixed(double value, int decimals) { return Format("%.*f", decimals, value); }

std::string WithInterval(double median, double low, double high) {
    return Fixed(median) + " [" + Fixed(low) + ", " + Fixed(high) + "]";
}

std::string SignedPercent(double ratio, int decimals) { return Format("%+.*f%%", decimals, 100 * (ratio - 1)); }

std::string Hex32(unsigned value) { return Format("%08x", value); }
