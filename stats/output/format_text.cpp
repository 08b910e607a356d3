// The text format: a run's report, a sweep's and a comparison's for a
// terminal on stdout, and the warnings, one line each, for stderr.
#include "output/formats.h"
#include "output/text_comparison.h"
#include "output/text_run.h"
#include "output/text_sweep.h"

const Renderer kTextRenderer = {RunText, SweepText, ComparisonText};

std::string FormatWarnings(const Report& report) {
    std::string text;
    for (const Warning& warning : report.warnings) text += "test64-stats: warning: " + warning.message + "\n";
    return text;
}

std::string FormatWarnings(const Sweep& sweep) {
    std::string text;
    for (const ProcessorRun& processor : sweep.processors)
        for (const Warning& warning : processor.report.warnings)
            text += "test64-stats: processor " + std::to_string(processor.cpu) + ": warning: " + warning.message + "\n";
    return text;
}
