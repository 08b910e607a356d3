#include "output/display_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string Printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\x1b') {
            shown += "\\e";
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        }
    }
    return shown;
}

std::string Excerpt(std::string_view text, std::size_t length) {
    return text.size() <= length ? Printable(text) : Printable(text.substr(0, length)) + "...";
}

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
