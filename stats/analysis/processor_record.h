// A processor's record from its history, and this invocation as a line of
// it. The record of each routine and probe leg is where the invocations
// that agree within its band cluster (two at least): one invocation never
// sets it alone, a pair that read its clock wrong loses to the invocations
// above it, and a hostile document cannot lower it; a floor further than
// the band above the highest figure that agreed (RecordFigure::Ceiling)
// is a slowed one, however tight its runs.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core_clock.h"
#include "model/history.h"
#include "model/report.h"
#include "model/thresholds.h"
#include "system_profile.h"

// The methods' code as this program was built: a methods row's record
// holds only for the build whose invocations made it.
std::string MethodsBuild();

// The record of these invocations of one processor, in order, each counted
// once and each of its figures once, and of the record carried over from
// those a bounded history let go (each of its figures counts for the
// invocations it names). A routine's band is its QuietBand, a probe leg's
// the thresholds' probeRecordBound. Its doubts say when the latest
// invocations contradict it (doubtfulInvocations, doubtfulDays).
ProcessorRecord RecordOf(const std::vector<HistoryEntry>& entries, const Thresholds& thresholds,
                         const std::vector<RecordFigure>& carried = {},
                         const std::string& methodsBuild = MethodsBuild());

// Why a floor whose figure is `figure` does not stand against its record,
// or "": "slowed throughout: the floor 6.230 is 3.8% above this
// processor's quiet record 6.001 (17 invocations since 2026-12-14)"; a
// record of two invocations says how to start it afresh.
std::string AboveRecord(double figure, const RecordFigure& record);

// The band today's thresholds give a figure on record, whatever band the
// writer of a saved record gave it: a probe leg's probeRecordBound, a
// routine's QuietBand. One judgement, one band.
void TakeTodaysBand(RecordFigure& figure, const Thresholds& thresholds);

// True when a figure matches the record: within the span of the figures
// that agreed on it, widened by half that span, and by an eighth of its
// band at least, as two or three invocations that agree span too little
// to judge a fourth by (the short kernel's quiet invocations spread 0.03%,
// an eighth of its band is 0.05%).
bool ConfirmsRecord(const RecordFigure& record, double figure);

// The probe legs whose quiet figure (in kProbeLegs' order, 0 for a leg
// not measured) lies above their record's ceiling, each as "imul +5.9%"
// over its record; none without a record.
std::vector<std::string> LegsAboveRecord(const std::array<double, kProbeLegCount>& quiet,
                                         const ProcessorRecord* record);

// What the record says of a figure that stood: "as on record ..." where
// the figure confirms it (ConfirmsRecord), "4.8% below the record ..."
// where it does not, or "no record yet (1 earlier invocation)".
std::string RecordNote(const RoutineResult& routine, const ProcessorRecord& record);
