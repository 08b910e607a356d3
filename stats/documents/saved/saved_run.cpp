#include "documents/saved/saved_run.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>

#include "documents/bounded_json.h"
#include "documents/document_bounds.h"
#include "documents/history/history_values.h"
#include "documents/saved/measured_runs.h"
#include "documents/saved/saved_json.h"
#include "engine/core_clock.h"
#include "engine/system.h"
#include "model/document_keys.h"
#include "model/run_columns.h"

namespace {

using nlohmann::json;
using namespace document_keys;
using namespace saved_json;

RunMetadata MetadataOf(const json& document) {
    RunMetadata metadata;
    const json& m = At(document, kMetadata);
    const auto text = [&](const char* key) {
        return m.contains(key) && m.at(key).is_string() ? m.at(key).get<std::string>() : "";
    };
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

// What the run was compared with: each routine's comparison that has a
// verdict this program gives.
std::optional<SavedComparison> ComparisonOf(const json& document) {
    if (!document.contains(kComparison) || document.at(kComparison).is_null()) return std::nullopt;
    const json& c = At(document, kComparison);
    SavedComparison compared{Get<std::string>(c, kBaseline), {}};
    for (const char* group : {document_keys::kKernels, kMethods}) {
        if (!c.contains(group)) continue;
        for (const auto& [name, cell] : At(c, group).items()) {
            if (cell.is_null()) continue;
            const std::string verdict = Get<std::string>(cell, kVerdict);
            for (const Verdict known :
                 {Verdict::NoChange, Verdict::Faster, Verdict::Slower, Verdict::NotComparable, Verdict::TooFewRuns})
                if (verdict == VerdictName(known))
                    compared.routines.push_back({name, Get<double>(cell, kBaselineMedian), known});
        }
    }
    return compared;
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
    throw Fault{"an operand set this program does not know"};
}

// The units' costs a document measured (none before they were): each a
// cycle count below a million, or null for a unit its processor lacked.
UnitCosts UnitCostsOf(const json& document) {
    UnitCosts costs{};
    if (!document.contains(kUnitCycles)) return costs;
    const json& units = At(document, kUnitCycles);
    for (std::size_t u = 0; u < kUnitCount; ++u) {
        const char* name = UnitName(static_cast<Unit>(u));
        if (!units.contains(name) || units.at(name).is_null()) continue;
        const double cycles = Get<double>(units, name);
        if (!(cycles >= 0 && cycles < 1e6)) throw Fault{std::string("unit_cycles.") + name + " out of 0 to 1e6"};
        costs[u] = cycles;
    }
    return costs;
}

// The variant of that name, or none (a document from before variants).
const MethodVariant* VariantNamed(const Method& method, const json& row) {
    if (!row.contains(kVariant) || row.at(kVariant).is_null()) return nullptr;
    const std::string name = Get<std::string>(row, kVariant);
    for (const MethodVariant& variant : method.variants)
        if (name == variant.name) return &variant;
    throw Fault{"a variant of " + std::string(method.name) + " this program does not know"};
}

MethodsMeasured MethodsOf(const json& document, int schema, const json& rows, const json& interrupted) {
    MethodsMeasured measured;
    measured.unitCosts = UnitCostsOf(document);
    std::vector<std::string> cutShort, notReached;
    if (interrupted.is_object()) {
        cutShort = Get<std::vector<std::string>>(interrupted, kCutShort);
        notReached = Get<std::vector<std::string>>(interrupted, kNotReached);
        if (InterruptedRunsNamed(Get<std::string>(interrupted, kDuring)) == InterruptedRuns::Methods)
            measured.stopSignal = SignalNamed(Get<std::string>(interrupted, kSignal));
    }
    const auto listed = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const json& row : rows) {
        if (FindKernel(Get<std::string>(row, kName))) continue;  // the kernels' rows repeat the kernels
        const Method* method = FindMethod(Get<std::string>(row, kName));
        if (!method) throw Fault{"a method this program does not know"};
        // The products of its iteration and its lanes as the document ran
        // them: a variant or a later build may run others.
        const int products = Get<int>(row, document_keys::kProductsPerIteration);
        const int lanes = Get<int>(row, kLanes);
        if (products < 1 || products > kMaxLanes || lanes < 1 || lanes > kMaxLanes)
            throw Fault{"a methods row's products_per_iteration or lanes out of 1 to " + std::to_string(kMaxLanes)};
        MethodRun& run =
            measured.rows.emplace_back(RowOf(*method, OperandsNamed(Get<std::string>(row, kOperands)), products));
        run.lanes = lanes;
        run.variant = VariantNamed(*method, row);
        run.supported = Get<bool>(row, kSupported);
        run.reached = !listed(notReached, run.throughput.name);
        run.cutShort = listed(cutShort, run.throughput.name);
        if (!run.supported || !run.reached) continue;
        MeasuredRuns(MeasuredGroup(row, schema), schema < kRunGroupsSchema, run.throughput);
        MeasuredRuns(At(row, kLatencyRuns), schema < kRunGroupsSchema, run.latency);
    }
    return measured;
}

SavedRun RunOf(const json& document) {
    const json& version = At(document, kSchema);
    if (!version.is_number_integer() || version.get<int>() < kOldestShownSchema || version.get<int>() > kSchemaVersion)
        throw Fault{"a schema_version that show does not take (" + std::to_string(kOldestShownSchema) + " to " +
                    std::to_string(kSchemaVersion) + ")"};
    const int schema = version.get<int>();
    SavedRun saved;
    saved.metadata = MetadataOf(document);
    saved.profile = ProfileOf(At(document, kProfile));
    saved.record = RecordOf(document);
    saved.compared = ComparisonOf(document);
    Measurements& m = saved.measured;
    // A kernel the document does not have (one added since) is not shown.
    const json& kernels = At(document, document_keys::kKernels);
    for (const KernelRoutine& kernel : ::kKernels) {
        if (!kernels.is_object() || !kernels.contains(kernel.name)) continue;
        m.kernels.push_back(KernelSamples(kernel));
        MeasuredRuns(MeasuredGroup(kernels.at(kernel.name), schema), schema < kRunGroupsSchema, m.kernels.back());
        // The engine runs the kernels in rounds: each has a run, or none has.
        if (m.kernels.back().runs.empty()) throw Fault{std::string("no runs of the ") + kernel.name + " kernel"};
    }
    if (m.kernels.empty()) throw Fault{"no kernels' runs"};
    m.blockEnds = Get<std::vector<int>>(document, kBlockEnds);
    m.seconds = Get<double>(document, kSeconds);
    const json& clock = At(document, kClock);
    m.ticksPerSecond = Get<double>(clock, kTicksPerSecond);
    if (!(m.ticksPerSecond >= kMinTicksPerSecond && m.ticksPerSecond <= kMaxTicksPerSecond))
        throw Fault{"clock.tsc_hz_estimate out of its bounds " + Bounds(kMinTicksPerSecond, kMaxTicksPerSecond)};
    m.hypervisor = Get<bool>(clock, kHypervisor);
    m.placement = PlacementOf(document);
    const json& system = At(At(document, kCore), kSystem);
    const auto optional = [&](const char* key) {
        return system.contains(key) && system.at(key).is_number() ? std::optional(system.at(key).get<double>())
                                                                  : std::nullopt;
    };
    m.activity.cpu = Get<unsigned>(system, kCpu);
    m.activity.siblings = Get<std::vector<unsigned>>(system, kSiblings);
    m.activity.siblingBusy = optional(kSiblingBusy);
    m.activity.steal = optional(kSteal);
    m.activity.pressure = optional(kCpuPressure);
    if (const std::optional<double> switches = optional(kInvoluntarySwitches))
        m.activity.involuntarySwitches = static_cast<long long>(*switches);
    const json& interrupted = At(document, kInterrupted);
    if (interrupted.is_object() &&
        InterruptedRunsNamed(Get<std::string>(interrupted, kDuring)) == InterruptedRuns::Kernels)
        m.stopSignal = SignalNamed(Get<std::string>(interrupted, kSignal));
    if (document.contains(kMethods)) saved.methods = MethodsOf(document, schema, At(document, kMethods), interrupted);
    for (const json& warning : At(document, kWarnings)) {
        const std::optional<Warning::Kind> kind = WarningKindNamed(Get<std::string>(warning, kWarningKind));
        if (kind != Warning::Kind::History && kind != Warning::Kind::Record) continue;
        saved.kept.push_back(
            {*kind, Get<std::string>(warning, kWarningMessage),
             Get<std::string>(warning, kWarningLevel) == "note" ? Warning::Level::Note : Warning::Level::Warning});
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
        p.cpu = Get<unsigned>(processor, kCpu);
        p.coreType = Printable(Excerpt(Get<std::string>(processor, kCoreType), 40));
        p.run = RunOf(processor);
    }
    if (saved.processors.empty()) throw Fault{"a sweep of no processors"};
    if (document.contains(kReadAtStart)) saved.readAtStart = ReadingsOf(At(document, kReadAtStart));
    const json& interrupted = At(document, kInterrupted);
    if (interrupted.is_object()) {
        saved.signal = SignalNamed(Get<std::string>(interrupted, kSignal));
        for (const std::string& cpu : Get<std::vector<std::string>>(interrupted, kNotReached))
            saved.notReached.push_back(static_cast<unsigned>(std::strtoul(cpu.c_str(), nullptr, 10)));
    }
    return saved;
}

}  // namespace

std::optional<SavedDocument> SavedDocumentOf(const json& document, std::string& error) {
    try {
        return DocumentOf(document);
    } catch (const Fault& fault) {
        error = Excerpt(fault.why, 160) + ": not a test64-stats run's document that this program reads";
    } catch (const json::exception&) {
        error = "not a test64-stats run's document that this program reads";
    }
    return std::nullopt;
}

std::optional<SavedDocument> ParseSavedRun(const std::string& text, std::string& error) {
    const std::optional<BoundedJson> document = ParseBounded(text, error);
    return document ? SavedDocumentOf(**document, error) : std::nullopt;
}

std::optional<SavedDocument> ReadSavedRun(const std::string& path, std::string& error) {
    const std::optional<BoundedJson> document = ReadBounded(path, error);
    return document ? SavedDocumentOf(**document, error) : std::nullopt;
}
