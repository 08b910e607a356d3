// How the reader of a saved run's whole document takes its values: each
// where it belongs and of its type, or a Fault that says what is wrong in
// a few words.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/placement.h"

#include "system_profile.h"

namespace saved_json {

// What is wrong with the document, in a few words.
struct Fault {
    std::string why;
};

inline const nlohmann::json& At(const nlohmann::json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) throw Fault{"no " + std::string(key)};
    return object.at(key);
}

template <typename T>
T Get(const nlohmann::json& object, const char* key) {
    try {
        return At(object, key).get<T>();
    } catch (const nlohmann::json::exception&) {
        throw Fault{std::string(key) + " is not what it should be"};
    }
}

// The profile a document gives, as the system's profile.
std::shared_ptr<SystemProfile> ProfileOf(const nlohmann::json& profile);

// The processors a document read before its runs; where its runs ran (none
// for a run pinned by --pin, or of a schema before placements).
std::vector<CandidateReading> ReadingsOf(const nlohmann::json& readings);
std::optional<Placement> PlacementOf(const nlohmann::json& document);

}  // namespace saved_json
