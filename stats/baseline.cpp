/*
 * Turns the text of an earlier JSON result into per-run cycle figures that a new run can be
 * compared with. Loading opens the file, refuses it by type or size, reads it into one string and
 * hands that to parsing, which can also be called directly on text. Parsing checks nesting before
 * the parser runs, then the schema, then the core probe, the kernels and the methods, and the
 * first failure ends it. Helpers report failure by returning nothing and filling the shared error
 * string, so an empty list is a valid answer and not a failure. Run counts for the core's
 * quietness add up across the kernels through reference parameters.
 */
#include "baseline.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core_check.h"
#include "display_text.h"
#include "measure.h"

namespace {

using nlohmann::json;

// How deep the text's arrays and objects nest, counted outside strings;
// it stops counting past limit.
int NestingDepth(const std::string& text, int limit) {
    // One pass with no recursion, so the check itself uses no stack however deep the text nests.
    // "[[1]]" gives 2, while "["[["]" gives 1 because the inner brackets are inside a string.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash shields exactly one following character: \" leaves the string open,
            // while \\" closes it. Without this, an escaped quote would flip the state and later
            // brackets would be counted wrongly.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Stopping at the first level past the limit means the result is at most limit + 1,
            // which is enough for the caller's "greater than" test.
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            // Unbalanced closers can take the depth below zero; the parser rejects such text at
            // the first stray bracket, so it never recurses on what follows.
            --depth;
        }
    }
    return deepest;
}

// The quoted token in one of the parser's messages ("... parsing '1e999'"),
// cut short.
std::string QuotedToken(const std::string& message) {
    const std::size_t close = message.rfind('\'');
    // Searches backwards from the last quote for the one before it. The test for close == 0
    // matters because close - 1 would wrap around, find the same quote again and give a negative
    // length below. With fewer than two quotes the result is empty.
    const std::size_t open =
        close == std::string::npos || close == 0 ? std::string::npos : message.rfind('\'', close - 1);
    return open == std::string::npos ? "" : Excerpt(std::string_view(message).substr(open + 1, close - open - 1));
}

// A positive count below kMaxRunTicks, or none.
std::optional<std::int64_t> TickCount(const json& value) {
    // The parser stores non-negative integers as unsigned, so the range is tested in that type
    // before the cast; a value above the signed range would otherwise turn negative.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() >= 1 && value.get<std::uint64_t>() <= kMaxRunTicks
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(value.get<std::uint64_t>()))
                   : std::nullopt;
    // Reached by integers stored as signed, which for parsed text are the negative ones; -5 fails
    // the lower bound and gives none.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 1 && value.get<std::int64_t>() <= kMaxRunTicks)
        return value.get<std::int64_t>();
    return std::nullopt;
}

bool IsFactor(const json& value) {
    if (!value.is_number()) return false;
    const double factor = value.get<double>();
    return std::isfinite(factor) && factor > 0 && factor <= kMaxCyclesPerTick;
}

// The index counts from zero, as in the document's array: the fourth run with a tick count of 0
// reads "run_ticks[3] = 0".
std::string Indexed(const std::string& field, std::size_t run, const json& value) {
    return field + "[" + std::to_string(run) + "] = " + Excerpt(value.dump());
}

