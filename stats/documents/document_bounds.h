// How a saved document's reader checks a figure and names the bounds it
// broke.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "documents/saved_document.h"
#include "model/printable_text.h"

inline bool IsCyclesPerProduct(double cycles) {
    return cycles >= kMinCyclesPerProduct && cycles <= kMaxCyclesPerProduct;
}

// "(0.01 to 100)": a bound as an error names it.
template <typename Number>
std::string Bounds(Number low, Number high) {
    return "(" + Excerpt(nlohmann::json(low).dump()) + " to " + Excerpt(nlohmann::json(high).dump()) + ")";
}
