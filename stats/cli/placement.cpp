#include "cli/placement.h"

#include <algorithm>
#include <map>

#include "analysis/processor_choice.h"

namespace {

// The allowed processors but those in skip whose core is of kind, each
// read; the thread is left on the last of them.
std::optional<std::vector<ProcessorReading>> ReadOthers(const std::vector<unsigned>& allowed,
                                                        const std::vector<unsigned>& skip, const std::string& kind,
                                                        const ProcessorSeat& seat, std::string& error) {
    std::vector<ProcessorReading> readings;
    for (const unsigned cpu : allowed) {
        if (std::find(skip.begin(), skip.end(), cpu) != skip.end()) continue;
        std::optional<ProcessorReading> reading = seat.read(cpu, error);
        if (!reading) return std::nullopt;
        if (reading->coreKind == kind) readings.push_back(std::move(*reading));
    }
    return readings;
}

// Where the runs on from, whose core the kernels found busy throughout,
// should go: the quietest of the others that reads quiet, when from itself
// reads above. The probe must see it too: a core that the kernels call
// busy but that reads as quiet as the others is left for the runs to tell.
std::optional<unsigned> QuietElsewhere(unsigned from, const std::vector<unsigned>& allowed,
                                       const std::vector<unsigned>& left, const ProcessorRecord* record,
                                       const Thresholds& thresholds, const ProcessorSeat& seat) {
    std::string error;
    std::vector<unsigned> skip = left;
    skip.push_back(from);
    std::optional<ProcessorReading> here = seat.read(from, error);
    std::optional<std::vector<ProcessorReading>> readings =
        here ? ReadOthers(allowed, skip, here->coreKind, seat, error) : std::nullopt;
    if (!readings || readings->empty()) return std::nullopt;
    readings->insert(readings->begin(), *here);
    const std::vector<CandidateReading> judged = JudgeReadings(*readings, record, thresholds);
    const auto quietest = std::min_element(judged.begin() + 1, judged.end(), Quieter);
    if (judged.front().quiet || !quietest->quiet) return std::nullopt;
    return quietest->cpu;
}

}  // namespace

std::optional<Placement> ChooseProcessor(const std::vector<unsigned>& allowed, const ProcessorRecord* record,
                                         const Thresholds& thresholds, std::string& error, const ProcessorSeat& seat) {
    if (allowed.empty()) {
        error = "--pin auto: the system names no processor this process may run on";
        return std::nullopt;
    }
    Placement placement;
    if (allowed.size() == 1) {
        placement.chosen = allowed.front();
        if (!seat.pin(placement.chosen, error)) return std::nullopt;
        return placement;
    }
    placement.basis = BasisOf(record);
    const unsigned here = seat.current();
    const unsigned first = std::find(allowed.begin(), allowed.end(), here) != allowed.end() ? here : allowed.front();
    std::optional<ProcessorReading> current = seat.read(first, error);
    if (!current) return std::nullopt;
    std::vector<ProcessorReading> readings{*current};
    placement.candidates = JudgeReadings(readings, record, thresholds);
    placement.chosen = first;
    // Against one another, one reading says nothing: the others are read too.
    if (placement.basis == PlacementBasis::Record && placement.candidates.front().quiet) return placement;
    std::optional<std::vector<ProcessorReading>> others = ReadOthers(allowed, {first}, current->coreKind, seat, error);
    if (!others) return std::nullopt;
    readings.insert(readings.end(), others->begin(), others->end());
    placement.candidates = JudgeReadings(readings, record, thresholds);
    placement.chosen = Quietest(placement.candidates)->cpu;
    if (!seat.pin(placement.chosen, error)) return std::nullopt;
    return placement;
}

Measurements MeasureMoving(const StatsOptions& options, Placement placement, const std::vector<unsigned>& allowed,
                           const ProcessorRecord* record, const Thresholds& thresholds, const MeasureKernels& measure,
                           const std::function<void(const ProcessorMove&)>& onMove, const ProcessorSeat& seat) {
    StatsOptions here = options;
    here.pinCpu = placement.RanOn();
    std::vector<unsigned> left;
    double spent = 0;
    std::optional<double> lastLook;  // when this processor's runs last looked elsewhere
    std::optional<unsigned> target;
    const LeaveCore leave = [&](const Progress& progress) {
        if (placement.basis == PlacementBasis::OnlyOne || placement.moves.size() >= kMaxMoves) return false;
        // Fewer runs than --runs form no floor to trust: no reason to move.
        if (progress.runs < options.runsToCount) return false;
        if (spent + progress.seconds > options.maxSeconds / 2) return false;
        // Looking elsewhere costs some milliseconds: once a second of runs at most.
        if (lastLook && progress.seconds < *lastLook + 1) return false;
        lastLook = progress.seconds;
        target = QuietElsewhere(*here.pinCpu, allowed, left, record, thresholds, seat);
        // Nowhere quieter: the runs go on where they were.
        std::string error;
        return seat.pin(target.value_or(*here.pinCpu), error) && target;
    };
    Measurements measured = measure(here, leave);
    while (measured.left) {
        const ProcessorMove move{*here.pinCpu, *target, static_cast<int>(measured.kernels.front().runs.size()),
                                 measured.seconds};
        placement.moves.push_back(move);
        if (onMove) onMove(move);
        left.push_back(move.from);
        spent += measured.seconds;
        here.pinCpu = move.to;
        here.maxSeconds = std::max(options.maxSeconds - spent, 0.001);
        lastLook.reset();
        measured = measure(here, leave);
    }
    measured.placement = std::move(placement);
    return measured;
}

std::optional<std::vector<CandidateReading>> ReadEach(const std::vector<unsigned>& cpus, const Thresholds& thresholds,
                                                      std::string& error, const ProcessorSeat& seat) {
    std::map<std::string, std::vector<ProcessorReading>> byKind;
    std::vector<std::pair<std::string, std::size_t>> order;  // each cpu's kind and place among its kind's
    for (const unsigned cpu : cpus) {
        std::optional<ProcessorReading> reading = seat.read(cpu, error);
        if (!reading) return std::nullopt;
        std::vector<ProcessorReading>& kind = byKind[reading->coreKind];
        order.emplace_back(reading->coreKind, kind.size());
        kind.push_back(std::move(*reading));
    }
    std::map<std::string, std::vector<CandidateReading>> judged;
    for (const auto& [kind, readings] : byKind) judged[kind] = JudgeReadings(readings, nullptr, thresholds);
    std::vector<CandidateReading> each;
    for (const auto& [kind, index] : order) each.push_back(judged[kind][index]);
    return each;
}
