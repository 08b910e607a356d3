// A saved --json document of a run or a sweep (schema 7 on) as the runs it
// measured: every run's ticks, the calibrations around it and its probe's
// raw ticks, the methods' rows' runs, what the system saw of the core, the
// profile, the record, the metadata. `show` analyses them again by today's
// rules, and renders what a live invocation that measured them renders.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/measure.h"
#include "engine/method_runs.h"
#include "model/comparison.h"
#include "model/history.h"
#include "model/metadata.h"
#include "model/report.h"
#include "system_profile.h"

// The oldest document that holds every run as the engine measured it.
constexpr int kOldestShownSchema = 7;

// What a run was compared with (--baseline), as its document says: the
// baseline's name and, for each routine compared, the baseline's median
// and the verdict.
struct SavedComparison {
    struct Routine {
        std::string name;  // "short", a methods row's name
        double baselineMedian = 0;
        Verdict verdict = Verdict::NoChange;
    };
    std::string baseline;
    std::vector<Routine> routines;
};

struct SavedRun {
    RunMetadata metadata;                    // its command line among it: the options it ran with
    std::shared_ptr<SystemProfile> profile;  // as the document gives it
    Measurements measured;
    std::optional<MethodsMeasured> methods;   // with --methods
    std::optional<ProcessorRecord> record;    // with a history
    std::optional<SavedComparison> compared;  // with --baseline
    // The warnings that the analysis does not make, in order: the
    // history's and the record's.
    std::vector<Warning> kept;

    // Has every run judged by these bounds: the program's own, as read,
    // unless the reader's caller gives others.
    void JudgeBy(const Thresholds& thresholds) {
        measured.JudgeBy(thresholds);
        if (methods) methods->JudgeBy(thresholds);
    }
};

struct SavedProcessor {
    unsigned cpu = 0;
    std::string coreType;
    SavedRun run;
};

// A run's document, or a sweep's: one run, or a run a processor with the
// processors a signal kept from being measured.
struct SavedDocument {
    std::optional<SavedRun> run;
    std::vector<SavedProcessor> processors;
    std::vector<unsigned> notReached;
    int signal = 0;                             // the one that stopped the sweep, or 0
    std::vector<CandidateReading> readAtStart;  // a sweep's readings before its first runs

    void JudgeBy(const Thresholds& thresholds) {
        if (run) run->JudgeBy(thresholds);
        for (SavedProcessor& processor : processors) processor.run.JudgeBy(thresholds);
    }
};

// The document at path (read within the bounds of bounded_json.h), its
// text, or the document parsed; none, with why in a few words, for what is
// not a run's or a sweep's document of schema kOldestShownSchema on.
std::optional<SavedDocument> ReadSavedRun(const std::string& path, std::string& error);
std::optional<SavedDocument> ParseSavedRun(const std::string& text, std::string& error);
std::optional<SavedDocument> SavedDocumentOf(const nlohmann::json& document, std::string& error);
