// A saved --json document as a comparison reads it (compare, --baseline,
// show --baseline): one reader for every schema from 2. A document that
// holds every run as measured (schema 7 on) is analysed again as `show`
// analyses it, so that the two count one file alike; an older one gives
// the columns its writer derived from each run.
#pragma once

#include <optional>
#include <string>

#include "model/comparison.h"
#include "model/history.h"
#include "model/thresholds.h"

// The document at path, named after the file ("a.json"); none, with why
// in a few words. Its runs are judged by the record it carries (a run kept
// in a history), or without one by `record`, if given.
std::optional<ComparedResult> LoadSavedResult(const std::string& path, const Thresholds& thresholds, std::string& error,
                                              const ProcessorRecord* record = nullptr);

// The same, from the document's text, named label.
std::optional<ComparedResult> ParseSavedResult(const std::string& text, const Thresholds& thresholds,
                                               std::string& error, const std::string& label = "the document");
