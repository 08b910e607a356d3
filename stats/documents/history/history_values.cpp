#include "documents/history/history_values.h"

#include <chrono>

#include <cmath>

#include "documents/document_bounds.h"
#include "engine/core_clock.h"
#include "model/document_keys.h"
#include "model/utc_time.h"

using nlohmann::json;
using namespace history_keys;

std::optional<double> LineReader::Number(const json& object, const char* key, double low, double high, bool integral) {
    const auto at = object.find(key);
    if (at == object.end() || at->is_null()) return std::nullopt;
    const double value = at->is_number() ? at->get<double>() : NAN;
    if (!(value >= low && value <= high) || (integral && value != std::floor(value))) {
        damaged_ = true;
        return std::nullopt;
    }
    return value;
}

int LineReader::Count(const json& object, const char* key) {
    return static_cast<int>(Number(object, key, 0, kMaxHistoryRuns, true).value_or(0));
}

std::string LineReader::Text(const json& object, const char* key) {
    const auto at = object.find(key);
    if (at == object.end() || at->is_null()) return "";
    if (!at->is_string()) {
        damaged_ = true;
        return "";
    }
    return at->get<std::string>();
}

std::string LineReader::Name(const json& object) {
    std::string name = Text(object, kName);
    if (name.empty() || name.size() > kMaxNameBytes) damaged_ = true;
    return name;
}

std::string LineReader::Time(const json& object, const char* key) {
    std::string time = Text(object, key);
    // No invocation has run yet that is timed past now, give or take a
    // clock that is a day off: such a line would sort after every line to
    // come, and a forgetting so timed would forget them all.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (!IsUtcTime(time) || *UtcSeconds(time) > now + kClockMarginSeconds) damaged_ = true;
    return time;
}

std::vector<HistoryFigure> LineReader::Figures(const json& object, const char* key, double low, double high) {
    std::vector<HistoryFigure> figures;
    const auto at = object.find(key);
    if (at == object.end() || !at->is_array()) {
        damaged_ = true;
        return figures;
    }
    for (const json& item : *at) {
        if (!item.is_object()) {
            damaged_ = true;
            return figures;
        }
        HistoryFigure& f = figures.emplace_back();
        f.name = Name(item);
        f.figure = Number(item, kFigure, low, high);
        const std::optional<double> from = Number(item, kLow, low, high), to = Number(item, kHigh, low, high);
        if (f.figure && !(from && to && *from <= *f.figure && *f.figure <= *to)) damaged_ = true;
        f.low = from.value_or(0);
        f.high = to.value_or(0);
        f.floor = Number(item, kFloor, low, high);
        f.below = Count(item, kBelow);
        f.within = Count(item, kWithin);
        f.noFigure = Text(item, kNoFigure);
    }
    return figures;
}

RunMetadata LineReader::Metadata(const json& line) {
    RunMetadata metadata;
    const auto at = line.find(document_keys::kMetadata);
    if (at == line.end() || at->is_null()) return metadata;  // a line of schema 1
    if (!at->is_object()) {
        damaged_ = true;
        return metadata;
    }
    metadata.host = Text(*at, document_keys::kHost);
    metadata.version = Text(*at, document_keys::kVersion);
    if (const auto words = at->find(document_keys::kCommandLine); words != at->end() && !words->is_null()) {
        if (!words->is_array() || words->size() > kMaxMetadataItems) {
            damaged_ = true;
            return metadata;
        }
        for (const json& word : *words) {
            if (!word.is_string()) {
                damaged_ = true;
                return metadata;
            }
            metadata.commandLine.push_back(word.get<std::string>());
        }
    }
    if (const auto labels = at->find(document_keys::kLabels); labels != at->end() && !labels->is_null()) {
        if (!labels->is_object() || labels->size() > kMaxMetadataItems) {
            damaged_ = true;
            return metadata;
        }
        for (auto label = labels->begin(); label != labels->end(); ++label) {
            if (!label->is_string() || label.key().empty() || label.key().size() > kMaxNameBytes) {
                damaged_ = true;
                return metadata;
            }
            metadata.labels.emplace_back(label.key(), label->get<std::string>());
        }
    }
    return metadata;
}

std::optional<RecordFigure> RecordFigureOf(const json& item) {
    if (!item.is_object()) return std::nullopt;
    LineReader read;
    RecordFigure f;
    f.name = read.Name(item);
    f.quiet = read.Number(item, kQuiet, kMinProbeCyclesPerOp, kMaxCyclesPerProduct).value_or(0);
    f.band = read.Number(item, kBand, 0, 1).value_or(0);
    f.spreadLow = read.Number(item, kSpreadLow, 0, kMaxCyclesPerProduct).value_or(f.quiet);
    f.spreadHigh = read.Number(item, kSpreadHigh, f.quiet, kMaxCyclesPerProduct).value_or(f.quiet);
    f.invocations = static_cast<int>(read.Number(item, kInvocations, 2, kMaxHistoryRuns, true).value_or(0));
    f.since = read.Time(item, kSince);
    f.build = read.Text(item, kBuild);
    f.probeLeg = FindProbeLeg(f.name) != nullptr;
    if (read.Damaged() || f.quiet <= 0 || f.invocations < 2 || f.spreadLow > f.quiet) return std::nullopt;
    return f;
}
