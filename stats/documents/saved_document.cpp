#include "documents/saved_document.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "analysis/run_fates.h"
#include "documents/read_within.h"
#include "engine/measure.h"
#include "output/display_text.h"

namespace {

using nlohmann::json;

// How deep the text's arrays and objects nest, counted outside strings;
// it stops counting past limit.
int NestingDepth(const std::string& text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// The quoted token in one of the parser's messages ("... parsing '1e999'"),
// cut short.
std::string QuotedToken(const std::string& message) {
    const std::size_t close = message.rfind('\'');
    const std::size_t open =
        close == std::string::npos || close == 0 ? std::string::npos : message.rfind('\'', close - 1);
    return open == std::string::npos ? "" : Excerpt(std::string_view(message).substr(open + 1, close - open - 1));
}

// A positive count below kMaxRunTicks, or none.
std::optional<std::int64_t> TickCount(const json& value) {
    // The parser stores a non-negative integer as unsigned, so this case comes first and compares
    // as uint64_t. A value such as 2^63 + 5 is refused here, where a read as int64_t would turn it
    // negative.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() >= 1 && value.get<std::uint64_t>() <= kMaxRunTicks
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(value.get<std::uint64_t>()))
                   : std::nullopt;
    if (value.is_number_integer() && value.get<std::int64_t>() >= 1 && value.get<std::int64_t>() <= kMaxRunTicks)
        return value.get<std::int64_t>();
    return std::nullopt;
}

bool IsFactor(const json& value) {
    if (!value.is_number()) return false;
    const double factor = value.get<double>();
    return std::isfinite(factor) && factor > 0 && factor <= kMaxCyclesPerTick;
}

std::string Indexed(const std::string& field, std::size_t run, const json& value) {
    return field + "[" + std::to_string(run) + "] = " + Excerpt(value.dump());
}

// One kernel's counted runs, rebuilt by the one rule (CountRuns) from
// run_ticks, run_cycles_per_tick, run_clock_stable and (schema 3 on)
// run_core_quiet; its shared and clock-stable runs are added to core's.
std::optional<RoutineCycles> KernelCycles(const json& document, const char* kernel, bool withCore, CoreState& core,
                                          std::string& error) {
    const std::string where = std::string("kernels.") + kernel + ".";
    std::vector<const char*> names = {"run_ticks", "run_cycles_per_tick", "run_clock_stable"};
    if (withCore) names.push_back("run_core_quiet");
    std::vector<const json*> fields;
    for (const char* name : names) {
        const json::json_pointer pointer("/kernels/" + std::string(kernel) + "/" + name);
        if (!document.contains(pointer) || !document.at(pointer).is_array()) {
            error = "no " + where + name;
            return std::nullopt;
        }
        fields.push_back(&document.at(pointer));
    }
    const json& ticks = *fields[0];
    for (const json* field : fields) {
        if (field->size() != ticks.size()) {
            error = where + "run_ticks, run_cycles_per_tick, run_clock_stable" +
                    (withCore ? " and run_core_quiet" : "") + " differ in length";
            return std::nullopt;
        }
    }
    std::vector<RunObservation> runs;
    for (std::size_t run = 0; run < ticks.size(); ++run) {
        const json& factor = (*fields[1])[run];
        const json& stable = (*fields[2])[run];
        const json* quiet = withCore ? &(*fields[3])[run] : nullptr;
        if (!ticks[run].is_number_integer() || !factor.is_number() || !stable.is_boolean() ||
            (quiet && !quiet->is_boolean())) {
            error = where + "run " + std::to_string(run) + " is not a tick count, a factor and " +
                    (withCore ? "two flags" : "a flag");
            return std::nullopt;
        }
        const std::optional<std::int64_t> count = TickCount(ticks[run]);
        if (!count) {
            error = Indexed(where + "run_ticks", run, ticks[run]) + ": not a count of ticks (1 to 10^12)";
            return std::nullopt;
        }
        if (!IsFactor(factor)) {
            error = Indexed(where + "run_cycles_per_tick", run, factor) + ": not a clock factor (above 0, up to 100)";
            return std::nullopt;
        }
        runs.push_back({CyclesPerProduct(*count, factor.get<double>()), stable.get<bool>(),
                        stable.get<bool>() && quiet && !quiet->get<bool>()});
    }
    const CountedRuns counted = CountRuns(runs);
    core.sharedRuns += counted.sharedCore;
    core.clockStableRuns += counted.ClockStable();
    std::string missing;
    if (counted.cycles.empty())
        missing = runs.empty() ? "no run" : counted.ClockStable() == 0 ? "no clock-stable run" : "no counted run";
    return RoutineCycles{kernel, counted.cycles, missing};
}

// The methods rows' counted throughput cycles (run_cycles); a document
// without them, or rows without a figure, give none.
std::optional<std::vector<RoutineCycles>> MethodCycles(const json& document, std::string& error) {
    std::vector<RoutineCycles> methods;
    if (!document.contains("methods")) return methods;
    const json& rows = document.at("methods");
    if (!rows.is_array()) {
        error = "methods is not an array";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const json& row = rows[i];
        const std::string where = "methods[" + std::to_string(i) + "]";
        if (!row.is_object() || !row.contains("name") || !row.at("name").is_string() || !row.contains("operands") ||
            !row.at("operands").is_string()) {
            error = where + " has no name and operands";
            return std::nullopt;
        }
        const bool kernel = std::any_of(std::begin(kKernels), std::end(kKernels),
                                        [&](const KernelRoutine& k) { return row.at("name") == k.name; });
        // The kernels' rows repeat the kernels; an older document has no runs.
        if (kernel || !row.contains("run_cycles")) continue;
        const json& runs = row.at("run_cycles");
        if (!runs.is_array()) {
            error = where + ".run_cycles is not an array";
            return std::nullopt;
        }
        std::vector<double> cycles;
        for (const json& figure : runs) {
            if (!figure.is_number() || !std::isfinite(figure.get<double>()) || figure.get<double>() <= 0 ||
                figure.get<double>() > kMaxRunTicks) {
                error = where + ".run_cycles has " + Excerpt(figure.dump()) + ": not cycles per product";
                return std::nullopt;
            }
            cycles.push_back(figure.get<double>());
        }
        const std::string name = row.at("name").get<std::string>() + " (" + row.at("operands").get<std::string>() + ")";
        methods.push_back({name, std::move(cycles), cycles.empty() ? "no counted run" : ""});
    }
    return methods;
}

// The text as JSON, within the depth a document has; none, with why.
std::optional<json> ParsedJson(const std::string& text, std::string& error) {
    // The parser recurses as deep as the text nests: a document nested ten
    // million deep would need gigabytes, so the depth is checked first.
    if (NestingDepth(text, kMaxBaselineDepth) > kMaxBaselineDepth) {
        error = "nested more than " + std::to_string(kMaxBaselineDepth) + " deep: not a test64-stats --json document";
        return std::nullopt;
    }
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        error = "not a JSON document (syntax error at byte " + std::to_string(e.byte) + ")";
        return std::nullopt;
    } catch (const json::exception& e) {
        // A number too large for a double (1e999), among others.
        const std::string token = QuotedToken(e.what());
        error = "not a JSON document (" + std::string(e.id == 406 ? "a number out of range" : "unreadable") +
                (token.empty() ? "" : ": '" + token + "'") + ")";
        return std::nullopt;
    }
}

}  // namespace

