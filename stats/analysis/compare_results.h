// Results side by side, by one rule: each routine's cycles in each result,
// and every result after the first against the first. compare FILE... is
// the comparison of the files; --baseline FILE that of [FILE, this run].
#pragma once

#include <string>
#include <vector>

#include "model/comparison.h"
#include "model/report.h"

// The routines of all results, the kernels first, then the methods' rows in
// the order the results have them; results.size() >= 1. A routine that a
// result lacks, or has no counted run of, is missing there (with why), and
// the others still compare. A figure stands on its own routine's quiet
// floor, which the runs' rule checked, so two figures compare whatever the
// probe read beside other routines in either invocation. Each figure and
// verdict is by the bounds of the first result, the one the others are
// compared against.
ResultsComparison CompareResults(const std::vector<ComparedResult>& results);

// This run as a comparison reads it: "this run", "the current run", with
// the bounds it was judged by.
ComparedResult AsCompared(const Report& report);

// [baseline, this run] compared: the one shape that compare gives too.
ResultsComparison CompareWithBaseline(const Report& report, const ComparedResult& baseline);
