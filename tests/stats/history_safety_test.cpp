// A history file that accidents and hostile hands cannot spoil: lines that
// must not set a record, values out of range, lines of another processor,
// damaged lines by the million; and files that are not what they seem (a
// FIFO, a device, symbolic links, a folder, a torn last line, a full disk),
// each refused or mended without losing a line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "analysis/processor_record.h"
#include "documents/history/history_file.h"
#include "documents/history/history_folder.h"
#include "engine/core_type.h"
#include "engine/state_files.h"
#include "model/history_json.h"
#include "model/utc_time.h"
#include "output/formats.h"
#include "stats/fixtures.h"

namespace {

using nlohmann::json;

ProcessorIdentity Identity(const std::string& brand = "Example 16-Core Processor") { return ExampleIdentity(brand); }

// An invocation of `identity` at a valid time (minute `minute` of a day of
// December 2026) whose kernels stood at these figures.
HistoryEntry Invocation(int minute, double shortFigure, double longFigure = 6.08,
                        const ProcessorIdentity& identity = Identity()) {
    HistoryEntry entry;
    char time[32];
    std::snprintf(time, sizeof time, "2026-12-%02dT%02d:%02d:00Z", 1 + minute / 1440, minute / 60 % 24, minute % 60);
    entry.time = time;
    entry.identity = identity;
    entry.cpu = 1;
    for (const auto& [name, figure] : {std::pair{"short", shortFigure}, std::pair{"long", longFigure}}) {
        HistoryFigure& f = entry.routines.emplace_back();
        f.name = name;
        f.figure = figure, f.low = figure * 0.999, f.high = figure * 1.001;
        f.floor = figure * 0.999;
    }
    HistoryFigure& leg = entry.legs.emplace_back();
    leg.name = "add";
    leg.figure = leg.low = leg.high = 0.2;
    entry.verdict = "quiet";
    entry.clockStableRuns = 6000;
    entry.seconds = 1.6;
    return entry;
}

json Line(const HistoryEntry& entry) { return HistoryEntryJson(entry); }

std::string Text(const json& line) { return line.dump(); }

// A carried record of these figures under the key, as a rotation writes it.
std::string Carried(const std::string& key, double shortQuiet, int invocations = 2) {
    const json figure = {{"name", "short"},        {"quiet", shortQuiet},       {"band", 0.004},
                         {"spread_low", shortQuiet}, {"spread_high", shortQuiet}, {"invocations", invocations},
                         {"since", "2026-11-01T00:00:00Z"}};
    return json{{"carried_record",
                 {{"key", key}, {"invocations", invocations}, {"since", "2026-11-01T00:00:00Z"}, {"figures", {figure}}}}}
        .dump();
}

class HistoryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("test64-safety-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Folder() const { return folder_.string(); }
    std::string Path() const { return HistoryFile(Folder(), Identity()); }
    void Write(const std::vector<std::string>& lines) const {
        std::ofstream file(Path(), std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) file << line << "\n";
    }
    std::string Contents(const std::string& path) const {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
};

std::size_t SkippedCount(const ProcessorHistory& history) { return history.skipped.Count(); }

// Each hostile or accidental file, read as a run reads its processor's
// history (or, with byKey, as `history --processor KEY` does): which
// invocations count, which lines are skipped, and what the record holds.
TEST_F(HistoryFiles, HostileAndAccidentalLinesSetNoRecord) {
    const ProcessorIdentity other = Identity("Another Processor");
    const std::string ownKey = Identity().Key();
    json twice = Line(Invocation(1, 5.5));
    twice["routines"].push_back(twice["routines"][0]);
    const auto with = [](json line, const std::string& key, json value) {
        line[key] = std::move(value);
        return Text(line);
    };
    json tiny = Line(Invocation(1, 1e-300)), tinier = Line(Invocation(2, 5e-324));
    const std::string junk(60, 'x');
    std::vector<std::string> manyJunk(100'000, junk);
    manyJunk.push_back(Text(Line(Invocation(3, 6.0))));
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::size_t invocations, skipped;
        std::optional<double> shortRecord;  // none: no figure of short on record
        bool byKey = false;
    };
    const Case cases[] = {
        {"a carried record alone", {Carried(ownKey, 5.0)}, 0, 0, std::nullopt},
        {"a carried record of another key", {Carried(other.Key(), 5.0), Text(Line(Invocation(1, 6.0)))}, 1, 1,
         std::nullopt},
        {"a carried record that no invocation confirmed",
         {Carried(ownKey, 5.0, 1), Text(Line(Invocation(1, 6.0)))},
         1,
         1,
         std::nullopt},
        {"one invocation naming short twice", {Text(twice)}, 1, 0, std::nullopt},
        {"one invocation's line twice", {Text(Line(Invocation(1, 5.5))), Text(Line(Invocation(1, 5.5)))}, 1, 0,
         std::nullopt},
        {"figures that are no cycles", {Text(tiny), Text(tinier)}, 0, 2, std::nullopt},
        {"a time that carries terminal escapes",
         {with(Line(Invocation(1, 5.5)), "time", "\x1b]0;owned\x07\x1b[2J2026-12-14T10:00:00Z"),
          with(Line(Invocation(2, 5.5)), "time", "\x1b[2J")},
         0,
         2,
         std::nullopt},
        {"times that are no times",
         {with(Line(Invocation(1, 5.5)), "time", "yesterday"), with(Line(Invocation(2, 5.5)), "time", "2026-13-45")},
         0,
         2,
         std::nullopt},
        {"absurd counts",
         {with(Line(Invocation(1, 5.5)), "slowed_runs", 1e300), with(Line(Invocation(2, 5.5)), "seconds", 1e308),
          with(Line(Invocation(3, 5.5)), "clock_stable_runs", -5)},
         0,
         3,
         std::nullopt},
        {"two agreeing invocations, the first of another processor",
         {Text(Line(Invocation(1, 6.0, 6.08, other))), Text(Line(Invocation(2, 6.001))), Text(Line(Invocation(3, 6.0)))},
         2,
         1,
         6.0,
         true},
        {"a hundred thousand junk lines", manyJunk, 1, 100'000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.lines);
        ProcessorHistory history;
        std::string error;
        ASSERT_TRUE(ReadHistory(Path(), c.byKey ? std::nullopt : std::optional(Identity()), kThresholds, history, error))
            << error;
        EXPECT_EQ(history.identity.Key(), ownKey);
        EXPECT_EQ(history.entries.size(), c.invocations);
        EXPECT_EQ(SkippedCount(history), c.skipped);
        EXPECT_LT(history.skipped.Text().size(), 120u) << history.skipped.Text();  // a summary, however many lines
        const RecordFigure* record = history.record.Figure("short");
        EXPECT_EQ(record ? std::optional(record->quiet) : std::nullopt, c.shortRecord);
        if (c.skipped == 2) {
            EXPECT_EQ(history.skipped.Text(), "2 damaged lines (lines 1, 2)");
        }
        // A repeated line is said once, on the history's own page.
        if (history.repeated > 0) {
            EXPECT_NE(Render(OutputFormat::Text, history).find("1 repeated line of an invocation counted once"),
                      std::string::npos);
        }
    }
}

// Past its bound the file is rewritten, and the record it carries on is
// this processor's alone: lines of another processor (4.8 cycles, as a
// history copied from elsewhere holds) stay out of it.
TEST_F(HistoryFiles, ARotationCarriesOnlyThisProcessorsRecord) {
    const ProcessorIdentity other = Identity("Another Processor");
    Write({Text(Line(Invocation(1, 4.802, 5.0, other))), Text(Line(Invocation(2, 4.802, 5.0, other))),
           Text(Line(Invocation(3, 6.001))), Text(Line(Invocation(4, 6.0)))});
    HistoryEntry busy = Invocation(10, 6.2);
    busy.routines[0].figure.reset();
    busy.routines[0].noFigure = std::string(20'000, 'x');
    for (std::uintmax_t before = 0, i = 0; std::filesystem::file_size(Path()) >= before; ++i) {
        before = std::filesystem::file_size(Path());
        busy.invocation = "busy-" + std::to_string(i);
        ASSERT_EQ(AppendHistory(Folder(), busy, kThresholds).problem, "");
    }
    ProcessorHistory history;
    std::string error;
    ASSERT_TRUE(ReadHistory(Path(), Identity(), kThresholds, history, error)) << error;
    const RecordFigure* record = history.record.Figure("short");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->quiet, 6.0);
    EXPECT_EQ(record->invocations, 2);
}

#ifndef _WIN32
// The rewrite past the bound replaces the file whole: a reader that opened
// it before still reads every line it had, where a rewrite in place would
// have cut it to nothing first.
TEST_F(HistoryFiles, ARotationReplacesTheFileWhole) {
    ASSERT_EQ(AppendHistory(Folder(), Invocation(1, 6.0), kThresholds).problem, "");
    HistoryEntry big = Invocation(2, 6.0);
    big.routines[0].noFigure = std::string(1'000'000, 'y');
    for (int i = 0; i < 3; ++i) {
        big.invocation = "big-" + std::to_string(i);
        ASSERT_EQ(AppendHistory(Folder(), big, kThresholds).problem, "");
    }
    const int before = open(Path().c_str(), O_RDONLY);
    ASSERT_GE(before, 0);
    struct stat old {};
    ASSERT_EQ(fstat(before, &old), 0);
    for (int i = 3; i < 5; ++i) {
        big.invocation = "big-" + std::to_string(i);
        ASSERT_EQ(AppendHistory(Folder(), big, kThresholds).problem, "");
    }
    struct stat now {}, still {};
    ASSERT_EQ(stat(Path().c_str(), &now), 0);
    ASSERT_EQ(fstat(before, &still), 0);
    close(before);
    EXPECT_LT(now.st_size, old.st_size);   // rotated
    EXPECT_NE(now.st_ino, old.st_ino);     // into a file of its own
    EXPECT_GE(still.st_size, old.st_size);  // the old one not cut
}
#endif

// What each kind of file in the history's place gets: a refusal in one
// line, quickly, that leaves whatever is there as it was; or an append
// that mends a torn last line and keeps both.
TEST_F(HistoryFiles, EachKindOfFileIsRefusedOrMendedWithoutLosingALine) {
    const std::string outside = (folder_ / "outside").string();
    std::filesystem::create_directories(outside);
    struct Case {
        const char* what;
        std::function<void()> make;  // puts the kind of file in the history's place
        const char* refusal;         // "" when the append is to succeed
        std::function<void()> check;
        bool readable = false;  // a file that reads, though it cannot be written
    };
    std::vector<Case> cases = {
        {"a folder", [&] { std::filesystem::create_directories(Path()); }, "not a regular file", [] {}},
        {"a last line without its newline",
         [&] {
             std::ofstream(Path(), std::ios::binary) << Text(Line(Invocation(1, 6.0))) << "\n{\"time\": \"2026-12";
         },
         "",
         [&] {
             ProcessorHistory history;
             std::string error;
             ASSERT_TRUE(ReadHistory(Path(), Identity(), kThresholds, history, error)) << error;
             EXPECT_EQ(history.entries.size(), 2u);
             EXPECT_EQ(SkippedCount(history), 1u);
             EXPECT_NE(Contents(Path()).find("{\"time\": \"2026-12\n"), std::string::npos);
         }},
    };
#ifndef _WIN32
    const std::string precious = outside + "/precious.txt";
    cases.push_back({"a symbolic link to a file elsewhere",
                     [&] {
                         std::ofstream(precious) << "precious\n";
                         std::filesystem::create_symlink(precious, Path());
                     },
                     "symbolic link", [&] { EXPECT_EQ(Contents(precious), "precious\n"); }});
    cases.push_back({"a dangling symbolic link",
                     [&] { std::filesystem::create_symlink(outside + "/made.txt", Path()); }, "symbolic link",
                     [&] { EXPECT_FALSE(std::filesystem::exists(outside + "/made.txt")); }});
    cases.push_back({"a FIFO", [&] { ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0); }, "not a regular file", [] {}});
    cases.push_back({"a full disk",
                     [&] {
                         std::ofstream(Path(), std::ios::binary) << Text(Line(Invocation(1, 6.0))) << "\n";
                         // Room for a few bytes of the line, not for all of it.
                         signal(SIGXFSZ, SIG_IGN);
                         const rlimit limit{static_cast<rlim_t>(std::filesystem::file_size(Path()) + 40),
                                            RLIM_INFINITY};
                         ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
                     },
                     "File too large",
                     [&] {
                         const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
                         ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
                         EXPECT_EQ(Contents(Path()), Text(Line(Invocation(1, 6.0))) + "\n");
                     },
                     true});
    cases.push_back({"a symbolic link to a device that never ends",
                     [&] { std::filesystem::create_symlink("/dev/zero", Path()); }, "symbolic link", [] {}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Path());
        c.make();
        // A reader that blocks on a FIFO would hang the run: open the other
        // end after a while, so that the test ends either way, and time it.
        std::thread unblock;
        std::atomic<bool> done = false;
#ifndef _WIN32
        if (std::filesystem::is_fifo(std::filesystem::symlink_status(Path())))
            unblock = std::thread([path = Path(), &done] {
                for (int wait = 0; wait < 60 && !done; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const int end = open(path.c_str(), O_RDWR | O_NONBLOCK);
                if (end >= 0) close(end);
            });
#endif
        const auto start = std::chrono::steady_clock::now();
        ProcessorHistory history;
        std::string readError;
        const bool read = ReadHistory(Path(), Identity(), kThresholds, history, readError);
        const Appended appended = AppendHistory(Folder(), Invocation(5, 6.0), kThresholds);
        const std::string& error = appended.problem;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        done = true;
        if (unblock.joinable()) unblock.join();
        EXPECT_LT(seconds, 1.0);
        if (*c.refusal) {
            EXPECT_EQ(read, c.readable);
            if (!c.readable) {
                EXPECT_NE(readError.find(c.refusal), std::string::npos) << readError;
            }
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            EXPECT_FALSE(appended.kept);
        } else {
            EXPECT_TRUE(appended.kept);
            EXPECT_EQ(error, "");
        }
        c.check();
        std::filesystem::remove_all(Path());
    }
}

// A file past twice the bound is no history this program keeps: it is not
// read, and the next append keeps the newest lines of it within the bound.
TEST_F(HistoryFiles, AFilePastTwiceItsBoundIsNotReadAndTheNextAppendCutsItBack) {
    {
        std::ofstream file(Path(), std::ios::binary);
        const std::string line = Text(Line(Invocation(1, 6.0))) + "\n";
        for (std::uintmax_t size = 0; size <= kMaxHistoryReadBytes; size += line.size()) file << line;
    }
    ProcessorHistory history;
    std::string error;
    EXPECT_FALSE(ReadHistory(Path(), Identity(), kThresholds, history, error));
    EXPECT_NE(error.find("larger than 8 MiB"), std::string::npos) << error;
    // The invocation repeated in every line is one invocation after the
    // rewrite too: once in the file, and once in its record.
    const Appended appended = AppendHistory(Folder(), Invocation(2, 6.0), kThresholds);
    EXPECT_TRUE(appended.kept) << appended.problem;
    EXPECT_LE(std::filesystem::file_size(Path()), kMaxHistoryBytes);
    ASSERT_TRUE(ReadHistory(Path(), Identity(), kThresholds, history, error)) << error;
    EXPECT_EQ(history.entries.size(), 2u);  // the one line of all those, and the new one
    EXPECT_EQ(history.repeated, 0u);
    ASSERT_TRUE(history.record.Figure("short"));
    EXPECT_EQ(history.record.Figure("short")->invocations, 2);
}

// Text from a history file reaches no terminal raw: routine names, the
// processor's signature and brand, in every format.
TEST(HistoryText, TextFromTheFileIsShownEscapedInEveryFormat) {
    ProcessorHistory history;
    history.identity = Identity("\x1b]0;brand\x07");
    history.identity.signature = "family \x1b[2J26";
    HistoryEntry entry = Invocation(1, 6.0, 6.08, history.identity);
    entry.routines[0].name = "\x1b[31mshort";
    entry.routines[1].noFigure = "slowed \x1b[2J";
    entry.verdict = "\x1b[5mquiet";
    history.entries = {entry, Invocation(2, 6.0, 6.08, history.identity)};
    history.entries[1].routines[0].name = entry.routines[0].name;
    // Not a kernel's name: a methods row's, of this build.
    for (HistoryEntry& e : history.entries) e.methodsBuild = MethodsBuild();
    history.record = RecordOf(history.entries, kThresholds);
    ASSERT_TRUE(history.record.Figure("\x1b[31mshort"));
    for (const FormatEntry& entry : kFormats) {
        const OutputFormat format = entry.format;
        const std::string shown = Render(format, history);
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << static_cast<int>(format) << "\n" << shown.substr(0, 600);
    }
    // The warnings too, which quote what the file held.
    Report report;
    report.warnings.push_back({Warning::Kind::History, "the history: line 2: \x1b[2J is damaged"});
    Sweep sweep;
    sweep.processors.emplace_back().report = report;
    EXPECT_EQ(FormatWarnings(report).find('\x1b'), std::string::npos) << FormatWarnings(report);
    EXPECT_EQ(FormatWarnings(sweep).find('\x1b'), std::string::npos) << FormatWarnings(sweep);
}

}  // namespace

namespace {

// history --processor KEY: the one file whose key begins so, or a refusal
// that says whether none or several do.
TEST_F(HistoryFiles, AKeyNamesOneProcessorsFileOrIsRefused) {
    for (const char* name : {"history-0123456789abcdef.jsonl", "history-01234567ffffffff.jsonl",
                             "history-fedcba9876543210.jsonl", "notes.txt", "history-0123.jsonl.lock"})
        std::ofstream(folder_ / name) << "\n";
    const std::pair<const char*, const char*> cases[] = {
        {"0123456789abcdef", "history-0123456789abcdef.jsonl"},
        {"fed", "history-fedcba9876543210.jsonl"},
        {"01234567", "more than one"},
        {"0123.jsonl", "no processor's"},
        {"abc", "no processor's"},
        {"", "no processor's"},
    };
    for (const auto& [key, expected] : cases) {
        SCOPED_TRACE(key);
        std::string why;
        const std::string path = HistoryFileWithKey(Folder(), key, why);
        if (std::string(expected).rfind("history-", 0) == 0) {
            EXPECT_EQ(std::filesystem::path(path).filename().string(), expected);
            EXPECT_EQ(KeyOfHistoryFile(path), std::string(expected).substr(8, 16));
        } else {
            EXPECT_EQ(path, "");
            EXPECT_EQ(why.rfind(expected, 0), 0u) << why;
        }
    }
}

// The key names the file every earlier history of the processor is in, so
// it stays as it was for a processor of one kind of core; a hybrid one's
// kinds of core each have their own.
TEST(ProcessorKey, AHybridProcessorsKindOfCoreMakesARecordOfItsOwn) {
    EXPECT_EQ(CoreKindOfRecord(CoreType::NotHybrid), "");
    EXPECT_EQ(CoreKindOfRecord(CoreType::Unknown), "");
    EXPECT_EQ(CoreKindOfRecord(CoreType::Performance), "performance");
    EXPECT_EQ(CoreKindOfRecord(CoreType::Efficiency), "efficiency");
    ProcessorIdentity identity = ExampleIdentity();
    EXPECT_EQ(identity.Key(), "86a092fdc9487ba9");
    identity.coreType = "efficiency";
    const std::string efficiency = identity.Key();
    identity.coreType = "performance";
    EXPECT_NE(identity.Key(), efficiency);
    EXPECT_NE(identity.Key(), "86a092fdc9487ba9");
}

#ifndef _WIN32
// A relative folder in the environment would put the state wherever the
// program was started: it names none.
TEST(StateFolder, OnlyAnAbsoluteFolderIsTaken) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string state = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/home/user", nullptr, "/home/user/.local/state"},
        {"/home/user", "/state", "/state"},
        {"/home/user", "state", "/home/user/.local/state"},
        {"home/user", nullptr, ""},
        {"home/user", "state", ""},
        {"", nullptr, ""},
    };
    for (const auto& [homeValue, stateValue, expected] : cases) {
        SCOPED_TRACE(std::string(homeValue) + " " + (stateValue ? stateValue : "(unset)"));
        setenv("HOME", homeValue, 1);
        if (stateValue) setenv("XDG_STATE_HOME", stateValue, 1);
        else unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(UserStateFolder(), expected);
    }
    setenv("HOME", home.c_str(), 1);
    if (state.empty()) unsetenv("XDG_STATE_HOME");
    else setenv("XDG_STATE_HOME", state.c_str(), 1);
}
#endif

// Invocations that contradict the record: the last five, over more than a
// day, each with its probe at its record, all with the short kernel's
// floor together above it. Each condition alone keeps the record's word.
TEST(ProcessorRecord, InvocationsStandingTogetherAboveItPutTheRecordInDoubt) {
    struct Case {
        const char* what;
        int invocations;
        int minutesApart;
        double spread;  // between the lowest and the highest floor, as a fraction
        double add;     // the probe's ADD leg, against its record's 0.2
        bool doubted;
        double scale = 1;  // of the figures: a methods row may take well below a cycle
    };
    const Case cases[] = {
        {"five, over two days, quiet, together", 5, 720, 0.001, 0.2, true},
        {"the same, of a row below a cycle a product", 5, 720, 0.001, 0.2, true, 0.062},
        {"four of them", 4, 960, 0.001, 0.2, false},
        {"five within a day", 5, 300, 0.001, 0.2, false},
        {"five, with the probe busy", 5, 720, 0.001, 0.24, false},
        {"five, spread as a busy neighbour spreads them", 5, 720, 0.012, 0.2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HistoryEntry> entries = {Invocation(0, 6.0 * c.scale), Invocation(1, 6.001 * c.scale)};
        for (int i = 0; i < c.invocations; ++i) {
            HistoryEntry slowed = Invocation(60 + i * c.minutesApart, 6.0 * c.scale);
            slowed.routines[0].figure.reset();
            slowed.routines[0].floor = 6.23 * c.scale * (1 + c.spread * i / std::max(c.invocations - 1, 1));
            slowed.legs[0].figure = slowed.legs[0].low = slowed.legs[0].high = c.add;
            entries.push_back(slowed);
        }
        const ProcessorRecord record = RecordOf(entries, kThresholds);
        ASSERT_TRUE(record.Figure("short"));
        EXPECT_EQ(record.doubts.size(), c.doubted ? 1u : 0u);
        if (c.doubted) {
            EXPECT_NE(record.doubts[0].find("the record of short may be wrong"), std::string::npos) << record.doubts[0];
            EXPECT_NE(record.doubts[0].find("test64-stats history --forget"), std::string::npos);
        }
    }
    // A figure withheld against a record of two invocations says how to
    // start it afresh; one of more does not.
    RecordFigure two{"short", 6.0, 0.004, 6.0, 6.001, 2, "2026-12-01T00:00:00Z", "", false};
    EXPECT_NE(AboveRecord(6.2, two).find("only 2 invocations, since 2026-12-01: if they were wrong, "
                                         "test64-stats history --forget starts it afresh"),
              std::string::npos)
        << AboveRecord(6.2, two);
    two.invocations = 3;
    EXPECT_EQ(AboveRecord(6.2, two).find("--forget"), std::string::npos);
}

// --forget: the record starts afresh after a line that says so, the
// invocations before it shown and not counted; a rotation later keeps it
// so.
TEST_F(HistoryFiles, AForgottenRecordStartsAfreshAndKeepsTheLines) {
    ASSERT_EQ(AppendHistory(Folder(), Invocation(1, 5.8), kThresholds).problem, "");
    ASSERT_EQ(AppendHistory(Folder(), Invocation(2, 5.8), kThresholds).problem, "");
    const Appended forgotten = ForgetRecord(Path(), Identity().Key(), "2026-12-01T01:00:00Z", kThresholds);
    ASSERT_TRUE(forgotten.kept) << forgotten.problem;
    const auto read = [&] {
        ProcessorHistory history;
        std::string error;
        EXPECT_TRUE(ReadHistory(Path(), Identity(), kThresholds, history, error)) << error;
        return history;
    };
    ProcessorHistory history = read();
    EXPECT_EQ(history.entries.size(), 2u);
    EXPECT_FALSE(history.record.Figure("short"));
    EXPECT_EQ(history.forgotten, "2026-12-01T01:00:00Z");
    ASSERT_EQ(AppendHistory(Folder(), Invocation(70, 6.001), kThresholds).problem, "");
    ASSERT_EQ(AppendHistory(Folder(), Invocation(71, 6.0), kThresholds).problem, "");
    history = read();
    EXPECT_EQ(history.entries.size(), 4u);
    ASSERT_TRUE(history.record.Figure("short"));
    EXPECT_EQ(history.record.Figure("short")->quiet, 6.0);
    EXPECT_EQ(history.record.Figure("short")->invocations, 2);
    EXPECT_NE(Render(OutputFormat::Text, history).find("(started afresh on 2026-12-01)"), std::string::npos);
}

}  // namespace

namespace {

// Two hosts' histories of one processor, each with an invocation the other
// also has (a file copied once before), imported into a third folder: each
// invocation once, in order of time, the record the same as one history of
// all the lines, and both hosts in the list and on the page. An export
// imports back as it was.
TEST_F(HistoryFiles, HistoriesOfTwoHostsTravelIntoAThirdFolder) {
    const auto folder = [&](const char* name) { return (folder_ / name).string(); };
    std::vector<HistoryEntry> all;
    for (int i = 0; i < 6; ++i) {
        HistoryEntry entry = Invocation(10 * i + (i % 2), 6.0 + 0.001 * (i % 3));
        entry.invocation = "invocation-" + std::to_string(i);
        entry.metadata.host = i % 2 ? "beta" : "alpha";
        entry.metadata.labels = {{"commit", "c" + std::to_string(i)}};
        all.push_back(entry);
        // Alpha's folder has its own and beta's first; beta's its own.
        const bool toAlpha = i % 2 == 0 || i == 1, toBeta = i % 2 == 1;
        if (toAlpha) {
            ASSERT_EQ(AppendHistory(folder("alpha"), entry, kThresholds).problem, "");
        }
        if (toBeta) {
            ASSERT_EQ(AppendHistory(folder("beta"), entry, kThresholds).problem, "");
        }
    }
    const std::string alpha = HistoryFile(folder("alpha"), Identity()), beta = HistoryFile(folder("beta"), Identity());
    // The third folder's file begins with a damaged line, which it keeps.
    std::filesystem::create_directories(folder("both"));
    std::ofstream(HistoryFile(folder("both"), Identity())) << "{\"damaged\n";
    const Imported imported = ImportHistories(folder("both"), {beta, alpha});
    ASSERT_EQ(imported.error, "");
    EXPECT_EQ(imported.invocations, 6u);  // 4 and 3 lines, one of them twice
    EXPECT_EQ(imported.already, 1u);
    EXPECT_EQ(imported.skipped, 0u);
    ProcessorHistory merged;
    std::string error;
    ASSERT_TRUE(ReadHistory(HistoryFile(folder("both"), Identity()), Identity(), kThresholds, merged, error)) << error;
    ASSERT_EQ(merged.entries.size(), 6u);
    EXPECT_EQ(merged.repeated, 0u);
    EXPECT_EQ(merged.skipped.damaged, 1u);
    for (std::size_t i = 0; i < merged.entries.size(); ++i) {
        EXPECT_EQ(merged.entries[i].time, all[i].time);
        EXPECT_EQ(merged.entries[i].metadata.host, all[i].metadata.host);
        EXPECT_EQ(merged.entries[i].metadata.Label("commit"), all[i].metadata.Label("commit"));
    }
    const ProcessorRecord whole = RecordOf(all, kThresholds);
    ASSERT_EQ(merged.record.figures.size(), whole.figures.size());
    for (std::size_t f = 0; f < whole.figures.size(); ++f) {
        EXPECT_EQ(merged.record.figures[f].quiet, whole.figures[f].quiet);
        EXPECT_EQ(merged.record.figures[f].invocations, whole.figures[f].invocations);
    }
    // Again: nothing new.
    EXPECT_EQ(ImportHistories(folder("both"), {alpha, beta}).invocations, 0u);
    const HistoryListing listing = ListHistories(folder("both"), kThresholds);
    ASSERT_EQ(listing.processors.size(), 1u);
    EXPECT_EQ(listing.processors[0].hosts, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(listing.processors[0].invocations, 6u);
    EXPECT_EQ(listing.processors[0].first, all.front().time);
    EXPECT_EQ(listing.processors[0].last, all.back().time);
    char record[64];
    std::snprintf(record, sizeof record, "short %.3f, long %.3f\n", whole.figures.at(0).quiet,
                  whole.figures.at(1).quiet);
    const std::string listText = Render(OutputFormat::Text, listing);
    EXPECT_NE(listText.find(record), std::string::npos) << listText;
    for (const OutputFormat format : {OutputFormat::Text, OutputFormat::Html}) {
        const std::string list = Render(format, listing), page = Render(format, merged);
        for (const char* host : {"alpha", "beta"}) {
            EXPECT_NE(list.find(host), std::string::npos) << list;
            EXPECT_NE(page.find(host), std::string::npos);
        }
    }
    // An export is the processor's lines, which import as they were.
    std::string exported;
    ASSERT_TRUE(ExportHistory(HistoryFile(folder("both"), Identity()), Identity().Key(), exported, error)) << error;
    std::ofstream(folder_ / "exported.jsonl") << exported;
    EXPECT_EQ(ImportHistories(folder("again"), {(folder_ / "exported.jsonl").string()}).invocations, 6u);
    std::ifstream copy(HistoryFile(folder("again"), Identity()));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), exported);
    // A line of no processor in a file to import is counted, not taken.
    std::ofstream(folder_ / "mixed.jsonl") << "not a line\n" << exported;
    const Imported mixed = ImportHistories(folder("mixed"), {(folder_ / "mixed.jsonl").string()});
    EXPECT_EQ(mixed.invocations, 6u);
    EXPECT_EQ(mixed.skipped, 1u);
}

}  // namespace

