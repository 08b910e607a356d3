#include "documents/history/history_folder.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "analysis/processor_record.h"
#include "analysis/wording.h"
#include "documents/history/history_file.h"
#include "documents/history/history_lines.h"
#include "engine/state_files.h"
#include "model/printable_text.h"

namespace {

// A line that goes into a processor's file: when, which invocation (or
// forgetting, or carried record), its text as it stands, and the file to
// import it came from.
struct Travelling {
    HistoryLine::Kind kind = HistoryLine::Kind::Invocation;
    std::string time, id;
    std::string text;
    std::size_t source = 0;
    HistoryEntry entry;  // an invocation's
    std::string where;   // "FILE line N"
};

// Why an invocation's figures disagree with the record of the folder's own
// invocations, or "": one lies below the record by more than its band, or
// above its ceiling. Two such lines would agree with each other and no
// local invocation, and set a record that no run here gives.
std::string Disagreement(const HistoryEntry& entry, const ProcessorRecord& record) {
    for (const std::vector<HistoryFigure>* figures : {&entry.routines, &entry.legs})
        for (const HistoryFigure& f : *figures) {
            const RecordFigure* onRecord = record.Figure(f.name);
            if (!f.figure || !onRecord || (!onRecord->build.empty() && onRecord->build != entry.methodsBuild)) continue;
            if (*f.figure >= onRecord->spreadLow * (1 - onRecord->band) && *f.figure <= onRecord->Ceiling()) continue;
            return Format("%s %.4g, %+.1f%% off the record %.4g", Printable(f.name).c_str(), *f.figure,
                          Percent(*f.figure / onRecord->quiet - 1), onRecord->quiet);
        }
    return "";
}

std::string IdOf(const HistoryLine& line) {
    return line.kind == HistoryLine::Kind::Forgotten ? "forgotten " + line.time : line.entry.invocation;
}

std::string TimeOf(const HistoryLine& line) {
    return line.kind == HistoryLine::Kind::Forgotten ? line.time : line.entry.time;
}

bool Earlier(const Travelling& a, const Travelling& b) { return a.time < b.time; }

// The carried record to start a processor's file with, from the files to
// import: only into a file that holds nothing of that processor yet, where
// it travels with the invocations of its own file, as an export of a
// rotated history takes it along. Elsewhere it stands for invocations the
// file holds already, or never held.
const Travelling* CarriedToTake(bool fresh, const std::vector<Travelling>& added) {
    if (!fresh) return nullptr;
    for (const Travelling& line : added)
        if (line.kind == HistoryLine::Kind::Carried) return &line;
    return nullptr;
}

// The processor's file with the lines added that it lacks: its carried
// record first, then its own lines in their order (a forgetting forgets by
// its place among them), each new line before the first of them that is
// later, then what it held that is no line of its processor, as it was.
std::string Merged(const std::string& whole, const std::string& key, const std::vector<Travelling>& added,
                   Imported& imported) {
    const HistoryLines file = ParseHistoryLines(whole);
    std::string carried;
    std::vector<Travelling> own, fresh;
    std::set<std::string> ids;
    std::set<std::size_t> placed;
    for (const HistoryLine& line : file.lines) {
        if (line.key != key) continue;
        placed.insert(line.index);
        if (line.kind == HistoryLine::Kind::Carried) {
            if (line.index == 0) carried = std::string(file.text[0]) + "\n";
            continue;
        }
        if (ids.insert(IdOf(line)).second)
            own.push_back({line.kind, TimeOf(line), IdOf(line), std::string(file.text[line.index]), 0, {}, ""});
    }
    // The record the folder's own invocations set, since their last
    // forgetting: what an imported line must agree with to join them.
    std::vector<HistoryEntry> local;
    for (const HistoryLine& line : file.lines) {
        if (line.key != key) continue;
        if (line.kind == HistoryLine::Kind::Forgotten) local.clear();
        if (line.kind == HistoryLine::Kind::Invocation) local.push_back(line.entry);
    }
    const ProcessorRecord record = RecordOf(local, Thresholds{});
    const Travelling* taken = CarriedToTake(own.empty() && carried.empty(), added);
    if (taken) carried = taken->text + "\n";
    // A carried record holds invocations its file let go, which may come
    // back in an older copy: nothing older than the lines that came with it
    // joins it.
    std::string oldest;
    for (const Travelling& line : taken ? added : own)
        if (line.kind != HistoryLine::Kind::Carried && (!taken || line.source == taken->source) &&
            (oldest.empty() || line.time < oldest))
            oldest = line.time;
    for (const Travelling& line : added) {
        if (line.kind == HistoryLine::Kind::Carried) {
            if (&line != taken) ++imported.skipped;
            continue;
        }
        if (!carried.empty() && line.time < oldest) {
            ++imported.skipped;
            continue;
        }
        if (!ids.insert(line.id).second) {
            ++imported.already;
            continue;
        }
        // A forgetting started another folder's record afresh, not this one's.
        if (line.kind == HistoryLine::Kind::Forgotten && !own.empty()) {
            ++imported.forgettingsLeft;
            continue;
        }
        if (line.kind == HistoryLine::Kind::Invocation)
            if (std::string why = Disagreement(line.entry, record); !why.empty()) {
                if (imported.disagreeing.size() < Imported::kNamed)
                    imported.disagreeing.push_back(line.where + " (" + why + ")");
                ++imported.disagreed;
                continue;
            }
        fresh.push_back(line);
        if (line.kind == HistoryLine::Kind::Invocation) ++imported.invocations;
    }
    std::stable_sort(fresh.begin(), fresh.end(), Earlier);
    std::string text = carried;
    auto next = fresh.begin();
    for (const Travelling& line : own) {
        for (; next != fresh.end() && Earlier(*next, line); ++next) text += next->text + "\n";
        text += line.text + "\n";
    }
    for (; next != fresh.end(); ++next) text += next->text + "\n";
    for (std::size_t i = 0; i < file.text.size(); ++i)
        if (!placed.contains(i)) text += std::string(file.text[i]) + "\n";
    return text;
}

}  // namespace

