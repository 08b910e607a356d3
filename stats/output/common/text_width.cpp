#include "output/common/text_width.h"

#include <utility>
#include <vector>

namespace {

// A character's width in a 1 px font, by its kind: DejaVu Sans' widest of
// each kind (the font system-ui falls back to on Debian), which is wider
// than the others a page may find.
double CharacterWidth(char32_t c) {
    const std::string_view narrow = " il'|.,:;!", half = "ftrj()[]/-{}\"", wide = "mw%@WM", wider = "+=<>#~_*";
    if (c >= 0x80) return 1.0;  // other scripts: as wide as the widest Latin letters
    const char ascii = static_cast<char>(c);
    if (narrow.find(ascii) != std::string_view::npos) return 0.34;
    if (half.find(ascii) != std::string_view::npos) return 0.42;
    if (wide.find(ascii) != std::string_view::npos) return 1.0;
    if (wider.find(ascii) != std::string_view::npos) return 0.84;
    if (c >= 'A' && c <= 'Z') return 0.79;
    return 0.64;  // digits and the other letters
}

// The characters of a UTF-8 text, each with where it begins.
std::vector<std::pair<std::size_t, char32_t>> Characters(std::string_view text) {
    std::vector<std::pair<std::size_t, char32_t>> characters;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 1;
        characters.push_back({i, lead < 0x80 ? char32_t{lead} : char32_t{0x100}});
        i += std::min(length, text.size() - i);
    }
    return characters;
}

}  // namespace

double TextWidth(std::string_view text, double size) {
    double width = 0;
    for (const auto& [at, c] : Characters(text)) width += CharacterWidth(c);
    return width * size;
}

std::string Elided(std::string_view text, double width, double size) {
    if (TextWidth(text, size) <= width) return std::string(text);
    const std::vector<std::pair<std::size_t, char32_t>> characters = Characters(text);
    // As many characters from each end, the start's one more when odd.
    std::size_t head = 0, tail = 0;
    double used = TextWidth("...", size);
    while (head + tail < characters.size()) {
        const bool front = head <= tail;
        const char32_t c = front ? characters[head].second : characters[characters.size() - 1 - tail].second;
        if (used + CharacterWidth(c) * size > width) break;
        used += CharacterWidth(c) * size;
        (front ? head : tail) += 1;
    }
    const std::size_t headEnd = head < characters.size() ? characters[head].first : text.size();
    const std::size_t tailStart = tail > 0 ? characters[characters.size() - tail].first : text.size();
    return std::string(text.substr(0, headEnd)) + "..." + std::string(text.substr(tailStart));
}
