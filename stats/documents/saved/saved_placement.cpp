// Where a saved run ran, read back for `show`: each value within what a
// live run could have written.
#include <cmath>
#include <string>

#include "documents/saved/saved_json.h"
#include "engine/core_clock.h"
#include "model/document_keys.h"
#include "model/options.h"

namespace saved_json {

namespace {

using nlohmann::json;
using namespace document_keys;

constexpr unsigned kMostCpu = 65535;  // as --cpus takes them
constexpr std::size_t kMostReadings = 65536;
constexpr double kMostCycles = 1e6;  // per operation of a leg

unsigned CpuAt(const json& object, const char* key) {
    const json& value = At(object, key);
    if (!value.is_number_unsigned() || value.get<unsigned long long>() > kMostCpu)
        throw Fault{std::string(key) + " is no processor"};
    return value.get<unsigned>();
}

double NumberAt(const json& object, const char* key, double low, double high) {
    const double value = Get<double>(object, key);
    if (!(value >= low && value <= high)) throw Fault{std::string(key) + " is out of its bounds"};
    return value;
}

}  // namespace

std::vector<CandidateReading> ReadingsOf(const json& readings) {
    if (!readings.is_array() || readings.size() > kMostReadings) throw Fault{"the readings are no list"};
    std::vector<CandidateReading> each;
    for (const json& reading : readings) {
        CandidateReading& candidate = each.emplace_back();
        candidate.cpu = CpuAt(reading, kCandidateCpu);
        const json& legs = At(reading, kCandidateLegs);
        for (const ProbeLeg& leg : ::kProbeLegs)
            if (legs.is_object() && legs.contains(leg.name))
                candidate.legs.push_back({leg.name, NumberAt(legs, leg.name, 0, kMostCycles)});
        const std::string slowest = Get<std::string>(reading, kCandidateSlowest);
        if (!slowest.empty() && !FindProbeLeg(slowest)) throw Fault{"a reading's slowest leg is no leg"};
        candidate.slowestLeg = slowest;
        candidate.excess = NumberAt(reading, kCandidateExcess, -1, kMostCycles);
        candidate.quiet = Get<bool>(reading, kCandidateQuiet);
    }
    return each;
}

std::optional<Placement> PlacementOf(const json& document) {
    if (!document.contains(kPlacement) || document.at(kPlacement).is_null()) return std::nullopt;
    const json& placement = At(document, kPlacement);
    Placement read;
    const std::string basis = Get<std::string>(placement, kPlacementBasis);
    bool known = false;
    for (const PlacementBasis each : {PlacementBasis::OnlyOne, PlacementBasis::Record, PlacementBasis::OneAnother})
        if (basis == PlacementBasisName(each)) read.basis = each, known = true;
    if (!known) throw Fault{"the placement's basis is none this program knows"};
    read.chosen = CpuAt(placement, kPlacementChosen);
    read.candidates = ReadingsOf(At(placement, kPlacementCandidates));
    const json& moves = At(placement, kPlacementMoves);
    if (!moves.is_array() || moves.size() > kMostReadings) throw Fault{"the moves are no list"};
    for (const json& move : moves)
        read.moves.push_back({CpuAt(move, kMoveFrom), CpuAt(move, kMoveTo),
                              static_cast<int>(NumberAt(move, kMoveRuns, 0, kMaxRuns)),
                              NumberAt(move, kMoveSeconds, 0, 1e7)});
    return read;
}

}  // namespace saved_json
