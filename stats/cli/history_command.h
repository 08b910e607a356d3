// A processor's history as the program keeps it: opened before the runs to
// judge them by its record, added to after them, and shown, or started
// afresh, by `test64-stats history`.
#pragma once

#include <string>
#include <vector>

#include "model/history.h"
#include "model/options.h"
#include "model/report.h"
#include "model/thresholds.h"

// True when every processor is online and in the process's affinity mask
// (the one rule for --pin, --cpus and history --cpu); otherwise says which
// is not, on stderr.
bool AllAllowed(const char* option, const std::vector<unsigned>& cpus);

// This processor's history, where one is kept: the folder, what the
// processor is, its record, and what went wrong reading it.
struct History {
    std::string folder;  // "" when none is kept
    ProcessorIdentity identity;
    ProcessorRecord record;
    std::vector<Warning> warnings;
};

// The history of the processor that cpu, the calling thread's, is.
History OpenHistory(const StatsOptions& options, unsigned cpu, const Thresholds& thresholds);

// Adds the invocation to its processor's history, whose record is judged
// by the bounds the report's runs were; a history that cannot be written
// is a warning, and the run's result stands.
void KeepInHistory(const History& history, Report& report);

// test64-stats history: a processor's record and invocations, no runs; or,
// with --forget, its record started afresh.
int RunHistory(const HistoryOptions& options, const Thresholds& thresholds);
