// What `show` renders of a saved run or sweep: the report its invocation
// made, the runs analysed again by today's rules under the options of its
// command line, against the record it carries.
#pragma once

#include <optional>
#include <string>

#include "documents/saved_run.h"
#include "model/report.h"
#include "model/thresholds.h"

// The run's report; none, with why, when its command line is none of this
// program's. A baseline it was compared with is read again where the file
// still is; where it is not, a warning says the comparison is left out.
// A sweep's processor's was pinned to it.
std::optional<Report> ShownReport(const SavedRun& run, const Thresholds& thresholds, std::string& error,
                                  std::optional<unsigned> pinned = std::nullopt);

// The sweep's: each processor's report, and what stopped it.
std::optional<Sweep> ShownSweep(const SavedDocument& sweep, const Thresholds& thresholds, std::string& error);
