#include "output/display_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string PercentDigits(double percent) {
    int decimals = 2;
    if (percent > 0 && percent < 0.1) decimals = 1 - static_cast<int>(std::floor(std::log10(percent)));
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 12), percent);
    return text;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string WithInterval(double median, double low, double high) {
    return Fixed(median) + " [" + Fixed(low) + ", " + Fixed(high) + "]";
}

std::string SignedPercent(double ratio, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%+.*f%%", decimals, 100 * (ratio - 1));
    return text;
}

std::string Hex32(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}
