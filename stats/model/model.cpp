// The model's names for people and programs, and its look-ups.
#include "model/comparison.h"
#include "model/history.h"
#include "model/metadata.h"
#include "model/placement.h"
#include "model/printable_text.h"
#include "model/report.h"
#include "model/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

// Turns the model's enum values into fixed words, cleans names for display, and looks results up
// by name. The word functions return string literals, so callers never free them; a value that
// matches no case gets the text after the switch. The look-ups scan their vector from the front
// and return a pointer into it, or null when no name matches, so that pointer lasts only until the
// vector reallocates or is destroyed.
const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Faster:
            return "faster";
        case Verdict::Slower:
            return "slower";
        case Verdict::NotComparable:
            return "not comparable";
        case Verdict::TooFewRuns:
            return "too few runs";
        case Verdict::NoChange:
            break;
    }
    return "no change";
}

const char* OperandSetName(OperandSet set) {
    switch (set) {
        case OperandSet::Random50Bit:
            return "random, 50-bit m";
        case OperandSet::LargestModulus:
            return "random, largest m";
        case OperandSet::KernelOperands:
            break;
    }
    return "fixed, 700*500 mod 100";
}

std::string MethodRowName(const std::string& method, OperandSet set) {
    return method + " (" + OperandSetName(set) + ")";
}

bool IsMethodRowName(std::string_view name) {
    for (const OperandSet set : {OperandSet::Random50Bit, OperandSet::LargestModulus})
        if (name.ends_with(std::string(" (") + OperandSetName(set) + ")")) return true;
    return false;
}

std::string BrandName(std::string_view brand) {
    const std::size_t first = brand.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    // Only the ends are trimmed: "  ab c  " has first 2 and last 5, so 4 characters, "ab c",
    // remain.
    return std::string(brand.substr(first, brand.find_last_not_of(' ') - first + 1));
}

namespace {

// Each fate's words: for people (the text and the page), and for programs
// (a run's fate in the JSON).
struct FateWords {
    RunFate fate;
    const char* name;
    const char* key;
};
// Above the floor: other work's, or a quiet core's own spread, which only
// the verdict tells apart.
constexpr FateWords kFateWords[] = {
    {RunFate::Counted, "counted", "counted"},
    {RunFate::ClockUnstable, "clock unstable", "clock_unstable"},
    {RunFate::SharedCore, "above the floor", "above_floor"},
    {RunFate::TooFast, "too fast", "too_fast"},
};

const FateWords& WordsOf(RunFate fate) {
    for (const FateWords& words : kFateWords)
        if (words.fate == fate) return words;
    return kFateWords[0];
}

}  // namespace

const char* RunFateName(RunFate fate) { return WordsOf(fate).name; }
const char* RunFateKey(RunFate fate) { return WordsOf(fate).key; }

const char* CoreVerdictName(CoreVerdict verdict) {
    switch (verdict) {
        case CoreVerdict::Quiet:
            return "quiet";
        case CoreVerdict::Shared:
            return "shared";
        case CoreVerdict::BusyThroughout:
            return "busy throughout";
    }
    return "";
}

const char* InterruptedRunsName(InterruptedRuns runs) {
    switch (runs) {
        case InterruptedRuns::Kernels:
            return "the kernels' runs";
        case InterruptedRuns::Methods:
            return "the methods' runs";
        case InterruptedRuns::Processors:
            return "the processors' runs";
    }
    return "";
}

std::optional<InterruptedRuns> InterruptedRunsNamed(const std::string& name) {
    for (const InterruptedRuns runs : {InterruptedRuns::Kernels, InterruptedRuns::Methods, InterruptedRuns::Processors})
        if (name == InterruptedRunsName(runs)) return runs;
    return std::nullopt;
}

const char* PlacementBasisName(PlacementBasis basis) {
    switch (basis) {
        case PlacementBasis::OnlyOne:
            return "only one";
        case PlacementBasis::Record:
            return "record";
        case PlacementBasis::OneAnother:
            return "one another";
    }
    return "";
}

void ComparedResult::Name(const std::string& name) { label = InvalidBytesShown(name); }

const RoutineCycles* ComparedResult::Routine(const std::string& name) const {
    for (const RoutineCycles& routine : routines)
        if (routine.name == name) return &routine;
    return nullptr;
}

const RoutineAcrossResults* ResultsComparison::Routine(const std::string& name) const {
    for (const RoutineAcrossResults& routine : routines)
        if (routine.name == name) return &routine;
    return nullptr;
}

