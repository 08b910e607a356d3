// Values that may be absent, as JSON: null where they are.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

template <typename T>
nlohmann::json OrNull(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// A value that is there only when present says so: null when it is not.
template <typename T>
nlohmann::json OrNull(bool present, const T& value) {
    return present ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// A text that may be empty: null when it is.
inline nlohmann::json TextOrNull(const std::string& text) { return OrNull(!text.empty(), text); }
