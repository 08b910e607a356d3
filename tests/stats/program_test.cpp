// test64-stats end to end: the program, started as a user would.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "allowed_cpus.h"
#include "run_process.h"
#include "stats/document_checks.h"

namespace {

TEST(StatsProgram, WritesJsonToStdout) {
    const ProcessResult run = RunProcess({TEST64_STATS, "--json", "--runs", "5", "--warmup", "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectConsistentDocument(nlohmann::json::parse(run.out), 5);
}

// A bad baseline stops the program before anything is measured.
TEST(StatsProgram, ABadBaselineGivesStatus2AndOneLineNamingTheFile) {
    char directory[] = "/tmp/test64-baseline-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string dir = directory;
    std::ofstream(dir + "/garbage.json") << "not json";
    std::ofstream(dir + "/old.json") << "{\"schema_version\": 1}";
    const std::pair<std::string, const char*> cases[] = {
        {dir + "/missing.json", "No such file or directory"},
        {dir, "Is a directory"},
        {dir + "/garbage.json", "not a JSON document (syntax error at byte 2)"},
        {dir + "/old.json", "schema_version 1, expected an integer from 2 to 8"},
    };
    for (const auto& [path, problem] : cases) {
        const ProcessResult run = RunProcess({TEST64_STATS, "--runs", "1000000", "--baseline", path});
        EXPECT_EQ(run.exitStatus, 2) << path;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "test64-stats: baseline " + path + ": " + problem + "\n");
    }
    std::filesystem::remove_all(dir);
}

// A document this program wrote is a baseline it can compare with, and
// --baseline's comparison is the one compare makes of the two documents:
// the same ratio, interval and verdict for each kernel.
TEST(StatsProgram, ABaselineComparesAsCompareComparesTheTwoDocuments) {
    char directory[] = "/tmp/test64-baseline-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string first = std::string(directory) + "/first.json", second = std::string(directory) + "/second.json";
    ProcessOptions toFirst, toSecond;
    toFirst.stdoutPath = first;
    toSecond.stdoutPath = second;
    // Without a history: a record on this machine would end the runs early.
    const ProcessResult before =
        RunProcess({TEST64_STATS, "--json", "--runs", "30", "--warmup", "1", "--no-history"}, toFirst);
    ASSERT_EQ(before.exitStatus, 0) << before.err;
    const ProcessResult after = RunProcess(
        {TEST64_STATS, "--json", "--runs", "30", "--warmup", "1", "--no-history", "--baseline", first}, toSecond);
    ASSERT_EQ(after.exitStatus, 0) << after.err;
    const ProcessResult compared = RunProcess({TEST64_STATS, "compare", "--json", first, second});
    ASSERT_EQ(compared.exitStatus, 0) << compared.err;

    // 30 runs take a tenth of a second; the runs were held on for their
    // least span all the same, so that one busy spell cannot fill them.
    std::ifstream firstFile(first);
    const nlohmann::json firstDocument = nlohmann::json::parse(firstFile);
    EXPECT_EQ(firstDocument.at("min_seconds"), 1.5);
    EXPECT_GE(firstDocument.at("seconds").get<double>(), 1.5);

    std::ifstream secondFile(second);
    const nlohmann::json baseline = nlohmann::json::parse(secondFile).at("comparison");
    const nlohmann::json files = nlohmann::json::parse(compared.out);
    std::filesystem::remove_all(directory);
    EXPECT_EQ(baseline.at("baseline"), first);
    for (const char* kernel : {"short", "long"}) {
        SCOPED_TRACE(kernel);
        const auto routine = std::find_if(files.at("routines").begin(), files.at("routines").end(),
                                          [&](const nlohmann::json& r) { return r.at("name") == kernel; });
        ASSERT_NE(routine, files.at("routines").end());
        const nlohmann::json& fromCompare = routine->at("against_first").at(1);
        const nlohmann::json& fromBaseline = baseline.at("kernels").at(kernel);
        ASSERT_EQ(fromBaseline.is_null(), fromCompare.is_null()) << fromBaseline << " " << fromCompare;
        if (fromBaseline.is_null()) continue;  // a side without a figure, in both
        for (const char* field : {"ratio", "p_value"})
            EXPECT_NEAR(fromBaseline.at(field).get<double>(), fromCompare.at(field).get<double>(), 1e-12) << field;
        for (const char* end : {"low", "high"})
            EXPECT_NEAR(fromBaseline.at("ratio_ci").at(end).get<double>(),
                        fromCompare.at("ratio_ci").at(end).get<double>(), 1e-12);
        EXPECT_EQ(fromBaseline.at("verdict"), fromCompare.at("verdict"));
    }
}

// The methods block of a real run: every selected method on both operand
// sets, measured where supported.
TEST(StatsProgram, MethodsAddTheirBlockToTheDocument) {
    const ProcessResult run =
        RunProcess({TEST64_STATS, "--json", "--runs", "3", "--warmup", "0", "--methods", "div,shoup,ifma"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const nlohmann::json methods = nlohmann::json::parse(run.out).at("methods");
    std::vector<std::string> names;
    for (const nlohmann::json& row : methods) {
        names.push_back(row.at("name"));
        if (row.at("supported") == false) continue;
        EXPECT_FALSE(row.at("ticks_per_product").is_null()) << row.dump();
    }
    // The kernels are the document's own, not written again as rows.
    EXPECT_EQ(names, (std::vector<std::string>{"div", "div", "shoup", "shoup", "ifma", "ifma"}));
}

TEST(StatsProgram, ExitsWithStatus2OnABadOption) {
    const ProcessResult run = RunProcess({TEST64_STATS, "--runs", "many"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--runs"), std::string::npos) << run.err;
}

// compare's errors name the file, in one line, with status 2; --cpus names
// a processor it may not use before measuring.
TEST(StatsProgram, CompareAndCpusErrorsAreOneLineWithStatus2) {
    const std::string dir = ::testing::TempDir();
    const std::string notJson = dir + "/test64-not-json.json";
    std::FILE* file = std::fopen(notJson.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("{\"schema_version\": 3,", file);
    std::fclose(file);
    const struct {
        std::vector<std::string> argv;
        std::string says;
    } cases[] = {
        {{TEST64_STATS, "compare", notJson}, "compare: " + notJson + ": not a JSON document"},
        {{TEST64_STATS, "compare", dir + "/test64-missing.json"}, "test64-missing.json: No such file or directory"},
        {{TEST64_STATS, "compare", notJson, notJson, "--label", "one"}, "1 labels for 2 files"},
        {{TEST64_STATS, "--cpus", "65535", "--runs", "1"}, "processor 65535 is offline or not allowed"},
        {{TEST64_STATS, "--pin", "65535", "--runs", "1"}, "--pin: processor 65535 is offline or not allowed"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = RunProcess(c.argv);
        EXPECT_EQ(run.exitStatus, 2) << c.says;
        EXPECT_EQ(run.out, "") << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// Without --pin the program chooses the processor, and says so in the
// document: what each processor it read gave, and where the runs ran;
// --pin N runs where it says, as it always did; and with one processor in
// the affinity mask there is nothing to choose, which a note says once.
TEST(StatsProgram, PinAutoChoosesWherePinNPins) {
    const ProcessResult chosen = RunProcess({TEST64_STATS, "--runs", "12", "--warmup", "1", "--json"});
    ASSERT_EQ(chosen.exitStatus, 0) << chosen.err;
    const nlohmann::json document = nlohmann::json::parse(chosen.out);
    const nlohmann::json& placement = document.at("placement");
    ASSERT_TRUE(placement.is_object()) << chosen.out.substr(0, 300);
    const std::vector<unsigned> allowed = AllowedCpus();
    ASSERT_FALSE(placement.at("read").empty());
    for (const nlohmann::json& read : placement.at("read")) {
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), read.at("cpu").get<unsigned>()), allowed.end());
        EXPECT_GT(read.at("legs").at("add").get<double>(), 0);
    }
    const nlohmann::json& moves = placement.at("moves");
    const nlohmann::json ranOn = moves.empty() ? placement.at("chosen") : moves.back().at("to");
    EXPECT_EQ(document.at("pinned_cpu"), ranOn);
    EXPECT_EQ(document.at("core").at("system").at("cpu"), ranOn);

    const std::string cpu = std::to_string(allowed.back());
    const ProcessResult pinned = RunProcess({TEST64_STATS, "--runs", "12", "--warmup", "1", "--json", "--pin", cpu});
    ASSERT_EQ(pinned.exitStatus, 0) << pinned.err;
    const nlohmann::json where = nlohmann::json::parse(pinned.out);
    EXPECT_TRUE(where.at("placement").is_null());
    EXPECT_EQ(where.at("pinned_cpu"), allowed.back());

    if (access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "no taskset to narrow the affinity mask";
    const ProcessResult alone =
        RunProcess({"/usr/bin/taskset", "-c", cpu, TEST64_STATS, "--runs", "12", "--warmup", "1"});
    ASSERT_EQ(alone.exitStatus, 0) << alone.err;
    EXPECT_NE(alone.out.find("Thread: pinned to processor " + cpu + "\n"), std::string::npos) << alone.out;
    const std::string note =
        "note: this process may run on processor " + cpu + " alone: there was no processor to choose";
    EXPECT_NE(alone.err.find(note), std::string::npos) << alone.err;
}

// --cpus all: a document per processor the process may run on, each with
// its core type and siblings; compare, which compares one processor's
// runs, says so of such a document rather than pick one.
TEST(StatsProgram, CpusAllGivesADocumentPerProcessor) {
    const ProcessResult run = RunProcess({TEST64_STATS, "--cpus", "all", "--runs", "12", "--warmup", "1", "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    ASSERT_FALSE(document.at("cpus").empty());
    // Each processor read before the first runs, in the sweep's order.
    ASSERT_EQ(document.at("read_at_start").size(), document.at("cpus").size());
    for (std::size_t i = 0; i < document.at("cpus").size(); ++i)
        EXPECT_EQ(document.at("read_at_start")[i].at("cpu"), document.at("cpus")[i].at("cpu"));
    for (const nlohmann::json& cpu : document.at("cpus")) {
        EXPECT_TRUE(cpu.at("core_type").is_string());
        EXPECT_TRUE(cpu.at("siblings").is_array());
        EXPECT_EQ(cpu.at("pinned_cpu"), cpu.at("cpu"));
        EXPECT_GE(cpu.at("runs").get<int>(), 12);
        EXPECT_EQ(cpu.at("kernels").at("short").at("runs").at("ticks").size(), cpu.at("runs").get<std::size_t>());
    }
    const std::string path = ::testing::TempDir() + "/test64-cpus.json";
    std::ofstream(path) << run.out;
    const ProcessResult compared = RunProcess({TEST64_STATS, "compare", path, path});
    std::remove(path.c_str());
    EXPECT_EQ(compared.exitStatus, 2);
    EXPECT_EQ(compared.err, "test64-stats: compare: " + path +
                                ": a --cpus document, of several processors: take one processor's (run with --pin)\n");
}

// Out of memory, test64-stats says so in one line, without a crash.
TEST(StatsProgramEndToEnd, OutOfMemoryIsOneLineAndStatus1) {
#ifdef TEST64_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    ProcessOptions options;
    options.addressSpaceLimit = 40L << 20;  // less than a million runs' samples take
    const ProcessResult run = RunProcess({TEST64_STATS, "--runs", "1000000", "--warmup", "0"}, options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "test64-stats: out of memory\n");

    // A saved document larger than the memory left: one line and status 1
    // whether the text, the fields read from it or the comparison runs out,
    // never an abort from deep inside the JSON parser.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("test64-oom-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string big = (dir / "big.json").string();
    {
        std::ofstream out(big);
        constexpr int kRuns = 1'000'000;
        out << "{\"schema_version\": 3, \"core\": {\"quiet_probe_cycles_per_op\": 0.2}, \"kernels\": {";
        for (const char* kernel : {"short", "long"}) {
            out << (kernel[0] == 's' ? "" : ", ") << '"' << kernel << "\": {";
            const std::pair<const char*, const char*> fields[] = {{"run_ticks", "258000"},
                                                                  {"run_cycles_per_tick", "1.63"},
                                                                  {"run_clock_stable", "true"},
                                                                  {"run_core_quiet", "true"}};
            for (const auto& [field, value] : fields) {
                out << (field == fields[0].first ? "" : ", ") << '"' << field << "\": [" << value;
                for (int run = 1; run < kRuns; ++run) out << ", " << value;
                out << ']';
            }
            out << '}';
        }
        out << "}}";
    }
    for (long limit : {60L << 20, 120L << 20, 200L << 20}) {
        ProcessOptions limited;
        limited.addressSpaceLimit = limit;
        const ProcessResult compare = RunProcess({TEST64_STATS, "compare", big, big}, limited);
        SCOPED_TRACE(limit);
        if (compare.exitStatus == 0) continue;  // it fitted
        EXPECT_EQ(compare.exitStatus, 1) << compare.err;
        EXPECT_EQ(compare.err, "test64-stats: out of memory\n");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(folder)) files.push_back(item.path().string());
    return files;
}

// Each invocation adds a line to its processor's history, judges its
// figures by the record the earlier ones made, and says so; history shows
// them. A folder it cannot write is a warning, and the run's result stands.
TEST(StatsProgram, AHistoryKeepsEveryInvocationAndItsRecordJudgesTheNext) {
    char directory[] = "/tmp/test64-history-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string folder = std::string(directory) + "/state";
    for (int run = 0; run < 2; ++run) {
        const ProcessResult measured =
            RunProcess({TEST64_STATS, "--json", "--runs", "10", "--warmup", "0", "--history", folder});
        ASSERT_EQ(measured.exitStatus, 0) << measured.err;
        const nlohmann::json document = nlohmann::json::parse(measured.out);
        ASSERT_TRUE(document.at("record").is_object()) << document.at("record");
        EXPECT_EQ(document.at("record").at("invocations"), run);
        // One invocation sets no record: the second has none yet either.
        const char* note = run == 0 ? "no record yet (no earlier invocation)" : "no record yet (1 earlier invocation)";
        for (const char* kernel : {"short", "long"}) {
            if (!document.at("kernels").at(kernel).at("estimated_cycles_per_product").is_null()) {
                EXPECT_EQ(document.at("kernels").at(kernel).at("record_note"), note);
            }
        }
    }
    ASSERT_EQ(FilesIn(folder).size(), 1u);
    std::ifstream file(FilesIn(folder).front());
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n'), 2);

    const ProcessResult shown = RunProcess({TEST64_STATS, "history", "--history", folder, "--json"});
    ASSERT_EQ(shown.exitStatus, 0) << shown.err;
    const nlohmann::json history = nlohmann::json::parse(shown.out);
    EXPECT_EQ(history.at("invocations").size(), 2u);
    const ProcessResult later = RunProcess({TEST64_STATS, "history", "--history", folder, "--since", "2999", "--json"});
    ASSERT_EQ(later.exitStatus, 0) << later.err;
    EXPECT_EQ(nlohmann::json::parse(later.out).at("invocations").size(), 0u);
    const ProcessResult text = RunProcess({TEST64_STATS, "history", "--history", folder});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("2 invocations"), std::string::npos) << text.out;

    // Another processor's history by its key: the start of it names the one
    // file; a key no file has is a usage error that says so.
    const std::string key = std::filesystem::path(FilesIn(folder).front()).filename().string().substr(8, 16);
    const ProcessResult byKey =
        RunProcess({TEST64_STATS, "history", "--history", folder, "--processor", key.substr(0, 6), "--json"});
    ASSERT_EQ(byKey.exitStatus, 0) << byKey.err;
    EXPECT_EQ(nlohmann::json::parse(byKey.out).at("record").at("key"), key);
    const ProcessResult noKey = RunProcess({TEST64_STATS, "history", "--history", folder, "--processor", "zz"});
    EXPECT_EQ(noKey.exitStatus, 2);
    EXPECT_EQ(noKey.out, "");
    EXPECT_NE(noKey.err.find("no processor's history in " + folder + " has the key zz"), std::string::npos)
        << noKey.err;

    // A thousand damaged lines are one warning, and the run goes on.
    {
        std::ofstream junk(FilesIn(folder).front(), std::ios::app);
        for (int line = 0; line < 1000; ++line) junk << "\x1b[2Jnot a line\n";
    }
    const ProcessResult damaged = RunProcess({TEST64_STATS, "--runs", "10", "--warmup", "0", "--history", folder});
    ASSERT_EQ(damaged.exitStatus, 0) << damaged.err;
    std::istringstream errLines(damaged.err);
    std::vector<std::string> aboutTheHistory;
    for (std::string line; std::getline(errLines, line);)
        if (line.find("the history ") != std::string::npos) aboutTheHistory.push_back(line);
    ASSERT_EQ(aboutTheHistory.size(), 1u) << damaged.err;
    EXPECT_NE(aboutTheHistory[0].find(": 1000 damaged lines (lines 3, 4, 5, 6, 7, ...): skipped, and kept in the file"),
              std::string::npos)
        << aboutTheHistory[0];

    // --forget: the record starts afresh, and every line stays.
    const ProcessResult forget = RunProcess({TEST64_STATS, "history", "--history", folder, "--forget"});
    ASSERT_EQ(forget.exitStatus, 0) << forget.err;
    EXPECT_NE(forget.out.find("starts afresh with the next invocation"), std::string::npos) << forget.out;
    const ProcessResult afresh = RunProcess({TEST64_STATS, "history", "--history", folder, "--json"});
    ASSERT_EQ(afresh.exitStatus, 0) << afresh.err;
    const nlohmann::json forgotten = nlohmann::json::parse(afresh.out);
    EXPECT_EQ(forgotten.at("invocations").size(), 3u);
    EXPECT_TRUE(forgotten.at("record").at("figures").empty()) << forgotten.at("record");
    EXPECT_TRUE(forgotten.at("record_forgotten").is_string());

    // No history asked for: nothing written.
    const std::string unused = std::string(directory) + "/unused";
    const ProcessResult off =
        RunProcess({TEST64_STATS, "--runs", "10", "--warmup", "0", "--history", unused, "--no-history"});
    EXPECT_EQ(off.exitStatus, 2);  // the two exclude each other
    const ProcessResult none = RunProcess({TEST64_STATS, "--json", "--runs", "10", "--warmup", "0", "--no-history"});
    ASSERT_EQ(none.exitStatus, 0) << none.err;
    EXPECT_TRUE(nlohmann::json::parse(none.out).at("record").is_null());
    EXPECT_FALSE(std::filesystem::exists(unused));
    EXPECT_EQ(none.err.find("no history kept"), std::string::npos) << none.err;  // asked for: no news
    // No folder to keep it in: a note says so, and the run stands.
    const ProcessResult homeless = RunProcess({"/usr/bin/env", "-u", "XDG_STATE_HOME", "-u", "TEST64_STATS_NO_HISTORY",
                                               "HOME=relative", TEST64_STATS, "--runs", "10", "--warmup", "0"});
    ASSERT_EQ(homeless.exitStatus, 0) << homeless.err;
    EXPECT_NE(homeless.err.find("test64-stats: note: no history kept: no folder for it"), std::string::npos)
        << homeless.err;

    // A folder its user cannot write to.
    const std::string locked = std::string(directory) + "/locked";
    std::filesystem::create_directories(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                             std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    std::filesystem::permissions(directory, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    ProcessOptions asNobody;
    asNobody.dropRoot = true;
    const ProcessResult refused =
        RunProcess({TEST64_STATS, "--runs", "10", "--warmup", "0", "--history", locked + "/state"}, asNobody);
    EXPECT_EQ(refused.exitStatus, 0) << refused.err;
    EXPECT_NE(refused.out.find("Core cycles per product"), std::string::npos);
    EXPECT_NE(refused.err.find("this invocation is not kept in the history: cannot make"), std::string::npos)
        << refused.err;
    std::filesystem::remove_all(directory);
}

}  // namespace

namespace {

// --fail-on end to end, on saved documents: each condition met by one
// case (status 3, and why on stderr) and not by another (status 0); no
// --fail-on, the same documents give 0; a condition that is none, or
// slower without a reference, is a usage error.
TEST(StatsProgram, FailOnGivesStatus3ForEachConditionMetAndOnlyThen) {
    char directory[] = "/tmp/test64-fail-on-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string dir = directory;
    ProcessOptions toFile;
    toFile.stdoutPath = dir + "/base.json";
    const ProcessResult measured = RunProcess({TEST64_STATS, "--json", "--runs", "40", "--warmup", "0"}, toFile);
    ASSERT_EQ(measured.exitStatus, 0) << measured.err;
    std::ifstream baseFile(dir + "/base.json");
    nlohmann::json base = nlohmann::json::parse(baseFile);
    // Judged by no record, whatever history the run kept, and of runs of a
    // quiet core whatever load the host had: the cases below are the
    // documents', not the host's.
    base["record"] = nullptr;
    // Its runs as the columns an older writer derived (schema 6), which the
    // reader counts as they stand.
    base = OlderDocument(base, 6);
    for (const auto& [kernel, cycles] : {std::pair{"short", 6.0}, std::pair{"long", 6.08}}) {
        nlohmann::json& runs = base["kernels"][kernel];
        const std::size_t n = runs["run_ticks"].size();
        for (std::size_t run = 0; run < n; ++run) {
            runs["run_ticks"][run] = std::llround(cycles * (1 + 0.0001 * (run % 7)) * 70000 / 1.5);
            runs["run_cycles_per_tick"][run] = 1.5;
            runs["run_clock_stable"][run] = true;
            runs["run_core_quiet"][run] = true;
        }
    }
    std::ofstream(dir + "/base.json") << base.dump();
    const auto variant = [&](const std::string& name, auto edit) {
        nlohmann::json document = base;
        edit(document);
        std::ofstream(dir + "/" + name) << document.dump();
        return dir + "/" + name;
    };
    // Every run of both kernels 5% slower; the long kernel with no
    // clock-stable run; a record far below both kernels' floors.
    const std::string slower = variant("slower.json", [](nlohmann::json& d) {
        for (const char* kernel : {"short", "long"})
            for (nlohmann::json& ticks : d["kernels"][kernel]["run_ticks"]) ticks = std::llround(ticks.get<double>() * 1.05);
    });
    // A baseline so much slower that no load on the host makes a run slower.
    const std::string muchSlower = variant("much-slower.json", [](nlohmann::json& d) {
        for (const char* kernel : {"short", "long"})
            for (nlohmann::json& ticks : d["kernels"][kernel]["run_ticks"]) ticks = std::llround(ticks.get<double>() * 1.5);
    });
    const std::string noLong = variant("no-long.json", [](nlohmann::json& d) {
        for (nlohmann::json& stable : d["kernels"]["long"]["run_clock_stable"]) stable = false;
    });
    const std::string busy = variant("busy.json", [](nlohmann::json& d) {
        nlohmann::json figures = nlohmann::json::array();
        for (const char* kernel : {"short", "long"})
            figures.push_back({{"name", kernel}, {"quiet", 1.0}, {"band", 0.01}, {"spread_low", 1.0},
                               {"spread_high", 1.0}, {"invocations", 5}, {"since", "2026-12-01T00:00:00Z"}});
        d["record"] = {{"key", "0"}, {"invocations", 5}, {"since", "2026-12-01T00:00:00Z"}, {"figures", figures}};
    });
    // A baseline so much faster that a run on any host is slower.
    const std::string muchFaster = variant("much-faster.json", [](nlohmann::json& d) {
        for (const char* kernel : {"short", "long"})
            for (nlohmann::json& ticks : d["kernels"][kernel]["run_ticks"]) ticks = std::llround(ticks.get<double>() * 0.5);
    });
    const std::string baseline = dir + "/base.json";
    // A sweep of the first two processors this test may run on (or the one).
    const std::vector<unsigned> allowed = AllowedCpus();
    ASSERT_FALSE(allowed.empty());
    const std::string two =
        std::to_string(allowed[0]) + (allowed.size() > 1 ? "," + std::to_string(allowed[1]) : std::string());
    const std::vector<std::string> live = {"--runs", "20", "--warmup", "0", "--max-seconds", "2", "--baseline"};
    const auto liveRun = [&](std::vector<std::string> before, const std::string& reference) {
        before.insert(before.end(), live.begin(), live.end());
        before.push_back(reference);
        return before;
    };
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* errContains;
        int lines = 1;  // of stderr; 0 for as many as the host's runs give
    };
    const Case cases[] = {
        {{"compare", baseline, slower}, 0, ""},
        {{"compare", "--fail-on", "slower", baseline, baseline}, 0, ""},
        {{"compare", "--fail-on", "slower", baseline, slower}, 3, "--fail-on: slower: slower.json: short x1.05", 2},
        {{"compare", "--fail-on", "slower", slower, baseline}, 0, ""},
        {{"compare", "--fail-on", "slower:2", baseline, slower}, 3, "slower: slower.json: long x1.05", 2},
        {{"compare", "--fail-on", "slower:10", baseline, slower}, 0, ""},
        {{"compare", "--fail-on", "busy", baseline, baseline}, 0, ""},
        {{"compare", "--fail-on", "busy", baseline, busy}, 3, "busy: busy.json: the core was busy throughout"},
        {{"compare", "--fail-on", "missing", baseline, slower}, 0, ""},
        {{"compare", "--fail-on", "missing", baseline, noLong}, 3, "missing: no-long.json: long has no figure"},
        {{"compare", "--fail-on", "busy,missing", baseline, busy}, 3, "missing: busy.json: short has no figure", 3},
        {{"compare", "--fail-on", "slower,slower:2", baseline, slower}, 3, "slower: slower.json: long x1.05", 2},
        {{"compare", "--fail-on", "", baseline, slower}, 2, "no condition given"},
        {{"compare", "--fail-on", "slower:0x10", baseline, slower}, 2, "slower:PCT takes a percentage"},
        {liveRun({"--fail-on", "slower"}, muchFaster), 3, "--fail-on: slower: this run: ", 0},
        {liveRun({"--fail-on", "slower", "--cpus", two}, muchFaster), 3, "--fail-on: processor ", 0},
        {liveRun({"--fail-on", "slower", "--cpus", two}, muchSlower), 0, ""},
        {{"compare", "--fail-on", "faster", baseline, slower}, 2, "unknown condition 'faster'"},
        {{"compare", "--fail-on", "slower:x", baseline, slower}, 2, "slower:PCT takes a percentage"},
        {{"--fail-on", "slower", "--runs", "5"}, 2, "--fail-on slower compares with a reference: give --baseline"},
        {{"--fail-on", "slower", "--runs", "20", "--warmup", "0", "--max-seconds", "2", "--baseline", muchSlower}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {TEST64_STATS};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " " + argument;
        SCOPED_TRACE(shown);
        const ProcessResult run = RunProcess(argv);
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        if (*c.errContains) {
            EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
            if (c.lines > 0) {
                EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.lines) << run.err;
            }
        }
    }
    // The page and the Markdown a CI job keeps say the gate's outcome first.
    for (const auto& [reference, outcome] :
         {std::pair{slower, "--fail-on slower: failed: slower: slower.json: short x1.05"},
          std::pair{baseline, "--fail-on slower: passed, none met"}}) {
        for (const char* format : {"html", "markdown"}) {
            const ProcessResult run =
                RunProcess({TEST64_STATS, "compare", "--fail-on", "slower", "--format", format, baseline, reference});
            SCOPED_TRACE(std::string(format) + " " + reference);
            const std::size_t said = run.out.find(outcome);
            EXPECT_NE(said, std::string::npos) << run.out;
            // On the page, a paragraph of its own, coloured by the outcome.
            if (format == std::string("html")) {
                const std::string kind = reference == slower ? "failed" : "passed";
                EXPECT_NE(run.out.find("<p class=\"gate " + kind + "\">" + outcome), std::string::npos) << run.out;
                EXPECT_EQ(run.out.find("</p>\n", said), run.out.find('<', said)) << run.out;
            }
            EXPECT_LT(said, run.out.find(format == std::string("html") ? "<section>" : "| routine")) << run.out;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// One run, several outputs: the text on stdout as ever, and each --output
// file in its format, replaced whole; the document says when, where and by
// what it ran, with its labels, and compare names its column by one.
TEST(StatsProgram, OutputsAndLabelsTravelWithTheDocument) {
    char directory[] = "/tmp/test64-outputs-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string dir = directory;
    std::ofstream(dir + "/run.md") << "an older file, replaced whole\n";
    const std::vector<std::string> arguments = {"--runs",   "20",          "--warmup", "0",
                                                "--output", "json=" + dir + "/run.json",
                                                "--output", "html=" + dir + "/run.html",
                                                "--output", "markdown=" + dir + "/run.md",
                                                "--meta",   "commit=abc123", "--meta", "branch=feature/x"};
    std::vector<std::string> argv = {TEST64_STATS};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProcessResult run = RunProcess(argv);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("Core cycles per product"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("{"), std::string::npos);
    std::ifstream jsonFile(dir + "/run.json");
    const nlohmann::json document = nlohmann::json::parse(jsonFile);
    const nlohmann::json& metadata = document.at("metadata");
    EXPECT_EQ(metadata.at("labels"), (nlohmann::json{{"commit", "abc123"}, {"branch", "feature/x"}}));
    EXPECT_EQ(metadata.at("command_line"), arguments);
    EXPECT_EQ(metadata.at("version"), document.at("version"));
    EXPECT_FALSE(metadata.at("host").get<std::string>().empty());
    EXPECT_EQ(metadata.at("time").get<std::string>().size(), 20u);
    std::ifstream htmlFile(dir + "/run.html"), mdFile(dir + "/run.md");
    const std::string html{std::istreambuf_iterator<char>(htmlFile), {}}, markdown{std::istreambuf_iterator<char>(mdFile), {}};
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(markdown.find("an older file"), std::string::npos);
    EXPECT_NE(markdown.find("| short |"), std::string::npos) << markdown.substr(0, 400);
    // Nothing is left beside them.
    EXPECT_EQ(FilesIn(dir).size(), 3u);
    // The document shows as the run showed, byte for byte: its text and
    // its warnings, and its page.
    const ProcessResult shown = RunProcess({TEST64_STATS, "show", dir + "/run.json"});
    ASSERT_EQ(shown.exitStatus, 0) << shown.err;
    EXPECT_EQ(shown.out, run.out);
    EXPECT_EQ(shown.err, run.err);
    const ProcessResult page = RunProcess({TEST64_STATS, "show", "--format", "html", dir + "/run.json"});
    ASSERT_EQ(page.exitStatus, 0) << page.err;
    EXPECT_EQ(page.out, html);
    const ProcessResult notThere = RunProcess({TEST64_STATS, "show", dir + "/none.json"});
    EXPECT_EQ(notThere.exitStatus, 2);
    EXPECT_EQ(notThere.err, "test64-stats: show: " + dir + "/none.json: No such file or directory\n");
    // A run against a baseline shows with its comparison when the baseline
    // is given again; alone, it names the comparison it held and reads no
    // file its command line names.
    const ProcessResult against = RunProcess({TEST64_STATS, "--runs", "20", "--warmup", "0", "--baseline",
                                              dir + "/run.json", "--output", "json=" + dir + "/against.json"});
    ASSERT_EQ(against.exitStatus, 0) << against.err;
    EXPECT_NE(against.out.find("Compared:"), std::string::npos) << against.out;
    const ProcessResult againstShown =
        RunProcess({TEST64_STATS, "show", dir + "/against.json", "--baseline", dir + "/run.json"});
    EXPECT_EQ(againstShown.out, against.out);
    EXPECT_EQ(againstShown.err, against.err);
    std::filesystem::rename(dir + "/run.json", dir + "/moved.json");
    const ProcessResult alone = RunProcess({TEST64_STATS, "show", dir + "/against.json"});
    EXPECT_EQ(alone.exitStatus, 0) << alone.err;
    EXPECT_EQ(alone.out.find("Compared:"), std::string::npos) << alone.out;
    EXPECT_NE(alone.err.find("note: compared with " + dir + "/run.json when it ran ("), std::string::npos) << alone.err;
    std::filesystem::rename(dir + "/moved.json", dir + "/run.json");

    const ProcessResult noSuchLabel =
        RunProcess({TEST64_STATS, "compare", "--label-by", "runner", dir + "/run.json", dir + "/run.json"});
    EXPECT_EQ(noSuchLabel.exitStatus, 2);
    EXPECT_EQ(noSuchLabel.err, "test64-stats: compare: --label-by runner: no file has that label (see --help)\n");
    const ProcessResult compared =
        RunProcess({TEST64_STATS, "compare", "--label-by", "commit", "--format", "markdown", dir + "/run.json",
                    dir + "/run.json"});
    ASSERT_EQ(compared.exitStatus, 0) << compared.err;
    EXPECT_NE(compared.out.find("| routine | abc123 (cycles per product) |"), std::string::npos) << compared.out;

    const std::pair<std::vector<std::string>, const char*> refusals[] = {
        {{"--runs", "5", "--output", "xml=" + dir + "/x"}, "unknown format 'xml'"},
        {{"--runs", "5", "--output", "json="}, "not FORMAT=FILE"},
        {{"--runs", "5", "--meta", "no key=1"}, "not KEY=VALUE"},
        {{"--runs", "5", "--meta", "a=1", "--meta", "a=2"}, "--meta a is given twice"},
    };
    for (const auto& [refused, why] : refusals) {
        std::vector<std::string> words = {TEST64_STATS};
        words.insert(words.end(), refused.begin(), refused.end());
        const ProcessResult bad = RunProcess(words);
        EXPECT_EQ(bad.exitStatus, 2) << why;
        EXPECT_NE(bad.err.find(why), std::string::npos) << bad.err;
    }
    // A write that fails (a device, written as it is, that is full): the
    // run's result on stdout, one line of why, and status 1.
    const ProcessResult unwritable =
        RunProcess({TEST64_STATS, "--runs", "5", "--warmup", "0", "--output", "json=/dev/full"});
    EXPECT_EQ(unwritable.exitStatus, 1);
    EXPECT_NE(unwritable.out.find("Core cycles per product"), std::string::npos);
    EXPECT_NE(unwritable.err.find("test64-stats: --output /dev/full: No space left on device\n"), std::string::npos)
        << unwritable.err;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// --quiet keeps the warnings (one run cannot give a median's interval) and
// drops the notes: its stderr holds the run's warnings, those its JSON
// marks so, and none of its notes; the JSON keeps both, each with its level.
TEST(StatsProgram, QuietKeepsWarningsAndDropsNotes) {
    char directory[] = "/tmp/test64-quiet-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string json = std::string(directory) + "/run.json";
    const ProcessResult quiet = RunProcess({TEST64_STATS, "--runs", "1", "--warmup", "0", "--max-seconds", "0.001",
                                            "--quiet", "--output", "json=" + json});
    ASSERT_EQ(quiet.exitStatus, 0) << quiet.err;
    std::ifstream file(json);
    const nlohmann::json document = nlohmann::json::parse(file);
    std::vector<std::string> warnings, shown;
    for (const nlohmann::json& warning : document.at("warnings")) {
        const std::string level = warning.at("level");
        EXPECT_TRUE(level == "note" || level == "warning") << warning;
        if (level == "warning") warnings.push_back("test64-stats: warning: " + warning.at("message").get<std::string>());
    }
    std::istringstream stream(quiet.err);
    for (std::string line; std::getline(stream, line);) shown.push_back(line);
    EXPECT_FALSE(warnings.empty());
    EXPECT_EQ(shown, warnings) << quiet.err;
    std::filesystem::remove_all(directory);
}

}  // namespace

namespace {

// --output replaces a regular file alone, keeping its mode, and writes a
// stream as it is; what it cannot or must not write is refused before the
// runs, and no file of its own is left behind.
TEST(StatsProgram, OutputReplacesOnlyWhatItShould) {
    char directory[] = "/tmp/test64-output-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string dir = directory;
    const std::vector<std::string> quick = {TEST64_STATS, "--runs", "10", "--warmup", "0", "--history", dir + "/h"};
    const auto run = [&](const std::vector<std::string>& outputs) {
        std::vector<std::string> argv = quick;
        for (const std::string& output : outputs) argv.insert(argv.end(), {"--output", output});
        return RunProcess(argv);
    };
    const auto mode = [](const std::string& path) {
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_mode;
    };
    std::ofstream(dir + "/private.json") << "old";
    chmod((dir + "/private.json").c_str(), 0600);
    std::ofstream(dir + "/kept.json") << "old";
    chmod((dir + "/kept.json").c_str(), 0444);
    std::filesystem::create_directories(dir + "/h");
    std::ofstream(dir + "/h/history-abc.jsonl") << "";
    ASSERT_EQ(mkfifo((dir + "/unread").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir + "/private.json", dir + "/link.json");
    std::filesystem::create_symlink(dir + "/h/history-abc.jsonl", dir + "/alias.json");
    struct Refused {
        std::vector<std::string> outputs;
        int status;
        std::string err;
    };
    const Refused refused[] = {
        {{"json=" + dir + "/a.json", "csv=" + dir + "/./a.json"}, 2, "--output names " + dir + "/./a.json twice"},
        {{"json=" + dir + "/h/history-abc.jsonl"}, 2, "a history this program keeps, not replaced"},
        {{"json=" + dir + "/h/history-new.jsonl"}, 2, "a history this program keeps, not replaced"},
        {{"json=" + dir + "/alias.json"}, 2, "a history this program keeps, not replaced"},
        {{"json=" + dir + "/kept.json"}, 1, "--output " + dir + "/kept.json: read-only: not replaced"},
        {{"json=" + dir}, 1, "a folder, not a regular file"},
        {{"json=" + dir + "/none/a.json"}, 1, "the folder " + dir + "/none: No such file or directory"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.outputs.front());
        const ProcessResult result = run(r.outputs);
        EXPECT_EQ(result.exitStatus, r.status) << result.err;
        EXPECT_EQ(result.out, "");  // before the runs
        EXPECT_NE(result.err.find(r.err), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_EQ(mode(dir + "/kept.json") & 07777, 0444u);
    // A FIFO no one reads is not waited on; one that is read gets the
    // result, and stays a FIFO.
    const ProcessResult unread = run({"json=" + dir + "/unread"});
    EXPECT_EQ(unread.exitStatus, 1);
    EXPECT_NE(unread.err.find("--output " + dir + "/unread: a FIFO that no one reads"), std::string::npos) << unread.err;
    std::string piped;
    std::thread reader([&] {
        std::ifstream fifo(dir + "/unread");
        piped.assign(std::istreambuf_iterator<char>(fifo), std::istreambuf_iterator<char>());
    });
    const int opened = open((dir + "/unread").c_str(), O_WRONLY);  // waits for the reader, as a pipeline would
    const ProcessResult read = run({"csv=" + dir + "/unread", "csv=/dev/stdout", "json=" + dir + "/link.json"});
    close(opened);
    reader.join();
    EXPECT_EQ(read.exitStatus, 0) << read.err;
    EXPECT_TRUE(S_ISFIFO(mode(dir + "/unread")));
    EXPECT_EQ(piped.rfind("routine,", 0), 0u) << piped.substr(0, 80);
    // /dev/stdout is this run's stdout: the text, then the CSV after it.
    EXPECT_EQ(read.out.rfind("Ran ", 0), 0u) << read.out.substr(0, 80);
    EXPECT_NE(read.out.find(piped.substr(0, piped.find('\n'))), std::string::npos);
    // Through a link the file it names is replaced, with its mode; the
    // link stays.
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.json"));
    EXPECT_EQ(mode(dir + "/private.json") & 07777, 0600u);
    std::ifstream written(dir + "/private.json");
    EXPECT_EQ(written.get(), '{');
    // Stdout redirected to a file: /dev/stdout names that file, which gets
    // the CSV after the text, and stays the file the shell opened.
    ProcessOptions toFile;
    toFile.stdoutPath = dir + "/stdout.txt";
    std::vector<std::string> redirected = quick;
    redirected.insert(redirected.end(), {"--output", "csv=/dev/stdout"});
    ASSERT_EQ(RunProcess(redirected, toFile).exitStatus, 0);
    std::ifstream stdoutFile(dir + "/stdout.txt");
    const std::string both(std::istreambuf_iterator<char>(stdoutFile), {});
    EXPECT_EQ(both.rfind("Ran ", 0), 0u) << both.substr(0, 80);
    EXPECT_NE(both.find("\nroutine,"), std::string::npos) << both;
    // A write that fails part way leaves the old file whole and nothing
    // of its own.
    std::ofstream(dir + "/big.json") << "old";
    ProcessOptions small;
    small.fileSizeLimit = 4096;
    std::vector<std::string> argv = quick;
    argv.insert(argv.end(), {"--output", "json=" + dir + "/big.json"});
    const ProcessResult cut = RunProcess(argv, small);
    EXPECT_EQ(cut.exitStatus, 1);
    EXPECT_NE(cut.err.find("--output " + dir + "/big.json: File too large"), std::string::npos) << cut.err;
    std::ifstream old(dir + "/big.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    for (const std::string& file : FilesIn(dir)) EXPECT_EQ(file.find(".partial"), std::string::npos) << file;
    std::filesystem::remove_all(dir);
}

// history import takes only files that are there, through a link the user
// names; --forget takes no filter, and says why a folder it cannot read
// holds nothing it can forget; --meta KEY= asks for the label given empty.
TEST(StatsProgram, HistoryCommandsDoWhatTheyAreAsked) {
    char directory[] = "/tmp/test64-history-cli-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string dir = directory;
    for (const char* label : {"commit=", "build=7"}) {
        const ProcessResult measured =
            RunProcess({TEST64_STATS, "--runs", "10", "--warmup", "0", "--history", dir + "/a", "--meta", label});
        ASSERT_EQ(measured.exitStatus, 0) << measured.err;
    }
    const auto invocations = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {TEST64_STATS, "history", "--history", dir + "/a", "--format", "json"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ProcessResult shown = RunProcess(argv);
        EXPECT_EQ(shown.exitStatus, 0) << shown.err;
        return nlohmann::json::parse(shown.out).at("invocations").size();
    };
    EXPECT_EQ(invocations({}), 2u);
    EXPECT_EQ(invocations({"--meta", "commit="}), 1u);
    EXPECT_EQ(invocations({"--meta", "build="}), 0u);

    const std::string file = FilesIn(dir + "/a").front();
    std::filesystem::create_symlink(file, dir + "/link.jsonl");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string say;
    };
    const Case cases[] = {
        {{"import", "--history", dir + "/b", dir + "/none.jsonl"}, 2, "none.jsonl: No such file or directory"},
        {{"import", "--history", dir + "/b", dir + "/*.jsonl"}, 2, "*.jsonl: No such file or directory"},
        {{"import", "--history", dir + "/b", dir + "/link.jsonl"}, 0, "2 invocations imported into 1"},
        {{"--history", dir + "/a", "--forget", "--since", "2026"}, 2, "--since excludes --forget"},
        {{"--history", dir + "/a", "--forget", "--meta", "commit="}, 2, "--meta excludes --forget"},
        {{"--history", dir + "/none"}, 2, "history: no folder " + dir + "/none"},
        {{"list", "--history", dir + "/none"}, 2, "history: no folder " + dir + "/none"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {TEST64_STATS, "history"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        const ProcessResult result = RunProcess(argv);
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        EXPECT_NE((result.out + result.err).find(c.say), std::string::npos) << result.out << result.err;
    }
    EXPECT_EQ(invocations({}), 2u);  // nothing forgotten
    if (geteuid() == 0) {
        chmod((dir + "/a").c_str(), 0);
        ProcessOptions asNobody;
        asNobody.dropRoot = true;
        chmod(dir.c_str(), 0755);
        const ProcessResult unreadable = RunProcess({TEST64_STATS, "history", "--history", dir + "/a", "--forget"}, asNobody);
        EXPECT_EQ(unreadable.exitStatus, 1) << unreadable.out;
        EXPECT_NE(unreadable.err.find("Permission denied"), std::string::npos) << unreadable.err;
        chmod((dir + "/a").c_str(), 0755);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