std::optional<ComparedResult> ParseSavedResult(const std::string& text, std::string& error, const std::string& label) {
    const std::optional<json> parsed = ParsedJson(text, error);
    if (!parsed) return std::nullopt;
    const json& document = *parsed;
    if (!document.is_object() || !document.contains("schema_version")) {
        error = "no schema_version: not a test64-stats --json document, or one too old to compare with";
        return std::nullopt;
    }
    const json& version = document.at("schema_version");
    if (!version.is_number_integer() || version < kOldestBaselineSchema || version > kSchemaVersion) {
        error = "schema_version " + Excerpt(version.dump()) + ", expected " + std::to_string(kOldestBaselineSchema) +
                " to " + std::to_string(kSchemaVersion);
        return std::nullopt;
    }
    if (document.contains("cpus")) {
        error = "a --cpus document, of several processors: take one processor's (run with --pin)";
        return std::nullopt;
    }
    const bool withCore = version >= 3;
    ComparedResult result;
    result.Name(label);
    CoreState core;
    if (withCore) {
        const json::json_pointer pointer("/core/quiet_probe_cycles_per_op");
        if (!document.contains(pointer) || !document.at(pointer).is_number()) {
            error = "no core.quiet_probe_cycles_per_op";
            return std::nullopt;
        }
        core.quietProbe = document.at(pointer).get<double>();
        if (!std::isfinite(core.quietProbe) || core.quietProbe <= 0 || core.quietProbe > kMaxCyclesPerTick) {
            error = "core.quiet_probe_cycles_per_op = " + Excerpt(document.at(pointer).dump()) +
                    ": not a probe figure (above 0, up to 100)";
            return std::nullopt;
        }
    }
    for (const KernelRoutine& kernel : kKernels) {
        std::optional<RoutineCycles> cycles = KernelCycles(document, kernel.name, withCore, core, error);
        if (!cycles) return std::nullopt;
        result.routines.push_back(std::move(*cycles));
    }
    const json::json_pointer excess("/core/shared_probe_excess");
    if (document.contains(excess) && document.at(excess).is_number() &&
        std::isfinite(document.at(excess).get<double>()))
        core.sharedExcess = std::max(0.0, document.at(excess).get<double>());
    if (withCore) result.core = core;
    auto methods = MethodCycles(document, error);
    if (!methods) return std::nullopt;
    for (RoutineCycles& method : *methods) result.routines.push_back(std::move(method));
    const json::json_pointer brand("/profile/brand");
    if (document.contains(brand) && document.at(brand).is_string())
        result.processor = BrandName(document.at(brand).get<std::string>());
    return result;
}

std::optional<ComparedResult> LoadSavedResult(const std::string& path, std::string& error) {
    const std::optional<std::string> text = ReadWithin(path, kMaxBaselineBytes, error);
    if (!text) return std::nullopt;
    return ParseSavedResult(*text, error, std::filesystem::path(path).filename().string());
}
