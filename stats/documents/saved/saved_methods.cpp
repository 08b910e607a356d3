#include "documents/saved/saved_methods.h"

#include <algorithm>

#include "analysis/run_fates.h"
#include "documents/document_bounds.h"
#include "documents/saved/todays_bounds.h"
#include "engine/measure.h"
#include "model/document_keys.h"

namespace {

using nlohmann::json;

// A methods row's every run (every_run_cycles, run_clock_stable,
// run_core_quiet), for the one rule to count, its flags worked out again by
// today's bounds where the row holds what they came from; none, with why,
// where they are not three arrays of one length of cycles and flags.
std::optional<std::vector<MeasuredRun>> MethodRuns(const DocumentFields::MethodRow& row, const std::string& where,
                                                   const Thresholds& thresholds, std::string& error) {
    using namespace document_keys;
    std::vector<const DocumentFields::Values*> fields;
    std::vector<std::pair<const char*, const DocumentFields::Values*>> columns;
    for (const char* name : kMethodRunFields) {
        const auto field = row.runFields.find(name);
        if (field == row.runFields.end() || !field->second) {
            error =
                where + "." + name + " is not an array" +
                (name == kEveryRunCycles ? std::string(" of runs") : std::string(", where ") + kEveryRunCycles + " is");
            return std::nullopt;
        }
        fields.push_back(&*field->second);
        columns.emplace_back(name, fields.back());
    }
    if (!OneValueARun(columns, where + ".", error)) return std::nullopt;
    const DocumentFields::Values& cycles = *fields[0];
    std::vector<MeasuredRun> runs;
    for (std::size_t run = 0; run < cycles.size(); ++run) {
        const json& stable = (*fields[1])[run];
        const json& quiet = (*fields[2])[run];
        if (!cycles[run].is_number() || !IsCyclesPerProduct(cycles[run].get<double>()) || !stable.is_boolean() ||
            !quiet.is_boolean()) {
            error = where + " run " + std::to_string(run) + " is not cycles per product " +
                    Bounds(kMinCyclesPerProduct, kMaxCyclesPerProduct) + " and two flags";
            return std::nullopt;
        }
        runs.push_back(ObservedRun(cycles[run].get<double>(), stable.get<bool>(), quiet.get<bool>()));
    }
    const RunField field = [&](const char* name) -> const DocumentFields::Values* {
        const auto at = row.runFields.find(name);
        return at == row.runFields.end() || !at->second ? nullptr : &*at->second;
    };
    if (!JudgeByTodaysBounds(runs, field, where + ".", thresholds, error)) return std::nullopt;
    return runs;
}

// A row's runs as the one rule counts them: its counted runs, or "no
// counted run", or why the runs give no figure.
RoutineCycles Counted(const std::string& name, std::vector<MeasuredRun> runs, const ProcessorRecord& record,
                      CoreVerdict verdict, const Thresholds& thresholds) {
    const JudgedRuns judged = CountRowRuns(RunsBand(name, thresholds), runs, thresholds, record.Figure(name), verdict);
    const std::string missing = !judged.noFigure.empty() ? judged.noFigure
                                : judged.counted.empty() ? "no counted run"
                                                         : "";
    return {name, missing.empty() ? judged.counted : std::vector<double>{}, missing};
}

}  // namespace

std::optional<std::vector<RoutineCycles>> MethodCycles(const DocumentFields& document, int schema,
                                                       const ProcessorRecord& record, CoreVerdict verdict,
                                                       const Thresholds& thresholds, std::string& error) {
    std::vector<RoutineCycles> methods;
    if (!document.methods) return methods;
    if (!document.methodsArray) {
        error = "methods is not an array";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < document.methodRows.size(); ++i) {
        const DocumentFields::MethodRow& row = document.methodRows[i];
        const std::string where = "methods[" + std::to_string(i) + "]";
        if (!row.object || !row.name || !row.name->is_string() || !row.operands || !row.operands->is_string()) {
            error = where + " has no name and operands";
            return std::nullopt;
        }
        const std::string method = row.name->get<std::string>();
        const std::string name = method + " (" + row.operands->get<std::string>() + ")";
        // Two rows of one routine: which one would a comparison read?
        if (std::any_of(methods.begin(), methods.end(), [&](const RoutineCycles& m) { return m.name == name; })) {
            error = where + " repeats " + Excerpt(name);
            return std::nullopt;
        }
        if (FindKernel(method)) continue;  // the kernels' rows repeat the kernels
        if (schema >= kEveryMethodRunSchema || row.runFields.contains(document_keys::kEveryRunCycles)) {
            if (!row.runFields.contains(document_keys::kEveryRunCycles)) {
                error = where + " has no " + document_keys::kEveryRunCycles + ", which a document of schema " +
                        std::to_string(kEveryMethodRunSchema) + " on gives every row";
                return std::nullopt;
            }
            const std::optional<std::vector<MeasuredRun>> runs = MethodRuns(row, where, thresholds, error);
            if (!runs) return std::nullopt;
            methods.push_back(Counted(name, *runs, record, verdict, thresholds));
            continue;
        }
        if (!row.runCycles) continue;  // an older document has no runs
        if (!row.runCyclesArray) {
            error = where + ".run_cycles is not an array";
            return std::nullopt;
        }
        // An older row holds only the runs its writer counted, each with a
        // clock that held and a quiet probe: they still need a floor to
        // stand on.
        std::vector<MeasuredRun> counted;
        for (const json& figure : row.cycles) {
            if (!figure.is_number() || !IsCyclesPerProduct(figure.get<double>())) {
                error = where + ".run_cycles has " + Excerpt(figure.dump()) + ": not cycles per product " +
                        Bounds(kMinCyclesPerProduct, kMaxCyclesPerProduct);
                return std::nullopt;
            }
            counted.push_back(ObservedRun(figure.get<double>()));
        }
        if (counted.empty())
            methods.push_back({name, {}, "no counted run"});
        else
            methods.push_back(Counted(name, counted, record, verdict, thresholds));
    }
    return methods;
}
