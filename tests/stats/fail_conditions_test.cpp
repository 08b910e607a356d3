// --fail-on: which conditions are taken as written, and which a result
// meets, each reason once, in a run, a sweep and a comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/compare_results.h"
#include "analysis/fail_conditions.h"
#include "stats/fixtures.h"

namespace {

std::vector<FailCondition> Conditions(const std::vector<std::string>& names) {
    std::vector<FailCondition> conditions;
    std::string error;
    for (const std::string& name : names) {
        const std::optional<FailCondition> condition = FailConditionNamed(name, error);
        EXPECT_TRUE(condition) << name << ": " << error;
        if (condition) conditions.push_back(*condition);
    }
    return conditions;
}

TEST(FailConditions, OnlyDecimalPercentagesAreTaken) {
    for (const char* taken : {"slower", "slower:0", "slower:5", "slower:2.5", "slower:.5", "slower:1000", "busy",
                              "missing"}) {
        std::string error;
        EXPECT_TRUE(FailConditionNamed(taken, error)) << taken << ": " << error;
    }
    for (const char* refused : {"slower:", "slower:.", "slower:0x10", "slower:1e1", "slower: 5", "slower:5 ",
                                "slower:-1", "slower:1.2.3", "slower:1000.5", "slower:inf", "faster", ""}) {
        std::string error;
        EXPECT_FALSE(FailConditionNamed(refused, error)) << refused;
        EXPECT_FALSE(error.empty()) << refused;
    }
}

// Runs 9.95% slower than their baseline, on a core the test says is busy
// or only shared.
Report SlowerRun(CoreVerdict core) {
    Measurements faster = FixedRuns();
    for (RoutineSamples& kernel : faster.kernels)
        for (auto& run : kernel.runs) run.ticks = std::llround(run.ticks / 1.0995);
    ComparedResult baseline = AsCompared(Analyze({}, faster, FixedProfile()));
    baseline.Name("base.json");
    StatsOptions options;
    options.baselinePath = "base.json";
    Report report = Analyze(options, FixedRuns(), FixedProfile(), nullptr, &baseline);
    report.core.verdict = core;
    return report;
}

TEST(FailConditions, EachConditionIsMetOnlyPastItsBoundAndEachReasonOnce) {
    const Report quiet = SlowerRun(CoreVerdict::Quiet), shared = SlowerRun(CoreVerdict::Shared),
                 busy = SlowerRun(CoreVerdict::BusyThroughout);
    struct Case {
        std::vector<std::string> conditions;
        const Report* report;
        std::size_t reasons;
        const char* first;
    };
    const Case cases[] = {
        {{"slower"}, &quiet, 2, "slower: this run: short x1.099"},
        {{"slower:9.9"}, &quiet, 2, "slower: this run: short x1.099"},
        {{"slower:10"}, &quiet, 0, ""},
        {{"slower", "slower:2"}, &quiet, 2, "slower: this run: short x1.099"},
        {{"busy"}, &shared, 0, ""},
        {{"busy"}, &busy, 1, "busy: the core was busy throughout"},
        {{"busy", "busy"}, &busy, 1, "busy: the core was busy throughout"},
        {{"missing"}, &busy, 0, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& name : c.conditions) shown += name + " ";
        SCOPED_TRACE(shown);
        const std::vector<std::string> met = MetConditions(Conditions(c.conditions), *c.report);
        ASSERT_EQ(met.size(), c.reasons) << (met.empty() ? "" : met.front());
        if (!met.empty()) {
            EXPECT_EQ(met.front().rfind(c.first, 0), 0u) << met.front();
        }
    }
    // The comparison of saved documents meets them alike.
    const ResultsComparison compared = *quiet.comparison;
    EXPECT_EQ(MetConditions(Conditions({"slower", "slower:5"}), compared).size(), 2u);
    EXPECT_TRUE(MetConditions(Conditions({"slower:10"}), compared).empty());
}

// A sweep meets a condition that only its later processor meets.
TEST(FailConditions, ASweepMeetsWhatAnyOfItsProcessorsMeets) {
    Sweep sweep;
    sweep.processors.push_back(ProcessorResult(0, "not hybrid", SlowerRun(CoreVerdict::Quiet)));
    sweep.processors.push_back(ProcessorResult(3, "not hybrid", SlowerRun(CoreVerdict::BusyThroughout)));
    const std::vector<std::string> met = MetConditions(Conditions({"busy"}), sweep);
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met.front(), "processor 3: busy: the core was busy throughout");
    EXPECT_EQ(MetConditions(Conditions({"slower"}), sweep).size(), 4u);
}

}  // namespace
