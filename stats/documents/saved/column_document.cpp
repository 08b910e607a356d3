#include "documents/saved/column_document.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "analysis/processor_record.h"
#include "analysis/run_fates.h"
#include "documents/document_bounds.h"
#include "documents/history/history_values.h"
#include "documents/saved/document_fields.h"
#include "documents/saved/saved_methods.h"
#include "documents/saved/todays_bounds.h"
#include "engine/measure.h"
#include "model/document_keys.h"
#include "model/printable_text.h"

namespace {

using nlohmann::json;

// A positive count below kMaxRunTicks, or none.
std::optional<std::int64_t> TickCount(const json& value) {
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
    return std::isfinite(factor) && factor >= kMinCyclesPerTick && factor <= kMaxCyclesPerTick;
}

std::string Indexed(const std::string& field, std::size_t run, const json& value) {
    return field + "[" + std::to_string(run) + "] = " + Excerpt(value.dump());
}

// One kernel's counted runs, rebuilt by the one rule (CountRuns) from
// run_ticks, run_cycles_per_tick, run_clock_stable and (schema 3 on)
// run_core_quiet, the probe's word on each run, each flag worked out again
// by today's bounds where the document holds what it came from.
std::optional<RoutineCycles> KernelCycles(const DocumentFields& document, const KernelRoutine& routine, bool withCore,
                                          const ProcessorRecord& record, const Thresholds& thresholds,
                                          CoreEvidence& evidence, std::string& error) {
    const char* kernel = routine.name;
    const double Thresholds::*band = routine.band;
    const std::string where = std::string("kernels.") + kernel + ".";
    using namespace document_keys;
    std::vector<const char*> names(kKernelRunFields.begin(), kKernelRunFields.end() - (withCore ? 0 : 1));
    std::vector<const DocumentFields::Values*> fields;
    std::vector<std::pair<const char*, const DocumentFields::Values*>> columns;
    const auto arrays = document.kernels.find(kernel);
    for (const char* name : names) {
        if (arrays == document.kernels.end() || !arrays->second.contains(name)) {
            error = "no " + where + name;
            return std::nullopt;
        }
        fields.push_back(&arrays->second.at(name));
        columns.emplace_back(name, fields.back());
    }
    if (!OneValueARun(columns, where, error)) return std::nullopt;
    const DocumentFields::Values& ticks = *fields[0];
    std::vector<MeasuredRun> runs;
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
            error = Indexed(where + "run_ticks", run, ticks[run]) + ": not a count of ticks " +
                    Bounds(std::int64_t{1}, kMaxRunTicks);
            return std::nullopt;
        }
        if (!IsFactor(factor)) {
            error = Indexed(where + "run_cycles_per_tick", run, factor) + ": not a clock factor " +
                    Bounds(kMinCyclesPerTick, kMaxCyclesPerTick);
            return std::nullopt;
        }
        const double cycles = CyclesPerProduct(*count, factor.get<double>());
        if (!IsCyclesPerProduct(cycles)) {
            error = where + "run " + std::to_string(run) + " comes to " + Excerpt(json(cycles).dump()) +
                    " cycles per product: no run of a kernel " + Bounds(kMinCyclesPerProduct, kMaxCyclesPerProduct);
            return std::nullopt;
        }
        runs.push_back(ObservedRun(cycles, stable.get<bool>(), !quiet || quiet->get<bool>()));
    }
    const RunField field = [&](const char* name) -> const DocumentFields::Values* {
        const auto at = arrays->second.find(name);
        return at == arrays->second.end() ? nullptr : &at->second;
    };
    if (!JudgeByTodaysBounds(runs, field, where, thresholds, error)) return std::nullopt;
    const JudgedRuns counted = CountRuns(thresholds.*band, runs, thresholds, record.Figure(kernel));
    AddEvidence(evidence, counted, runs);
    const std::vector<double> none;
    return RoutineCycles{kernel, counted.noFigure.empty() ? counted.counted : none, counted.noFigure};
}