// The pointers refer to this report's own routines, in their order, so the report must outlive
// them.
std::vector<const RoutineResult*> Report::Kernels() const {
    std::vector<const RoutineResult*> kernels;
    for (const RoutineResult& routine : routines)
        if (routine.IsKernel()) kernels.push_back(&routine);
    return kernels;
}

// Needs ascending, non-empty input and p from 0 to 1. For {10, 20, 40} and p 0.75 the position is
// 1.5, which gives 20 + 0.5 * 20 = 30.
double Percentile(const std::vector<double>& sorted, double p) {
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    // At p = 1 the position is the last index, and the clamp keeps the upper neighbour inside the
    // vector.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (position - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

std::string ProcessorIdentity::Key() const {
    // FNV-1a: a stable digest, the same on every system and build.
    std::uint64_t hash = 0xcbf29ce484222325;
    const auto add = [&hash](const std::string& part) {
        for (const char c : part + '\n') hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    };
    for (const std::string& part : {kernels, signature, brand, microcode, std::string(hypervisor ? "vm" : "")})
        add(part);
    // Only a hybrid processor's core kind: every other key stays as it was.
    if (!coreType.empty()) add(coreType);
    return Format("%016llx", static_cast<unsigned long long>(hash));
}

std::string SkippedLines::Text() const {
    const auto numbers = [](const std::vector<std::size_t>& first, std::size_t count) {
        std::string text;
        for (const std::size_t line : first) text += (text.empty() ? "" : ", ") + std::to_string(line);
        return " (line" + std::string(first.size() > 1 ? "s " : " ") + text + (count > first.size() ? ", ..." : "") +
               ")";
    };
    std::string text;
    if (damaged > 0)
        text = std::to_string(damaged) + " damaged line" + (damaged > 1 ? "s" : "") + numbers(firstDamaged, damaged);
    if (foreign > 0)
        text += (text.empty() ? "" : " and ") + std::to_string(foreign) + " line" + (foreign > 1 ? "s" : "") +
                " of another processor" + numbers(firstForeign, foreign);
    return text;
}

namespace {

// Each kind beside its word: the one table that both directions read.
constexpr std::pair<Warning::Kind, const char*> kWarningKinds[] = {
    {Warning::Kind::HighVariation, "high_variation"},
    {Warning::Kind::SiblingBusy, "sibling_busy"},
    {Warning::Kind::Steal, "steal"},
    {Warning::Kind::CpuPressure, "cpu_pressure"},
    {Warning::Kind::Preempted, "preempted"},
    {Warning::Kind::OneProcessor, "one_processor"},
    {Warning::Kind::NoQuietProcessor, "no_quiet_processor"},
    {Warning::Kind::ClockWander, "clock_wander"},
    {Warning::Kind::ClockUnstable, "clock_unstable"},
    {Warning::Kind::BusyThroughout, "busy_throughout"},
    {Warning::Kind::ProbeAboveRecord, "probe_above_record"},
    {Warning::Kind::SharedCore, "shared_core"},
    {Warning::Kind::NoFigure, "no_figure"},
    {Warning::Kind::SmallSample, "small_sample"},
    {Warning::Kind::Drift, "drift"},
    {Warning::Kind::Hypervisor, "hypervisor"},
    {Warning::Kind::History, "history"},
    {Warning::Kind::Record, "record"},
    {Warning::Kind::Baseline, "baseline"},
};

}  // namespace

const char* WarningKindName(Warning::Kind kind) {
    for (const auto& [known, name] : kWarningKinds)
        if (known == kind) return name;
    return "warning";
}

std::optional<Warning::Kind> WarningKindNamed(std::string_view name) {
    for (const auto& [kind, known] : kWarningKinds)
        if (name == known) return kind;
    return std::nullopt;
}

const char* ComparisonNoteName(ComparisonNote::Kind kind) {
    switch (kind) {
        case ComparisonNote::Kind::NoCoreProbe:
            return "no_core_probe";
        case ComparisonNote::Kind::DifferentProcessors:
            return "different_processors";
        case ComparisonNote::Kind::BaselineWithoutMethods:
            break;
    }
    return "baseline_without_methods";
}

const char* WarningLevelName(Warning::Level level) { return level == Warning::Level::Note ? "note" : "warning"; }

std::string RunMetadata::Label(const std::string& key) const {
    for (const auto& [name, value] : labels)
        if (name == key) return value;
    return "";
}

const RecordFigure* ProcessorRecord::Figure(const std::string& name) const {
    for (const RecordFigure& figure : figures)
        if (figure.name == name) return &figure;
    return nullptr;
}
