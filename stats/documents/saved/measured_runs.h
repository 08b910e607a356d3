// A routine's runs in a saved run's document as the engine measured them:
// the measured columns of model/run_columns.h, each value within its
// column's bounds, one a run.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/samples.h"

// The runs of the group, into samples, their keys as schema 7 wrote them
// where prefixed; a Fault (saved_json.h) where a column is missing, is not
// one a run or holds a value out of its bounds. A probe leg the document
// lacks (one added since) reads as not measured.
void MeasuredRuns(const nlohmann::json& group, bool prefixed, RoutineSamples& samples);

// Where a routine's measured runs are: their own group from schema 8, the
// routine's fields in schema 7.
const nlohmann::json& MeasuredGroup(const nlohmann::json& routine, int schema);
