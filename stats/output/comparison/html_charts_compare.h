// The page's charts of results side by side (compare's files, or a
// baseline and this run), beside the table of their numbers.
#pragma once

#include <string>

#include "model/comparison.h"

// Per routine, each result's figure; then every ratio to the first result,
// with the noise band.
std::string ComparisonFigures(const ResultsComparison& comparison);
