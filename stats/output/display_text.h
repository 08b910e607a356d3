// Text for people: what comes from outside (a file's name, a user's
// argument) made safe to print on a terminal, and percentages that keep
// their significant digits.
#pragma once

#include <string>
#include <string_view>

// Bytes below 0x20 and 0x7f as \n, \r, \t, \e or \xNN; code points that
// are invisible or turn the text around them (C1 controls, bidirectional
// marks, embeddings, overrides and isolates, zero-width and other format
// characters) as \uXXXX; what is not UTF-8 as U+FFFD (ValidUtf8); the rest
// as it is.
std::string Printable(std::string_view text);

// A name from outside (a --label, a file's name) as tables and charts show
// it: its first kShortLabel bytes, cut at a character's boundary, then
// "..."; the whole name is shown once, where the result is introduced, so
// that a 100 KB label cannot fill every cell that names its result.
constexpr std::size_t kShortLabel = 40;
std::string ShortLabel(std::string_view label);

// At most length bytes of text, then "..." when it was longer, printable.
std::string Excerpt(std::string_view text, std::size_t length = 24);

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

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD,
// as the JSON output does: a brand in a Windows code page, a hostile file.
std::string ValidUtf8(std::string_view text);
