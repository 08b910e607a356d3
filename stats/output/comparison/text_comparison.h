// Results side by side for a terminal.
#pragma once

#include <string>

#include "model/comparison.h"

// compare's files, or a baseline and this run: each result's processor and
// why it does not compare, then a row per routine and a column per result,
// from the table that Markdown renders.
std::string ComparisonText(const ResultsComparison& comparison);
// The same under a heading that names what it is of: "Processor 3: ".
std::string ComparisonText(const ResultsComparison& comparison, const std::string& heading);

// The comparison in one line: each later result's verdicts against the
// first, counted ("Against reference.json, other.json: 2 slower; b.json: 1
// no change, 1 missing").
std::string ComparisonSummary(const ResultsComparison& comparison);
