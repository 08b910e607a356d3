// printf-style text of whatever length the values make: a reason, a label
// or a row is never cut to fit a buffer.
#pragma once

#include <cstdio>
#include <string>

template <typename... Values>
std::string Format(const char* format, Values... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// "1 invocation", "2 invocations": a count and its noun, in the singular
// for one. The plural is the noun and an "s" unless given.
inline std::string Counted(long long count, const std::string& noun, const std::string& plural = "") {
    return std::to_string(count) + " " + (count == 1 ? noun : plural.empty() ? noun + "s" : plural);
}
