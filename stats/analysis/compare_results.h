// Results side by side, by one rule: each routine's cycles in each result,
// and every result after the first against the first. compare FILE... is
// the comparison of the files; --baseline FILE that of [FILE, this run].
#pragma once

#include <string>
#include <vector>

#include "model/comparison.h"
#include "model/report.h"

// Why two results' cycles do not compare: on the same processor, probe
// floors more than the shared bound apart, whichever result is first (one
// of them was taken while other work held the core throughout, and its
// floor is a busy one). A result whose runs gave no figure has none to
// compare, and says why in its cell. The probe's figure is a property of the
// microarchitecture (its ADD throughput), so between different processors
// a difference says nothing of a shared core, and only each result's own
// verdict counts. Empty when they compare.
std::string WhyNotComparable(const ComparedResult& first, const ComparedResult& other);

// The routines of all results, the kernels first, then the methods' rows in
// the order the results have them; results.size() >= 1. A routine that a
// result lacks, or has no counted run of, is missing there (with why), and
// the others still compare.
ResultsComparison CompareResults(const std::vector<ComparedResult>& results);

// This run as a comparison reads it: "this run", "the current run".
ComparedResult AsCompared(const Report& report);

// [baseline, this run] compared: the one shape that compare gives too. The
// baseline keeps its label; its sentences call it "the baseline".
ResultsComparison CompareWithBaseline(const Report& report, ComparedResult baseline);
