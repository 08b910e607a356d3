// An older saved --json document (schema 2 to 6), for compare and
// --baseline: the columns its writer derived from each run, checked field
// by field and turned into the runs it counted. A later document holds the
// runs themselves, and is read as `show` reads it (saved_run.h).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "model/comparison.h"
#include "model/history.h"
#include "model/thresholds.h"

// The result named label that a document of that schema (2 to 6,
// checked by the caller) gives. Each routine's counted
// runs are chosen by the rules this program counts its own by, under the
// thresholds, with the flags worked out again by today's bounds where the
// document holds what they came from; a routine without one is kept, with
// why. Its kernels are judged by the record the document carries (a run
// kept in a history), or without one by `record`, if given. None, with
// why in a few words (any text quoted from the file short and printable).
std::optional<ComparedResult> ColumnDocumentResult(const nlohmann::json& document, int schema, const std::string& label,
                                                   const Thresholds& thresholds, const ProcessorRecord* record,
                                                   std::string& error);