// One kernel's counted runs, rebuilt as this program counts them from
// run_ticks, run_cycles_per_tick, run_clock_stable and (schema 3 on)
// run_core_quiet; shared and clockStable count that kernel's runs.
std::optional<std::vector<double>> KernelCycles(const json& document, const char* kernel, bool withCore, int& shared,
                                                int& clockStable, std::string& error) {
    const std::string where = std::string("kernels.") + kernel + ".";
    std::vector<const char*> names = {"run_ticks", "run_cycles_per_tick", "run_clock_stable"};
    if (withCore) names.push_back("run_core_quiet");
    // These point into the document and copy nothing, so they hold only while it lives unchanged.
    // Their order follows names, which the fixed indexes 0 to 3 below depend on.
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
    // Indexing a const JSON array past its end is undefined, so equal lengths must be established
    // before the loop uses one index for every array.
    for (const json* field : fields) {
        if (field->size() != ticks.size()) {
            error = where + "run_ticks, run_cycles_per_tick, run_clock_stable" +
                    (withCore ? " and run_core_quiet" : "") + " differ in length";
            return std::nullopt;
        }
    }
    std::vector<double> cycles;
    for (std::size_t run = 0; run < ticks.size(); ++run) {
        const json& factor = (*fields[1])[run];
        const json& stable = (*fields[2])[run];
        // Null for a schema 2 document, where no run can then be set aside as shared.
        const json* quiet = withCore ? &(*fields[3])[run] : nullptr;
        // Types are checked before any get call, since a mismatch there would throw, and the
        // caller catches exceptions only around the parse itself. A count written as 1e5 is a
        // floating-point number to the parser and is refused here.
        if (!ticks[run].is_number_integer() || !factor.is_number() || !stable.is_boolean() ||
            (quiet && !quiet->is_boolean())) {
            error = where + "run " + std::to_string(run) + " is not a tick count, a factor and " +
                    (withCore ? "two flags" : "a flag");
            return std::nullopt;
        }
        // Values are validated before the flags are looked at, so a bad count or factor rejects
        // the document even in a run that would not be counted.
        const std::optional<std::int64_t> count = TickCount(ticks[run]);
        if (!count) {
            error = Indexed(where + "run_ticks", run, ticks[run]) + ": not a count of ticks (1 to 10^12)";
            return std::nullopt;
        }
        if (!IsFactor(factor)) {
            error = Indexed(where + "run_cycles_per_tick", run, factor) + ": not a clock factor (above 0, up to 100)";
            return std::nullopt;
        }
        // An unstable run is in neither tally. A shared run is in both, so shared never exceeds
        // clockStable: of 10 runs with 2 unstable and 3 of the rest shared, clockStable grows by
        // 8, shared by 3, and 5 go on.
        if (!stable.get<bool>()) continue;
        ++clockStable;
        if (quiet && !quiet->get<bool>()) {
            ++shared;
            continue;
        }
        cycles.push_back(CyclesPerProduct(*count, factor.get<double>()));
    }
    if (cycles.empty()) {
        error = "no clock-stable run of the " + std::string(kernel) + " kernel on a quiet core to compare with";
        return std::nullopt;
    }
    // This rule takes the whole set of kept runs, so it can be applied only after the loop. Its
    // flags line up with cycles by index.
    const std::vector<bool> tooFast = FasterThanTheClockAllows(cycles);
    std::vector<double> counted;
    for (std::size_t i = 0; i < cycles.size(); ++i)
        if (!tooFast[i]) counted.push_back(cycles[i]);
    return counted;
}

// The methods rows' counted throughput cycles (run_cycles); a document
// without them, or rows without a figure, give none.
std::optional<std::vector<Baseline::Kernel>> MethodCycles(const json& document, std::string& error) {
    std::vector<Baseline::Kernel> methods;
    // An empty list, not nothing, because the caller treats nothing as an error.
    if (!document.contains("methods")) return methods;
    const json& rows = document.at("methods");
    if (!rows.is_array()) {
        error = "methods is not an array";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const json& row = rows[i];
        const std::string where = "methods[" + std::to_string(i) + "]";
        // The order of the tests matters: contains comes before at, which throws on a missing key.
        if (!row.is_object() || !row.contains("name") || !row.at("name").is_string() || !row.contains("operands") ||
            !row.at("operands").is_string()) {
            error = where + " has no name and operands";
            return std::nullopt;
        }
        const bool kernel = std::any_of(std::begin(kKernels), std::end(kKernels), [&](const KernelRoutine& k) {
            return row.at("name") == k.name;
        });
        // The kernels' rows repeat the kernels; an older document has no runs.
        if (kernel || !row.contains("run_cycles")) continue;
        const json& runs = row.at("run_cycles");
        if (!runs.is_array()) {
            error = where + ".run_cycles is not an array";
            return std::nullopt;
        }
        std::vector<double> cycles;
        for (const json& figure : runs) {
            // One bad figure refuses the whole document; it is not dropped from the row.
            if (!figure.is_number() || !std::isfinite(figure.get<double>()) || figure.get<double>() <= 0 ||
                figure.get<double>() > kMaxRunTicks) {
                error = where + ".run_cycles has " + Excerpt(figure.dump()) + ": not cycles per product";
                return std::nullopt;
            }
            cycles.push_back(figure.get<double>());
        }
        const std::string name = MethodRoutineName(row.at("name").get<std::string>(), row.at("operands"));
        // A row with an empty run_cycles is left out, so looking it up gives null and not a
        // pointer to an empty list.
        if (!cycles.empty()) methods.push_back({name, std::move(cycles)});
    }
    return methods;
}

}  // namespace

// Lookups compare the whole string, so a name to be found among the methods has to be built in
// this same form.
std::string MethodRoutineName(const std::string& method, const std::string& operands) {
    return method + " (" + operands + ")";
}

// Kernels are searched before methods and the first match wins, so a repeated name hides the later
// one. The pointer refers into this Baseline and is valid only while it lives and its lists are
// unchanged.
const std::vector<double>* Baseline::CyclesOf(const std::string& name) const {
    for (const std::vector<Kernel>* routines : {&kernels, &methods})
        for (const Kernel& routine : *routines)
            if (routine.name == name) return &routine.cycles;
    return nullptr;
}

