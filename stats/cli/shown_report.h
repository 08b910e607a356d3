// What `show` renders of a saved run or sweep: the report its invocation
// made, the runs analysed again by today's rules under the options of its
// command line, against the record it carries.
#pragma once

#include <optional>
#include <string>

#include "documents/saved/saved_run.h"
#include "model/report.h"
#include "model/thresholds.h"

// A baseline that the user named (show FILE --baseline B), or none.
struct NamedBaseline {
    std::string path;
    const ComparedResult* result = nullptr;
};

// The run's report; none, with why, when its command line is none of this
// program's. It is compared with the baseline the user names, never with
// the file its command line names: a note says what the document compared
// with, and a warning when the baseline given is not the one it compared
// with. A sweep's processor's was pinned to it. The runs, and the record
// beside them, are judged by the bounds the runs carry (SavedRun::JudgeBy).
std::optional<Report> ShownReport(const SavedRun& run, const NamedBaseline& baseline, std::string& error,
                                  std::optional<unsigned> pinned = std::nullopt);

// The sweep's: each processor's report, and what stopped it.
std::optional<Sweep> ShownSweep(const SavedDocument& sweep, const NamedBaseline& baseline, std::string& error);
