#include "model/printable_text.h"

#include <algorithm>
#include "model/text_format.h"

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

// The length of the valid UTF-8 character at text[i], or 0 when its bytes
// are none: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t CharacterLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The sequence's length from its lead byte, and the range its second
    // byte must lie in.
    std::size_t length = 1;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
    else if (lead >= 0x80)
        return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (k == 1 ? byte < low || byte > high : byte < 0x80 || byte > 0xbf) return 0;
    }
    return length;
}

// The text with each byte that is not part of a UTF-8 character replaced
// by what replacement makes of it.
template <typename Replacement>
std::string Replacing(std::string_view text, Replacement replacement) {
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = CharacterLength(text, i)) {
            valid.append(text.substr(i, length));
            i += length;
        } else {
            valid += replacement(static_cast<unsigned char>(text[i++]));
        }
    }
    return valid;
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
                shown += Format("\\u%04x", static_cast<unsigned>(point));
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
            shown += Format("\\x%02x", byte);
        }
    }
    return shown;
}

std::string ShortLabel(std::string_view label) {
    if (label.size() <= kShortLabel) return std::string(label);
    // Whole characters only; where a byte is none, it is cut as a byte.
    std::size_t cut = 0;
    while (cut < kShortLabel) {
        const std::size_t length = std::max<std::size_t>(CharacterLength(label, cut), 1);
        if (cut + length > kShortLabel) break;
        cut += length;
    }
    // Nor a joiner or a variation selector at the end, which bind to what
    // came before them: U+200D, U+FE0E and U+FE0F.
    for (const std::string_view binder : {"\u200d", "\ufe0e", "\ufe0f"})
        while (label.substr(0, cut).ends_with(binder)) cut -= binder.size();
    return std::string(label.substr(0, cut)) + "...";
}

std::string Excerpt(std::string_view text, std::size_t length) {
    return text.size() <= length ? Printable(text) : Printable(text.substr(0, length)) + "...";
}

std::string ValidUtf8(std::string_view text) {
    return Replacing(text, [](unsigned char) { return "\xef\xbf\xbd"; });
}

std::string InvalidBytesShown(std::string_view text) {
    return Replacing(text, [](unsigned char byte) { return Format("\\x%02x", byte); });
}
