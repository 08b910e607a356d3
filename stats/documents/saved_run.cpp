#include "documents/saved_run.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <cstring>
#include <istream>
#include <sstream>

#include "documents/document_bounds.h"
#include "documents/history_values.h"
#include "documents/read_within.h"
#include "engine/core_clock.h"
#include "engine/system.h"
#include "model/document_keys.h"
#include "profile_display.h"

namespace {

using nlohmann::json;
using namespace document_keys;

// What is wrong with the document, in a few words.
struct Fault {
    std::string why;
};

const json& At(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) throw Fault{"no " + std::string(key)};
    return object.at(key);
}

template <typename T>
T Get(const json& object, const char* key) {
    try {
        return At(object, key).get<T>();
    } catch (const json::exception&) {
        throw Fault{std::string(key) + " is not what it should be"};
    }
}

std::vector<double> Numbers(const json& object, const char* key, std::size_t length) {
    const std::vector<double> values = Get<std::vector<double>>(object, key);
    if (values.size() != length) throw Fault{std::string(key) + " is not one a run"};
    for (const double value : values)
        if (!std::isfinite(value)) throw Fault{std::string(key) + " holds what is no number"};
    return values;
}

// A routine's runs as the engine measured them, into samples.
void RawRuns(const json& runs, RoutineSamples& samples) {
    const std::vector<std::int64_t> ticks = Get<std::vector<std::int64_t>>(runs, kRunTicks);
    const std::vector<double> before = Numbers(runs, kRunClockBefore, ticks.size()),
                              after = Numbers(runs, kRunClockAfter, ticks.size());
    const json& probe = At(runs, kRunProbeTicks);
    std::vector<std::vector<std::int64_t>> legs;
    for (const ProbeLeg& leg : ::kProbeLegs) {
        legs.push_back(probe.contains(leg.name) ? Get<std::vector<std::int64_t>>(probe, leg.name)
                                                : std::vector<std::int64_t>(ticks.size(), 0));
        if (legs.back().size() != ticks.size()) throw Fault{std::string("the probe's ") + leg.name + " ticks are not one a run"};
    }
    for (std::size_t run = 0; run < ticks.size(); ++run) {
        if (ticks[run] < 1 || ticks[run] > kMaxRunTicks || !(before[run] >= kMinCyclesPerTick) ||
            !(before[run] <= kMaxCyclesPerTick) || !(after[run] >= kMinCyclesPerTick) ||
            !(after[run] <= kMaxCyclesPerTick))
            throw Fault{"run " + std::to_string(run) + " is not a count of ticks between two calibrations"};
        ProbeTicks probeTicks{};
        for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) probeTicks[leg] = std::max<std::int64_t>(legs[leg][run], 0);
        samples.runs.push_back({ticks[run], {before[run], after[run]}, probeTicks});
    }
}

void CopyText(const std::string& text, char (&field)[100]) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text.c_str(), sizeof field - 1);
}

std::shared_ptr<SystemProfile> ProfileOf(const json& p) {
    auto profile = std::make_shared<SystemProfile>();
    CopyText(Get<std::string>(p, "vendor"), profile->VendorText);
    CopyText(Get<std::string>(p, kBrand), profile->BrandText);
    profile->Family = Get<std::uint32_t>(p, "family");
    profile->Model = Get<std::uint32_t>(p, "model");
    profile->Stepping = Get<std::uint32_t>(p, "stepping");
    profile->ExtendedFamily = Get<std::uint32_t>(p, "extended_family");
    profile->ExtendedModel = Get<std::uint32_t>(p, "extended_model");
    profile->ProcessorType = Get<std::uint32_t>(p, "processor_type");
    profile->BrandIndex = Get<std::uint32_t>(p, "brand_index");
    profile->LogicalProcessorCount = Get<std::uint32_t>(p, "logical_processor_count");
    profile->InitialApicId = Get<std::uint32_t>(p, "initial_apic_id");
    const json& features = At(p, "features");
    for (const FeatureFlag& flag : FeatureFlags()) (*profile).*flag.field = Get<bool>(features, flag.name) ? 1 : 0;
    const std::vector<std::string> caches = Get<std::vector<std::string>>(p, "cache_descriptors");
    for (std::size_t i = 0; i < 4 && i < caches.size(); ++i)
        profile->CacheDescriptors[i] = static_cast<std::uint32_t>(std::strtoul(caches[i].c_str(), nullptr, 16));
    profile->HighestStandardLeaf = Get<std::int32_t>(p, "highest_standard_leaf");
    profile->ExtendedLeafCount = Get<std::int32_t>(p, "extended_leaf_count");
    profile->ProcessorCount = Get<std::uint32_t>(p, "processor_count");
    profile->TotalPhysicalMiB = Get<std::uint32_t>(p, "total_physical_mib");
    const json& os = At(p, "os_version");
    profile->VersionInfo = {};
    profile->VersionInfo.dwMajorVersion = Get<std::uint32_t>(os, "major");
    profile->VersionInfo.dwMinorVersion = Get<std::uint32_t>(os, "minor");
    profile->VersionInfo.dwBuildNumber = Get<std::uint32_t>(os, "build");
    profile->VersionInfo.dwPlatformId = Get<std::uint32_t>(os, "platform_id");
    std::strncpy(profile->VersionInfo.szCSDVersion, Get<std::string>(os, "csd").c_str(),
                 sizeof profile->VersionInfo.szCSDVersion - 1);
    return profile;
}

