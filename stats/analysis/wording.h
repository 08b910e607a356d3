// How the analysis words what it finds: printf-style sentences, and
// fractions as percentages.
#pragma once

#include <string>

#include "model/text_format.h"

// 0.05 -> 5: a fraction as a percentage, for a sentence's %.0f%%.
inline double Percent(double fraction) { return 100 * fraction; }

// "0.7 of 1.6 s", "0.03 of 0.10 s": part of a span, to a digit that shows
// the part, so that a short run's slowed time never reads "0.0 of 0.1 s".
inline std::string SecondsOf(double part, double whole) {
    return Format(whole < 1 ? "%.2f of %.2f s" : "%.1f of %.1f s", part, whole);
}
