// A command's result on stdout in the chosen format, and its warnings.
#pragma once

#include <cstdio>

#include "cli/stdout_check.h"
#include "model/options.h"
#include "output/formats.h"

// The result on stdout in the chosen format; the warnings after it on
// stderr, where they are seen last, except in JSON, which holds them. Not
// at all when the result was lost, where the one line is the write error.
template <typename Result>
void WriteResult(OutputFormat format, const Result& result) {
    WriteToStdout(Render(format, result));
    if (format != OutputFormat::Json && FlushStdout()) std::fputs(FormatWarnings(result).c_str(), stderr);
}
