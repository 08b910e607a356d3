// The methods of a*b mod m, measured by the engine that measures the
// kernels: every run between two calibrations of the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/measure.h"
#include "method.h"
#include "model/options.h"
#include "model/report.h"

struct MethodRun {
    const Method* method = nullptr;
    OperandSet operands = OperandSet::Random50Bit;
    std::uint64_t modulus = 0;
    bool supported = false;
    const MethodVariant* variant = nullptr;  // the one that ran; none in an old document
    int lanes = 1;                           // products side by side in it
    bool reached = true;       // false: a signal came before its runs began
    bool cutShort = false;     // a signal stopped its runs before there were enough
    RoutineSamples throughput;  // per product: a run of kMethodIterations of independent products
    RoutineSamples latency;     // per product: kLatencySteps dependent products
};

// The methods' rows as measured, and the signal that cut one short or
// kept one from running (0 when all ran to the end).
struct MethodsMeasured {
    std::vector<MethodRun> rows;
    UnitCosts unitCosts{};  // on the processor the rows ran on
    int stopSignal = 0;

    // Has every row's runs judged by these bounds.
    void JudgeBy(const Thresholds& thresholds) {
        for (MethodRun& row : rows) row.throughput.thresholds = row.latency.thresholds = thresholds;
    }
};

// The methods that --methods names (all when it names none), in the
// table's order; the kernels' names ("short", "long") are not methods.
std::vector<const Method*> SelectedMethods(const StatsOptions& options);

// The modulus of an operand set for a method.
std::uint64_t ModulusFor(const Method& method, OperandSet set);

// The band a method's runs spread over on a quiet core: the thresholds'
// dividerBand for a method the divider times, otherBand for the rest.
double Thresholds::*RowBand(const Method& method);

// A row of the method on the operand set, before any run: named (as its
// record is found), with its modulus, its band and its products a run
// (productsPerIteration: a saved document's own, when it says), for a
// live run and a saved document's reader alike.
MethodRun RowOf(const Method& method, OperandSet operands, int productsPerIteration = 0);

// Warm-up and counted runs of each selected method on each operand set,
// throughput and latency alternating, as many as the kernels' (--runs or,
// with --precision, until each row's own medians are that precise, judged
// by judge); the unsupported ones are listed, not run. A signal that
// asks to stop (StopSignal) ends it early: the row being measured is cut
// short, and the later ones are listed as not reached.
// onRow, if given, hears of each row as it begins ("shoup (random, 50-bit
// m), 3 of 16").
MethodsMeasured MeasureMethods(const StatsOptions& options, const JudgeRuns& judge,
                               const std::function<void(const std::string&)>& onRow = {});
