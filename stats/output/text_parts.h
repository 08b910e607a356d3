// Pieces of the text format that a run's report and a sweep's both show.
#pragma once

#include <optional>
#include <string>

#include "model/report.h"
#include "output/table.h"

// The context of a run, a line each: what ran, where, at what clock, on
// what core, and what a signal cut short.
std::string ContextText(const Report& report);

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

// A histogram of each kernel's counted runs; heading goes before each title.
std::string HistogramsText(const Report& report, const std::string& heading);

// The table with its columns aligned, each cell made printable, and its
// notes after it.
std::string AlignedText(const Table& table);

// format_text_sweep.cpp: a --cpus sweep, a row per processor: its core type
// and siblings, each kernel's cycles, its clock and core, and which
// kernels' figures set it apart; then each processor's comparison,
// histograms and methods table, as asked.
std::string SweepText(const Sweep& sweep);

// format_text_comparison.cpp: results side by side (compare's files, or a
// baseline and this run): each result's processor and why it does not
// compare, then a row per routine and a column per result, from the table
// that Markdown renders.
std::string ComparisonText(const ResultsComparison& comparison);