std::optional<Baseline> ParseBaseline(const std::string& text, std::string& error) {
    // The parser recurses as deep as the text nests: a document nested ten
    // million deep would need gigabytes, so the depth is checked first.
    if (NestingDepth(text, kMaxBaselineDepth) > kMaxBaselineDepth) {
        error = "nested more than " + std::to_string(kMaxBaselineDepth) + " deep: not a test64-stats --json document";
        return std::nullopt;
    }
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& e) {
        // parse_error derives from json::exception, so this handler has to come first or the byte
        // position would be lost.
        error = "not a JSON document (syntax error at byte " + std::to_string(e.byte) + ")";
        return std::nullopt;
    } catch (const json::exception& e) {
        // A number too large for a double (1e999), among others.
        const std::string token = QuotedToken(e.what());
        // For 1e999 this gives "not a JSON document (a number out of range: '1e999')"; id 406 is
        // the library's number overflow.
        error = "not a JSON document (" + std::string(e.id == 406 ? "a number out of range" : "unreadable") +
                (token.empty() ? "" : ": '" + token + "'") + ")";
        return std::nullopt;
    }
    if (!document.is_object() || !document.contains("schema_version")) {
        error = "no schema_version: not a test64-stats --json document, or one too old to compare with";
        return std::nullopt;
    }
    const json& version = document.at("schema_version");
    // The integer test comes first so that a version such as "3" in quotes or 2.5 is refused
    // before the range is compared.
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
    Baseline baseline;
    BaselineCore core;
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
        // Both counters carry on from one kernel to the next. With 4 of 10 stable runs shared in
        // one and 7 of 10 in another, the totals are 11 of 20, and MostlyShared holds since 22 >
        // 20.
        auto cycles = KernelCycles(document, kernel.name, withCore, core.sharedRuns, core.clockStableRuns, error);
        if (!cycles) return std::nullopt;
        baseline.kernels.push_back({kernel.name, std::move(*cycles)});
    }
    // Copied only after the loop has filled the counters; assigned earlier, the baseline would
    // keep zeros.
    if (withCore) baseline.core = core;
    auto methods = MethodCycles(document, error);
    if (!methods) return std::nullopt;
    baseline.methods = std::move(*methods);
    const json::json_pointer brand("/profile/brand");
    // The brand is optional: when absent or not a string, processor stays empty and the baseline
    // is still accepted.
    if (document.contains(brand) && document.at(brand).is_string()) baseline.processor = document.at(brand);
    return baseline;
}

std::optional<Baseline> LoadBaseline(const std::string& path, std::string& error) {
    // Binary mode keeps the bytes as stored, where a text mode on Windows would translate line
    // ends.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // A device such as /dev/zero never ends; a pipe does, and is read
    // within the same bound as a file.
    struct stat status {};
    // Asks about the open handle, not the path, so the answer concerns the very file that is read
    // below. The message is taken before fclose, which may change errno.
    if (fstat(fileno(file), &status) != 0) {
        error = std::strerror(errno);
        std::fclose(file);
        return std::nullopt;
    }
    const bool regular = (status.st_mode & S_IFMT) == S_IFREG, pipe = (status.st_mode & S_IFMT) == S_IFIFO;
    if (!regular && !pipe) {
        error = (status.st_mode & S_IFMT) == S_IFDIR ? "Is a directory" : "not a regular file or a pipe";
        std::fclose(file);
        return std::nullopt;
    }
    const std::string tooLarge =
        "larger than " + std::to_string(kMaxBaselineBytes >> 20) + " MiB: not a test64-stats --json document";
    // Only a regular file's size is known in advance; a pipe's length shows only as it is read.
    // The shift by 20 above turns the byte bound into 512 for the message.
    if (regular && static_cast<std::uintmax_t>(status.st_size) > kMaxBaselineBytes) {
        error = tooLarge;
        std::fclose(file);
        return std::nullopt;
    }
    std::string text;
    if (regular) text.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Tested before appending, so text never grows past the bound. This is what limits a pipe,
        // and also a file that grew after its size was taken.
        if (text.size() + n > kMaxBaselineBytes) {
            error = tooLarge;
            std::fclose(file);
            return std::nullopt;
        }
        text.append(buffer, n);
    }
    // fread returns 0 both at the end and on an error, and ferror tells them apart. The flag and
    // errno are saved before fclose, after which the stream cannot be asked.
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        error = std::strerror(readError);
        return std::nullopt;
    }
    std::optional<Baseline> baseline = ParseBaseline(text, error);
    // Parsing knows only text, so the path is filled in here and stays empty for a baseline parsed
    // directly.
    if (baseline) baseline->path = path;
    return baseline;
}
