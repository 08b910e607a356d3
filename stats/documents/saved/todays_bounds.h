// A saved document's runs judged by this program's bounds, not by the
// bounds of the program that wrote it: each run's flags are worked out
// again from what was measured, where the document holds it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/run_fates.h"
#include "documents/saved/document_fields.h"
#include "model/thresholds.h"

// The values of a per-run field of one routine, or none where the
// document has no such array.
using RunField = std::function<const DocumentFields::Values*(const char* name)>;

// Each run's probe word from its run_probe_excess (schema 3 on) against
// sharedCoreBound, where the routine has it; the flags the writer gave
// stand where it has not, and a run's clock flag always (the calibrations
// came in schema 7, which is read as measured). False, with why, for an
// excess that is not one number a run.
bool JudgeByTodaysBounds(std::vector<MeasuredRun>& runs, const RunField& field, const std::string& where,
                         const Thresholds& thresholds, std::string& error);