namespace {

ProcessorHistory ReadOf(const std::string& path) {
    ProcessorHistory history;
    std::string error;
    EXPECT_TRUE(ReadHistory(path, Identity(), kThresholds, history, error)) << error;
    return history;
}

std::optional<double> ShortRecord(const ProcessorHistory& history) {
    const RecordFigure* figure = history.record.Figure("short");
    return figure ? std::optional(figure->quiet) : std::nullopt;
}

// What a folder's own lines say stands after any import: a forgetting
// forgets the lines before it in the file, whatever their times; another
// folder's forgetting is not taken; a line timed past now is damaged; a
// rotated history's export brings its carried record into an empty folder.
TEST_F(HistoryFiles, ForgettingsAndCarriedRecordsHoldAcrossImports) {
    const auto folder = [&](const char* name) { return (folder_ / name).string(); };
    const auto file = [&](const char* name) { return HistoryFile(folder(name), Identity()); };
    const auto entry = [](int minute, double figure, const std::string& id) {
        HistoryEntry e = Invocation(minute, figure);
        e.invocation = id;
        return e;
    };
    // Two lines at 5.8, then a forgetting timed before them (a clock set
    // back), then one line at 6.0.
    for (const HistoryEntry& e : {entry(100, 5.8, "a1"), entry(101, 5.8, "a2")})
        ASSERT_EQ(AppendHistory(folder("own"), e, kThresholds).problem, "");
    ASSERT_TRUE(ForgetRecord(file("own"), Identity().Key(), "2026-12-01T00:05:00Z", kThresholds).kept);
    ASSERT_EQ(AppendHistory(folder("own"), entry(110, 6.0, "a3"), kThresholds).problem, "");
    // Another folder: a line at 6.0, and a forgetting of its own record.
    ASSERT_EQ(AppendHistory(folder("other"), entry(120, 6.0, "b1"), kThresholds).problem, "");
    ASSERT_TRUE(ForgetRecord(file("other"), Identity().Key(), "2026-12-01T03:00:00Z", kThresholds).kept);
    EXPECT_EQ(ShortRecord(ReadOf(file("own"))), std::nullopt);

    const Imported imported = ImportHistories(folder("own"), {file("other")});
    ASSERT_EQ(imported.error, "");
    EXPECT_EQ(imported.invocations, 1u);
    EXPECT_EQ(imported.processors, 1u);
    EXPECT_EQ(imported.forgettingsLeft, 1u);
    const ProcessorHistory merged = ReadOf(file("own"));
    EXPECT_EQ(merged.entries.size(), 4u);
    EXPECT_EQ(ShortRecord(merged), 6.0);  // a3 and b1; the forgotten 5.8 stay forgotten
    EXPECT_EQ(merged.forgotten, "2026-12-01T00:05:00Z");

    // Into an empty folder, the other folder's export comes whole.
    std::string exported, error;
    ASSERT_TRUE(ExportHistory(file("other"), Identity().Key(), exported, error)) << error;
    std::ofstream(folder_ / "other.jsonl", std::ios::binary) << exported;
    EXPECT_EQ(ImportHistories(folder("copy"), {(folder_ / "other.jsonl").string()}).forgettingsLeft, 0u);
    EXPECT_EQ(Contents(file("copy")), exported);

    // Times past now, give or take a clock a day off.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    HistoryEntry soon = entry(0, 6.0, "soon"), later = entry(0, 5.0, "later");
    soon.time = UtcText(now + 23 * 3600 + 1800);
    later.time = UtcText(now + 24 * 3600 + 1800);
    std::ofstream(folder_ / "times.jsonl", std::ios::binary) << Text(Line(soon)) << "\n" << Text(Line(later)) << "\n";
    const Imported timed = ImportHistories(folder("timed"), {(folder_ / "times.jsonl").string()});
    EXPECT_EQ(timed.invocations, 1u);
    EXPECT_EQ(timed.skipped, 1u);

    // A rotated history: its carried record and the lines after it, there
    // and back through an export, make the same record.
    std::filesystem::create_directories(folder("rotated"));
    {
        std::ofstream rotated(file("rotated"), std::ios::binary);
        rotated << Carried(Identity().Key(), 5.9973, 1262) << "\n";
        for (int i = 0; i < 3; ++i) rotated << Text(Line(entry(200 + i, 6.04, "r" + std::to_string(i)))) << "\n";
    }
    ASSERT_TRUE(ExportHistory(file("rotated"), Identity().Key(), exported, error)) << error;
    std::ofstream(folder_ / "rotated.jsonl", std::ios::binary) << exported;
    // An older copy of what the rotation let go does not join it.
    std::ofstream(folder_ / "older.jsonl", std::ios::binary) << Text(Line(entry(1, 5.5, "gone"))) << "\n";
    const Imported trip =
        ImportHistories(folder("back"), {(folder_ / "older.jsonl").string(), (folder_ / "rotated.jsonl").string()});
    EXPECT_EQ(trip.invocations, 3u);
    EXPECT_EQ(trip.skipped, 1u);
    const ProcessorHistory before = ReadOf(file("rotated")), after = ReadOf(file("back"));
    ASSERT_TRUE(ShortRecord(before));
    EXPECT_EQ(ShortRecord(after), ShortRecord(before));
    EXPECT_EQ(after.record.Figure("short")->invocations, before.record.Figure("short")->invocations);
    EXPECT_EQ(Contents(file("back")), exported);
}

}  // namespace

