#include "documents/history/history_lines.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

#include "documents/document_bounds.h"
#include "documents/history/history_values.h"
#include "model/document_keys.h"
#include "model/text_format.h"
#include "model/utc_time.h"

namespace {

using nlohmann::json;
using namespace history_keys;

// A stable digest of a line's text: the id of an invocation whose line is
// older than ids, so that the same line twice is one invocation.
std::string LineDigest(std::string_view line) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const char c : line) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    return Format("line-%016llx", static_cast<unsigned long long>(hash));
}

// One line as an invocation; none when it is damaged.
std::optional<HistoryEntry> InvocationOf(const json& line, std::string_view text) {
    LineReader read;
    HistoryEntry entry;
    read.Number(line, kSchema, 1, 1e6, true);
    entry.time = read.Time(line, kTime);
    entry.invocation = read.Text(line, kInvocation);
    if (entry.invocation.size() > kMaxNameBytes) return std::nullopt;
    if (entry.invocation.empty()) entry.invocation = LineDigest(text);
    const auto identity = line.find(kIdentity);
    if (identity == line.end() || !identity->is_object()) return std::nullopt;
    entry.identity.kernels = read.Text(*identity, kKernels);
    entry.identity.signature = read.Text(*identity, kSignature);
    entry.identity.brand = read.Text(*identity, kBrand);
    entry.identity.microcode = read.Text(*identity, kMicrocode);
    entry.identity.coreType = read.Text(*identity, kCoreType);
    const auto hypervisor = identity->find(kHypervisor);
    if (hypervisor != identity->end() && !hypervisor->is_boolean()) return std::nullopt;
    entry.identity.hypervisor = hypervisor != identity->end() && hypervisor->get<bool>();
    if (const std::optional<double> cpu = read.Number(line, kCpu, 0, kMaxProcessorNumber, true))
        entry.cpu = static_cast<unsigned>(*cpu);
    entry.routines = read.Figures(line, kRoutines, kMinCyclesPerProduct, kMaxCyclesPerProduct);
    entry.methodsBuild = read.Text(line, kMethodsBuild);
    entry.legs = read.Figures(line, kLegs, kMinProbeCyclesPerOp, kMaxProbeCyclesPerOp);
    entry.verdict = read.Text(line, kVerdict);
    entry.slowedRuns = read.Count(line, kSlowedRuns);
    entry.clockStableRuns = read.Count(line, kClockStableRuns);
    entry.slowedBy = read.Number(line, kSlowedBy, kMinSlowedBy, kMaxSlowedBy).value_or(0);
    entry.seconds = read.Number(line, kSeconds, 0, kMaxHistorySeconds).value_or(0);
    entry.metadata = read.Metadata(line);
    if (read.Damaged()) return std::nullopt;
    return entry;
}

// A carried record: its key and figures, each confirmed by two
// invocations at least; none when it is damaged.
std::optional<std::pair<std::string, std::vector<RecordFigure>>> CarriedOf(const json& carried) {
    LineReader read;
    const std::string key = read.Text(carried, kKey);
    const auto figures = carried.find(kFigures);
    if (key.empty() || figures == carried.end() || !figures->is_array()) return std::nullopt;
    std::vector<RecordFigure> record;
    for (const json& item : *figures) {
        std::optional<RecordFigure> figure = RecordFigureOf(item);
        if (!figure) return std::nullopt;
        record.push_back(std::move(*figure));
    }
    if (read.Damaged()) return std::nullopt;
    return std::pair{key, std::move(record)};
}

std::optional<HistoryLine> LineOf(std::string_view text) {
    const json parsed = json::parse(text.begin(), text.end(), nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    HistoryLine line;
    if (const auto carried = parsed.find(kCarried); carried != parsed.end()) {
        if (!carried->is_object()) return std::nullopt;
        auto record = CarriedOf(*carried);
        if (!record) return std::nullopt;
        line.kind = HistoryLine::Kind::Carried;
        line.key = std::move(record->first);
        line.carried = std::move(record->second);
        return line;
    }
    if (const auto forgotten = parsed.find(kForgotten); forgotten != parsed.end()) {
        if (!forgotten->is_object()) return std::nullopt;
        LineReader read;
        line.kind = HistoryLine::Kind::Forgotten;
        line.key = read.Text(*forgotten, kKey);
        line.time = read.Time(*forgotten, kTime);
        if (read.Damaged() || line.key.empty()) return std::nullopt;
        return line;
    }
    std::optional<HistoryEntry> entry = InvocationOf(parsed, text);
    if (!entry) return std::nullopt;
    line.key = entry->identity.Key();
    line.entry = std::move(*entry);
    return line;
}

}  // namespace

HistoryLines ParseHistoryLines(std::string_view whole) {
    HistoryLines file;
    std::size_t number = 0;
    for (std::size_t start = 0; start < whole.size();) {
        const std::size_t end = std::min(whole.find('\n', start), whole.size());
        const std::string_view text = whole.substr(start, end - start);
        start = end + 1;
        ++number;
        if (text.empty()) continue;
        const std::size_t index = file.text.size();
        file.text.push_back(text);
        file.numbers.push_back(number);
        if (std::optional<HistoryLine> line = LineOf(text)) {
            line->index = index;
            line->number = number;
            file.lines.push_back(std::move(*line));
        } else {
            file.damaged.push_back(index);
        }
    }
    return file;
}

namespace {

// One more line skipped, the first few by number.
void Skip(std::size_t& count, std::vector<std::size_t>& first, std::size_t number) {
    ++count;
    if (first.size() < SkippedLines::kShown) first.push_back(number);
}

}  // namespace

ProcessorLines LinesOf(const HistoryLines& file, const std::string& key) {
    ProcessorLines of;
    std::vector<std::size_t> damaged = file.damaged;
    std::size_t lastForgetting = 0;
    bool forgetting = false;
    for (const HistoryLine& line : file.lines)
        if (line.kind == HistoryLine::Kind::Forgotten && line.key == key) {
            lastForgetting = line.index;
            forgetting = true;
            of.forgotten = line.time;
        }
    std::set<std::string> seen;
    for (const HistoryLine& line : file.lines) {
        if (line.key != key) {
            Skip(of.skipped.foreign, of.skipped.firstForeign, line.number);
            continue;
        }
        if (line.kind == HistoryLine::Kind::Carried) {
            // Only a rotation writes one, and only as the first line; one
            // anywhere else was put there by hand or by a concatenation.
            if (line.index != 0)
                damaged.push_back(line.index);
            else if (!forgetting)
                of.carried = line.carried;
            continue;
        }
        if (line.kind != HistoryLine::Kind::Invocation) continue;
        if (!seen.insert(line.entry.invocation).second) {
            of.repeats.insert(line.index);
            continue;
        }
        of.shown.push_back(line.entry);
        if (!forgetting || line.index > lastForgetting) of.counted.emplace_back(line.index, line.entry);
    }
    // A record carried on stands on the invocations after it: alone, it is
    // no history of this processor.
    if (of.counted.empty()) of.carried.clear();
    std::sort(damaged.begin(), damaged.end());
    for (const std::size_t index : damaged) Skip(of.skipped.damaged, of.skipped.firstDamaged, file.numbers[index]);
    return of;
}

std::vector<HistoryEntry> CountedBefore(const std::vector<std::pair<std::size_t, HistoryEntry>>& counted,
                                        std::size_t before) {
    std::vector<HistoryEntry> entries;
    for (const auto& [index, entry] : counted)
        if (index < before) entries.push_back(entry);
    return entries;
}
