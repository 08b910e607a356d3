// Pieces of the text format that its reports and the page share.
#pragma once

#include <optional>
#include <string>

#include "model/report.h"
#include "output/table.h"

// "6.000 [5.999, 6.001]".
std::string WithCi(const Summary& summary);

// A routine's word for a missing figure in a table's cell: "no figure",
// "not measured".
std::string NoFigure(const RoutineResult& routine);

// Why a routine has no figure, in the analysis' words ("slowed
// throughout: ..."); "not measured" for a routine not reached.
std::string NoFigureReason(const RoutineResult& routine);

// "Interrupted ..." lines: what a signal cut short and what it kept from running.
std::string InterruptionText(const std::optional<Interruption>& interrupted);

// The table with its columns aligned, each cell made printable, and its
// notes after it.
std::string AlignedText(const Table& table);
