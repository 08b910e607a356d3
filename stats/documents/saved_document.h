// A saved --json document, for compare and --baseline: read within
// bounds, checked field by field, and turned into the runs it counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "documents/document_bounds.h"
#include "model/comparison.h"
#include "model/history.h"
#include "model/report.h"

// Reads and checks a saved document; on failure, error says what is wrong
// with it in a few words (any text quoted from the file is short and
// printable), and nothing is returned. A file larger than
// kMaxBaselineBytes, or one that is neither a regular file nor a pipe, is
// refused without reading it. The result is named after the file
// ("a.json"). Its kernels are judged by the record the document carries
// (a run kept in a history), or without one by `record`, if given.
std::optional<ComparedResult> LoadSavedResult(const std::string& path, const Thresholds& thresholds, std::string& error,
                                              const ProcessorRecord* record = nullptr);

// The same, from the document's text, named label. Each routine's counted
// runs are chosen by the rules this program counts its own by, under the
// thresholds; a routine without one is kept, with why.
std::optional<ComparedResult> ParseSavedResult(const std::string& text, const Thresholds& thresholds,
                                               std::string& error, const std::string& label = "the document");
