#include "documents/saved/document_fields.h"

#include <algorithm>

#include "model/document_keys.h"
#include "model/printable_text.h"

namespace {

using nlohmann::json;
using namespace document_keys;

template <std::size_t N>
bool IsOneOf(const std::array<const char*, N>& fields, const std::string& key) {
    return std::any_of(fields.begin(), fields.end(), [&](const char* field) { return key == field; });
}

// The member of that key where it is a scalar, or none.
std::optional<json> ScalarAt(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || object.at(key).is_structured()) return std::nullopt;
    return object.at(key);
}

// An array's values, a nested container read as null.
DocumentFields::Values ScalarsOf(const json& array) {
    DocumentFields::Values values;
    values.reserve(array.size());
    for (const json& value : array) values.push_back(value.is_structured() ? json(nullptr) : value);
    return values;
}

// The scalar members of each object in the list at object[key].
std::vector<std::map<std::string, json>> ObjectsIn(const json& object, const char* key) {
    std::vector<std::map<std::string, json>> objects;
    if (!object.is_object() || !object.contains(key) || !object.at(key).is_array()) return objects;
    for (const json& element : object.at(key)) {
        if (!element.is_object()) continue;
        std::map<std::string, json>& fields = objects.emplace_back();
        for (const auto& [name, value] : element.items())
            if (!value.is_structured()) fields[name] = value;
    }
    return objects;
}

DocumentFields::MethodRow RowOf(const json& row) {
    DocumentFields::MethodRow fields;
    fields.object = row.is_object();
    if (!fields.object) return fields;
    fields.name = ScalarAt(row, kName);
    fields.operands = ScalarAt(row, kOperands);
    for (const auto& [key, value] : row.items()) {
        if (key == kRunCycles) {
            fields.runCycles = true;
            fields.runCyclesArray = value.is_array();
            if (value.is_array()) fields.cycles = ScalarsOf(value);
        } else if (IsOneOf(kMethodRunFields, key) || IsOneOf(kRejudgeFields, key)) {
            std::optional<DocumentFields::Values>& field = fields.runFields[key];  // there, and no array
            if (value.is_array()) field = ScalarsOf(value);
        }
    }
    return fields;
}

}  // namespace

DocumentFields DocumentFieldsOf(const json& document) {
    DocumentFields fields;
    if (!document.is_object()) return fields;
    fields.schemaVersion = ScalarAt(document, kSchema);
    // "cpus": null is no sweep: a run's document has none.
    fields.cpus = document.contains(kCpus) && !document.at(kCpus).is_null();
    const json none;
    const json& core = document.contains(kCore) ? document.at(kCore) : none;
    fields.quietProbe = ScalarAt(core, kQuietProbe);
    fields.probeLegs = ObjectsIn(core, kProbeLegs);
    if (document.contains(kProfile)) fields.brand = ScalarAt(document.at(kProfile), kBrand);
    if (document.contains(kMetadata)) {
        const json& metadata = document.at(kMetadata);
        fields.time = ScalarAt(metadata, kMetadataTime);
        fields.host = ScalarAt(metadata, kHost);
        if (metadata.is_object() && metadata.contains(kLabels) && metadata.at(kLabels).is_object())
            for (const auto& [key, value] : metadata.at(kLabels).items())
                if (!value.is_structured()) fields.labels.emplace_back(key, value);
    }
    if (document.contains(kKernels) && document.at(kKernels).is_object())
        for (const auto& [kernel, columns] : document.at(kKernels).items()) {
            if (!columns.is_object()) continue;
            for (const auto& [key, value] : columns.items())
                if (value.is_array() && (IsOneOf(kKernelRunFields, key) || IsOneOf(kRejudgeFields, key)))
                    fields.kernels[kernel][key] = ScalarsOf(value);
        }
    if (document.contains(kMethods)) {
        fields.methods = true;
        fields.methodsArray = document.at(kMethods).is_array();
        if (fields.methodsArray)
            for (const json& row : document.at(kMethods)) fields.methodRows.push_back(RowOf(row));
    }
    if (document.contains(history_keys::kRecord))
        fields.recordFigures = ObjectsIn(document.at(history_keys::kRecord), history_keys::kFigures);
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
