#include "documents/history/history_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "analysis/processor_record.h"
#include "documents/history/history_lines.h"
#include "model/document_keys.h"
#include "model/history_json.h"
#include "model/printable_text.h"

namespace {

using nlohmann::json;
using namespace history_keys;

constexpr const char* kFilePrefix = "history-";
constexpr const char* kFileExtension = ".jsonl";

std::string LineText(const json& line) { return line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

// The file past its bound: its newer half of lines, each invocation once,
// after a line that carries on the record of this processor's invocations
// that only the older half holds.
std::string Shrunk(const std::string& whole, const std::string& key, const Thresholds& thresholds) {
    const HistoryLines file = ParseHistoryLines(whole);
    const ProcessorLines lines = LinesOf(file, key);
    const std::size_t half = file.text.size() / 2;
    std::set<std::size_t> dropped;  // of the newer half: carried records, and lines seen before in it
    std::set<std::string> keptIds;  // the invocations the newer half holds
    for (const HistoryLine& line : file.lines) {
        if (line.kind == HistoryLine::Kind::Carried) dropped.insert(line.index);
        if (line.kind != HistoryLine::Kind::Invocation || line.key != key || line.index < half) continue;
        if (!keptIds.insert(line.entry.invocation).second) dropped.insert(line.index);
    }
    std::vector<HistoryEntry> older;
    for (HistoryEntry& entry : CountedBefore(lines.counted, half))
        if (!keptIds.contains(entry.invocation)) older.push_back(std::move(entry));
    ProcessorRecord record = RecordOf(older, thresholds, lines.carried);
    std::string kept;
    if (!record.figures.empty()) {
        record.key = key;
        record.doubts.clear();
        kept = LineText(json{{kCarried, RecordJson(record)}});
    }
    for (std::size_t i = half; i < file.text.size(); ++i)
        if (!dropped.contains(i)) kept += std::string(file.text[i]) + "\n";
    return kept;
}

Appended AppendLine(const std::string& path, const std::string& key, const std::string& line,
                    const Thresholds& thresholds) {
    Appended appended = AppendLocked(path, line, kMaxHistoryBytes, kMaxHistoryReadBytes,
                                     [&](const std::string& whole) { return Shrunk(whole, key, thresholds); });
    if (!appended.problem.empty()) appended.problem = Printable(path) + ": " + appended.problem;
    return appended;
}

}  // namespace

HistoryPlace HistoryFolder(const std::optional<std::string>& chosen, bool off) {
    using Without = HistoryPlace::Without;
    if (off) return {"", Without::AskedNot, "--no-history"};
    // A folder named on the command line wins over the environment.
    if (chosen) return {*chosen, Without::Nothing, ""};
    const char* variable = std::getenv(kNoHistoryVariable);
    if (variable && *variable && std::string(variable) != "0")
        return {"", Without::Environment, std::string(kNoHistoryVariable) + " is set"};
    const std::string state = UserStateFolder();
    if (state.empty())
        return {"", Without::NoStateFolder,
                "no folder for it: neither XDG_STATE_HOME nor HOME names an absolute folder"};
    return {(std::filesystem::path(state) / "test64-stats").string(), Without::Nothing, ""};
}

std::string HistoryFile(const std::string& folder, const ProcessorIdentity& identity) {
    return (std::filesystem::path(folder) / (kFilePrefix + identity.Key() + kFileExtension)).string();
}

std::string KeyOfHistoryFile(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string prefix = kFilePrefix, extension = kFileExtension;
    if (name.size() <= prefix.size() + extension.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return "";
    return name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
}

std::string HistoryFileWithKey(const std::string& folder, const std::string& key, std::string& why) {
    std::vector<std::string> matching;
    for (const std::string& file : HistoryFiles(folder))
        if (!key.empty() && KeyOfHistoryFile(file).starts_with(key)) matching.push_back(file);
    if (matching.size() == 1) return matching.front();
    why = std::string(matching.empty() ? "no" : "more than one") + " processor's history in " + Printable(folder) +
          " has the key " + Printable(key);
    return "";
}

bool ReadHistory(const std::string& path, const std::optional<ProcessorIdentity>& identity,
                 const Thresholds& thresholds, ProcessorHistory& history, std::string& error) {
    std::string whole;
    if (!ReadLocked(path, kMaxHistoryReadBytes, whole, error)) return false;
    const std::string key = identity ? identity->Key() : KeyOfHistoryFile(path);
    ProcessorLines lines = LinesOf(ParseHistoryLines(whole), key);
    history.identity = identity ? *identity : !lines.shown.empty() ? lines.shown.front().identity : ProcessorIdentity{};
    history.entries = std::move(lines.shown);
    history.skipped = lines.skipped;
    history.repeated = lines.repeats.size();
    history.forgotten = lines.forgotten;
    history.record = RecordOf(CountedBefore(lines.counted), thresholds, lines.carried);
    history.record.key = key;
    return true;
}

Appended AppendHistory(const std::string& folder, const HistoryEntry& entry, const Thresholds& thresholds) {
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed) return {false, "cannot make " + Printable(folder) + ": " + failed.message()};
    return AppendLine(HistoryFile(folder, entry.identity), entry.identity.Key(), LineText(HistoryEntryJson(entry)),
                      thresholds);
}

Appended ForgetRecord(const std::string& path, const std::string& key, const std::string& time,
                      const Thresholds& thresholds) {
    const json line = {{kSchema, kHistorySchemaVersion}, {kForgotten, {{kKey, key}, {kTime, time}}}};
    return AppendLine(path, key, LineText(line), thresholds);
}

std::vector<std::string> HistoryFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code failed;
    for (const auto& item : std::filesystem::directory_iterator(folder, failed))
        if (!KeyOfHistoryFile(item.path().string()).empty()) files.push_back(item.path().string());
    std::sort(files.begin(), files.end());
    return files;
}
