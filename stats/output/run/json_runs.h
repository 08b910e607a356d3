// A routine's runs in a run's --json document: the columns of
// model/run_columns.h, one value a run.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "model/report.h"

// The measured columns, or the derived, each under its key; a column of
// probe legs as an object of one column a leg, by the legs' names.
nlohmann::json RunColumnsJson(const std::vector<MeasuredRun>& runs, bool measured,
                              const std::vector<std::string>& legNames);