// The record the document's figures were judged against (record.figures);
// none, with why, for figures no record holds.
std::optional<ProcessorRecord> CarriedRecord(const DocumentFields& document, const Thresholds& thresholds,
                                             std::string& error) {
    using namespace history_keys;
    ProcessorRecord record;
    for (std::size_t i = 0; i < document.recordFigures.size(); ++i) {
        std::optional<RecordFigure> figure = RecordFigureOf(json(document.recordFigures[i]));
        if (!figure) {
            error = "record.figures[" + std::to_string(i) + "] is not a figure on record (a name, quiet " +
                    Bounds(kMinProbeCyclesPerOp, kMaxCyclesPerProduct) +
                    ", a band from 0 to 1, a spread from it, two invocations or more since a time)";
            return std::nullopt;
        }
        TakeTodaysBand(*figure, thresholds);
        record.figures.push_back(std::move(*figure));
    }
    return record;
}

// Each probe leg's floor as the document gives it, by the leg's name; 0
// for a leg it does not give.
QuietProbe DocumentQuietProbe(const DocumentFields& document) {
    using namespace document_keys;
    QuietProbe quiet{};
    for (const auto& leg : document.probeLegs) {
        const auto name = leg.find(kName), figure = leg.find(kLegQuiet);
        if (name == leg.end() || figure == leg.end() || !name->second.is_string() || !figure->second.is_number())
            continue;
        if (const ProbeLeg* known = FindProbeLeg(name->second.get<std::string>()))
            quiet[static_cast<std::size_t>(known - ::kProbeLegs)] = figure->second.get<double>();
    }
    return quiet;
}

}  // namespace

std::optional<ComparedResult> ColumnDocumentResult(const json& text, int schema, const std::string& label,
                                                   const Thresholds& thresholds, const ProcessorRecord* given,
                                                   std::string& error) {
    const DocumentFields document = DocumentFieldsOf(text);
    const bool withCore = schema >= 3;
    ComparedResult result;
    result.Name(label);
    result.thresholds = thresholds;
    CoreState core;
    if (withCore) {
        if (!document.quietProbe || !document.quietProbe->is_number()) {
            error = "no core.quiet_probe_cycles_per_op";
            return std::nullopt;
        }
        core.quietProbe = document.quietProbe->get<double>();
        if (!std::isfinite(core.quietProbe) || core.quietProbe <= 0 || core.quietProbe > kMaxProbeCyclesPerOp) {
            error = "core.quiet_probe_cycles_per_op = " + Excerpt(document.quietProbe->dump()) +
                    ": not a probe figure (above 0, up to " + Excerpt(json(kMaxProbeCyclesPerOp).dump()) + ")";
            return std::nullopt;
        }
    }
    const std::optional<ProcessorRecord> carried = CarriedRecord(document, thresholds, error);
    if (!carried) return std::nullopt;
    const ProcessorRecord none;
    const ProcessorRecord& record = !carried->figures.empty() ? *carried : given ? *given : none;
    CoreEvidence evidence = ProbeEvidence(DocumentQuietProbe(document), &record);
    if (document.kernels.empty()) {
        error = "no kernels' runs";
        return std::nullopt;
    }
    for (const KernelRoutine& kernel : kKernels) {
        // A kernel the document does not have compares as not measured.
        if (!document.kernels.contains(kernel.name)) continue;
        std::optional<RoutineCycles> cycles =
            KernelCycles(document, kernel, withCore, record, thresholds, evidence, error);
        if (!cycles) return std::nullopt;
        result.routines.push_back(std::move(*cycles));
    }
    if (withCore) result.core = core;
    const CoreVerdict verdict = CoreVerdictFor(evidence);
    auto methods = MethodCycles(document, schema, record, verdict, thresholds, error);
    if (!methods) return std::nullopt;
    for (RoutineCycles& method : *methods) result.routines.push_back(std::move(method));
    if (document.brand && document.brand->is_string()) result.processor = BrandName(document.brand->get<std::string>());
    result.busyThroughout = verdict == CoreVerdict::BusyThroughout;
    // Where it came from, as text shows it: a label that is no text is none.
    if (document.time && document.time->is_string()) result.metadata.time = document.time->get<std::string>();
    if (document.host && document.host->is_string()) result.metadata.host = document.host->get<std::string>();
    for (const auto& [key, value] : document.labels)
        if (value.is_string()) result.metadata.labels.emplace_back(key, value.get<std::string>());
    return result;
}
