// The fields of an older saved document (schema 2 to 6) that a comparison
// reads: the columns its writer derived from each run, where a later
// document holds the runs themselves (saved_run.h).
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct DocumentFields {
    using Values = std::vector<nlohmann::json>;  // scalars only: a nested container reads as null

    std::optional<nlohmann::json> schemaVersion;
    bool cpus = false;                         // a --cpus document
    std::optional<nlohmann::json> quietProbe;  // core.quiet_probe_cycles_per_op
    std::optional<nlohmann::json> brand;       // profile.brand
    // metadata.time, metadata.host and metadata.labels (schema 7 on).
    std::optional<nlohmann::json> time, host;
    std::vector<std::pair<std::string, nlohmann::json>> labels;
    // kernels.NAME.FIELD for run_ticks, run_cycles_per_tick, run_clock_stable
    // and run_core_quiet, where it is an array.
    std::map<std::string, std::map<std::string, Values>> kernels;
    bool methods = false, methodsArray = false;
    struct MethodRow {
        bool object = false;
        std::optional<nlohmann::json> name, operands;
        bool runCycles = false, runCyclesArray = false;
        Values cycles;
        // every_run_cycles, run_clock_stable and run_core_quiet (schema 6
        // on), where present: null where one is no array.
        std::map<std::string, std::optional<Values>> runFields;
    };
    std::vector<MethodRow> methodRows;
    // record.figures: each figure's scalar fields by key, for the record
    // the document's figures were judged against.
    std::vector<std::map<std::string, nlohmann::json>> recordFigures;
    // core.probe_legs: each leg's scalar fields by key (its name, its floor
    // quiet_cycles_per_op), to judge against that record.
    std::vector<std::map<std::string, nlohmann::json>> probeLegs;
};

// True when each named column holds as many values as the first, one a
// run; else false, with why ("kernels.short.run_ticks, run_cycles_per_tick
// and run_clock_stable differ in length").
bool OneValueARun(const std::vector<std::pair<const char*, const DocumentFields::Values*>>& columns,
                  const std::string& where, std::string& error);

// The fields of the document, each where a comparison looks for it.
DocumentFields DocumentFieldsOf(const nlohmann::json& document);
