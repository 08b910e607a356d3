// A saved document's methods rows, as a comparison reads them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "documents/saved/document_fields.h"
#include "model/comparison.h"
#include "model/history.h"
#include "model/report.h"
#include "model/thresholds.h"

// The schema from which every methods row holds its every run.
constexpr int kEveryMethodRunSchema = 6;

// The methods rows' counted throughput cycles: every run counted again by
// the one rule where the document has them (schema 6 on, where every row
// must), else the runs it counted (run_cycles), which pass the floor rule
// all the same, each row's against its record, if the document's record
// holds one, by the invocation's verdict as the kernels' runs give it: on
// a core busy throughout, a row without one gives no figure, and on a
// quiet one the shape of a row's runs is its own.
// A document without rows, or rows without a figure, give none. None, with
// why, for rows that are not rows.
std::optional<std::vector<RoutineCycles>> MethodCycles(const DocumentFields& document, int schema,
                                                       const ProcessorRecord& record, CoreVerdict verdict,
                                                       const Thresholds& thresholds, std::string& error);
