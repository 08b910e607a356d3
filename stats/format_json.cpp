// The report as one JSON document (--json), keys in alphabetical order.
#include <cmath>
#include <cstdio>

#include "core_clock.h"
#include "formats.h"
#include "kernels.h"
#include "profile_display.h"
#include "system.h"
#include "version.h"

namespace {

// Turns the measured results into nlohmann::json values, and into text only in JsonText. ToJson
// builds the document for one report, handing summaries, kernels, the core and the profile to the
// helpers above it; ProcessorsJson wraps one such document per processor, and FilesJson builds its
// own from a comparison of files. A figure that could not be had is written as null, so that its
// key stays in place for a reader. Nothing here measures or changes the report; the builders share
// no state and can be called in any order.
std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// A brace list becomes a JSON object only when each of its elements is a pair that starts with a
// string; otherwise it becomes an array. The nested lists here rely on that, so a new entry must
// keep the key and value form.
nlohmann::json SummaryJson(const Summary& s) {
    return {
        {"count", s.count},
        {"min", s.min},
        {"median", s.median},
        {"median_ci", {{"low", s.medianCi.low}, {"high", s.medianCi.high}, {"confidence", s.medianCi.confidence}}},
        {"trimmed_mean", s.trimmedMean},
        {"mad", s.mad},
        {"mean", s.mean},
        {"p90", s.p90},
        {"max", s.max},
        {"outliers", {{"mild", s.outliers.mild}, {"severe", s.outliers.severe}}},
    };
}

// The raw family and model fields are written beside the values DisplayFamily and DisplayModel
// derive from them, so a reader can check the derivation. The four cache descriptors are plain
// strings rather than pairs, so their list becomes an array, each word as eight hex digits padded
// with zeros.
nlohmann::json ProfileJson(const SystemProfile& p) {
    // Starts as an empty object rather than a default json, which would be written as null if the
    // flag table had no entries.
    nlohmann::json flags = nlohmann::json::object();
    // Each table entry holds a pointer to a member of the profile, so a flag added to FeatureFlags
    // appears here without a change. The field is a number; the comparison with 0 makes it true or
    // false.
    for (const FeatureFlag& flag : FeatureFlags()) flags[flag.name] = p.*flag.field != 0;
    return {
        {"vendor", p.VendorText},
        {"brand", p.BrandText},
        {"family", p.Family},
        {"model", p.Model},
        {"stepping", p.Stepping},
        {"extended_family", p.ExtendedFamily},
        {"extended_model", p.ExtendedModel},
        {"display_family", DisplayFamily(p)},
        {"display_model", DisplayModel(p)},
        {"processor_type", p.ProcessorType},
        {"brand_index", p.BrandIndex},
        {"logical_processor_count", p.LogicalProcessorCount},
        {"initial_apic_id", p.InitialApicId},
        {"features", flags},
        {"cache_descriptors",
         {Hex32(p.CacheDescriptors[0]), Hex32(p.CacheDescriptors[1]), Hex32(p.CacheDescriptors[2]),
          Hex32(p.CacheDescriptors[3])}},
        {"highest_standard_leaf", p.HighestStandardLeaf},
        {"extended_leaf_count", p.ExtendedLeafCount},
        {"processor_count", p.ProcessorCount},
        {"total_physical_mib", p.TotalPhysicalMiB},
        {"os_version",
         {{"major", p.VersionInfo.dwMajorVersion},
          {"minor", p.VersionInfo.dwMinorVersion},
          {"build", p.VersionInfo.dwBuildNumber},
          {"platform_id", p.VersionInfo.dwPlatformId},
          {"csd", p.VersionInfo.szCSDVersion}}},
    };
}

// The summaries come with the run by run lists they can be checked against. Cycles per product is
// optional and becomes null without a figure, while both tick summaries must exist.
nlohmann::json KernelJson(const KernelAnalysis& k) {
    nlohmann::json quiet = nlohmann::json::array();
    // One entry per run, in the order of the fates. Only SharedCore gives false: a run left out
    // for any other reason is still true here, so this list alone does not tell which runs were
    // counted.
    for (const RunFate fate : k.runs.fates) quiet.push_back(fate != RunFate::SharedCore);
    return {
        {"ticks_per_product", SummaryJson(k.ticksPerProduct)},
        {"ticks_per_iteration", SummaryJson(k.ticksPerIteration)},
        {"estimated_cycles_per_product",
         k.cyclesPerProduct ? SummaryJson(*k.cyclesPerProduct) : nlohmann::json(nullptr)},
        {"clock_unstable_runs", k.runs.clockUnstable},
        {"shared_core_runs", k.runs.sharedCore},
        {"too_fast_runs", k.runs.tooFast},
        {"run_ticks", k.runTicks},
        {"run_cycles_per_tick", k.runCyclesPerTick},
        {"run_clock_stable", k.runClockStable},
        {"run_probe_cycles", k.runProbeCycles},
        {"run_core_quiet", quiet},
    };
}

nlohmann::json ActivityJson(const ActivityDuring& a) {
    // A generic lambda, as the optionals it is given need not hold the same type. It tests for
    // presence and not for the value, so a measured 0 is written as 0 and only a missing reading
    // as null.
    const auto optional = [](const auto& value) { return value ? nlohmann::json(*value) : nlohmann::json(nullptr); };
    return {
        {"cpu", a.cpu},
        {"siblings", a.siblings},
        {"sibling_busy", optional(a.siblingBusy)},
        {"steal", optional(a.steal)},
        {"cpu_pressure", optional(a.pressure)},
        {"involuntary_switches", optional(a.involuntarySwitches)},
    };
}

// Writes the probe's figures together with the bounds used to judge them, so the verdict can be
// followed from the document alone. The add count is widened to 64 bits before the multiplication,
// which keeps the product from overflowing a narrower type.
nlohmann::json CoreJson(const CoreAnalysis& core, const ActivityDuring& activity) {
    return {
        {"system", ActivityJson(activity)},
        {"probe", "independent add r64, imm8; 24 an iteration on 12 registers"},
        {"probe_adds_per_run", kProbeIterations * static_cast<std::uint64_t>(kProbeAddsPerIteration)},
        {"quiet_probe_cycles_per_op", core.quietProbe},
        {"quiet_probe_percentile", kQuietProbePercentile},
        {"median_probe_cycles_per_op", core.medianProbe},
        {"probe_p90_over_p10", core.probeSpread},
        {"shared_probe_excess", core.sharedExcess},
        {"shared_bound", kSharedCoreBound},
        {"shared_runs", core.sharedRuns},
        {"clock_stable_runs", core.clockStableRuns},
        {"mostly_shared", core.MostlyShared()},
        {"verdict", CoreVerdictName(core.verdict)},
    };
}

nlohmann::json ComparisonJson(const std::optional<Comparison>& c) {
    // No comparison for this kernel gives null in place of the object, so callers may pass an
    // empty optional.
    if (!c) return nullptr;
    return {
        {"baseline_median", c->baselineMedian},
        {"median", c->currentMedian},
        {"ratio", c->ratio},
        {"ratio_ci", {{"low", c->ratioCi.low}, {"high", c->ratioCi.high}, {"confidence", c->ratioCi.confidence}}},
        {"p_value", c->pValue},
        {"verdict", VerdictName(c->verdict)},
    };
}

// A percentage that may be infinite (no stable run): null in JSON.
nlohmann::json Percent(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

}  // namespace

// Gives one object per row, in the order of the rows, and an empty array for no rows. An
// unsupported method keeps its row too, with its supported flag and what it needs; a modulus of 0,
// an empty needs text and a clock median that is not above 0 are all written as null.
nlohmann::json MethodsJson(const std::vector<MethodRow>& rows) {
    nlohmann::json methods = nlohmann::json::array();
    // Wraps SummaryJson for the three figures that a row may lack: throughput, latency and ticks.
    const auto optionalSummary = [](const std::optional<Summary>& s) {
        return s ? SummaryJson(*s) : nlohmann::json(nullptr);
    };
    for (const MethodRow& row : rows) {
        methods.push_back({
            {"name", row.name},
            {"domain", row.domain},
            {"operands", OperandSetName(row.operands)},
            {"modulus", row.modulus == 0 ? nlohmann::json(nullptr) : nlohmann::json(row.modulus)},
            {"lanes", row.lanes},
            {"products_per_iteration", row.productsPerIteration},
            {"supported", row.supported},
            {"needs", row.needs.empty() ? nlohmann::json(nullptr) : nlohmann::json(row.needs)},
            {"throughput_cycles_per_product", optionalSummary(row.throughput)},
            {"run_cycles", row.throughputRuns.cycles},
            {"latency_cycles_per_product", optionalSummary(row.latency)},
            {"ticks_per_product", optionalSummary(row.ticks)},
            {"relative_to_div", row.relativeToDiv ? nlohmann::json(*row.relativeToDiv) : nlohmann::json(nullptr)},
            {"clock",
             {{"median_cycles_per_tick",
               row.clock.median > 0 ? nlohmann::json(row.clock.median) : nlohmann::json(nullptr)},
              {"change_from_scalar", row.clockChange ? nlohmann::json(*row.clockChange) : nlohmann::json(nullptr)}}},
        });
    }
    return methods;
}

std::string JsonText(const nlohmann::json& document) {
    // Two spaces of indent, with UTF-8 text left as it is rather than escaped to ASCII. The
    // replace handler puts U+FFFD for bytes that are not valid UTF-8; the default handler would
    // throw, and one odd byte in a path or a brand string would lose the whole document.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The report's profile pointer is dereferenced without a test, so it must be set before the call.
// Warnings, precision and comparison are built first, since the document at the end copies them
// in.
nlohmann::json ToJson(const Report& r) {
    nlohmann::json warnings = nlohmann::json::array();
    for (const Warning& warning : r.warnings)
        warnings.push_back({{"kind", warning.kind}, {"message", warning.message}});
    nlohmann::json kernels = nlohmann::json::object();
    // Keyed by kernel name, so names must be unique: a second kernel of the same name would
    // replace the first.
    for (const KernelAnalysis& kernel : r.kernels) kernels[kernel.name] = KernelJson(kernel);
    // Stays null unless the report carries a precision result, so the key is present either way.
    nlohmann::json precision = nullptr;
    if (r.precision) {
        nlohmann::json reached = nlohmann::json::object();
        // Percentages are matched to kernels by position, and the loop stops at the shorter list,
        // so a kernel without a percentage is simply absent from the object.
        for (std::size_t k = 0; k < r.kernels.size() && k < r.precision->percent.size(); ++k)
            reached[r.kernels[k].name] = Percent(r.precision->percent[k]);
        precision = {
            {"target_percent", r.precision->targetPercent}, {"reached_percent", reached}, {"met", r.precision->met}};
    }
    nlohmann::json comparison = nullptr;
    if (r.comparison) {
        // An object even when no kernel is compared, so that a baseline that is not comparable
        // gives {} here and its reason in not_comparable.
        nlohmann::json compared = nlohmann::json::object();
        for (std::size_t k = 0; k < r.kernels.size() && k < r.comparison->kernels.size(); ++k)
            compared[r.kernels[k].name] = ComparisonJson(r.comparison->kernels[k]);
        comparison = {
            {"baseline", r.comparison->path},
            {"not_comparable", r.comparison->notComparable.empty() ? nlohmann::json(nullptr)
                                                                   : nlohmann::json(r.comparison->notComparable)},
            {"note", r.comparison->note.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.comparison->note)},
            {"noise_threshold", kNoiseThreshold},
            {"significance", kSignificance},
            {"bootstrap_resamples", kBootstrapResamples},
            {"kernels", compared}};
    }
    // The constants behind the figures, such as iterations per run and the stability bound, are
    // written with them, so that a later reader need not assume the values of this build. The
    // interrupted entry is null for a signal of 0, and otherwise an object with the signal's name
    // and the runs done.
    nlohmann::json document = {
        {"schema_version", kSchemaVersion},
        {"version", TEST64_VERSION},
        {"runs", r.runs},
        {"interrupted", r.stopSignal ? nlohmann::json{{"signal", SignalName(r.stopSignal)}, {"runs", r.runs}}
                                     : nlohmann::json(nullptr)},
        {"warmup", r.options.warmup},
        {"seconds", r.seconds},
        {"iterations_per_run", KERNEL_ITERATIONS_PER_RUN},
        {"products_per_iteration", KERNEL_PRODUCTS_PER_ITERATION},
        {"pinned_cpu", r.options.pinCpu ? nlohmann::json(*r.options.pinCpu) : nlohmann::json(nullptr)},
        {"clock",
         {{"tsc_hz_estimate", r.ticksPerSecond},
          {"cycles_per_tick_estimate", r.clock.median},
          {"cycles_per_tick_range", {{"p5", r.clock.lowest}, {"p95", r.clock.highest}}},
          {"imul_latency_cycles", kImulLatencyCycles},
          {"calibration_imuls", kCalibrationChainIterations * kImulsPerChainIteration},
          {"stability_bound", kClockStabilityBound},
          {"clock_unstable_runs", r.clock.unstableRuns},
          {"hypervisor", r.hypervisor}}},
        {"core", CoreJson(r.core, r.activity)},
        {"kernels", kernels},
        {"precision", precision},
        {"comparison", comparison},
        {"warnings", warnings},
        {"profile", ProfileJson(*r.profile)},
    };
    // The methods key is left out, not null, when the comparison of methods was not asked for.
    if (r.options.compareMethods) document["methods"] = MethodsJson(r.methods);
    return document;
}

nlohmann::json ProcessorsJson(const std::vector<ProcessorRun>& processors) {
    nlohmann::json cpus = nlohmann::json::array();
    for (const ProcessorRun& processor : processors) {
        // Each entry is a full report document with four keys added at its top level. Its schema
        // version is therefore repeated inside every entry, and a new top-level key in ToJson must
        // not use one of these four names, or it would be overwritten here.
        nlohmann::json document = ToJson(processor.report);
        document["cpu"] = processor.cpu;
        document["core_type"] = processor.coreType;
        document["siblings"] = processor.siblings;
        document["differs"] = processor.differs;
        // The document is moved, as it can hold long lists of runs that would otherwise be copied.
        cpus.push_back(std::move(document));
    }
    return {{"schema_version", kSchemaVersion}, {"version", TEST64_VERSION}, {"cpus", cpus}};
}

// The labels, processors and notComparable lists run in parallel and must have the same length,
// since the number of labels bounds the loop over all three.
nlohmann::json FilesJson(const FilesComparison& c) {
    nlohmann::json files = nlohmann::json::array();
    for (std::size_t f = 0; f < c.labels.size(); ++f)
        files.push_back({{"label", c.labels[f]},
                         {"processor", c.processors[f]},
                         {"not_comparable",
                          c.notComparable[f].empty() ? nlohmann::json(nullptr) : nlohmann::json(c.notComparable[f])}});
    nlohmann::json routines = nlohmann::json::array();
    for (const RoutineAcrossFiles& routine : c.routines) {
        // Both arrays have one place per file, filled with null where there is no figure, so that
        // index f means the same file here as in the files array. Skipping a missing entry would
        // shift the later ones to the wrong file.
        nlohmann::json cells = nlohmann::json::array(), against = nlohmann::json::array();
        for (std::size_t f = 0; f < routine.cycles.size(); ++f) {
            cells.push_back(routine.cycles[f] ? SummaryJson(*routine.cycles[f]) : nlohmann::json(nullptr));
            against.push_back(routine.against[f] ? ComparisonJson(routine.against[f]) : nlohmann::json(nullptr));
        }
        routines.push_back({{"name", routine.name}, {"cycles_per_product", cells}, {"against_first", against}});
    }
    return {{"version", TEST64_VERSION},
            {"files", files},
            {"notes", c.notes},
            {"routines", routines},
            {"noise_threshold", kNoiseThreshold},
            {"significance", kSignificance}};
}
