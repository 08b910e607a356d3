// Results side by side: what a comparison reads of each result (a saved
// document, or this run), and what it says of each routine. --baseline is
// the comparison of [the baseline, this run]; compare FILE... of the files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/metadata.h"
#include "model/options.h"
#include "model/summary.h"
#include "model/thresholds.h"

enum class Verdict { NoChange, Faster, Slower, NotComparable, TooFewRuns };

// "no change", "faster", "slower", "not comparable", "too few runs".
const char* VerdictName(Verdict verdict);

// One routine of a later result against the same routine of the first.
struct Comparison {
    double baselineMedian = 0, currentMedian = 0;
    double ratio = 0;  // current / baseline: above 1 is slower
    Interval ratioCi;
    double pValue = 1;
    Verdict verdict = Verdict::NoChange;
};

// What a result's core probe said (saved documents from schema 3 on).
struct CoreState {
    double quietProbe = 0;  // cycles per ADD at the probe's floor
};

// One routine's counted runs in a result, or why it has none.
struct RoutineCycles {
    std::string name;            // "short", or a method row's "barrett (random, 50-bit m)"
    std::vector<double> cycles;  // cycles per product of the runs it counted
    std::string missing;         // why there are none ("no clock-stable run"); empty when there are
};

// What a comparison reads of one result.
struct ComparedResult {
    std::string label;                    // the column's name: a file's name, --label, "the baseline", "this run"
    std::string processor;                // the brand, trimmed
    std::optional<CoreState> core;        // none for a schema 2 document
    std::vector<RoutineCycles> routines;  // the kernels, then the methods' rows
    bool busyThroughout = false;          // its core was busy throughout: no quiet spell, or its probe above record
    RunMetadata metadata;                 // what its document says of where it came from
    Thresholds thresholds;                // the bounds its runs were counted by, which a comparison with it keeps

    // Named label, its bytes that are not UTF-8 shown as \xNN, so that two
    // names stay apart wherever they show.
    void Name(const std::string& name);
    // The routine of that name, or none when the result lacks it.
    const RoutineCycles* Routine(const std::string& name) const;
};

// One routine in one result, and against the first result.
struct ComparedCell {
    std::optional<Summary> cycles;      // none when the result has no counted run of it
    std::string missing;                // then why
    std::optional<Comparison> against;  // none for the first result, and where either lacks the routine
    bool measured = true;               // false when the result lacks the routine: "not measured"
};

struct RoutineAcrossResults {
    std::string name;
    std::vector<ComparedCell> cells;  // one per result, in order
};

// Each result's column heading in a comparison.
struct ResultHeading {
    std::string label;
    std::string processor;        // the brand, trimmed
    bool coreKnown = true;        // false for a schema 2 document
    bool busyThroughout = false;  // its core was busy throughout
    RunMetadata metadata;         // when and where it ran, and its labels
};

// What a reader should know of a comparison: its kind, a fixed word for
// programs (ComparisonNoteName), and the sentence.
struct ComparisonNote {
    enum class Kind { NoCoreProbe, DifferentProcessors, BaselineWithoutMethods };
    Kind kind;
    std::string message;
};

// "no_core_probe", "different_processors", "baseline_without_methods".
const char* ComparisonNoteName(ComparisonNote::Kind kind);

struct ResultsComparison {
    std::vector<ResultHeading> results;  // in order, the first the one compared against
    std::vector<ComparisonNote> notes;   // what a reader should know of the comparison
    std::vector<RoutineAcrossResults> routines;
    Thresholds thresholds;  // the bounds each verdict was reached by
    std::optional<GateOutcome> gate;  // compare --fail-on: what its conditions found

    // The routine of that name, or none when no result has it.
    const RoutineAcrossResults* Routine(const std::string& name) const;
};
