// How the analysis words what it finds: printf-style sentences, and
// fractions as percentages.
#pragma once

#include "model/text_format.h"

// 0.05 -> 5: a fraction as a percentage, for a sentence's %.0f%%.
inline double Percent(double fraction) { return 100 * fraction; }
