// The real test64 executable, run in a fresh directory of its own: the
// native build, or (built with TEST64_EXE) the Windows build under Wine.
#include <cpuid.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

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

std::string ReadFile(const fs::path& path) {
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
        const std::string bytes = ReadFile(Report());
        const std::regex lines("CPU:(.*)\r\nshort=(0|[1-9][0-9]*)\r\nlong=(0|[1-9][0-9]*)\r\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(bytes, match, lines)) << bytes;
        EXPECT_EQ(match[1].str(), BrandFromCpuidH());
    }

    fs::path directory_;
};

TEST_F(Test64Run, WritesTheReportAndNothingElse) {
    ExpectCompleteReport(Run());
    EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);
}

TEST_F(Test64Run, IgnoresArguments) { ExpectCompleteReport(Run({"--help", "-x", "stray", ""})); }

TEST_F(Test64Run, TruncatesAnOlderLongerReport) {
    std::ofstream(Report(), std::ios::binary) << std::string(100000, 'z');
    ExpectCompleteReport(Run());
}

// Where the report cannot be written: status 1, one line on stderr that
// names the file, nothing on stdout, no kernel run, no partial report.
struct FailureCase {
    const char* name;
    void (*prepare)(const fs::path& directory, const fs::path& report);
    ProcessOptions options;
    const char* reason;
};

void MakeDirectoryOfThatName(const fs::path&, const fs::path& report) { fs::create_directory(report); }

void LinkIntoMissingDirectory(const fs::path& directory, const fs::path& report) {
    fs::create_symlink(directory / "missing" / "report", report);
}

#ifndef TEST64_EXE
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
    {"DirectoryOfThatName", MakeDirectoryOfThatName, {}, "Is a directory"},
    {"LinkIntoMissingDirectory", LinkIntoMissingDirectory, {}, "No such file or directory"},
    {"ReadOnlyFile",
     [](const fs::path&, const fs::path& report) {
         std::ofstream(report) << "older report";
         fs::permissions(report, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     AsNobody(), "Permission denied"},
    {"NoPermissionInDirectory",
     [](const fs::path& dir, const fs::path&) {
         fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
     },
     AsNobody(), "Permission denied"},
    {"DiskFull", [](const fs::path&, const fs::path& report) { fs::create_symlink("/dev/full", report); }, {},
     "No space left on device"},
    {"FileSizeLimit", [](const fs::path&, const fs::path&) {}, WithFileSizeLimit(10), "File too large"},
};
#else
// What Wine reproduces: it starts no program as 'nobody' in root's prefix,
// and it reports success for writes to /dev/full and past RLIMIT_FSIZE.
// Windows' C library calls opening a directory a permission error.
const FailureCase kFailures[] = {
    {"DirectoryOfThatName", MakeDirectoryOfThatName, {}, "Permission denied"},
    {"LinkIntoMissingDirectory", LinkIntoMissingDirectory, {}, "No such file or directory"},
};
#endif

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class Test64Failure : public Test64Run, public testing::WithParamInterface<FailureCase> {};

TEST_P(Test64Failure, ExitsWithStatus1AndOneMessage) {
    const FailureCase& failure = GetParam();
    failure.prepare(directory_, Report());
    const std::string before = fs::is_regular_file(Report()) ? ReadFile(Report()) : "";

    const ProcessResult run = Run({}, failure.options);

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("test64result.txt"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(failure.reason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    if (fs::is_regular_file(Report())) {
        const std::string after = ReadFile(Report());
        EXPECT_TRUE(after.empty() || after == before) << "partial report left: " << after;
    }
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

INSTANTIATE_TEST_SUITE_P(Environments, Test64Failure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
