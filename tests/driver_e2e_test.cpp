// The real programs, run in a fresh directory of their own: the native
// builds, or (built with TEST64_EXE) the Windows builds under Wine. The
// report's bytes, its atomic replacement under failures, kills and
// concurrent runs; and the outputs of both programs that must hold on
// either build (lost output, test64-stats' CSV), which is why those
// test64-stats cases are here and not in tests/stats/program_test.cpp.
#include <cpuid.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "allowed_cpus.h"
#include "run_process.h"

namespace fs = std::filesystem;

namespace {

// The brand text as <cpuid.h> reads it, independently of the profile.
std::string BrandFromCpuidH() {
    const unsigned highest = __get_cpuid_max(0x80000000, nullptr);
    std::string brand;
    for (unsigned leaf = 0x80000002; leaf <= 0x80000004 && leaf <= highest; ++leaf) {
        unsigned registers[4];
        __cpuid(leaf, registers[0], registers[1], registers[2], registers[3]);
        for (unsigned value : registers) {
            for (int i = 0; i < 4 && ((value >> (8 * i)) & 0xFF) != 0; ++i) brand += char((value >> (8 * i)) & 0xFF);
        }
    }
    return brand;
}

// The bytes of a regular file; "" for anything else (a device such as
// /dev/full would never end).
std::string ReadFile(const fs::path& path) {
    if (!fs::is_regular_file(path)) return "";
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef TEST64_EXE
const std::vector<std::string> kWineEnvironment = {"/usr/bin/env", "WINEPREFIX=" WINEPREFIX, "WINEDEBUG=-all"};
#endif

std::vector<std::string> Test64Command() {
#ifdef TEST64_EXE
    std::vector<std::string> command = kWineEnvironment;
    command.insert(command.end(), {WINE, TEST64_EXE});
    return command;
#else
    return {TEST64};
#endif
}

// What a program printed, with the CR LF line ends of Windows' text mode
// read as LF.
std::string Text(std::string printed) {
    printed.erase(std::remove(printed.begin(), printed.end(), '\r'), printed.end());
    return printed;
}

std::vector<std::string> StatsCommand(const std::vector<std::string>& arguments) {
#ifdef TEST64_EXE
    std::vector<std::string> command = kWineEnvironment;
    command.insert(command.end(), {WINE, TEST64_STATS_EXE});
#else
    std::vector<std::string> command = {TEST64_STATS};
#endif
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

const std::regex kCompleteReport("CPU:(.*)\r\nshort=(0|[1-9][0-9]*)\r\nlong=(0|[1-9][0-9]*)\r\n");
const std::string kOldReport = "CPU:old\r\nshort=1\r\nlong=1\r\n";

std::vector<std::string> Entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A tmpfs of a few pages mounted at a path, filled to the last byte after
// whatever the test puts there first. Needs root's CAP_SYS_ADMIN.
class FullFileSystem {
public:
    explicit FullFileSystem(const fs::path& where) : where_(where) {
        fs::create_directory(where_);
        if (mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=32k,mode=0777") != 0)
            error_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
    ~FullFileSystem() {
        if (error_.empty()) umount2(where_.c_str(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    const std::string& Error() const { return error_; }

    void Fill() {
        const int file = open((where_ / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        const char page[4096] = {};
        for (std::size_t chunk = sizeof page; chunk > 0; chunk /= 2)
            while (write(file, page, chunk) == static_cast<ssize_t>(chunk)) {
            }
        close(file);
    }

private:
    fs::path where_;
    std::string error_;
};

class Test64Run : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/test64-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        // Reachable by 'nobody' too, for the runs without root's rights.
        fs::permissions(directory_, fs::perms::all);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(directory_, fs::perms::all, ignored);
        fs::remove_all(directory_, ignored);
    }

    ProcessResult Run(const std::vector<std::string>& arguments = {}, ProcessOptions options = {}) {
        std::vector<std::string> command = Test64Command();
        command.insert(command.end(), arguments.begin(), arguments.end());
        options.directory = directory_.string();
        return RunProcess(command, options);
    }

    fs::path Report() const { return directory_ / "test64result.txt"; }

    void ExpectCompleteReport(const ProcessResult& run) {
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(fs::is_symlink(Report()));
        const std::string bytes = ReadFile(Report());
        std::smatch match;
        ASSERT_TRUE(std::regex_match(bytes, match, kCompleteReport)) << bytes;
        EXPECT_EQ(match[1].str(), BrandFromCpuidH());
    }

    fs::path directory_;
};

TEST_F(Test64Run, WritesTheReportAndNothingElse) {
    ExpectCompleteReport(Run());
    EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);
}

TEST_F(Test64Run, IgnoresArguments) { ExpectCompleteReport(Run({"--help", "-x", "stray", ""})); }

TEST_F(Test64Run, ReplacesAnOlderLongerReport) {
    std::ofstream(Report(), std::ios::binary) << std::string(100000, 'z');
    ExpectCompleteReport(Run());
    EXPECT_EQ(Entries(directory_), std::vector<std::string>{"test64result.txt"});
}

// A link of the report's name, planted by someone else, is replaced: its
// target, wherever it points, is never written.
TEST_F(Test64Run, ReplacesASymlinkRatherThanWritingThroughIt) {
    const std::vector<fs::path> targets = {
        directory_ / "target", directory_ / "missing" / "report",
#ifndef TEST64_EXE
        "/dev/full"  // Wine will not replace a link to a device
#endif
    };
    std::ofstream(targets[0]) << "keep";
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        fs::remove(Report());
        fs::create_symlink(target, Report());
        ExpectCompleteReport(Run());
    }
    EXPECT_EQ(ReadFile(targets[0]), "keep");
    EXPECT_FALSE(fs::exists(directory_ / "missing"));
}

// Where the report cannot be written: status 1, one line on stderr that
// names the file, nothing on stdout, the earlier report (if any) as it
// was, and no temporary file left behind.
struct FailureCase {
    const char* name;
    void (*prepare)(const fs::path& directory, const fs::path& report);
    ProcessOptions options;
    const char* reason;
};

void MakeDirectoryOfThatName(const fs::path&, const fs::path& report) { fs::create_directory(report); }

void MakeReadOnlyReport(const fs::path&, const fs::path& report) {
    std::ofstream(report, std::ios::binary) << kOldReport;
    fs::permissions(report, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

#ifndef TEST64_EXE
void MakeOldReport(const fs::path&, const fs::path& report) { std::ofstream(report, std::ios::binary) << kOldReport; }

ProcessOptions AsNobody() {
    ProcessOptions options;
    options.dropRoot = true;
    return options;
}

ProcessOptions WithFileSizeLimit(long bytes) {
    ProcessOptions options;
    options.fileSizeLimit = bytes;
    return options;
}

const FailureCase kFailures[] = {
    {"DirectoryOfThatName", MakeDirectoryOfThatName, {}, "cannot create test64result.txt: Is a directory"},
    {"ReadOnlyReport", MakeReadOnlyReport, AsNobody(), "cannot create test64result.txt: Permission denied"},
    {"NoPermissionInDirectory",
     [](const fs::path& dir, const fs::path& report) {
         MakeOldReport(dir, report);
         fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
     },
     AsNobody(), "cannot create test64result.txt: Permission denied"},
    {"FileSizeLimit", MakeOldReport, WithFileSizeLimit(10), "cannot write test64result.txt: File too large"},
};
#else
// What Wine reproduces: it starts no program as 'nobody' in root's prefix,
// and it ignores RLIMIT_FSIZE. A file without write permission is
// read-only to Windows, whoever runs it.
const FailureCase kFailures[] = {
    {"DirectoryOfThatName", MakeDirectoryOfThatName, {}, "cannot create test64result.txt: Permission denied"},
    {"ReadOnlyReport", MakeReadOnlyReport, {}, "cannot create test64result.txt: Permission denied"},
};
#endif

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class Test64Failure : public Test64Run, public testing::WithParamInterface<FailureCase> {};

TEST_P(Test64Failure, ExitsWithStatus1AndOneMessageAndKeepsTheOldReport) {
    const FailureCase& failure = GetParam();
    failure.prepare(directory_, Report());
    const std::vector<std::string> entries = Entries(directory_);
    const std::string before = fs::is_regular_file(Report()) ? ReadFile(Report()) : "";

    const ProcessResult run = Run({}, failure.options);

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Text(run.err), std::string("test64: ") + failure.reason + "\n");
    if (fs::is_regular_file(Report())) {
        EXPECT_EQ(ReadFile(Report()), before);
    }
    std::error_code ignored;
    fs::permissions(directory_, fs::perms::all, ignored);
    EXPECT_EQ(Entries(directory_), entries) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Environments, Test64Failure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Output into a full file system, /dev/full or a closed stdout: each
// program that loses output says so in one line and exits with status 1;
// test64 keeps the earlier report. (test64 writes nothing to stdout, so
// stdout's sinks cannot fail it.)
struct OutputCase {
    const char* name;
    bool stats;  // test64-stats, or test64
    std::vector<std::string> arguments;
    const char* sink;  // "full-fs", "/dev/full", "-" (closed) or "|" (a pipe with no reader)
    int status;
    const char* err;  // the one stderr line, "" for none
};

const OutputCase kOutputs[] = {
    {"Test64FullFileSystem",
     false,
     {},
     "full-fs",
     1,
     "test64: cannot write test64result.txt: No space left on device\n"},
    {"Test64StdoutDevFull", false, {}, "/dev/full", 0, ""},
    {"Test64StdoutClosed", false, {}, "-", 0, ""},
    {"StatsTextFullFileSystem",
     true,
     {"--runs", "3", "--warmup", "0"},
     "full-fs",
     1,
     "test64-stats: write error: No space left on device\n"},
    {"StatsTextDevFull",
     true,
     {"--runs", "3", "--warmup", "0"},
     "/dev/full",
     1,
     "test64-stats: write error: No space left on device\n"},
    {"StatsTextClosed",
     true,
     {"--runs", "3", "--warmup", "0"},
     "-",
     1,
     "test64-stats: write error: Bad file descriptor\n"},
    {"StatsJsonFullFileSystem",
     true,
     {"--json", "--runs", "3", "--warmup", "0"},
     "full-fs",
     1,
     "test64-stats: write error: No space left on device\n"},
    {"StatsJsonDevFull",
     true,
     {"--json", "--runs", "3", "--warmup", "0"},
     "/dev/full",
     1,
     "test64-stats: write error: No space left on device\n"},
    {"StatsJsonClosed",
     true,
     {"--json", "--runs", "3", "--warmup", "0"},
     "-",
     1,
     "test64-stats: write error: Bad file descriptor\n"},
    {"StatsJsonClosedPipe",
     true,
     {"--json", "--runs", "3", "--warmup", "0"},
     "|",
     1,
     "test64-stats: write error: Broken pipe\n"},
    {"StatsTextClosedPipe", true, {"--runs", "3", "--warmup", "0"}, "|", 1, "test64-stats: write error: Broken pipe\n"},
    {"StatsHelpFullFileSystem", true, {"--help"}, "full-fs", 1, "test64-stats: write error: No space left on device\n"},
    {"StatsHelpDevFull", true, {"--help"}, "/dev/full", 1, "test64-stats: write error: No space left on device\n"},
    {"StatsHelpClosed", true, {"--help"}, "-", 1, "test64-stats: write error: Bad file descriptor\n"},
};

void PrintTo(const OutputCase& output, std::ostream* out) { *out << output.name; }

class LostOutput : public Test64Run, public testing::WithParamInterface<OutputCase> {};

TEST_P(LostOutput, IsOneLineAndStatus1AndNoPartialReport) {
    const OutputCase& c = GetParam();
    ProcessOptions options;
    fs::path workDirectory = directory_;
    std::unique_ptr<FullFileSystem> full;
    if (std::string(c.sink) == "full-fs") {
        full = std::make_unique<FullFileSystem>(directory_ / "full");
        if (!full->Error().empty()) GTEST_SKIP() << full->Error();
        workDirectory = directory_ / "full";
        std::ofstream(workDirectory / "test64result.txt", std::ios::binary) << kOldReport;
        full->Fill();
        options.stdoutPath = (workDirectory / "stdout").string();
    } else {
        options.stdoutPath = c.sink;
        std::ofstream(Report(), std::ios::binary) << kOldReport;
    }
    options.directory = workDirectory.string();

    std::vector<std::string> command = c.stats ? StatsCommand(c.arguments) : Test64Command();
    ProcessResult run = RunProcess(command, options);
    run.err = Text(run.err);

    EXPECT_EQ(run.exitStatus, c.status);
    std::string expected = c.err;
#ifdef TEST64_EXE
    // Windows has no SIGPIPE, and its C runtime names a pipe without a
    // reader in its own words (Wine's: "Invalid argument"): the line's
    // start is the program's.
    if (std::string(c.sink) == "|" && run.err.rfind("test64-stats: write error: ", 0) == 0) expected = run.err;
#endif
    EXPECT_EQ(run.err.empty() ? "" : run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1), expected)
        << run.err;
    if (c.status != 0) {
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    const std::string report = ReadFile(workDirectory / "test64result.txt");
    if (c.stats || c.status != 0)
        EXPECT_EQ(report, kOldReport);
    else
        EXPECT_TRUE(std::regex_match(report, kCompleteReport)) << report;
    for (const std::string& name : Entries(workDirectory))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "a temporary file was left: " << name;
}

INSTANTIATE_TEST_SUITE_P(Sinks, LostOutput, testing::ValuesIn(kOutputs),
                         [](const testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

// Runs in parallel each replace the report whole: whichever rename comes
// last wins, and no run's bytes mix with another's.
TEST_F(Test64Run, ParallelRunsLeaveACompleteReport) {
#ifdef TEST64_EXE
    constexpr int kTrials = 3;  // each Wine start costs a tenth of a second
#else
    constexpr int kTrials = 50;
#endif
    constexpr int kParallel = 10;
    std::vector<std::string> command = Test64Command();
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory_.c_str());
    for (int trial = 0; trial < kTrials; ++trial) {
        // A longer report first, so that a shorter one written over it in
        // place would show its tail.
        std::ofstream(Report(), std::ios::binary) << "CPU:" << std::string(200, 'x') << "\r\nshort=1\r\nlong=1\r\n";
        pid_t children[kParallel];
        for (pid_t& child : children)
            ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
        for (pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "trial " << trial;
        }
        const std::string report = ReadFile(Report());
        ASSERT_TRUE(std::regex_match(report, kCompleteReport)) << "trial " << trial << ": " << report;
        ASSERT_EQ(Entries(directory_), std::vector<std::string>{"test64result.txt"}) << "trial " << trial;
    }
    posix_spawn_file_actions_destroy(&actions);
}

#ifndef TEST64_EXE
// A kill at any moment, before, during or after the kernels, leaves the
// earlier report or a complete new one; at most a temporary file, named as
// such, is left over.
TEST_F(Test64Run, AKillAtAnyMomentLeavesTheOldOrTheNewReport) {
    constexpr int kTrials = 300;
    std::mt19937 random(64);
    std::uniform_int_distribution<int> delayMicroseconds(0, 3000);
    const char* argv[] = {TEST64, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory_.c_str());
    int killedEarly = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        std::ofstream(Report(), std::ios::binary) << kOldReport;
        pid_t child;
        ASSERT_EQ(posix_spawn(&child, TEST64, &actions, nullptr, const_cast<char**>(argv), environ), 0);
        usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        kill(child, trial % 2 ? SIGKILL : SIGINT);
        int status = 0;
        waitpid(child, &status, 0);
        killedEarly += WIFSIGNALED(status);
        const std::string report = ReadFile(Report());
        ASSERT_TRUE(report == kOldReport || std::regex_match(report, kCompleteReport))
            << "trial " << trial << ": " << report;
        for (const std::string& name : Entries(directory_)) {
            ASSERT_TRUE(name == "test64result.txt" || name.rfind("test64result.txt.tmp-", 0) == 0) << name;
            if (name != "test64result.txt") fs::remove(directory_ / name);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::cout << "[          ] " << killedEarly << " of " << kTrials << " runs were killed before they ended\n";
}

#endif

// test64-stats' CSV, as Python's csv module reads it: a row per line, none
// empty, the same on Windows (whose text mode once doubled the CR).
TEST(StatsProgramEndToEnd, CsvIsReadRowForRowByACsvReader) {
    const fs::path dir = fs::temp_directory_path() / ("test64-csv-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto csvRows = [&](const std::vector<std::string>& arguments) {
        const ProcessResult run = RunProcess(StatsCommand(arguments));
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out.find("\r\r"), std::string::npos);
        std::ofstream((dir / "out.csv").string(), std::ios::binary) << run.out;
        const ProcessResult python =
            RunProcess({"/usr/bin/python3", "-c",
                        "import csv, sys\nrows = list(csv.reader(open(sys.argv[1], newline='')))\n"
                        "print(len(rows), sum(1 for row in rows if not row), len(set(len(row) for row in rows)))",
                        (dir / "out.csv").string()});
        return python.out;
    };
    // A header and two kernels' rows, no empty row, every row as wide.
    EXPECT_EQ(csvRows({"--runs", "12", "--warmup", "0", "--format", "csv"}), "3 0 1\n");
    const std::vector<unsigned> allowed = AllowedCpus();
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(csvRows({"--runs", "12", "--warmup", "0", "--format", "csv", "--cpus", std::to_string(allowed[0])}),
              "3 0 1\n");
    for (const char* name : {"a.json", "b.json"}) {
        ProcessOptions options;
        options.stdoutPath = (dir / name).string();
        EXPECT_EQ(RunProcess(StatsCommand({"--runs", "12", "--warmup", "0", "--json"}), options).exitStatus, 0);
    }
    // A row per routine and file.
    EXPECT_EQ(csvRows({"compare", "--format", "csv", (dir / "a.json").string(), (dir / "b.json").string()}), "5 0 1\n");
    fs::remove_all(dir);
}

#ifdef TEST64_EXE
// The profile inside test64.exe reads the emulated processor's CPUID.
TEST_F(Test64Run, ReportsTheBrandOfAnEmulatedProcessor) {
    std::vector<std::string> command = kWineEnvironment;
    command.insert(command.end(), {"WINELOADERNOEXEC=1", QEMU_X86_64, "-cpu", "Westmere", WINE64_LOADER, TEST64_EXE});
    ProcessOptions options;
    options.directory = directory_.string();
    const ProcessResult run = RunProcess(command, options);
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    const std::string report = ReadFile(Report());
    EXPECT_EQ(report.substr(0, report.find('\r')), "CPU:Westmere E56xx/L56xx/X56xx (Nehalem-C)");
}
#endif

}  // namespace
