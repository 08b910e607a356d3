// A saved document's runs judged by this program's bounds, not by the
// bounds of the program that wrote it: each run's flags are worked out
// again from what was measured, where the document holds it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/run_fates.h"
#include "documents/document_fields.h"
#include "model/thresholds.h"

// The values of a per-run field of one routine, or none where the
// document has no such array.
using RunField = std::function<const DocumentFields::Values*(const char* name)>;

// Each run's probe word from its run_probe_excess against sharedCoreBound,
// and its clock's from its run_clock_before and run_clock_after against the
// clock's stability bound, where the routine has those fields; the flags
// the writer gave stand where it has not. False, with why, for a field
// that is not one number a run (a factor within the clock's bounds).
bool JudgeByTodaysBounds(std::vector<MeasuredRun>& runs, const RunField& field, const std::string& where,
                         const Thresholds& thresholds, std::string& error);
