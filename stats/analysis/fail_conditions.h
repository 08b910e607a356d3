// --fail-on: which of the conditions a result meets, each with why in a
// few words, for a script's exit status. "Not comparable" and a routine
// not measured never count as slower or missing.
#pragma once

#include <string>
#include <vector>

#include "model/comparison.h"
#include "model/options.h"
#include "model/report.h"

// "slower", "slower:5" (percent), "busy", "missing": the condition, or
// none, with why in error.
std::optional<FailCondition> FailConditionNamed(const std::string& text, std::string& error);

// The conditions as given and what they found in the result, for the
// result to carry; none without conditions.
template <typename Result>
std::optional<GateOutcome> Gate(const std::vector<FailCondition>& conditions, const Result& result);

// Why each condition is met by the result ("long x1.052 [1.049, 1.055]
// slower than the baseline"), each once; empty when none is.
std::vector<std::string> MetConditions(const std::vector<FailCondition>& conditions, const Report& report);
std::vector<std::string> MetConditions(const std::vector<FailCondition>& conditions, const Sweep& sweep);
std::vector<std::string> MetConditions(const std::vector<FailCondition>& conditions,
                                       const ResultsComparison& comparison);
