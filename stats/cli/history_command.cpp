#include "cli/history_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "analysis/processor_record.h"
#include "analysis/history_entry.h"
#include "cli/parse_options.h"
#include "cli/write_result.h"
#include "documents/history/history_file.h"
#include "documents/history/history_folder.h"
#include "engine/core_activity.h"
#include "engine/core_clock.h"
#include "engine/core_type.h"
#include "engine/state_files.h"
#include "engine/system.h"
#include "model/printable_text.h"
#include "model/text_format.h"
#include "output/common/display_text.h"
#include "system_profile.h"

namespace {

// This processor as its history knows it, read on cpu, the calling
// thread's: its microcode, and on a hybrid processor the kind of its core.
ProcessorIdentity IdentityOn(unsigned cpu) {
    return IdentityOf(GlobalProfile, Microcode(cpu), RunsUnderHypervisor(), CoreKindOfRecord(CurrentCoreType(cpu)));
}

// history --forget: the record starts afresh after a line that says so.
int ForgetHistory(const std::string& path, const std::string& key, const Thresholds& thresholds) {
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, failed);
    if (status.type() != std::filesystem::file_type::not_found && failed) {
        // A folder it cannot look into holds a history it cannot forget.
        std::fprintf(stderr, "test64-stats: history: --forget: %s: %s\n", Printable(path).c_str(),
                     failed.message().c_str());
        return 1;
    }
    if (!std::filesystem::exists(status)) {
        WriteToStdout("test64-stats: history: no history of this processor in " + Printable(path) +
                      ": no record to forget\n");
        return 0;
    }
    const Appended forgotten = ForgetRecord(path, key, UtcNow(), thresholds);
    if (!forgotten.kept) {
        std::fprintf(stderr, "test64-stats: history: --forget: %s\n", forgotten.problem.c_str());
        return 1;
    }
    WriteToStdout("test64-stats: history: the record of " + Printable(key) +
                  " starts afresh with the next invocation; the earlier ones stay in " + Printable(path) +
                  ", shown and not counted\n");
    if (!forgotten.problem.empty()) std::fprintf(stderr, "test64-stats: warning: the history %s\n", forgotten.problem.c_str());
    return 0;
}

}  // namespace

bool AllAllowed(const char* option, const std::vector<unsigned>& cpus) {
    const std::vector<unsigned> allowed = AllowedCpus();
    for (unsigned cpu : cpus) {
        if (std::find(allowed.begin(), allowed.end(), cpu) != allowed.end()) continue;
        std::fprintf(stderr,
                     "test64-stats: %s: processor %u is offline or not allowed for this process (allowed: %s)\n",
                     option, cpu, Joined(allowed, ",").c_str());
        return false;
    }
    return true;
}

History OpenHistory(const StatsOptions& options, unsigned cpu, const Thresholds& thresholds) {
    History history;
    const HistoryPlace place = HistoryFolder(options.historyFolder, options.noHistory);
    history.folder = place.folder;
    if (history.folder.empty()) {
        // Turned off, it says nothing; without a place for it, a note.
        if (place.without == HistoryPlace::Without::NoStateFolder)
            history.warnings.push_back({Warning::Kind::History, "no history kept: " + place.why, Warning::Level::Note});
        return history;
    }
    history.identity = IdentityOn(cpu);
    const std::string path = HistoryFile(history.folder, history.identity);
    ProcessorHistory read;
    std::string error;
    if (!ReadHistory(path, history.identity, thresholds, read, error)) {
        history.warnings.push_back({Warning::Kind::History, "the history " + Printable(path) + " cannot be read (" +
                                                                error + "): the figures are not judged by its record"});
        return history;
    }
    if (read.skipped.Count() > 0)
        history.warnings.push_back(
            {Warning::Kind::History,
             "the history " + Printable(path) + ": " + read.skipped.Text() + ": skipped, and kept in the file",
             Warning::Level::Note});
    for (const std::string& doubt : read.record.doubts) history.warnings.push_back({Warning::Kind::Record, doubt});
    history.record = std::move(read.record);
    return history;
}

