// Which processors read quiet before the runs, and which one to run on:
// pure functions of the probe's brief readings (ReadProcessor).
#pragma once

#include <span>
#include <vector>

#include "engine/processor_reading.h"
#include "model/history.h"
#include "model/placement.h"
#include "model/thresholds.h"

// What the readings are judged against: the record, when it holds every
// probe leg (the legs' figures on a quiet core of this kind), or else one
// another.
PlacementBasis BasisOf(const ProcessorRecord* record);

// Each reading judged. Against the record a leg reads quiet up to its
// ceiling, and its excess is over the record's figure; against one another
// a leg reads quiet within probeRecordBound of the middle (the lower
// median) of that leg's readings, its excess over that middle: on a shared
// host most processors read quiet, and the lowest of a brief leg is its
// luckiest. A busy sibling slows the ADDs by 20% to 30%, while quiet
// processors of one Zen 5 guest read within 3% of one another, and the
// IMULs within 4% of their middle.
std::vector<CandidateReading> JudgeReadings(std::span<const ProcessorReading> readings, const ProcessorRecord* record,
                                            const Thresholds& thresholds);

// True when a is the quieter: quiet before not, then the slowest leg less
// far above its reference.
bool Quieter(const CandidateReading& a, const CandidateReading& b);

// The one to run on: the first, where the thread already is, if it reads
// quiet; else the quietest (Quieter). None among no readings.
const CandidateReading* Quietest(std::span<const CandidateReading> candidates);
