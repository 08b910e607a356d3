// How the analysis words what it finds: printf-style sentences, and
// fractions as percentages.
#pragma once

#include <cstdio>
#include <string>

template <typename... Values>
std::string Format(const char* format, Values... values) {
    char text[320];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// 0.05 -> 5: a fraction as a percentage, for a sentence's %.0f%%.
inline double Percent(double fraction) { return 100 * fraction; }
