#include "cli/show_command.h"

#include <cstdio>
#include <optional>

#include "cli/parse_options.h"
#include "cli/saved_result.h"
#include "cli/shown_report.h"
#include "cli/write_result.h"
#include "documents/saved/saved_run.h"
#include "model/printable_text.h"

int RunShow(const ShowOptions& options, const Thresholds& thresholds) {
    std::string error;
    std::optional<ComparedResult> baseline;
    if (options.baselinePath) {
        baseline = LoadSavedResult(*options.baselinePath, thresholds, error);
        if (!baseline) {
            std::fprintf(stderr, "test64-stats: show: baseline %s: %s\n", Printable(*options.baselinePath).c_str(),
                         error.c_str());
            return kUsageError;
        }
        baseline->Name(*options.baselinePath);
    }
    const NamedBaseline named{options.baselinePath.value_or(""), baseline ? &*baseline : nullptr};
    std::optional<SavedDocument> saved = ReadSavedRun(options.file, error);
    if (saved) saved->JudgeBy(thresholds);
    if (saved && saved->run) {
        if (const std::optional<Report> report = ShownReport(*saved->run, named, error))
            return WriteResult(options.format, *report);
    } else if (saved) {
        if (const std::optional<Sweep> sweep = ShownSweep(*saved, named, error))
            return WriteResult(options.format, *sweep);
    }
    std::fprintf(stderr, "test64-stats: show: %s: %s\n", Printable(options.file).c_str(), error.c_str());
    return kUsageError;
}
