// Where the runs of --pin auto run: the processor that reads quietest
// before them, and another when its core turns busy throughout. The
// engine reads the processors; the analysis judges the readings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core_activity.h"
#include "engine/measure.h"
#include "engine/processor_reading.h"
#include "engine/system.h"
#include "model/history.h"
#include "model/placement.h"
#include "model/thresholds.h"

// What choosing asks of the system: to read a processor (which pins the
// thread to it), to pin the thread, and where the thread is. A test's own
// in a test.
struct ProcessorSeat {
    std::function<std::optional<ProcessorReading>(unsigned, std::string&)> read = ReadProcessor;
    std::function<bool(unsigned, std::string&)> pin = PinThread;
    std::function<unsigned()> current = CurrentCpu;
};

// Reads the processor the thread is on, then, unless it reads quiet
// against the record, every other of the allowed processors (AllowedCpus,
// read before any pin narrows it) of its kind of core, and pins the thread
// to the quietest (Quietest). Where only one processor is allowed, it is
// pinned to that one unread. None, with error set, when the system refuses
// a pin or names no processor.
std::optional<Placement> ChooseProcessor(const std::vector<unsigned>& allowed, const ProcessorRecord* record,
                                         const Thresholds& thresholds, std::string& error,
                                         const ProcessorSeat& seat = {});

// The most moves of one invocation: a host whose cores turn busy one after
// another is better waited out than chased.
constexpr std::size_t kMaxMoves = 3;

// The kernels' runs with the options given, stopping where leave says.
using MeasureKernels = std::function<Measurements(const StatsOptions&, const LeaveCore&)>;

// The kernels' runs where the placement chose. When the judge finds their
// core busy throughout, once --runs runs have run there, and the probe
// reads it above while another processor of its kind among allowed reads
// quiet, they move to the quietest of those, while half of --max-seconds
// is left, and go on there with what is left of it. Each processor's runs
// are judged apart, and the figures are the last one's (Placement::RanOn).
// onMove sees each move as it is made.
Measurements MeasureMoving(const StatsOptions& options, Placement placement, const std::vector<unsigned>& allowed,
                           const ProcessorRecord* record, const Thresholds& thresholds, const MeasureKernels& measure,
                           const std::function<void(const ProcessorMove&)>& onMove = {},
                           const ProcessorSeat& seat = {});

// Each of cpus read, and judged against the others of its kind of core:
// which read quiet before a sweep. The thread is left pinned to the last.
std::optional<std::vector<CandidateReading>> ReadEach(const std::vector<unsigned>& cpus, const Thresholds& thresholds,
                                                      std::string& error, const ProcessorSeat& seat = {});
