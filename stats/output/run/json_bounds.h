// The methods' bounds in the run document: each row's, and what each unit
// cost on the processor that ran them.
#pragma once

#include <nlohmann/json.hpp>

#include "model/report.h"

nlohmann::json BoundJson(const MethodOnly& row);
nlohmann::json UnitsJson(const UnitCosts& costs);
