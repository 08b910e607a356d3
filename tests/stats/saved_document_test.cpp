// Saved documents that cannot fool or stall test64-stats: read within
// bounds, checked field by field, their runs counted by this run's rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/compare_results.h"
#include "analysis/fail_conditions.h"
#include "analysis/statistics.h"
#include "cli/saved_result.h"
#include "documents/document_bounds.h"
#include "documents/read_within.h"
#include "documents/saved/saved_run.h"
#include "stats/document_checks.h"
#include "stats/fixtures.h"

namespace {

// The newest schema whose runs are columns their writer derived; a later
// document is read as show reads it (show_test.cpp).
constexpr int kColumnSchema = 6;

// A baseline document with the fields a comparison needs: of eight runs,
// one clock-unstable and one slowed 5% above the floor of the rest, with
// the probe beside it reading busy.
nlohmann::json BaselineDocument() {
    nlohmann::json kernel = {{"run_ticks", {420000, 420070, 999999, 420140, 420210, 420280, 441000, 420350}},
                             {"run_cycles_per_tick", {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}},
                             {"run_clock_stable", {true, true, false, true, true, true, true, true}},
                             {"run_core_quiet", {true, true, true, true, true, true, false, true}}};
    return {{"schema_version", kColumnSchema},
            {"core", {{"quiet_probe_cycles_per_op", 0.2}}},
            {"kernels", {{"short", kernel}, {"long", kernel}}}};
}

nlohmann::json Document() {
    nlohmann::json kernel = {{"run_ticks", {420000, 420700, 421400}},
                             {"run_cycles_per_tick", {1.0, 1.0, 1.0}},
                             {"run_clock_stable", {true, true, true}},
                             {"run_core_quiet", {true, true, true}}};
    return {{"schema_version", kColumnSchema},
            {"core", {{"quiet_probe_cycles_per_op", 0.2}}},
            {"kernels", {{"short", kernel}, {"long", kernel}}}};
}

// Builds a fresh document, lets the callback change it in place and returns it as text, so that
// the parser meets the fault as it would in a file. Callbacks are generic lambdas taking the
// document by reference; one that took a copy would change nothing.
template <typename Edit>
std::string Edited(Edit edit) {
    nlohmann::json document = Document();
    edit(document);
    return document.dump();
}

// Gives each test a directory of its own under the system's temporary one. GoogleTest builds a new
// fixture for each test and calls TearDown even after a failed ASSERT, so the fifo and the huge
// file go with the directory.
class BaselineFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps two test processes that run at once out of each other's
        // directory, which TearDown removes whole.
        dir_ = std::filesystem::temp_directory_path() / ("test64-baselines-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST(Baseline, TakesTheRunsItsDocumentCounted) {
    std::string error;
    const std::optional<ComparedResult> baseline = ParseSavedResult(BaselineDocument().dump(), kThresholds, error);
    ASSERT_TRUE(baseline) << error;
    const std::vector<double> floor = {6.0, 6.001, 6.002, 6.003, 6.004, 6.005};
    ASSERT_EQ(baseline->routines[0].cycles.size(), floor.size());
    for (std::size_t run = 0; run < floor.size(); ++run) {
        EXPECT_NEAR(baseline->routines[0].cycles[run], floor[run], 1e-12);
        EXPECT_NEAR(baseline->routines[1].cycles[run], floor[run], 1e-12);
    }
    ASSERT_TRUE(baseline->core);
    EXPECT_EQ(baseline->core->quietProbe, 0.2);

    // A schema 2 document has no probe: its floor alone says which runs
    // count, the slowed one left out all the same.
    nlohmann::json old = BaselineDocument();
    old["schema_version"] = 2;
    old.erase("core");
    for (const char* kernel : {"short", "long"}) old["kernels"][kernel].erase("run_core_quiet");
    const std::optional<ComparedResult> older = ParseSavedResult(old.dump(), kThresholds, error);
    ASSERT_TRUE(older) << error;
    EXPECT_EQ(older->routines[0].cycles, baseline->routines[0].cycles);
    EXPECT_FALSE(older->core);
    // Schema 3 brought the probe: its core is read.
    nlohmann::json three = BaselineDocument();
    three["schema_version"] = 3;
    const std::optional<ComparedResult> third = ParseSavedResult(three.dump(), kThresholds, error);
    ASSERT_TRUE(third) << error;
    ASSERT_TRUE(third->core);
    EXPECT_EQ(third->core->quietProbe, 0.2);

    // The floor's check reads run_core_quiet: 6 runs that the probe saw
    // quiet, too few of 130 to stand on, below a plateau 0.33% up that
    // the probe saw busy: no figure.
    nlohmann::json plateau = BaselineDocument();
    nlohmann::json& runs = plateau["kernels"]["short"];
    runs = {{"run_ticks", nlohmann::json::array()},
            {"run_cycles_per_tick", nlohmann::json::array()},
            {"run_clock_stable", nlohmann::json::array()},
            {"run_core_quiet", nlohmann::json::array()}};
    for (int run = 0; run < 130; ++run) {
        runs["run_ticks"].push_back(run < 6 ? 420000 + run : 421400 + run);
        runs["run_cycles_per_tick"].push_back(1.0);
        runs["run_clock_stable"].push_back(true);
        runs["run_core_quiet"].push_back(run < 6);
    }
    const std::optional<ComparedResult> slowed = ParseSavedResult(plateau.dump(), kThresholds, error);
    ASSERT_TRUE(slowed) << error;
    EXPECT_TRUE(slowed->routines[0].cycles.empty());
    EXPECT_NE(slowed->routines[0].missing.find(
                  "the floor is a slowed state: 6 of the 6 runs that the probe saw quiet ran below 6.020"),
              std::string::npos)
        << slowed->routines[0].missing;

    // A kernel without a counted run is kept, with why: the rest compares.
    nlohmann::json unstable = BaselineDocument();
    unstable["kernels"]["long"]["run_clock_stable"] = std::vector<bool>(8, false);
    const std::optional<ComparedResult> noLong = ParseSavedResult(unstable.dump(), kThresholds, error);
    ASSERT_TRUE(noLong) << error;
    EXPECT_EQ(noLong->routines[1].missing, "no clock-stable run");
    EXPECT_TRUE(noLong->routines[1].cycles.empty());
    EXPECT_EQ(noLong->routines[0].cycles.size(), 6u);

    // A kernel the document lacks altogether (one added since it was
    // written) is not measured, not missing: compared with a whole
    // document, its row says so, the rest compares, and --fail-on missing
    // is not met.
    nlohmann::json shortOnly = BaselineDocument();
    shortOnly["kernels"].erase("long");
    const std::optional<ComparedResult> lacking = ParseSavedResult(shortOnly.dump(), kThresholds, error);
    ASSERT_TRUE(lacking) << error;
    ASSERT_EQ(lacking->routines.size(), 1u);
    EXPECT_EQ(lacking->routines[0].name, "short");
    ResultsComparison compared = CompareResults({*baseline, *lacking});
    ExpectLongNotMeasured(compared);
    const std::vector<FailCondition> missing = {{FailCondition::Kind::Missing, std::nullopt}};
    const std::optional<GateOutcome> notMeasured = Gate(missing, compared);
    ASSERT_TRUE(notMeasured);
    EXPECT_TRUE(notMeasured->met.empty());
    // Beside one measured without a figure, which is missing.
    const std::optional<GateOutcome> withoutFigure = Gate(missing, CompareResults({*baseline, *noLong}));
    ASSERT_TRUE(withoutFigure);
    EXPECT_EQ(withoutFigure->met.size(), 1u);

    // A methods row of an older document that counted no run says so; a
    // comparison names why.
    nlohmann::json rows = BaselineDocument();
    rows["schema_version"] = 5;
    rows["methods"] = {
        {{"name", "barrett"}, {"operands", "random, 50-bit m"}, {"run_cycles", nlohmann::json::array()}}};
    const std::optional<ComparedResult> withRows = ParseSavedResult(rows.dump(), kThresholds, error);
    ASSERT_TRUE(withRows) << error;
    const RoutineCycles* barrett = withRows->Routine("barrett (random, 50-bit m)");
    ASSERT_TRUE(barrett);
    EXPECT_EQ(barrett->missing, "no counted run");
}

// A methods row that carries every run is counted again by today's rule,
// as a kernel is, whatever the runs it counted when it was written.
TEST(Baseline, MethodsRowsAreCountedAgainFromEveryRun) {
    nlohmann::json document = BaselineDocument();
    const auto row = [](const char* name, const std::vector<double>& every, const std::vector<bool>& stable) {
        // What an older rule counted: every run.
        return nlohmann::json{{"name", name},
                              {"operands", "random, 50-bit m"},
                              {"run_cycles", every},
                              {"every_run_cycles", every},
                              {"run_clock_stable", stable},
                              {"run_core_quiet", std::vector<bool>(every.size(), true)}};
    };
    // 40 quiet runs at 10, 60 slowed 5% above them, and 5 runs whose clock
    // did not hold, lower still.
    std::vector<double> floorAndSlowed;
    std::vector<bool> floorStable;
    for (int run = 0; run < 105; ++run) {
        floorAndSlowed.push_back(run < 40 ? 10 + 0.0001 * run : run < 100 ? 10.5 : 9);
        floorStable.push_back(run < 100);
    }
    // Slowed throughout: the runs rise from 10 to 12, ever denser, with
    // no quiet band at the bottom.
    std::vector<double> ramp;
    for (int run = 0; run < 200; ++run) ramp.push_back(10 + 2 * std::sqrt(run / 200.0));
    document["methods"] = {row("barrett", floorAndSlowed, floorStable),
                           row("shoup", ramp, std::vector<bool>(ramp.size(), true))};
    std::string error;
    const std::optional<ComparedResult> result = ParseSavedResult(document.dump(), kThresholds, error);
    ASSERT_TRUE(result) << error;
    const RoutineCycles* barrett = result->Routine("barrett (random, 50-bit m)");
    ASSERT_TRUE(barrett);
    EXPECT_EQ(barrett->cycles, std::vector<double>(floorAndSlowed.begin(), floorAndSlowed.begin() + 40));
    // On a core the kernels found quiet, a row's runs spread as its
    // operands make them (a divider's do): the ramp's low end stands.
    EXPECT_FALSE(result->Routine("shoup (random, 50-bit m)")->cycles.empty());
    // Beside kernels that other work slowed (every third run 10%), a ramp
    // is a slowed row, and gives no figure.
    nlohmann::json slowed = document;
    for (auto& [name, kernel] : slowed["kernels"].items())
        for (std::size_t run = 0; run < kernel["run_ticks"].size(); run += 3)
            kernel["run_ticks"][run] = kernel["run_ticks"][run].get<std::int64_t>() * 11 / 10;
    const std::optional<ComparedResult> shared = ParseSavedResult(slowed.dump(), kThresholds, error);
    ASSERT_TRUE(shared) << error;
    const RoutineCycles* shoup = shared->Routine("shoup (random, 50-bit m)");
    ASSERT_TRUE(shoup);
    EXPECT_TRUE(shoup->cycles.empty());
    EXPECT_EQ(shoup->missing.rfind("slowed throughout: ", 0), 0u) << shoup->missing;

    // An older document's row has only the runs it counted, and they pass
    // the floor rule all the same: the floor's runs stand, and beside quiet
    // kernels so does the ramp's low end.
    document["schema_version"] = 5;
    for (nlohmann::json& method : document["methods"])
        for (const char* key : {"every_run_cycles", "run_clock_stable", "run_core_quiet"}) method.erase(key);
    const std::optional<ComparedResult> older = ParseSavedResult(document.dump(), kThresholds, error);
    ASSERT_TRUE(older) << error;
    EXPECT_EQ(older->Routine("barrett (random, 50-bit m)")->cycles,
              std::vector<double>(floorAndSlowed.begin(), floorAndSlowed.begin() + 40));
    EXPECT_EQ(older->Routine("shoup (random, 50-bit m)")->cycles, result->Routine("shoup (random, 50-bit m)")->cycles);
}

// Seven real documents of a Zen 5 guest whose core's other hyperthread was
// busy in spells (stats/data/zen5-busy-neighbour, README there): read by
// this program's rule, a quiet invocation keeps its figures, each with an
// interval that holds the quiet core's figure; a floor on a slowed ramp,
// or over a quieter state, gives none, and says so.
TEST(Baseline, RealDocumentsOfABusyNeighbourGiveTheQuietFigureOrNone) {
    for (const BusyNeighbourDocument& c : kBusyNeighbourDocuments) {
        SCOPED_TRACE(c.file);
        std::string error;
        const std::optional<ComparedResult> result = LoadSavedResult(BusyNeighbourPath(c), kThresholds, error);
        ASSERT_TRUE(result) << error;
        // The index k pairs a kernel and its quiet figure with the same place in c.stands, so the
        // two tables must list the kernels in the same order.
        for (std::size_t k = 0; k < 2; ++k) {
            const auto& [kernel, figure] = kBusyNeighbourQuiet[k];
            SCOPED_TRACE(kernel);
            const RoutineCycles* routine = result->Routine(kernel);
            ASSERT_TRUE(routine);
            // Checks both directions: a figure where none should stand fails just as a withheld
            // one does. The reason is printed to show which rule withheld it.
            ASSERT_EQ(!routine->cycles.empty(), c.stands[k]) << routine->missing;
            if (!c.stands[k]) {
                EXPECT_EQ(routine->missing.rfind("slowed throughout: ", 0), 0u) << routine->missing;
                continue;
            }
            // The test asks that the interval contain the quiet figure, not that a centre match
            // it, since separate invocations differ a little even on a quiet core.
            const Summary s = FigureSummary(routine->cycles, kThresholds.figureSpread);
            EXPECT_LE(s.interval.low, figure);
            EXPECT_GE(s.interval.high, figure);
        }
    }
}

TEST(Baseline, EveryFaultOfTheDocumentIsNamed) {
    const auto edited = [](auto edit) {
        nlohmann::json document = BaselineDocument();
        edit(document);
        return document.dump();
    };
    const std::pair<std::string, const char*> cases[] = {
        {"", "not a JSON document"},
        {"{\"runs\": 5,", "not a JSON document"},
        {"[1, 2]", "no schema_version"},
        {"{\"runs\": 5}", "no schema_version"},
        {edited([](auto& d) { d["schema_version"] = 1; }), "schema_version 1, expected an integer from 2 to 8"},
        {edited([](auto& d) { d["schema_version"] = 9; }), "schema_version 9, expected an integer from 2 to 8"},
        {edited([](auto& d) { d["schema_version"] = "2"; }), "schema_version \"2\", expected an integer from 2 to 8"},
        {edited([](auto& d) { d["schema_version"] = 4.0; }), "schema_version 4.0, expected an integer from 2 to 8"},
        {edited([](auto& d) { d.erase("kernels"); }), "no kernels' runs"},
        {edited([](auto& d) { d["kernels"]["short"].erase("run_ticks"); }), "no kernels.short.run_ticks"},
        {edited([](auto& d) { d["kernels"]["short"]["run_probe_excess"].push_back(0); }),
         "kernels.short.run_probe_excess is not one a run"},
        {edited([](auto& d) { d["kernels"]["short"]["run_probe_excess"] = std::vector<double>(8, -1.5); }),
         "kernels.short.run_probe_excess has -1.5: not a number (-1.0 to 10000.0)"},
        {edited([](auto& d) { d["kernels"]["long"].erase("run_clock_stable"); }), "no kernels.long.run_clock_stable"},
        {edited([](auto& d) { d["kernels"]["long"].erase("run_core_quiet"); }), "no kernels.long.run_core_quiet"},
        {edited([](auto& d) { d["kernels"]["short"]["run_core_quiet"][0] = 1; }), "a factor and two flags"},
        {edited([](auto& d) { d.erase("core"); }), "no core.quiet_probe_cycles_per_op"},
        {edited([](auto& d) { d["kernels"]["short"]["run_cycles_per_tick"] = 1.0; }),
         "no kernels.short.run_cycles_per_tick"},
        {edited([](auto& d) { d["kernels"]["short"]["run_ticks"].push_back(5); }), "differ in length"},
        {edited([](auto& d) { d["kernels"]["short"]["run_ticks"][1] = "many"; }), "run 1 is not"},
        {edited([](auto& d) {
             d["methods"] = {{{"name", "div"}, {"operands", "x"}, {"every_run_cycles", 5}}};
         }),
         "methods[0].every_run_cycles is not an array of runs"},
        {edited([](auto& d) {
             d["methods"] = {{{"name", "div"},
                              {"operands", "x"},
                              {"every_run_cycles", nullptr},
                              {"run_clock_stable", {true}},
                              {"run_core_quiet", {true}}}};
         }),
         "methods[0].every_run_cycles is not an array of runs"},
        // A row of today's document without its every run: the runs it
        // counted by its writer's rule are not to be taken as they stand.
        {edited([](auto& d) {
             d["schema_version"] = 6;
             d["methods"] = {{{"name", "div"}, {"operands", "x"}, {"run_cycles", {5.0, 5.0}}}};
         }),
         "methods[0] has no every_run_cycles"},
        {edited([](auto& d) {
             d["methods"] = {
                 {{"name", "div"}, {"operands", "x"}, {"every_run_cycles", {5.0}}, {"run_core_quiet", {true}}}};
         }),
         "methods[0].run_clock_stable is not an array"},
        {edited([](auto& d) {
             d["methods"] = {{{"name", "div"},
                              {"operands", "x"},
                              {"every_run_cycles", {5.0, 5.0}},
                              {"run_clock_stable", {true}},
                              {"run_core_quiet", {true, true}}}};
         }),
         "methods[0].every_run_cycles, run_clock_stable and run_core_quiet differ in length"},
        {edited([](auto& d) {
             d["methods"] = {{{"name", "div"},
                              {"operands", "x"},
                              {"every_run_cycles", {5.0, 0.0}},
                              {"run_clock_stable", {true, true}},
                              {"run_core_quiet", {true, true}}}};
         }),
         "methods[0] run 1 is not cycles per product (0.01 to 100000.0) and two flags"},
        {edited([](auto& d) {
             d["methods"] = {{{"name", "div"},
                              {"operands", "x"},
                              {"every_run_cycles", {5.0}},
                              {"run_clock_stable", {1}},
                              {"run_core_quiet", {true}}}};
         }),
         "methods[0] run 0 is not cycles per product"},
    };
    for (const auto& [text, problem] : cases) {
        std::string error;
        EXPECT_FALSE(ParseSavedResult(text, kThresholds, error)) << text;
        EXPECT_NE(error.find(problem), std::string::npos) << text << "\n" << error;
    }
}

TEST(HostileBaseline, ImpossibleValuesAreNamedNotCompared) {
    const std::string fiveMegabyteNumber = "{\"schema_version\": " + std::string(5'000'000, '9') + "}";
    const std::pair<std::string, std::string> cases[] = {
        {Edited([](auto& d) {
             d["kernels"]["short"]["run_cycles_per_tick"] = {0, 0, 0};
         }),
         "kernels.short.run_cycles_per_tick[0] = 0: not a clock factor (0.01 to 100.0)"},
        // Inside the old bounds, yet no running core: a zero-cycle run, a
        // clock a millionth of the counter's.
        {Edited([](auto& d) {
             d["kernels"]["short"]["run_ticks"][1] = 1;
             d["kernels"]["short"]["run_cycles_per_tick"][1] = 5e-324;
         }),
         "kernels.short.run_cycles_per_tick[1] = 5e-324: not a clock factor"},
        {Edited([](auto& d) {
             for (auto& factor : d["kernels"]["long"]["run_cycles_per_tick"]) factor = 1e-6;
         }),
         "kernels.long.run_cycles_per_tick[0] = 1e-06: not a clock factor"},
        {Edited([](auto& d) {
             d["kernels"]["short"]["run_ticks"][2] = 1;
             d["kernels"]["short"]["run_cycles_per_tick"][2] = 0.5;
         }),
         "kernels.short.run 2 comes to 7.142857142857143e-06 cycles per product: no run of a kernel (0.01 to "
         "100000.0)"},
        {Edited([](auto& d) { d["kernels"]["long"]["run_cycles_per_tick"][2] = -1.5; }),
         "kernels.long.run_cycles_per_tick[2] = -1.5: not a clock factor"},
        {Edited([](auto& d) { d["kernels"]["short"]["run_cycles_per_tick"][1] = 1e308; }),
         "kernels.short.run_cycles_per_tick[1] = 1e+308: not a clock factor"},
        {Edited([](auto& d) { d["kernels"]["short"]["run_ticks"][0] = -420000; }),
         "kernels.short.run_ticks[0] = -420000: not a count of ticks (1 to 1000000000000)"},
        {Edited([](auto& d) { d["kernels"]["short"]["run_ticks"][0] = 0; }), "run_ticks[0] = 0: not a count"},
        {Edited([](auto& d) { d["kernels"]["long"]["run_ticks"][1] = 18446744073709551615ull; }),
         "kernels.long.run_ticks[1] = 18446744073709551615: not a count of ticks"},
        {Edited([](auto& d) { d["core"]["quiet_probe_cycles_per_op"] = -0.2; }),
         "core.quiet_probe_cycles_per_op = -0.2: not a probe figure"},
        {Edited([](auto& d) { d["core"]["quiet_probe_cycles_per_op"] = 100.5; }),
         "core.quiet_probe_cycles_per_op = 100.5: not a probe figure (above 0, up to 100.0)"},
        {"{\"schema_version\": 1e999}", "not a JSON document (a number out of range: '1e999')"},
        {fiveMegabyteNumber, "not a JSON document (a number out of range: '999999999999999999999999...')"},
        {std::string(10'000'000, '['), "nested more than 32 deep: not a test64-stats --json document"},
        {"{\"a\": \"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"}", "no schema_version"},  // brackets in a string
        {"{\"schema_version\": 3, \"cpus\": []}", "a --cpus document"},
        {"{\"schema_version\": 3, \"cpus\": null}", "no core.quiet_probe_cycles_per_op"},
        // A record that no history makes: it would withhold or pass any floor.
        {Edited([](auto& d) {
             d["record"] = {
                 {"figures",
                  {{{"name", "short"}, {"quiet", 6.0}, {"band", 1.0}, {"spread_low", 6.0}, {"spread_high", 6.0}}}}};
         }),
         "record.figures[0] is not a figure on record (a name, quiet (0.01 to 100000.0), a band from 0 to 1, a "
         "spread from it, two invocations or more since a time)"},
        {Edited([](auto& d) {
             d["record"] = {
                 {"figures",
                  {{{"name", "short"}, {"quiet", 6.0}, {"band", 0.004}, {"spread_low", 6.1}, {"spread_high", 6.0}}}}};
         }),
         "record.figures[0] is not a figure on record"},
        {Edited([](auto& d) {
             d["record"] = {
                 {"figures",
                  {{{"name", "short"}, {"quiet", 1e-9}, {"band", 0.004}, {"spread_low", 6.0}, {"spread_high", 6.0}}}}};
         }),
         "record.figures[0] is not a figure on record"},
        {Edited([](auto& d) {
             d["schema_version"] = 5;
             d["methods"] = {{{"name", "div"}, {"operands", "x"}, {"run_cycles", 5}}};
         }),
         "methods[0].run_cycles is not an array"},
        {Edited([](auto& d) {
             d["schema_version"] = 5;
             d["methods"] = {{{"name", "div"}, {"operands", "x"}, {"run_cycles", {1, -2}}}};
         }),
         "methods[0].run_cycles has -2: not cycles per product (0.01 to 100000.0)"},
        {Edited([](auto& d) {
             d["schema_version"] = 5;
             d["methods"] = {{{"name", "div"}, {"operands", "x"}, {"run_cycles", {1e-300, 5.0}}}};
         }),
         "methods[0].run_cycles has 1e-300: not cycles per product"},
        {Edited([](auto& d) {
             d["schema_version"] = 5;
             d["methods"] = {{{"name", "div"}, {"operands", "x"}, {"run_cycles", {1e12}}}};
         }),
         "methods[0].run_cycles has 1000000000000.0: not cycles per product"},
        // A key given twice, and null where a sweep's processors would be.
        {R"({"schema_version": 5, "kernels": {"short": {}, "short": {}}})", "kernels.short given twice"},
        {R"({"schema_version": 5, "schema_version": 5})", "schema_version given twice"},
        {Edited([](auto& d) {
             d["methods"] = {{{"operands", "x"}}};
         }),
         "methods[0] has no name and operands"},
        {Edited([](auto& d) { d["methods"] = {5}; }), "methods[0] has no name and operands"},
        {Edited([](auto& d) { d["kernels"]["short"]["run_ticks"][0] = {420000}; }),
         "kernels.short.run 0 is not a tick count"},
        {Edited([](auto& d) {
             d["schema_version"] = 5;
             d["methods"] = {
                 {{"name", "div"}, {"operands", "x"}, {"run_cycles", {10.0, 10.0, 10.0, 10.0, 10.0, 10.0}}},
                 {{"name", "div"}, {"operands", "x"}, {"run_cycles", {12.0, 12.0, 12.0, 12.0, 12.0, 12.0}}}};
         }),
         "methods[1] repeats div (x)"},
    };
    for (const auto& [text, problem] : cases) {
        std::string error;
        EXPECT_FALSE(ParseSavedResult(text, kThresholds, error)) << text.substr(0, 80);
        EXPECT_NE(error.find(problem), std::string::npos) << error;
        EXPECT_LT(error.size(), 160u) << error.substr(0, 200);
    }
}

// compare and show take a document through one gate: what is no document
// within bounds, each refuses in the same words.
TEST(HostileBaseline, CompareAndShowRefuseADocumentAlike) {
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    const std::pair<std::string, const char*> cases[] = {
        {R"({"schema_version": 8, "kernels": {"short": {"run_ticks": [1], "run_ticks": [2]}}})",
         "kernels.short.run_ticks given twice"},
        {R"({"schema_version": 8, "schema_version": 8})", "schema_version given twice"},
        {deep, "nested more than 32 deep"},
        {R"({"schema_version": 8, "kernels": )" + deep + "}", "nested more than 32 deep"},
        {R"({"schema_version": 1e999})", "a number out of range: '1e999'"},
        {R"({"schema_version": 8,})", "syntax error at byte 22"},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text);
        std::string compared, shown;
        EXPECT_FALSE(ParseSavedResult(text, kThresholds, compared));
        EXPECT_FALSE(ParseSavedRun(text, shown));
        EXPECT_NE(compared.find(why), std::string::npos) << compared;
        EXPECT_EQ(compared, shown);
    }
}

