#include "documents/bounded_json.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Thrown from the parser's callback, which stops the parse at once: a
// deep document is refused before it is built.
struct OutOfBounds {
    std::string why;
};

}  // namespace

std::optional<nlohmann::json> ParseBounded(std::istream& text, int maxDepth, std::string& error) {
    using nlohmann::json;
    // The keys of each object open around the parser, innermost last.
    std::vector<std::unordered_set<std::string>> keys;
    const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                if (depth >= maxDepth) throw OutOfBounds{"nested more than " + std::to_string(maxDepth) + " deep"};
                if (event == json::parse_event_t::object_start) keys.emplace_back();
                break;
            case json::parse_event_t::object_end:
                keys.pop_back();
                break;
            case json::parse_event_t::key:
                // Which of the two would a reader take?
                if (!keys.back().insert(parsed.get<std::string>()).second) throw OutOfBounds{"a key given twice"};
                break;
            default:
                break;
        }
        return true;
    };
    try {
        json document = json::parse(text, check, false);
        if (!document.is_discarded()) return document;
        error = "not a JSON document";
    } catch (const OutOfBounds& bound) {
        error = bound.why;
    }
    return std::nullopt;
}