namespace {

// Two imported invocations that agree with each other 5% below every local
// one would set a record no run here gives: they are not taken, the import
// names them, and the record stays where the local invocations set it. An
// invocation within the local record's reach joins as before.
TEST_F(HistoryFiles, ImportedLinesThatDisagreeWithTheLocalRecordAreNotTaken) {
    const std::string here = (folder_ / "here").string(), there = (folder_ / "there").string();
    for (int i = 0; i < 5; ++i) {
        HistoryEntry local = Invocation(10 * i, 6.002 + 0.0005 * i);
        local.invocation = "local-" + std::to_string(i);
        ASSERT_EQ(AppendHistory(here, local, kThresholds).problem, "");
    }
    for (int i = 0; i < 3; ++i) {
        HistoryEntry imported = Invocation(100 + 10 * i, i < 2 ? 5.70 + 0.001 * i : 6.003);
        imported.invocation = "imported-" + std::to_string(i);
        ASSERT_EQ(AppendHistory(there, imported, kThresholds).problem, "");
    }
    const Imported imported = ImportHistories(here, {HistoryFile(there, Identity())});
    ASSERT_EQ(imported.error, "");
    EXPECT_EQ(imported.invocations, 1u);
    EXPECT_EQ(imported.disagreed, 2u);
    ASSERT_EQ(imported.disagreeing.size(), 2u);
    EXPECT_NE(imported.disagreeing[0].find(" line 1 (short 5.7, -5.0% off the record 6.003)"), std::string::npos)
        << imported.disagreeing[0];
    const std::string said = ImportedText(imported, here);
    EXPECT_NE(said.find("\ntest64-stats: history: 2 invocations not taken, each with a figure that disagrees with "
                        "the record this folder's own invocations set: "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(" line 1 (short 5.7, -5.0% off the record 6.003); "), std::string::npos) << said;
    EXPECT_NE(said.find(" line 2 (short 5.701, -5.0% off the record 6.003)\n"), std::string::npos) << said;
    Imported one;
    one.disagreed = 1;
    one.disagreeing = {"f line 3 (short 5.7, -5.0% off the record 6.003)"};
    EXPECT_NE(ImportedText(one, here).find("history: 1 invocation not taken, each with a figure that disagrees with "
                                           "the record this folder's own invocations set: f line 3 (short 5.7, "
                                           "-5.0% off the record 6.003)\n"),
              std::string::npos)
        << ImportedText(one, here);
    // Seven such lines, one above the record's ceiling: the first five
    // named, and the rest said to be there.
    const std::string more = (folder_ / "more").string();
    for (int i = 0; i < 7; ++i) {
        HistoryEntry imported = Invocation(200 + 10 * i, i < 6 ? 5.70 : 6.2);
        imported.invocation = "more-" + std::to_string(i);
        ASSERT_EQ(AppendHistory(more, imported, kThresholds).problem, "");
    }
    const Imported many = ImportHistories(here, {HistoryFile(more, Identity())});
    EXPECT_EQ(many.invocations, 0u);
    EXPECT_EQ(many.disagreed, 7u);
    EXPECT_EQ(many.disagreeing.size(), 5u);
    EXPECT_NE(ImportedText(many, here).find(" off the record 6.003); ...\n"), std::string::npos) << ImportedText(many, here);
    EXPECT_EQ(ImportedText(imported, here).find("; ..."), std::string::npos);
    EXPECT_EQ(ImportedText(Imported{}, here).find("not taken, each"), std::string::npos);
    Imported forgettings;
    forgettings.forgettingsLeft = 2;
    EXPECT_NE(ImportedText(forgettings, here).find("\ntest64-stats: history: 2 forgettings of another folder's record "
                                                   "not taken: history --forget starts this folder's afresh\n"),
              std::string::npos);
    EXPECT_EQ(ImportedText(Imported{}, here).find("forgetting"), std::string::npos);
    ProcessorHistory merged;
    std::string error;
    ASSERT_TRUE(ReadHistory(HistoryFile(here, Identity()), Identity(), kThresholds, merged, error)) << error;
    EXPECT_EQ(merged.entries.size(), 6u);  // the seven more not taken either
    ASSERT_TRUE(merged.record.Figure("short"));
    EXPECT_NEAR(merged.record.Figure("short")->quiet, 6.003, 0.001);
}

// The record sits where the agreeing invocations cluster: a pair that read
// its clock low (the IMUL leg at 0.3244, below what the processor can
// issue) sets it only until more invocations agree above it, and never
// lowers it after; it does not sink as invocations accumulate.
TEST(ProcessorRecord, AMisreadPairLosesToTheInvocationsThatAgreeAboveIt) {
    const auto withImul = [](int minute, double imul) {
        HistoryEntry entry = Invocation(minute, 6.002);
        HistoryFigure& leg = entry.legs.emplace_back();
        leg.name = "imul";
        leg.figure = leg.low = leg.high = imul;
        return entry;
    };
    std::vector<HistoryEntry> entries = {withImul(0, 0.3244), withImul(1, 0.3250)};
    EXPECT_NEAR(RecordOf(entries, kThresholds).Figure("imul")->quiet, 0.3244, 1e-9);
    const double quiet[] = {0.345, 0.341, 0.351, 0.347, 0.343};
    for (int i = 0; i < 5; ++i) entries.push_back(withImul(10 + i, quiet[i]));
    const ProcessorRecord record = RecordOf(entries, kThresholds);
    const RecordFigure* imul = record.Figure("imul");
    ASSERT_TRUE(imul);
    EXPECT_NEAR(imul->quiet, 0.345, 1e-9);  // the median of the five
    EXPECT_EQ(imul->invocations, 5);
    // Each quiet reading lies within its ceiling: none says busy.
    for (double reading : quiet) EXPECT_LE(reading, imul->Ceiling());
    // Nor does a second misread pair later, nor four at once: the quiet
    // invocations still outnumber them.
    entries.push_back(withImul(30, 0.3240));
    entries.push_back(withImul(31, 0.3248));
    EXPECT_NEAR(RecordOf(entries, kThresholds).Figure("imul")->quiet, 0.345, 1e-9);
}

}  // namespace