RunMetadata MetadataOf(const json& document) {
    RunMetadata metadata;
    const json& m = At(document, kMetadata);
    const auto text = [&](const char* key) { return m.contains(key) && m.at(key).is_string() ? m.at(key).get<std::string>() : ""; };
    metadata.time = text(kMetadataTime);
    metadata.host = text(kHost);
    metadata.version = text(kVersion);
    metadata.commandLine = Get<std::vector<std::string>>(m, kCommandLine);
    for (const auto& [key, value] : At(m, kLabels).items())
        if (value.is_string()) metadata.labels.emplace_back(key, value.get<std::string>());
    return metadata;
}

std::optional<ProcessorRecord> RecordOf(const json& document) {
    const json& r = At(document, history_keys::kRecord);
    if (r.is_null()) return std::nullopt;
    ProcessorRecord record;
    record.key = Get<std::string>(r, history_keys::kKey);
    record.invocations = Get<int>(r, history_keys::kInvocations);
    if (At(r, history_keys::kSince).is_string()) record.since = Get<std::string>(r, history_keys::kSince);
    const json& figures = At(r, history_keys::kFigures);
    if (!figures.is_array()) throw Fault{"record.figures is not a list"};
    for (std::size_t i = 0; i < figures.size(); ++i) {
        std::optional<RecordFigure> figure = RecordFigureOf(figures[i]);
        if (!figure) throw Fault{"record.figures[" + std::to_string(i) + "] is not a figure on record"};
        record.figures.push_back(std::move(*figure));
    }
    if (r.contains(history_keys::kDoubts)) record.doubts = Get<std::vector<std::string>>(r, history_keys::kDoubts);
    return record;
}

// The signal a document names, as this system names its signals.
int SignalNamed(const std::string& name) {
    for (const int signal : {SIGINT, SIGTERM, 21})
        if (name == SignalName(signal)) return signal;
    return SIGINT;
}

OperandSet OperandsNamed(const std::string& name) {
    for (const OperandSet set : {OperandSet::Random50Bit, OperandSet::LargestModulus})
        if (name == OperandSetName(set)) return set;
    throw Fault{"no operand set '" + name + "'"};
}

MethodsMeasured MethodsOf(const json& rows, const json& interrupted) {
    MethodsMeasured measured;
    std::vector<std::string> cutShort, notReached;
    if (interrupted.is_object()) {
        cutShort = Get<std::vector<std::string>>(interrupted, "cut_short");
        notReached = Get<std::vector<std::string>>(interrupted, "not_reached");
        if (Get<std::string>(interrupted, "during") == "the methods' runs")
            measured.stopSignal = SignalNamed(Get<std::string>(interrupted, "signal"));
    }
    const auto listed = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const json& row : rows) {
        if (FindKernel(Get<std::string>(row, kName))) continue;  // the kernels' rows repeat the kernels
        const Method* method = FindMethod(Get<std::string>(row, kName));
        if (!method) throw Fault{"no method '" + Get<std::string>(row, kName) + "'"};
        MethodRun& run = measured.rows.emplace_back();
        run.method = method;
        run.operands = OperandsNamed(Get<std::string>(row, kOperands));
        run.modulus = ModulusFor(*method, run.operands);
        run.supported = Get<bool>(row, "supported");
        const std::string name = MethodRowName(method->name, run.operands);
        run.reached = !listed(notReached, name);
        run.cutShort = listed(cutShort, name);
        run.throughput.name = name;
        run.latency.name = name + " latency";
        run.throughput.productsPerRun = double{kMethodIterations} * method->productsPerIteration;
        run.latency.productsPerRun = kLatencySteps;
        if (!run.supported || !run.reached) continue;
        RawRuns(row, run.throughput);
        RawRuns(At(row, kLatencyRuns), run.latency);
    }
    return measured;
}

