// Pieces of the text format that its reports and the page share.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/report.h"
#include "output/common/table.h"

// "6.000 [5.999, 6.001]".
std::string WithCi(const Summary& summary);

// A routine's word for a missing figure in a table's cell: "no figure",
// "not measured".
std::string NoFigure(const RoutineResult& routine);

// Why a routine has no figure, in the analysis' words ("slowed
// throughout: ..."); "not measured" for a routine not reached.
std::string NoFigureReason(const RoutineResult& routine);

// Why routines have no figure, each reason once with the routines it
// holds for, in the order first seen: "x87 (random, 50-bit m), div
// (random, 50-bit m): the core was busy throughout, ...".
class GroupedReasons {
public:
    void Add(const std::string& reason, const std::string& routine);
    // A line a reason, its routines after the lead.
    std::vector<std::string> Lines(const std::string& lead = "") const;

private:
    std::vector<std::pair<std::string, std::vector<std::string>>> reasons_;
};

// "Interrupted ..." lines: what a signal cut short and what it kept from running.
std::string InterruptionText(const std::optional<Interruption>& interrupted);

// Where a result came from, in one line: "Ran 2026-12-14T17:20:05Z on
// ci-runner-1 by test64-stats 1.0.0, as test64-stats --pin 1 --meta
// commit=4f2a9c1 (labels: commit=4f2a9c1)"; each part only when known, ""
// when none is.
std::string ProvenanceText(const RunMetadata& metadata);

// The --fail-on outcome in one line: "--fail-on slower:5 busy: passed, none
// met", or "--fail-on busy: failed: busy: the core was busy throughout".
std::string GateText(const GateOutcome& gate);

// "0-2,4,6-14": processors in order, runs of them as ranges.
std::string CpuRanges(std::vector<unsigned> cpus);

// What the processors read before the runs: "quiet 0-2,4-14; above 3 (add
// +31%), 11 (pmuludq +12%)".
std::string ReadingsText(const std::vector<CandidateReading>& readings);

// Where the runs ran and why, after "Thread: ": "pinned to processor 7,
// chosen by the probe ...", and any moves.
std::string PlacementText(const Placement& placement);
