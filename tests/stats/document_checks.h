// What every --json document of a run must hold, whoever made it.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/comparison.h"
#include "model/report.h"
#include "model/run_columns.h"
#include "system_profile.h"

// A whole document compared with one without its long kernel (one added
// since that one was written): the long row is not measured, which is no
// missing figure, and the short kernel compares.
inline void ExpectLongNotMeasured(const ResultsComparison& compared) {
    ASSERT_EQ(compared.routines.size(), 2u);
    EXPECT_EQ(compared.routines[1].name, "long");
    EXPECT_EQ(compared.routines[1].cells[1].missing, "not measured");
    EXPECT_FALSE(compared.routines[1].cells[1].against);
    ASSERT_TRUE(compared.routines[0].cells[1].against);
    EXPECT_EQ(compared.routines[0].cells[1].against->verdict, Verdict::NoChange);
}

// A document as an older writer (schema 2 to 6) wrote it: each routine's
// runs as the columns it derived, the kernels' and, from schema 6, the
// methods rows'; from schema 3 with the probe's word on each run.
inline nlohmann::json OlderDocument(nlohmann::json document, int schema) {
    document["schema_version"] = schema;
    const auto columns = [&](nlohmann::json& routine, bool kernel) {
        const nlohmann::json measured = routine.at(kMeasuredRuns), derived = routine.at(kDerivedRuns);
        routine.erase(kMeasuredRuns);
        routine.erase(kDerivedRuns);
        if (kernel) {
            routine["run_ticks"] = measured.at("ticks");
            nlohmann::json& factors = routine["run_cycles_per_tick"] = nlohmann::json::array();
            for (std::size_t run = 0; run < measured.at("ticks").size(); ++run)
                factors.push_back(
                    (measured.at("clock_before")[run].get<double>() + measured.at("clock_after")[run].get<double>()) /
                    2);
        } else {
            routine["every_run_cycles"] = derived.at("cycles");
        }
        routine["run_clock_stable"] = derived.at("clock_stable");
        if (schema >= 3) routine["run_core_quiet"] = derived.at("probe_quiet");
    };
    for (auto& [name, kernel] : document.at("kernels").items()) columns(kernel, true);
    if (document.contains("methods"))
        for (nlohmann::json& row : document.at("methods")) columns(row, false);
    if (schema < 3) document.erase("core");
    return document;
}

// runsAsked: --runs; runs left out are made up for, so there may be more.
inline void ExpectConsistentDocument(const nlohmann::json& document, int runsAsked) {
    EXPECT_EQ(document.at("schema_version"), kSchemaVersion);
    const int runs = document.at("runs").get<int>();
    EXPECT_GE(runs, runsAsked);
    EXPECT_TRUE(document.at("warnings").is_array());
    EXPECT_EQ(document.at("profile").at("brand"), GlobalProfile.BrandText);
    EXPECT_GT(document.at("clock").at("cycles_per_tick_estimate").get<double>(), 0);
    for (const char* kernel : {"short", "long"}) {
        SCOPED_TRACE(kernel);
        const nlohmann::json& k = document.at("kernels").at(kernel);
        EXPECT_EQ(k.at(kMeasuredRuns).at("ticks").size(), static_cast<std::size_t>(runs));
        EXPECT_EQ(k.at(kMeasuredRuns).at("clock_before").size(), static_cast<std::size_t>(runs));
        EXPECT_EQ(k.at(kDerivedRuns).at("cycles").size(), static_cast<std::size_t>(runs));
        EXPECT_EQ(k.at(kDerivedRuns).at("fate").size(), static_cast<std::size_t>(runs));
        for (const char* figure : {"ticks_per_product", "ticks_per_iteration", "estimated_cycles_per_product"}) {
            const nlohmann::json& s = k.at(figure);
            if (s.is_null()) continue;  // no clock-stable run on a busy machine
            EXPECT_LE(s.at("median_ci").at("low").get<double>(), s.at("median").get<double>()) << figure;
            EXPECT_LE(s.at("median").get<double>(), s.at("median_ci").at("high").get<double>()) << figure;
            EXPECT_LE(s.at("min").get<double>(), s.at("median").get<double>()) << figure;
            EXPECT_LE(s.at("median").get<double>(), s.at("p90").get<double>()) << figure;
            EXPECT_LE(s.at("p90").get<double>(), s.at("max").get<double>()) << figure;
            EXPECT_LE(s.at("min").get<double>(), s.at("mean").get<double>()) << figure;
            EXPECT_LE(s.at("mean").get<double>(), s.at("max").get<double>()) << figure;
        }
        EXPECT_NEAR(k.at("ticks_per_iteration").at("min").get<double>(),
                    7 * k.at("ticks_per_product").at("min").get<double>(), 1e-6);
    }
}
