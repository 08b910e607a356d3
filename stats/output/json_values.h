// The pieces of the --json documents that every kind of result shares.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "model/comparison.h"
#include "model/summary.h"

// A value that may be absent: null when it is.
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
nlohmann::json TextOrNull(const std::string& text);

// The document as text, indented, invalid UTF-8 replaced.
std::string JsonText(const nlohmann::json& document);

// A summary's estimators; null for none.
nlohmann::json SummaryJson(const Summary& summary);
nlohmann::json SummaryOrNull(const std::optional<Summary>& summary);

// One routine against the first result: the ratio with its interval, the
// p-value and the verdict; null for none.
nlohmann::json ComparisonJson(const std::optional<Comparison>& comparison);
