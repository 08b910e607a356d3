#include "engine/processor_reading.h"

#include <algorithm>
#include <vector>

#include "engine/core_type.h"
#include "engine/system.h"

std::optional<ProcessorReading> ReadProcessor(unsigned cpu, std::string& error) {
    if (!PinThread(cpu, error)) return std::nullopt;
    ProcessorReading reading;
    reading.cpu = cpu;
    reading.coreKind = CoreKindOfRecord(CurrentCoreType(cpu));
    std::array<std::vector<double>, kProbeLegCount> rounds;
    double before = MeasureCyclesPerTick();
    for (int round = 0; round < kReadingRounds; ++round) {
        const ProbeTicks ticks = MeasureProbeTicks();
        const double after = MeasureCyclesPerTick();
        for (std::size_t leg = 0; leg < kProbeLegCount; ++leg)
            rounds[leg].push_back(ProbeCyclesPerOp(ticks[leg], (before + after) / 2, leg));
        before = after;
    }
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) {
        std::vector<double>& values = rounds[leg];
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        reading.legs[leg] = values[values.size() / 2];
    }
    return reading;
}