TEST_F(BaselineFiles, DevicesAndHugeFilesAreRefusedWithoutReadingThem) {
    std::string error;
    const auto start = std::chrono::steady_clock::now();
#ifndef _WIN32
    EXPECT_FALSE(LoadSavedResult("/dev/zero", kThresholds, error));
    EXPECT_EQ(error, "not a regular file or a pipe");

    // A pipe has no size to refuse it by: it is read up to the bound.
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No one writes it: refused at once, not waited on.
    EXPECT_FALSE(LoadSavedResult(fifo, kThresholds, error));
    std::signal(SIGPIPE, SIG_IGN);  // the writer outlives the reader that stops
    // The writer's end open before the reader's, as a pipeline has it.
    const int opener = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writing = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writing, 0);
    std::thread writer([&] {
        const std::string text(300'000, ' ');
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t wrote = write(writing, text.data() + done, text.size() - done);
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
        close(writing);
    });
    std::size_t bytes = 0;
    std::string fault;
    {
        BoundedFile piped(fifo, 100'000);
        close(opener);
        std::istream in(&piped);
        bytes = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()).size();
        fault = piped.Error();
    }
    writer.join();
    EXPECT_LE(bytes, 100'000u);
    EXPECT_EQ(fault, "larger than 0 MiB: not a test64-stats --json document");
#endif
    // A sparse file of 513 MiB: its size alone refuses it.
    const std::string huge = Path("huge.json");
    std::ofstream(huge) << "{";
    std::filesystem::resize_file(huge, kMaxBaselineBytes + (1 << 20));
    EXPECT_FALSE(LoadSavedResult(huge, kThresholds, error));
    EXPECT_EQ(error, "larger than 512 MiB: not a test64-stats --json document");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    EXPECT_FALSE(LoadSavedResult(dir_.string(), kThresholds, error));
    EXPECT_FALSE(error.empty());
    const std::string good = Path("good.json");
    std::ofstream(good) << Document().dump();
    const std::optional<ComparedResult> baseline = LoadSavedResult(good, kThresholds, error);
    ASSERT_TRUE(baseline) << error;
    EXPECT_EQ(baseline->label, "good.json");
}

}  // namespace
