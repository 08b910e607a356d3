// A saved document's methods rows, as a comparison reads them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "documents/document_fields.h"
#include "model/comparison.h"
#include "model/thresholds.h"

// The methods rows' counted throughput cycles: every run counted again by
// the one rule where the document has them (schema 6 on), else the runs it
// counted (run_cycles); a document without them, or rows without a
// figure, give none. None, with why, for rows that are not rows.
std::optional<std::vector<RoutineCycles>> MethodCycles(const DocumentFields& document, const Thresholds& thresholds,
                                                       std::string& error);
