#include "analysis/processor_choice.h"

#include <algorithm>
#include <vector>

PlacementBasis BasisOf(const ProcessorRecord* record) {
    if (!record) return PlacementBasis::OneAnother;
    for (const ProbeLeg& leg : kProbeLegs)
        if (!record->Figure(leg.name)) return PlacementBasis::OneAnother;
    return PlacementBasis::Record;
}

std::vector<CandidateReading> JudgeReadings(std::span<const ProcessorReading> readings, const ProcessorRecord* record,
                                            const Thresholds& thresholds) {
    const bool byRecord = BasisOf(record) == PlacementBasis::Record;
    LegCycles middle{};
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) {
        std::vector<double> read;
        for (const ProcessorReading& reading : readings)
            if (reading.legs[leg] > 0) read.push_back(reading.legs[leg]);
        if (read.empty()) continue;
        std::sort(read.begin(), read.end());
        middle[leg] = read[(read.size() - 1) / 2];
    }
    std::vector<CandidateReading> judged;
    for (const ProcessorReading& reading : readings) {
        CandidateReading& candidate = judged.emplace_back();
        candidate.cpu = reading.cpu;
        candidate.quiet = true;
        for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) {
            const double cycles = reading.legs[leg];
            candidate.legs.push_back({kProbeLegs[leg].name, cycles});
            if (!(cycles > 0)) continue;
            const RecordFigure* onRecord = byRecord ? record->Figure(kProbeLegs[leg].name) : nullptr;
            const double reference = onRecord ? onRecord->quiet : middle[leg];
            const double bound = onRecord ? onRecord->Ceiling() : middle[leg] * (1 + thresholds.probeRecordBound);
            if (cycles > bound) candidate.quiet = false;
            const double excess = cycles / reference - 1;
            if (candidate.slowestLeg.empty() || excess > candidate.excess) {
                candidate.excess = excess;
                candidate.slowestLeg = kProbeLegs[leg].name;
            }
        }
    }
    return judged;
}

bool Quieter(const CandidateReading& a, const CandidateReading& b) {
    return a.quiet != b.quiet ? a.quiet : a.excess < b.excess;
}

const CandidateReading* Quietest(std::span<const CandidateReading> candidates) {
    if (candidates.empty()) return nullptr;
    // The one read first is where the thread was: no reason to leave it.
    if (candidates.front().quiet) return &candidates.front();
    return &*std::min_element(candidates.begin(), candidates.end(), Quieter);
}
