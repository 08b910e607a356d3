#include "output/display_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Code points that are invisible or that turn the text around them: C1
// controls, the soft hyphen, the bidirectional marks, embeddings,
// overrides and isolates (U+202A-202E, U+2066-2069), zero-width and other
// format characters, the line and paragraph separators, the byte order
// mark and the interlinear annotations. A label holding U+202E would
// otherwise show the program's own words after it reversed.
bool Invisible(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || c == 0xad || c == 0x61c || c == 0x180e || (c >= 0x200b && c <= 0x200f) ||
           (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb);
}

// The code point of the valid UTF-8 sequence at text[i], of length bytes.
char32_t CodePoint(const std::string& text, std::size_t i, std::size_t length) {
    const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k])); };
    if (length == 2) return (byte(0) & 0x1f) << 6 | (byte(1) & 0x3f);
    if (length == 3) return (byte(0) & 0x0f) << 12 | (byte(1) & 0x3f) << 6 | (byte(2) & 0x3f);
    return (byte(0) & 0x07) << 18 | (byte(1) & 0x3f) << 12 | (byte(2) & 0x3f) << 6 | (byte(3) & 0x3f);
}

}  // namespace

std::string Printable(std::string_view raw) {
    const std::string text = ValidUtf8(raw);
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : 2;
            const char32_t point = CodePoint(text, i, length);
            if (Invisible(point)) {
                char escaped[12];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(point));
                shown += escaped;
            } else {
                shown.append(text, i, length);
            }
            i += length;
            continue;
        }
        ++i;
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

std::string ShortLabel(std::string_view label) {
    if (label.size() <= kShortLabel) return std::string(label);
    std::size_t cut = kShortLabel;
    while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xc0) == 0x80) --cut;  // not inside a character
    return std::string(label.substr(0, cut)) + "...";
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

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The sequence's length from its lead byte, and the range its
        // second byte must lie in (no overlong forms, no surrogates, nothing
        // past U+10FFFF).
        std::size_t length = 1;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3, low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4, low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
        else if (lead >= 0x80)
            length = 0;
        bool ok = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            ok = k == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xbf;
        }
        if (ok) {
            valid.append(text.substr(i, length));
            i += length;
        } else {
            valid += "\xef\xbf\xbd";
            ++i;
        }
    }
    return valid;
}
