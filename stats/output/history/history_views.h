// A processor's history for people: its record in words, its invocations
// as one table (which the text, Markdown, CSV and the page render), and
// the page's time chart of how often and how much other work slowed the
// core, with the record as a line.
#pragma once

#include <string>
#include <vector>

#include "model/history.h"
#include "output/common/table.h"

// The record a figure a line, after "Record:": "  short 6.001 [5.999,
// 6.004] (17 invocations since 2026-12-14)", the routines first, then the
// probe's legs; or the one line that says there is none yet.
std::vector<std::string> RecordLines(const ProcessorHistory& history);

// How a figure and a count go into cells: one cell each for people to read
// ("6.001 [5.999, 6.004]", "12 of 120"), or each number in a cell of its
// own, for a spreadsheet (CSV).
enum class HistoryCells { Combined, Numbers };

// What a routine's column header says after its name.
inline constexpr char kFigureUnits[] = " (cycles per product)";

// A row per invocation, in order.
Table HistoryTable(const ProcessorHistory& history, HistoryCells cells = HistoryCells::Combined);

// A row per processor of a folder of histories: its key, brand, how many
// invocations from when to when, its hosts and its record.
Table HistoryListTable(const HistoryListing& listing);

// The history in text: the processor, its record, the table, the lines
// skipped.
std::string HistoryText(const ProcessorHistory& history);

// The page's charts: the share of the runs that other work slowed in each
// invocation, and each kernel's figure against its record, over time.
std::string HistoryCharts(const ProcessorHistory& history);
