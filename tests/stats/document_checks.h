// What every --json document of a run must hold, whoever made it.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/report.h"
#include "system_profile.h"

// runsAsked: --runs; runs left out are made up for, so there may be more.
inline void ExpectConsistentDocument(const nlohmann::json& document, int runsAsked) {
    // Reading with at() makes a missing key throw, which fails the test; operator[] on a const
    // document has no defined result there.
    EXPECT_EQ(document.at("schema_version"), kSchemaVersion);
    const int runs = document.at("runs").get<int>();
    EXPECT_GE(runs, runsAsked);
    EXPECT_TRUE(document.at("warnings").is_array());
    // GlobalProfile must already describe the machine that made the document, or the brands
    // differ.
    EXPECT_EQ(document.at("profile").at("brand"), GlobalProfile.BrandText);
    EXPECT_GT(document.at("clock").at("cycles_per_tick_estimate").get<double>(), 0);
    for (const char* kernel : {"short", "long"}) {
        SCOPED_TRACE(kernel);
        const nlohmann::json& k = document.at("kernels").at(kernel);
        // The per-run arrays are held to the document's own count, not to runsAsked: 30 asked and
        // 34 made needs 34 entries in each.
        EXPECT_EQ(k.at("run_ticks").size(), static_cast<std::size_t>(runs));
        EXPECT_EQ(k.at("run_cycles_per_tick").size(), static_cast<std::size_t>(runs));
        EXPECT_EQ(k.at("run_clock_stable").size(), static_cast<std::size_t>(runs));
        for (const char* figure : {"ticks_per_product", "ticks_per_iteration", "estimated_cycles_per_product"}) {
            const nlohmann::json& s = k.at(figure);
            if (s.is_null()) continue;  // no clock-stable run on a busy machine
            // Equality passes throughout, since identical runs give an interval of no width.
            EXPECT_LE(s.at("median_ci").at("low").get<double>(), s.at("median").get<double>()) << figure;
            EXPECT_LE(s.at("median").get<double>(), s.at("median_ci").at("high").get<double>()) << figure;
            EXPECT_LE(s.at("min").get<double>(), s.at("median").get<double>()) << figure;
            EXPECT_LE(s.at("median").get<double>(), s.at("p90").get<double>()) << figure;
            EXPECT_LE(s.at("p90").get<double>(), s.at("max").get<double>()) << figure;
            // The mean is bounded only by the extremes, as a slow tail can lift it past the
            // median: 6, 6 and 9 have median 6 but mean 7.
            EXPECT_LE(s.at("min").get<double>(), s.at("mean").get<double>()) << figure;
            EXPECT_LE(s.at("mean").get<double>(), s.at("max").get<double>()) << figure;
        }
        // An iteration counts as seven products, so a minimum of 3.5 ticks per product needs 24.5
        // per iteration.
        EXPECT_NEAR(k.at("ticks_per_iteration").at("min").get<double>(),
                    7 * k.at("ticks_per_product").at("min").get<double>(), 1e-6);
    }
}