HistoryListing ListHistories(const std::string& folder, const Thresholds& thresholds) {
    HistoryListing listing;
    listing.folder = folder;
    for (const std::string& path : HistoryFiles(folder)) {
        HistoryListing::Processor& processor = listing.processors.emplace_back();
        processor.path = path;
        ProcessorHistory history;
        if (!ReadHistory(path, std::nullopt, thresholds, history, processor.unreadable)) continue;
        processor.identity = history.identity;
        processor.record = history.record;
        processor.invocations = history.entries.size();
        processor.skipped = history.skipped;
        for (const HistoryEntry& entry : history.entries) {
            if (processor.first.empty() || entry.time < processor.first) processor.first = entry.time;
            processor.last = std::max(processor.last, entry.time);
            const std::string& host = entry.metadata.host;
            if (!host.empty() &&
                std::find(processor.hosts.begin(), processor.hosts.end(), host) == processor.hosts.end())
                processor.hosts.push_back(host);
        }
    }
    return listing;
}

Imported ImportHistories(const std::string& folder, const std::vector<std::string>& files) {
    Imported imported;
    std::map<std::string, std::vector<Travelling>> byKey;
    std::map<std::string, ProcessorIdentity> identities;
    for (std::size_t source = 0; source < files.size(); ++source) {
        const std::string& path = files[source];
        // A file the user names is there, or the import is a mistake (a
        // pattern that matched nothing); a link to it is the user's own.
        std::error_code failed;
        const std::filesystem::path named = std::filesystem::canonical(path, failed);
        std::string whole, error = failed.message();
        if (failed || !ReadLocked(named.string(), kMaxHistoryReadBytes, whole, error)) {
            imported.error = Printable(path) + ": " + error;
            imported.badInput = true;
            return imported;
        }
        const HistoryLines file = ParseHistoryLines(whole);
        imported.skipped += file.damaged.size();
        for (const HistoryLine& line : file.lines) {
            if (line.kind == HistoryLine::Kind::Invocation) identities.emplace(line.key, line.entry.identity);
            // Only a rotation's first line is a carried record.
            if (line.kind == HistoryLine::Kind::Carried && line.index != 0) {
                ++imported.skipped;
                continue;
            }
            byKey[line.key].push_back({line.kind, TimeOf(line), IdOf(line), std::string(file.text[line.index]), source,
                                       line.entry, Printable(path) + " line " + std::to_string(line.number)});
        }
    }
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed) {
        imported.error = "cannot make " + Printable(folder) + ": " + failed.message();
        return imported;
    }
    for (const auto& processor : byKey) {
        // Named apart: a lambda may not capture a structured binding (Clang 14).
        const std::string& key = processor.first;
        const std::vector<Travelling>& lines = processor.second;
        // A forgetting alone names no processor that has a history to join.
        const auto identity = identities.find(key);
        const std::string path = identity != identities.end() ? HistoryFile(folder, identity->second)
                                                              : HistoryFileWithKey(folder, key, imported.error);
        if (path.empty()) {
            imported.error.clear();
            imported.skipped += lines.size();
            continue;
        }
        const std::string error = RewriteLocked(
            path, kMaxHistoryReadBytes, [&](const std::string& whole) { return Merged(whole, key, lines, imported); });
        if (!error.empty()) {
            imported.error = Printable(path) + ": " + error;
            return imported;
        }
        ++imported.processors;
    }
    return imported;
}

std::string ImportedText(const Imported& imported, const std::string& folder) {
    const auto count = [](std::size_t n, const char* noun, const char* plural = "") {
        return Counted(static_cast<long long>(n), noun, plural);
    };
    std::string text = "test64-stats: history: " + count(imported.invocations, "invocation") + " imported into " +
                       count(imported.processors, "processor's history", "processors' histories") + " in " +
                       Printable(folder) + " (" + std::to_string(imported.already) + " there already, " +
                       count(imported.skipped, "line") + " not taken)\n";
    std::string named;
    for (const std::string& line : imported.disagreeing) named += (named.empty() ? "" : "; ") + line;
    if (imported.disagreed > 0)
        text += "test64-stats: history: " + count(imported.disagreed, "invocation") +
                " not taken, each with a figure that disagrees with the record this folder's own invocations set: " +
                named + (imported.disagreed > imported.disagreeing.size() ? "; ..." : "") + "\n";
    if (imported.forgettingsLeft > 0)
        text += "test64-stats: history: " + count(imported.forgettingsLeft, "forgetting") +
                " of another folder's record not taken: history --forget starts this folder's afresh\n";
    return text;
}

bool ExportHistory(const std::string& path, const std::string& key, std::string& lines, std::string& error) {
    std::string whole;
    if (!ReadLocked(path, kMaxHistoryReadBytes, whole, error)) return false;
    const HistoryLines file = ParseHistoryLines(whole);
    lines.clear();
    for (const HistoryLine& line : file.lines)
        if (line.key == key) lines += std::string(file.text[line.index]) + "\n";
    return true;
}
