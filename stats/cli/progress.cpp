#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

#include "engine/system.h"
#include "model/text_format.h"
#include "output/common/display_text.h"

namespace {

// The width the last line was written for.
int shownColumns = 0;

}  // namespace

// Three less than the width, so that the line never wraps, each rewrite
// covers the last, and the "^C" that the terminal echoes after it on
// Ctrl-C stays on its line. The width is read for every line: read once,
// a narrowed terminal would wrap every later line and leave its pieces.
void ShowLine(const std::string& text) {
    const int columns = TerminalColumns(stderr);
    const std::size_t room = static_cast<std::size_t>(std::max(columns - 3, 1));
    std::string shown = text;
    // Too long: whole parts kept, up to the last "; " or ", " that fits.
    if (shown.size() > room) {
        std::size_t cut = shown.rfind("; ", room);
        if (cut == std::string::npos || cut < room / 2) cut = shown.rfind(", ", room);
        shown.resize(cut != std::string::npos && cut >= room / 2 ? cut : room);
    }
    shown.resize(room, ' ');
    // Narrowed since the last line: its end is blanked first. The rows that
    // the terminal wrapped it into are the terminal's to keep (tmux moves
    // them into its history); every line from now on fits.
    const char* back = shownColumns != 0 && columns < shownColumns ? "\r\x1b[K" : "\r";
    shownColumns = columns;
    std::fprintf(stderr, "%s%s", back, shown.c_str());
    std::fflush(stderr);
}

std::string ProgressText(const StatsOptions& options, const Progress& progress) {
    // Runs go on past the target until the least span: the count shown
    // stops at the target, and what is left is the least span's time. Before
    // the target, or with --precision, it is at most the budget's.
    const bool counted = !options.precisionPercent && progress.counted >= options.runsToCount;
    std::string shown =
        options.precisionPercent
            ? Format("test64-stats: %d runs, %.1f s", progress.runs, progress.seconds)
            : Format("test64-stats: %d of %d runs counted, %.1f s", std::min(progress.counted, options.runsToCount),
                     options.runsToCount, progress.seconds);
    const double left =
        (counted ? std::min(progress.minSeconds, options.maxSeconds) : options.maxSeconds) - progress.seconds;
    if (left >= 0.05) shown += Format(counted ? ", %.1f s to go" : ", at most %.1f s to go", left);
    if (options.precisionPercent) {
        std::vector<std::string> reached;
        for (const double precision : progress.precision)
            reached.push_back("+/-" + PercentDigits(100 * precision) + "%");
        shown += Format("; median within %s (target %s%%)", Joined(reached, " and ").c_str(),
                        PercentDigits(*options.precisionPercent).c_str());
    }
    // Why it takes longer than it would on a quiet core; then what stops
    // the runs early, figures that their record confirms. A narrow
    // terminal keeps the first.
    if (progress.leftOut >= 0.05)
        shown += std::string("; ") + (progress.mostlyShared ? "core shared" : "clock unstable") + ": " +
                 std::to_string(static_cast<int>(100 * progress.leftOut + 0.5)) + "% of runs left out";
    if (!progress.onRecord.empty()) shown += "; " + Joined(progress.onRecord, " and ") + " as on record";
    return shown;
}

void ShowProgress(const StatsOptions& options, const Progress& progress) {
    static double shownAt = -1;
    if (shownAt >= 0 && progress.seconds >= shownAt && progress.seconds - shownAt < 0.1) return;
    shownAt = progress.seconds;
    ShowLine(ProgressText(options, progress));
}

void ClearProgress() {
    std::fprintf(stderr, "\r%*s\r", std::max(TerminalColumns(stderr) - 1, 1), "");
    shownColumns = 0;
    std::fflush(stderr);
}
