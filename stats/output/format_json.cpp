// The report as one JSON document (--json): a run, a sweep or a
// comparison (json_comparison.cpp). Texts from the processor or the
// system need not be UTF-8 (a brand or a Windows code page): invalid
// bytes become U+FFFD rather than stopping the output.
#include <nlohmann/json.hpp>

#include <cmath>

#include "model/document_keys.h"
#include "model/history_json.h"
#include "model/run_columns.h"
#include "output/common/display_text.h"
#include "output/common/json_values.h"
#include "output/comparison/json_comparison.h"
#include "output/formats.h"
#include "output/run/json_bounds.h"
#include "output/run/json_placement.h"
#include "output/run/json_profile.h"
#include "output/run/json_runs.h"
#include "profile_display.h"
#include "version.h"

namespace {

using nlohmann::json;

// The probe legs' names, in the order of each run's legs.
std::vector<std::string> LegNames(const CoreAnalysis& core) {
    std::vector<std::string> names;
    for (const ProbeLegAnalysis& leg : core.legs) names.push_back(leg.name);
    return names;
}

// A routine's every run: what was measured apart from what was derived.
void AddRuns(json& routine, const std::vector<MeasuredRun>& runs, const CoreAnalysis& core) {
    routine[kMeasuredRuns] = RunColumnsJson(runs, true, LegNames(core));
    routine[kDerivedRuns] = RunColumnsJson(runs, false, LegNames(core));
}

// What the runs stood on: the floor, why there is no figure, and the
// record's word on it.
void AddFloor(json& routine, const RoutineResult& result) {
    const JudgedRuns& runs = result.judged;
    routine["floor"] = runs.floor ? json{{"low", runs.floor->low}, {"high", runs.floor->high}} : json(nullptr);
    routine["no_figure"] = TextOrNull(runs.noFigure);
    routine["record_note"] = TextOrNull(result.recordNote);
}

json KernelJson(const RoutineResult& k, const CoreAnalysis& core) {
    json kernel = {
        {"ticks_per_product", SummaryOrNull(k.ticks)},
        {"ticks_per_iteration", SummaryOrNull(k.kernelOnly.ticksPerIteration)},
        {"estimated_cycles_per_product", SummaryOrNull(k.cycles)},
        {"clock_unstable_runs", k.judged.clockUnstable},
        {"shared_core_runs", k.judged.sharedCore},
        {"too_fast_runs", k.judged.tooFast},
    };
    AddRuns(kernel, k.everyRun, core);
    return kernel;
}

json ProbeLegs(const CoreAnalysis& core) {
    json legs = json::array();
    for (const ProbeLegAnalysis& leg : core.legs)
        legs.push_back({{"name", leg.name},
                        {"block", leg.block},
                        {document_keys::kLegQuiet, leg.quietProbe},
                        {"median_cycles_per_op", leg.medianProbe},
                        {"shared_runs", leg.sharedRuns}});
    return legs;
}

json CoreJson(const Report& r) {
    const CoreAnalysis& core = r.core;
    return {
        {document_keys::kSystem, ActivityJson(r.activity)},
        {"probe", r.settings.probe},
        {"probe_adds_per_run", r.settings.probeAddsPerRun},
        {document_keys::kQuietProbe, core.quietProbe},
        {"median_probe_cycles_per_op", core.medianProbe},
        {"probe_p90_over_p10", core.probeSpread},
        {"shared_runs", core.sharedRuns},
        {"clock_stable_runs", core.clockStableRuns},
        {"slowed_by", core.slowedBy},
        {"probe_false_alarms", core.probeFalseAlarms},
        {"probe_misses", core.probeMisses},
        {"probe_segments", r.settings.probeSegments},
        {document_keys::kProbeLegs, ProbeLegs(core)},
        {"verdict", CoreVerdictName(core.verdict)},
        {"legs_above_record", core.legsAboveRecord},
    };
}

// A percentage that may be infinite (no stable run): null in JSON.
json PercentOrNull(double value) { return OrNull(std::isfinite(value), value); }

json MethodsJson(const std::vector<RoutineResult>& rows, const CoreAnalysis& core) {
    json methods = json::array();
    for (const RoutineResult& row : rows) {
        if (row.IsKernel()) continue;  // the kernels are the document's own
        json& method = methods.emplace_back(json{
            {document_keys::kName, row.name},
            {"domain", row.domain},
            {document_keys::kOperands, OperandSetName(row.operands)},
            {"modulus", OrNull(row.methodOnly.modulus != 0, row.methodOnly.modulus)},
            {document_keys::kLanes, row.lanes},
            {document_keys::kProductsPerIteration, row.productsPerIteration},
            {document_keys::kSupported, row.methodOnly.supported},
            {"needs", TextOrNull(row.methodOnly.needs)},
            {"throughput_cycles_per_product", SummaryOrNull(row.cycles)},
            {document_keys::kLatencyRuns, RunColumnsJson(row.methodOnly.latencyRuns, true, LegNames(core))},
            {"latency_cycles_per_product", SummaryOrNull(row.methodOnly.latency)},
            {"ticks_per_product", SummaryOrNull(row.ticks)},
            {"relative_to_div", OrNull(row.relativeToDiv)},
            {"clock",
             {{"median_cycles_per_tick", OrNull(row.clock.median > 0, row.clock.median)},
              {"change_from_scalar", OrNull(row.methodOnly.clockChange)}}},
            {document_keys::kVariant, TextOrNull(row.methodOnly.variant)},
            {"bound", BoundJson(row.methodOnly)},
        });
        AddRuns(method, row.everyRun, core);
        AddFloor(method, row);
    }
    return methods;
}

json InterruptedJson(const std::optional<Interruption>& interrupted) {
    if (!interrupted) return nullptr;
    return {{document_keys::kSignal, interrupted->signal},
            {"runs", interrupted->runsEach},
            {document_keys::kDuring, InterruptedRunsName(interrupted->during)},
            {document_keys::kCutShort, interrupted->cutShort},
            {document_keys::kNotReached, interrupted->notReached}};
}

json ReportJson(const Report& r) {
    json warnings = json::array();
    for (const Warning& warning : r.warnings)
        warnings.push_back({{document_keys::kWarningKind, WarningKindName(warning.kind)},
                            {document_keys::kWarningLevel, WarningLevelName(warning.level)},
                            {document_keys::kWarningMessage, warning.message}});
    json kernels = json::object();
    json precision = nullptr;
    json reached = json::object();
    for (const RoutineResult* kernel : r.Kernels()) {
        kernels[kernel->name] = KernelJson(*kernel, r.core);
        AddFloor(kernels[kernel->name], *kernel);
        if (kernel->kernelOnly.precisionPercent)
            reached[kernel->name] = PercentOrNull(*kernel->kernelOnly.precisionPercent);
    }
    if (r.options.precisionPercent)
        precision = {{"target_percent", *r.options.precisionPercent},
                     {"reached_percent", reached},
                     {"met", r.precisionMet.value_or(false)}};
    json document = {
        {document_keys::kSchema, kSchemaVersion},
        {"version", TEST64_VERSION},
        {document_keys::kMetadata, MetadataJson(r.metadata)},
        {"runs", r.runsEach},
        {document_keys::kBlockEnds, r.blockEnds},
        {document_keys::kInterrupted, InterruptedJson(r.interrupted)},
        {"warmup", r.options.warmup},
        {"runs_to_count", r.options.runsToCount},
        {document_keys::kSeconds, r.seconds},
        {"min_seconds", r.settings.minSeconds},
        {"thresholds", ThresholdsJson(r.settings.thresholds)},
        {history_keys::kRecord, RecordJson(r.record)},
        {"iterations_per_run", r.settings.iterationsPerRun},
        {document_keys::kProductsPerIteration, r.settings.productsPerIteration},
        {"pinned_cpu", OrNull(r.options.pinCpu)},
        {document_keys::kPlacement, PlacementJson(r.placement)},
        {document_keys::kClock,
         {{document_keys::kTicksPerSecond, r.ticksPerSecond},
          {"cycles_per_tick_estimate", r.clock.median},
          {"cycles_per_tick_range", {{"p5", r.clock.lowest}, {"p95", r.clock.highest}}},
          {"imul_latency_cycles", r.settings.imulLatencyCycles},
          {"calibration_imuls", r.settings.calibrationImuls},
          {"calibration_segments", r.settings.calibrationSegments},
          {"clock_unstable_runs", r.clock.unstableRuns},
          {document_keys::kHypervisor, r.hypervisor}}},
        {document_keys::kCore, CoreJson(r)},
        {document_keys::kKernels, kernels},
        {"precision", precision},
        {document_keys::kComparison, BaselineJson(r)},
        {document_keys::kWarnings, warnings},
        {document_keys::kProfile, ProfileJson(*r.profile)},
    };
    if (r.options.compareMethods) {
        document[document_keys::kMethods] = MethodsJson(r.routines, r.core);
        document[document_keys::kUnitCycles] = UnitsJson(r.unitCosts);
    }
    return document;
}

std::string RunJson(const Report& report) { return JsonText(ReportJson(report)); }

std::string SweepJson(const Sweep& sweep) {
    json cpus = json::array();
    for (const ProcessorRun& processor : sweep.processors) {
        json document = ReportJson(processor.report);
        document[document_keys::kCpu] = processor.cpu;
        document[document_keys::kCoreType] = processor.coreType;
        document["siblings"] = processor.siblings;
        document["differs"] = processor.differs;
        cpus.push_back(std::move(document));
    }
    return JsonText(
        {{document_keys::kSchema, kSchemaVersion},
         {"version", TEST64_VERSION},
         {document_keys::kMetadata,
          MetadataJson(sweep.processors.empty() ? RunMetadata{} : sweep.processors.front().report.metadata)},
         {document_keys::kCpus, cpus},
         {document_keys::kReadAtStart, ReadingsJson(sweep.readAtStart)},
         {document_keys::kInterrupted, InterruptedJson(sweep.interrupted)}});
}

// `history --json`: the processor, its record, the invocations.
std::string HistoryJsonText(const ProcessorHistory& history) {
    json entries = json::array();
    for (const HistoryEntry& entry : history.entries) entries.push_back(HistoryEntryJson(entry));
    return JsonText({{document_keys::kSchema, kSchemaVersion},
                     {"version", TEST64_VERSION},
                     {history_keys::kIdentity, IdentityJson(history.identity)},
                     {history_keys::kRecord, RecordJson(history.record)},
                     {"invocations", entries},
                     {"skipped_lines",
                      {{"damaged", history.skipped.damaged},
                       {"first_damaged", history.skipped.firstDamaged},
                       {"other_processors", history.skipped.foreign},
                       {"first_other_processors", history.skipped.firstForeign}}},
                     {"repeated_lines", history.repeated},
                     {"record_forgotten", TextOrNull(history.forgotten)}});
}

// `history list --json`: each processor of the folder.
std::string HistoryListJsonText(const HistoryListing& listing) {
    json processors = json::array();
    for (const HistoryListing::Processor& p : listing.processors)
        processors.push_back({{"path", p.path},
                              {history_keys::kIdentity, IdentityJson(p.identity)},
                              {history_keys::kRecord, RecordJson(p.record)},
                              {"invocations", p.invocations},
                              {"first", TextOrNull(p.first)},
                              {"last", TextOrNull(p.last)},
                              {"hosts", p.hosts},
                              {"skipped_lines", p.skipped.Count()},
                              {"unreadable", TextOrNull(p.unreadable)}});
    return JsonText({{document_keys::kSchema, kSchemaVersion},
                     {"version", TEST64_VERSION},
                     {"folder", listing.folder},
                     {"processors", processors}});
}

}  // namespace

const Renderer kJsonRenderer = {RunJson, SweepJson, ComparisonJsonText, HistoryJsonText, HistoryListJsonText};
