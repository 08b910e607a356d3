#include "documents/document_fields.h"

#include <algorithm>
#include <unordered_set>

#include "model/document_keys.h"
#include "model/printable_text.h"

namespace {

using nlohmann::json;
using namespace document_keys;

// The kernels' per-run arrays that the comparison reads.
template <std::size_t N>
bool IsOneOf(const std::array<const char*, N>& fields, const std::string& key) {
    return std::any_of(fields.begin(), fields.end(), [&](const char* field) { return key == field; });
}

class FieldReader : public nlohmann::json_sax<json> {
public:
    FieldReader(DocumentFields& fields, int maxDepth, std::string& error)
        : fields_(fields), maxDepth_(maxDepth), error_(error) {}

    bool null() override { return Scalar(json(nullptr)); }
    bool boolean(bool value) override { return Scalar(json(value)); }
    bool number_integer(number_integer_t value) override { return Scalar(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Scalar(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return Scalar(json(value)); }
    bool string(string_t& value) override { return Scalar(json(std::move(value))); }
    bool binary(binary_t&) override { return Scalar(json(nullptr)); }
    bool start_object(std::size_t) override { return Open(false); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& key) override {
        Frame& here = frames_.back();
        // A key given twice: which of the two would a reader take?
        if (!here.keys.insert(key).second) {
            std::string path;
            for (const Frame& frame : frames_)
                if (!frame.array && &frame != &here) path += frame.key + ".";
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
        bool array = false;
        std::string key;                            // the member being read, in an object
        std::unordered_set<std::string> keys;       // those read so far
        // Points into fields_. It stays valid because map nodes do not move, and a new method row
        // is added only after the arrays of the row before it have closed.
        DocumentFields::Values* collect = nullptr;  // where an array's scalars go
    };

    // The key of frame `depth`, or "" past the frames.
    const std::string& Key(std::size_t depth) const {
        // Static because the function returns a reference, which must not point to a temporary.
        static const std::string none;
        return depth < frames_.size() ? frames_[depth].key : none;
    }

    // What a scalar or a container at the current place is to the fields.
    bool Scalar(json value) {
        if (frames_.empty()) return true;
        const std::size_t depth = frames_.size();
        Frame& here = frames_.back();
        const std::string& top = Key(0);
        if (here.array) {
            if (here.collect) here.collect->push_back(std::move(value));
            if (depth == 2 && top == kMethods) fields_.methodRows.emplace_back();  // a row that is no object
            return true;
        }
        if (depth == 1) {
            if (top == kSchema) fields_.schemaVersion = std::move(value);
            // "cpus": null is no sweep: a run's document has none.
            if (top == kCpus) fields_.cpus = !value.is_null();
            if (top == kMethods) fields_.methods = true;
        } else if (depth == 2 && top == kCore) {
            if (here.key == kQuietProbe) fields_.quietProbe = std::move(value);
        } else if (depth == 2 && top == kProfile && here.key == kBrand) {
            fields_.brand = std::move(value);
        } else if (depth == 2 && top == kMetadata && (here.key == kMetadataTime || here.key == kHost)) {
            (here.key == kHost ? fields_.host : fields_.time) = std::move(value);
        } else if (depth == 3 && top == kMetadata && Key(1) == kLabels) {
            fields_.labels.emplace_back(here.key, std::move(value));
        } else if (depth == 4 && top == history_keys::kRecord && Key(1) == history_keys::kFigures && frames_[2].array) {
            fields_.recordFigures.back()[here.key] = std::move(value);
        } else if (depth == 4 && top == kCore && Key(1) == kProbeLegs && frames_[2].array) {
            fields_.probeLegs.back()[here.key] = std::move(value);
        } else if (depth == 3 && top == kMethods && frames_[1].array) {
            DocumentFields::MethodRow& row = fields_.methodRows.back();
            if (here.key == kName) row.name = std::move(value);
            if (here.key == kOperands) row.operands = std::move(value);
            if (here.key == kRunCycles) row.runCycles = true;
            if (IsOneOf(kMethodRunFields, here.key) || IsOneOf(kRejudgeFields, here.key))
                row.runFields[here.key].reset();  // there, and no array
        }
        return true;
    }

    bool Open(bool array) {
        if (static_cast<int>(frames_.size()) >= maxDepth_) {
            error_ = "nested more than " + std::to_string(maxDepth_) + " deep: not a test64-stats --json document";
            return false;
        }
        Frame frame{array, "", {}, nullptr};
        const std::size_t depth = frames_.size();
        const std::string& top = Key(0);
        if (depth > 0 && frames_.back().array && frames_.back().collect) {
            frames_.back().collect->push_back(json(nullptr));  // a container where a scalar belongs
        } else if (depth == 1) {
            if (top == kCpus) fields_.cpus = true;
            if (top == kMethods) fields_.methods = true, fields_.methodsArray = array;
        } else if (depth == 2 && top == kMethods && frames_[1].array) {
            fields_.methodRows.emplace_back().object = !array;
        } else if (depth == 3 && top == history_keys::kRecord && Key(1) == history_keys::kFigures && frames_[2].array &&
                   !array) {
            fields_.recordFigures.emplace_back();
        } else if (depth == 3 && top == kCore && Key(1) == kProbeLegs && frames_[2].array && !array) {
            fields_.probeLegs.emplace_back();
        } else if (depth == 3 && top == kKernels && array &&
                   (IsOneOf(kKernelRunFields, Key(2)) || IsOneOf(kRejudgeFields, Key(2)))) {
            frame.collect = &fields_.kernels[Key(1)][Key(2)];
        } else if (depth == 3 && top == kMethods && frames_[1].array && Key(2) == kRunCycles) {
            fields_.methodRows.back().runCycles = true;
            fields_.methodRows.back().runCyclesArray = array;
            if (array) frame.collect = &fields_.methodRows.back().cycles;
        } else if (depth == 3 && top == kMethods && frames_[1].array &&
                   (IsOneOf(kMethodRunFields, Key(2)) || IsOneOf(kRejudgeFields, Key(2)))) {
            std::optional<DocumentFields::Values>& field = fields_.methodRows.back().runFields[Key(2)];
            field.reset();
            if (array) frame.collect = &field.emplace();
        }
        frames_.push_back(std::move(frame));
        return true;
    }

    bool Close() {
        frames_.pop_back();
        return true;
    }

    DocumentFields& fields_;
    const int maxDepth_;
    std::string& error_;
    // Outermost first: frames_[0] is the document's root, and frames_[1] is the container being
    // read under the root's current key.
    std::vector<Frame> frames_;
};

}  // namespace

std::optional<DocumentFields> ReadDocumentFields(std::istream& text, int maxDepth, std::string& error) {
    DocumentFields fields;
    FieldReader reader(fields, maxDepth, error);
    if (!json::sax_parse(text, &reader)) return std::nullopt;
    return fields;
}

bool OneValueARun(const std::vector<std::pair<const char*, const DocumentFields::Values*>>& columns,
                  const std::string& where, std::string& error) {
    for (const auto& [name, values] : columns) {
        if (values->size() == columns.front().second->size()) continue;
        std::string names;
        for (std::size_t i = 0; i < columns.size(); ++i)
            names += (i == 0 ? "" : i + 1 == columns.size() ? " and " : ", ") + std::string(columns[i].first);
        error = where + names + " differ in length";
        return false;
    }
    return true;
}
