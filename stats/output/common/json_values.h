// The pieces of the --json documents that every kind of result shares.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "model/comparison.h"
#include "model/json_nulls.h"
#include "model/summary.h"
#include "model/thresholds.h"

// The document as text, indented, invalid UTF-8 replaced.
std::string JsonText(const nlohmann::json& document);

// A summary's estimators; null for none.
nlohmann::json SummaryJson(const Summary& summary);
nlohmann::json SummaryOrNull(const std::optional<Summary>& summary);

// One routine against the first result: the ratio with its interval, the
// p-value and the verdict; null for none.
nlohmann::json ComparisonJson(const std::optional<Comparison>& comparison);

// Every bound the rules judged by, each under its own key.
nlohmann::json ThresholdsJson(const Thresholds& thresholds);
