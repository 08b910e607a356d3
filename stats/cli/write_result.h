// A command's result: on stdout in the chosen format with its warnings,
// into each --output file in its own, and the exit status its --fail-on
// conditions give.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/fail_conditions.h"
#include "cli/parse_options.h"
#include "cli/stdout_check.h"
#include "cli/stdout_columns.h"
#include "engine/output_file.h"
#include "model/options.h"
#include "model/printable_text.h"
#include "output/common/display_text.h"
#include "output/formats.h"

// The result on stdout in the chosen format; the warnings after it on
// stderr, where they are seen last, except in JSON, which holds them. Not
// at all when the result was lost, where the one line is the write error.
// Then each output file, replaced whole, its text kFileColumns wide: 0, or 1 when one could not be
// written, with why on stderr.
template <typename Result>
int WriteResult(OutputFormat format, const Result& result, const std::vector<OutputFile>& outputs = {}) {
    SetTextColumns(StdoutColumns());
    WriteToStdout(Render(format, result));
    SetTextColumns(kFileColumns);
    if (format != OutputFormat::Json && FlushStdout()) std::fputs(FormatWarnings(result).c_str(), stderr);
    int status = 0;
    for (const OutputFile& output : outputs) {
        const std::string error = WriteReplacing(output.path, Render(output.format, result));
        if (error.empty()) continue;
        std::fprintf(stderr, "test64-stats: --output %s: %s\n", Printable(output.path).c_str(), error.c_str());
        status = 1;
    }
    return status;
}

// Whether every output file can be written, checked before the runs so
// that a bad path costs no runs: 0; kUsageError for one of the histories
// kept in historyFolder ("" when none is kept); 1 for a destination that
// cannot be written; with why on stderr.
int CheckOutputs(const std::vector<OutputFile>& outputs, const std::string& historyFolder);

// kConditionMet, with each reason on a line of stderr, when the result
// met a --fail-on condition (its gate); otherwise 0.
template <typename Result>
int ConditionStatus(const Result& result) {
    if (!result.gate) return 0;
    for (const std::string& reason : result.gate->met)
        std::fprintf(stderr, "test64-stats: --fail-on: %s\n", reason.c_str());
    return result.gate->met.empty() ? 0 : kConditionMet;
}
