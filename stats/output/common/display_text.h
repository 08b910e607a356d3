// Text for people: figures, intervals and percentages that keep their
// significant digits; and, from the model, what comes from outside made
// safe to print.
#pragma once

#include <string>
#include <string_view>

#include "model/printable_text.h"

// What a cycle figure's interval is, the one every command shows: the
// median's 95% interval widened to the counted runs' 10th to 90th
// percentiles, where another invocation's median falls.
inline constexpr const char* kIntervalMeaning =
    "interval: the median's 95% interval, widened to the counted runs' 10th to 90th percentiles, where another "
    "invocation's median falls";

// A figure with this many decimals: "6.000".
std::string Fixed(double value, int decimals = 3);

// A median with its interval: "6.000 [5.999, 6.001]".
std::string WithInterval(double median, double low, double high);

// A percentage with two decimals, or two significant digits when it is
// smaller than 0.1: 0.50, 12.34, 0.0010, 0.00042.
std::string PercentDigits(double percent);

// A change as a signed percentage with this many decimals: 1.0523 ->
// "+5.23%" (decimals 2), 0.95 -> "-5%" (decimals 0).
std::string SignedPercent(double ratio, int decimals = 2);

// An unsigned 32-bit value as eight hex digits: "0000abcd".
std::string Hex32(unsigned value);

// The columns that text output keeps its lines within, where it can: the
// terminal's, or kFileColumns when the text goes elsewhere. The program
// sets it before it renders; SetTextColumns keeps it within 40 to 1000.
constexpr std::size_t kFileColumns = 100;
std::size_t TextColumns();
void SetTextColumns(std::size_t columns);

// Each line of the text wrapped at its spaces to at most TextColumns(), the
// lines it is broken into after the first indented by indent; a word
// longer than a line stays whole.
std::string Wrapped(const std::string& text, const std::string& indent = "  ");

// The items, in order, with the separator between them: "0, 2, 3".
template <typename Items>
std::string Joined(const Items& items, const std::string& separator = ", ") {
    std::string text;
    bool first = true;
    for (const auto& item : items) {
        if (!first) text += separator;
        first = false;
        if constexpr (requires { std::to_string(item); })
            text += std::to_string(item);
        else
            text += item;
    }
    return text;
}