void KeepInHistory(const History& history, Report& report) {
    report.warnings.insert(report.warnings.end(), history.warnings.begin(), history.warnings.end());
    if (history.folder.empty() || report.interrupted) return;
    HistoryEntry entry = EntryOf(report, history.identity, UtcNow());
    entry.invocation = NewInvocationId();
    const Appended appended = AppendHistory(history.folder, entry, report.settings.thresholds);
    if (!appended.kept)
        report.warnings.push_back(
            {Warning::Kind::History, "this invocation is not kept in the history: " + appended.problem});
    else if (!appended.problem.empty())
        report.warnings.push_back({Warning::Kind::History, "the history " + appended.problem, Warning::Level::Note});
}

namespace {

// history import: the files' invocations into the folder's histories.
int ImportInto(const std::string& folder, const std::vector<std::string>& files) {
    const Imported imported = ImportHistories(folder, files);
    if (!imported.error.empty()) {
        std::fprintf(stderr, "test64-stats: history import: %s\n", imported.error.c_str());
        return imported.badInput ? kUsageError : 1;
    }
    WriteToStdout(ImportedText(imported, folder));
    return 0;
}

}  // namespace

int RunHistory(const HistoryOptions& options, const Thresholds& thresholds) {
    const HistoryPlace place = HistoryFolder(options.historyFolder, false);
    const std::string& folder = place.folder;
    if (folder.empty()) {
        std::fprintf(stderr, "test64-stats: history: %s\n", place.why.c_str());
        return kUsageError;
    }
    // A folder named that is not there holds no history: most likely a
    // typo. An import makes it.
    if (std::error_code failed; options.historyFolder && options.action != HistoryOptions::Action::Import &&
                                !std::filesystem::exists(folder, failed)) {
        std::fprintf(stderr, "test64-stats: history: no folder %s (see --help)\n", Printable(folder).c_str());
        return kUsageError;
    }
    if (options.action == HistoryOptions::Action::List) {
        WriteResult(options.format, ListHistories(folder, thresholds));
        return 0;
    }
    if (options.action == HistoryOptions::Action::Import) return ImportInto(folder, options.files);
    std::string path;
    std::optional<ProcessorIdentity> identity;
    if (options.processor) {
        std::string why;
        path = HistoryFileWithKey(folder, *options.processor, why);
        if (path.empty()) {
            std::fprintf(stderr, "test64-stats: history: %s\n", why.c_str());
            return kUsageError;
        }
    } else {
        // The processor's identity is read on the processor itself.
        if (options.cpu) {
            std::string error;
            if (!AllAllowed("--cpu", {*options.cpu})) return kUsageError;
            if (!PinThread(*options.cpu, error)) {
                std::fprintf(stderr, "test64-stats: history: %s\n", error.c_str());
                return 1;
            }
        }
        identity = IdentityOn(options.cpu.value_or(CurrentCpu()));
        path = HistoryFile(folder, *identity);
    }
    if (options.forget) return ForgetHistory(path, identity ? identity->Key() : KeyOfHistoryFile(path), thresholds);
    std::string error;
    if (options.action == HistoryOptions::Action::Export) {
        std::string lines;
        if (!ExportHistory(path, identity ? identity->Key() : KeyOfHistoryFile(path), lines, error)) {
            std::fprintf(stderr, "test64-stats: history export: %s: %s\n", Printable(path).c_str(), error.c_str());
            return 1;
        }
        WriteToStdout(lines);
        return 0;
    }
    ProcessorHistory history;
    if (!ReadHistory(path, identity, thresholds, history, error)) {
        std::fprintf(stderr, "test64-stats: history: %s: %s\n", Printable(path).c_str(), error.c_str());
        return 1;
    }
    if (options.since)
        std::erase_if(history.entries, [&](const HistoryEntry& entry) { return entry.time < *options.since; });
    if (options.label)
        std::erase_if(history.entries, [&](const HistoryEntry& entry) {
            // "commit=" asks for an empty label, not for none.
            const auto& labels = entry.metadata.labels;
            return std::find(labels.begin(), labels.end(), *options.label) == labels.end();
        });
    WriteResult(options.format, history);
    return 0;
}
