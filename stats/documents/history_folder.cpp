#include "documents/history_folder.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "documents/history_file.h"
#include "documents/history_lines.h"
#include "engine/state_files.h"
#include "model/printable_text.h"

namespace {

// A line that goes into a processor's file: when, which invocation (or
// forgetting), and its text as it stands.
struct Travelling {
    std::string time, id;
    std::string text;
};

std::string IdOf(const HistoryLine& line) {
    return line.kind == HistoryLine::Kind::Forgotten ? "forgotten " + line.time : line.entry.invocation;
}

std::string TimeOf(const HistoryLine& line) {
    return line.kind == HistoryLine::Kind::Forgotten ? line.time : line.entry.time;
}

// The processor's file with the lines added that it lacks: its carried
// record first, then every invocation and forgetting in order of time,
// then what it held that is no line of its processor, as it was.
std::string Merged(const std::string& whole, const std::string& key, const std::vector<Travelling>& added,
                   Imported& imported) {
    const HistoryLines file = ParseHistoryLines(whole);
    std::string carried;
    std::vector<Travelling> lines;
    std::set<std::string> ids;
    std::set<std::size_t> placed;
    for (const HistoryLine& line : file.lines) {
        if (line.key != key) continue;
        placed.insert(line.index);
        if (line.kind == HistoryLine::Kind::Carried) {
            if (line.index == 0) carried = std::string(file.text[0]) + "\n";
            continue;
        }
        if (ids.insert(IdOf(line)).second) lines.push_back({TimeOf(line), IdOf(line), std::string(file.text[line.index])});
    }
    // A carried record holds invocations its file let go, which may come
    // back in an older copy: nothing older than the file's own lines joins it.
    const std::string oldest = !carried.empty() && !lines.empty()
                                   ? std::min_element(lines.begin(), lines.end(),
                                                      [](const Travelling& a, const Travelling& b) { return a.time < b.time; })
                                         ->time
                                   : "";
    for (const Travelling& line : added) {
        if (!carried.empty() && line.time < oldest) {
            ++imported.skipped;
            continue;
        }
        if (!ids.insert(line.id).second) {
            ++imported.already;
            continue;
        }
        lines.push_back(line);
        ++imported.invocations;
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Travelling& a, const Travelling& b) { return a.time < b.time; });
    std::string text = carried;
    for (const Travelling& line : lines) text += line.text + "\n";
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
            if (!host.empty() && std::find(processor.hosts.begin(), processor.hosts.end(), host) == processor.hosts.end())
                processor.hosts.push_back(host);
        }
    }
    return listing;
}

Imported ImportHistories(const std::string& folder, const std::vector<std::string>& files) {
    Imported imported;
    std::map<std::string, std::vector<Travelling>> byKey;
    std::map<std::string, ProcessorIdentity> identities;
    for (const std::string& path : files) {
        std::string whole, error;
        if (!ReadLocked(path, kMaxHistoryReadBytes, whole, error)) {
            imported.error = Printable(path) + ": " + error;
            imported.badInput = true;
            return imported;
        }
        const HistoryLines file = ParseHistoryLines(whole);
        imported.skipped += file.damaged.size();
        for (const HistoryLine& line : file.lines) {
            if (line.kind == HistoryLine::Kind::Carried) {
                ++imported.skipped;
                continue;
            }
            if (line.kind == HistoryLine::Kind::Invocation) identities.emplace(line.key, line.entry.identity);
            byKey[line.key].push_back({TimeOf(line), IdOf(line), std::string(file.text[line.index])});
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
        const std::string error = RewriteLocked(path, kMaxHistoryReadBytes, [&](const std::string& whole) {
            return Merged(whole, key, lines, imported);
        });
        if (!error.empty()) {
            imported.error = Printable(path) + ": " + error;
            return imported;
        }
        ++imported.processors;
    }
    return imported;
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
