#include "documents/bounded_json.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "documents/document_bounds.h"
#include "documents/read_within.h"
#include "model/printable_text.h"

namespace {

using nlohmann::json;

// Builds the document as the parser reads it, into a value the caller
// owns, and stops the parse at the first bound broken: a deep document is
// refused before it is built.
class BoundedBuilder : public nlohmann::json_sax<json> {
public:
    BoundedBuilder(json& root, std::string& error) : root_(root), error_(error) {}

    bool null() override { return Place(nullptr) != nullptr; }
    bool boolean(bool value) override { return Place(value) != nullptr; }
    bool number_integer(number_integer_t value) override { return Place(value) != nullptr; }
    bool number_unsigned(number_unsigned_t value) override { return Place(value) != nullptr; }
    bool number_float(number_float_t value, const string_t&) override { return Place(value) != nullptr; }
    bool string(string_t& value) override { return Place(std::move(value)) != nullptr; }
    bool binary(binary_t&) override { return Place(nullptr) != nullptr; }  // no JSON text has one
    bool start_object(std::size_t) override { return Open(json::object()); }
    bool start_array(std::size_t) override { return Open(json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& key) override {
        Frame& here = open_.back();
        // A key given twice: which of the two would a reader take?
        if (!here.keys.insert(key).second) {
            std::string path;
            for (const Frame& frame : open_)
                if (frame.value->is_object() && &frame != &here) path += frame.key + ".";
            error_ = Excerpt(path + key, 60) + " given twice: not a test64-stats --json document";
            return false;
        }
        here.key = key;
        return true;
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) override {
        if (e.id == 406)  // a number too large for a double (1e999)
            error_ = "not a JSON document (a number out of range: '" + Excerpt(token) + "')";
        else
            error_ = "not a JSON document (syntax error at byte " + std::to_string(position) + ")";
        return false;
    }

private:
    struct Frame {
        json* value;                           // the object or array being read
        std::string key;                       // the member being read, in an object
        std::unordered_set<std::string> keys;  // those read so far
    };

    // The value where the parser is: the document, an array's next
    // element or the member being read. Only the innermost open value is
    // pointed to, and nothing is added beside it while it is open.
    json* Place(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& here = open_.back();
        if (here.value->is_array()) {
            here.value->push_back(std::move(value));
            return &here.value->back();
        }
        json& member = (*here.value)[here.key];
        member = std::move(value);
        return &member;
    }

    bool Open(json value) {
        if (open_.size() >= static_cast<std::size_t>(kMaxBaselineDepth)) {
            error_ =
                "nested more than " + std::to_string(kMaxBaselineDepth) + " deep: not a test64-stats --json document";
            return false;
        }
        open_.push_back({Place(std::move(value)), "", {}});
        return true;
    }

    bool Close() {
        open_.pop_back();
        return true;
    }

    json& root_;
    std::string& error_;
    std::vector<Frame> open_;  // innermost last
};

// The text, a stream or a string, parsed within the bounds.
template <typename Text>
std::optional<BoundedJson> Parsed(Text& text, std::string& error) {
    std::optional<BoundedJson> document(std::in_place);
    BoundedBuilder builder(**document, error);
    if (!json::sax_parse(text, &builder)) return std::nullopt;
    return document;
}

}  // namespace

std::optional<BoundedJson> ParseBounded(std::istream& text, std::string& error) { return Parsed(text, error); }

// Read in place: a copy into a stream would hold a large document twice.
std::optional<BoundedJson> ParseBounded(const std::string& text, std::string& error) { return Parsed(text, error); }

std::optional<BoundedJson> ReadBounded(const std::string& path, std::string& error) {
    BoundedFile file(path, kMaxBaselineBytes);
    std::istream stream(&file);
    std::optional<BoundedJson> document = file.Error().empty() ? ParseBounded(stream, error) : std::nullopt;
    // The file's own fault (too large, unreadable) says more than the
    // parser's word on a text cut short.
    if (!file.Error().empty()) {
        error = file.Error();
        return std::nullopt;
    }
    return document;
}