SavedRun RunOf(const json& document) {
    const json& version = At(document, kSchema);
    if (!version.is_number_integer() || version.get<int>() < kOldestShownSchema || version.get<int>() > kSchemaVersion)
        throw Fault{"schema_version " + version.dump() + ": show takes documents of schema " +
                    std::to_string(kOldestShownSchema) + " to " + std::to_string(kSchemaVersion)};
    SavedRun saved;
    saved.metadata = MetadataOf(document);
    saved.profile = ProfileOf(At(document, kProfile));
    saved.record = RecordOf(document);
    Measurements& m = saved.measured;
    // A kernel the document does not have (one added since) is not shown.
    const json& kernels = At(document, document_keys::kKernels);
    for (const KernelRoutine& kernel : ::kKernels) {
        if (!kernels.is_object() || !kernels.contains(kernel.name)) continue;
        m.kernels.push_back(KernelSamples(kernel));
        RawRuns(kernels.at(kernel.name), m.kernels.back());
    }
    if (m.kernels.empty()) throw Fault{"no kernels' runs"};
    m.blockEnds = Get<std::vector<int>>(document, kBlockEnds);
    m.seconds = Get<double>(document, "seconds");
    const json& clock = At(document, "clock");
    m.ticksPerSecond = Get<double>(clock, "tsc_hz_estimate");
    m.hypervisor = Get<bool>(clock, "hypervisor");
    const json& system = At(At(document, kCore), "system");
    const auto optional = [&](const char* key) {
        return system.contains(key) && system.at(key).is_number() ? std::optional(system.at(key).get<double>())
                                                                   : std::nullopt;
    };
    m.activity.cpu = Get<unsigned>(system, "cpu");
    m.activity.siblings = Get<std::vector<unsigned>>(system, "siblings");
    m.activity.siblingBusy = optional("sibling_busy");
    m.activity.steal = optional("steal");
    m.activity.pressure = optional("cpu_pressure");
    if (const std::optional<double> switches = optional("involuntary_switches"))
        m.activity.involuntarySwitches = static_cast<long long>(*switches);
    const json& interrupted = At(document, "interrupted");
    if (interrupted.is_object() && Get<std::string>(interrupted, "during") == "the kernels' runs")
        m.stopSignal = SignalNamed(Get<std::string>(interrupted, "signal"));
    if (document.contains(kMethods)) saved.methods = MethodsOf(At(document, kMethods), interrupted);
    for (const json& warning : At(document, "warnings")) {
        const std::string kind = Get<std::string>(warning, "kind");
        if (kind != "history" && kind != "record") continue;
        saved.kept.push_back({kind, Get<std::string>(warning, "message"),
                              Get<std::string>(warning, "level") == "note" ? Warning::Level::Note
                                                                           : Warning::Level::Warning});
    }
    return saved;
}

SavedDocument DocumentOf(const json& document) {
    SavedDocument saved;
    if (!document.is_object()) throw Fault{"not a JSON object"};
    if (!document.contains(kCpus) || document.at(kCpus).is_null()) {
        saved.run = RunOf(document);
        return saved;
    }
    for (const json& processor : At(document, kCpus)) {
        SavedProcessor& p = saved.processors.emplace_back();
        p.cpu = Get<unsigned>(processor, "cpu");
        p.coreType = Get<std::string>(processor, "core_type");
        p.run = RunOf(processor);
    }
    const json& interrupted = At(document, "interrupted");
    if (interrupted.is_object()) {
        saved.signal = SignalNamed(Get<std::string>(interrupted, "signal"));
        for (const std::string& cpu : Get<std::vector<std::string>>(interrupted, "not_reached"))
            saved.notReached.push_back(static_cast<unsigned>(std::strtoul(cpu.c_str(), nullptr, 10)));
    }
    return saved;
}

std::optional<SavedDocument> Parsed(std::istream& text, std::string& error) {
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        error = "not a JSON document";
        return std::nullopt;
    }
    try {
        return DocumentOf(document);
    } catch (const Fault& fault) {
        error = Excerpt(fault.why, 160) + ": not a test64-stats run's document that show can read";
    } catch (const json::exception&) {
        error = "not a test64-stats run's document that show can read";
    }
    return std::nullopt;
}

}  // namespace

std::optional<SavedDocument> ParseSavedRun(const std::string& text, std::string& error) {
    std::istringstream stream(text);
    return Parsed(stream, error);
}

std::optional<SavedDocument> ReadSavedRun(const std::string& path, std::string& error) {
    BoundedFile file(path, kMaxBaselineBytes);
    std::istream stream(&file);
    std::optional<SavedDocument> saved = file.Error().empty() ? Parsed(stream, error) : std::nullopt;
    if (!file.Error().empty()) {
        error = file.Error();
        return std::nullopt;
    }
    return saved;
}
