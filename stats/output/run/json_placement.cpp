#include "output/run/json_placement.h"

#include "model/document_keys.h"
#include "model/json_nulls.h"

using nlohmann::json;
using namespace document_keys;

json ReadingsJson(std::span<const CandidateReading> readings) {
    json each = json::array();
    for (const CandidateReading& reading : readings) {
        json legs = json::object();
        for (const LegReading& leg : reading.legs) legs[leg.name] = leg.cycles;
        each.push_back({{kCandidateCpu, reading.cpu},
                        {kCandidateLegs, legs},
                        {kCandidateSlowest, reading.slowestLeg},
                        {kCandidateExcess, reading.excess},
                        {kCandidateQuiet, reading.quiet}});
    }
    return each;
}

json PlacementJson(const std::optional<Placement>& placement) {
    if (!placement) return nullptr;
    json moves = json::array();
    for (const ProcessorMove& move : placement->moves)
        moves.push_back(
            {{kMoveFrom, move.from}, {kMoveTo, move.to}, {kMoveRuns, move.runs}, {kMoveSeconds, move.seconds}});
    return {{kPlacementBasis, PlacementBasisName(placement->basis)},
            {kPlacementChosen, placement->chosen},
            {kPlacementCandidates, ReadingsJson(placement->candidates)},
            {kPlacementMoves, moves}};
}

json ActivityJson(const ActivityDuring& a) {
    return {
        {document_keys::kCpu, a.cpu},
        {document_keys::kSiblings, a.siblings},
        {document_keys::kSiblingBusy, OrNull(a.siblingBusy)},
        {document_keys::kSteal, OrNull(a.steal)},
        {document_keys::kCpuPressure, OrNull(a.pressure)},
        {document_keys::kInvoluntarySwitches, OrNull(a.involuntarySwitches)},
    };
}
