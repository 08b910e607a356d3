/*
 * Keeps past invocations as one file of JSON lines per processor key, and reads such a file back
 * into a history with its record. Each line is taken as an invocation, as a record carried over
 * from dropped lines, or as damage to be reported while reading goes on. Appending hands the
 * locked writer a size bound and a function that shortens the text: it first condenses all lines
 * into one carried record, then keeps the newer half. Reading joins that carried record with the
 * invocations still in the file.
 */
#include "documents/history_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "analysis/processor_record.h"
#include "engine/state_files.h"
#include "model/document_keys.h"
#include "model/history_json.h"
#include "model/printable_text.h"

namespace {

using nlohmann::json;
using namespace history_keys;

// The line that carries a record on past the invocations a bound let go.
constexpr const char* kCarried = "carried_record";

// A missing key, another type and a number that is not finite all read as none, so callers choose
// the default in one place.
std::optional<double> Number(const json& object, const char* key) {
    const auto at = object.find(key);
    if (at == object.end() || !at->is_number() || !std::isfinite(at->get<double>())) return std::nullopt;
    return at->get<double>();
}

std::string Text(const json& object, const char* key) {
    const auto at = object.find(key);
    return at != object.end() && at->is_string() ? at->get<std::string>() : "";
}

// Stops at the first bad item and may leave figures partly filled; EntryOf then drops the whole
// invocation.
bool Figures(const json& object, const char* key, std::vector<HistoryFigure>& figures) {
    const auto at = object.find(key);
    if (at == object.end() || !at->is_array()) return false;
    for (const json& item : *at) {
        if (!item.is_object() || Text(item, kName).empty()) return false;
        HistoryFigure& f = figures.emplace_back();
        f.name = Text(item, kName);
        f.figure = Number(item, kFigure);
        f.low = Number(item, kLow).value_or(0);
        f.high = Number(item, kHigh).value_or(0);
        f.floor = Number(item, kFloor);
        f.below = static_cast<int>(Number(item, kBelow).value_or(0));
        f.within = static_cast<int>(Number(item, kWithin).value_or(0));
        f.noFigure = Text(item, kNoFigure);
        // A missing figure is allowed, but one that is present must be positive.
        if (f.figure && *f.figure <= 0) return false;
    }
    return true;
}

// One line as an invocation; none when it is not one.
std::optional<HistoryEntry> EntryOf(const json& line) {
    HistoryEntry entry;
    entry.time = Text(line, kTime);
    const auto identity = line.find(kIdentity);
    // An invocation needs a time and an identity object. Without them the line may still be a
    // carried record, which Parse tries next.
    if (entry.time.empty() || identity == line.end() || !identity->is_object()) return std::nullopt;
    entry.identity.kernels = Text(*identity, kKernels);
    entry.identity.signature = Text(*identity, kSignature);
    entry.identity.brand = Text(*identity, kBrand);
    entry.identity.microcode = Text(*identity, kMicrocode);
    const auto hypervisor = identity->find(kHypervisor);
    entry.identity.hypervisor = hypervisor != identity->end() && hypervisor->is_boolean() && hypervisor->get<bool>();
    // A negative or missing number leaves cpu as the entry's default.
    if (const std::optional<double> cpu = Number(line, kCpu); cpu && *cpu >= 0) entry.cpu = static_cast<unsigned>(*cpu);
    // Both arrays must be present, though either may be empty.
    if (!Figures(line, kRoutines, entry.routines) || !Figures(line, kLegs, entry.legs)) return std::nullopt;
    entry.verdict = Text(line, kVerdict);
    entry.slowedRuns = static_cast<int>(Number(line, kSlowedRuns).value_or(0));
    entry.clockStableRuns = static_cast<int>(Number(line, kClockStableRuns).value_or(0));
    entry.slowedBy = Number(line, kSlowedBy).value_or(0);
    entry.seconds = Number(line, kSeconds).value_or(0);
    return entry;
}

// A carried record's figures; none when the line is not one.
std::optional<std::vector<RecordFigure>> CarriedOf(const json& line) {
    const auto carried = line.find(kCarried);
    if (carried == line.end() || !carried->is_object()) return std::nullopt;
    const auto figures = carried->find(kFigures);
    if (figures == carried->end() || !figures->is_array()) return std::nullopt;
    std::vector<RecordFigure> record;
    for (const json& item : *figures) {
        if (!item.is_object()) return std::nullopt;
        RecordFigure f;
        f.name = Text(item, kName);
        f.quiet = Number(item, kQuiet).value_or(0);
        f.band = Number(item, kBand).value_or(0);
        // Without a spread of its own the figure gets one of zero width: a quiet value of 2.5
        // gives 2.5 to 2.5.
        f.spreadLow = Number(item, kSpreadLow).value_or(f.quiet);
        f.spreadHigh = Number(item, kSpreadHigh).value_or(f.quiet);
        f.invocations = static_cast<int>(Number(item, kInvocations).value_or(0));
        f.since = Text(item, kSince);
        // One figure without a name or a positive quiet value rejects the whole line, which Parse
        // then lists as skipped.
        if (f.name.empty() || f.quiet <= 0) return std::nullopt;
        record.push_back(std::move(f));
    }
    return record;
}

// A line that is not empty goes to text and to one of the other three: entries, carried or
// skipped. Several carried lines add up in the one carried list.
struct Lines {
    std::vector<HistoryEntry> entries;
    std::vector<RecordFigure> carried;
    std::vector<std::string> skipped;
    std::vector<std::string> text;  // every line as it stands, damaged ones too
};

Lines Parse(const std::string& whole) {
    Lines lines;
    std::istringstream stream(whole);
    std::string line;
    // The count includes empty lines, so the number in a skipped message is the line's place in
    // the file.
    for (int number = 1; std::getline(stream, line); ++number) {
        if (line.empty()) continue;
        lines.text.push_back(line);
        // With exceptions off, bad JSON gives a discarded value that is no object, so one damaged
        // line does not end the reading.
        const json parsed = json::parse(line, nullptr, false);
        if (parsed.is_object()) {
            if (std::optional<HistoryEntry> entry = EntryOf(parsed)) {
                lines.entries.push_back(std::move(*entry));
                continue;
            }
            if (std::optional<std::vector<RecordFigure>> carried = CarriedOf(parsed)) {
                lines.carried.insert(lines.carried.end(), carried->begin(), carried->end());
                continue;
            }
        }
        lines.skipped.push_back("line " + std::to_string(number) + ": " + Excerpt(line, 40));
    }
    return lines;
}

// The file past its bound: its newer half of lines, after a line that
// carries the record of them all on.
std::string Shrunk(const std::string& whole, const Thresholds& thresholds) {
    const Lines lines = Parse(whole);
    // Taken over all lines before any is dropped, so the invocations about to go still shape the
    // record.
    const ProcessorRecord record = RecordOf(lines.entries, thresholds, lines.carried);
    // CarriedOf must be able to read what is written here. Bytes that are not valid UTF-8 are
    // replaced, where the default handler would throw.
    std::string kept = json{{kCarried, RecordJson(record)}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    // Of 7 lines the index starts at 3, so the last 4 stay. Damaged lines count and are kept as
    // they stand.
    for (std::size_t i = lines.text.size() / 2; i < lines.text.size(); ++i) {
        // Earlier carried figures already went into the new first line, so their old line is not
        // kept beside it.
        if (lines.text[i].find(kCarried) != std::string::npos) continue;
        kept += lines.text[i] + "\n";
    }
    return kept;
}

}  // namespace

// The first rule that applies decides: the off switch, the chosen folder, the environment
// variable, then the user's state folder. The off switch, the variable and a missing state folder
// each return "" and put the reason in why.
std::string HistoryFolder(const std::optional<std::string>& chosen, bool off, std::string& why) {
    if (off) {
        why = "--no-history";
        return "";
    }
    // A folder named on the command line wins over the environment.
    if (chosen) return *chosen;
    const char* variable = std::getenv(kNoHistoryVariable);
    // An empty value or exactly "0" leaves the history on; any other text, "false" included, turns
    // it off.
    if (variable && *variable && std::string(variable) != "0") {
        why = std::string(kNoHistoryVariable) + " is set";
        return "";
    }
    const std::string state = UserStateFolder();
    if (state.empty()) {
        why = "no folder for it: neither XDG_STATE_HOME nor HOME is set";
        return "";
    }
    return (std::filesystem::path(state) / "test64-stats").string();
}

// HistoryFiles finds these files by the same prefix and extension, so the two must change
// together.
std::string HistoryFile(const std::string& folder, const ProcessorIdentity& identity) {
    return (std::filesystem::path(folder) / ("history-" + identity.Key() + ".jsonl")).string();
}

bool ReadHistory(const std::string& path, const std::optional<ProcessorIdentity>& identity,
                 const Thresholds& thresholds, ProcessorHistory& history, std::string& error) {
    std::string whole;
    // On a failed read the history is left as the caller passed it.
    if (!ReadLocked(path, whole, error)) return false;
    Lines lines = Parse(whole);
    // Without a given identity the file's first invocation decides whose history this is; with no
    // invocation either, it is a default identity.
    history.identity = identity                ? *identity
                       : lines.entries.empty() ? ProcessorIdentity{}
                                               : lines.entries.front().identity;
    history.skipped = std::move(lines.skipped);
    history.entries.clear();
    for (HistoryEntry& entry : lines.entries) {
        if (entry.identity.Key() == history.identity.Key()) {
            history.entries.push_back(std::move(entry));
        } else {
            // These follow the damaged lines in the list, whatever their place in the file.
            history.skipped.push_back("an invocation of another processor, at " + Excerpt(entry.time, 40));
        }
    }
    // Built after the filter, so invocations of another processor do not enter the record.
    history.record = RecordOf(history.entries, thresholds, lines.carried);
    history.record.key = history.identity.Key();
    return true;
}

// Returns "" on success, otherwise a message with the path. A folder that already exists is no
// error.
std::string AppendHistory(const std::string& folder, const HistoryEntry& entry, const Thresholds& thresholds) {
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed) return "cannot make " + Printable(folder) + ": " + failed.message();
    const std::string path = HistoryFile(folder, entry.identity);
    // The entry is written without indentation, and JSON escapes line breaks inside strings, so it
    // takes exactly one line, as Parse expects.
    const std::string error =
        AppendLocked(path, HistoryEntryJson(entry).dump(-1, ' ', false, json::error_handler_t::replace) + "\n",
                     kMaxHistoryBytes, [&thresholds](const std::string& whole) { return Shrunk(whole, thresholds); });
    return error.empty() ? "" : Printable(path) + ": " + error;
}

std::vector<std::string> HistoryFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code failed;
    // Given an error code, the iterator does not throw when the folder cannot be opened but starts
    // at its end, so a missing folder gives an empty list.
    for (const auto& item : std::filesystem::directory_iterator(folder, failed)) {
        const std::string name = item.path().filename().string();
        if (name.rfind("history-", 0) == 0 && item.path().extension() == ".jsonl")
            files.push_back(item.path().string());
    }
    // Directory order is unspecified; sorting gives the same list each time.
    std::sort(files.begin(), files.end());
    return files;
}
