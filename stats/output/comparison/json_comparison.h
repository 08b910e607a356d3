// Results side by side as JSON: compare's document, and the comparison
// with a baseline inside a run's.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "model/comparison.h"
#include "model/report.h"

// A --baseline run's comparison object: each routine's ratio, keyed by the
// routine as this run has it, null where there is none; null without a
// baseline.
nlohmann::json BaselineJson(const Report& report);

// compare's document: each file, each routine's figure in each, and every
// later file against the first.
std::string ComparisonJsonText(const ResultsComparison& comparison);
