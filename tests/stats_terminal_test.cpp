// test64-stats on a real terminal of 80 columns (tmux): the progress line
// leaves nothing behind, and Ctrl-C or SIGTERM stop the runs and print what
// was measured, marked as interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "run_process.h"

namespace {

// A tmux server of its own running one command on an 80-column screen,
// the command followed by its exit status.
class Terminal {
public:
    explicit Terminal(const std::string& command)
        : socket_("test64-" + std::to_string(getpid()) + "-" + std::to_string(count_++)) {
        const ProcessResult started =
            Tmux({"new-session", "-d", "-x", "80", "-y", "60", command + "; echo status=$?; sleep 600"});
        EXPECT_EQ(started.exitStatus, 0) << started.err;
    }
    ~Terminal() { Tmux({"kill-server"}); }

    std::string Screen() const { return Tmux({"capture-pane", "-p"}).out; }
    void Keys(const char* keys) const { Tmux({"send-keys", keys}); }

    // The screen once the command has ended; empty after a minute without.
    std::string ScreenWhenDone() const {
        for (int wait = 0; wait < 600; ++wait) {
            const std::string screen = Screen();
            if (screen.find("status=") != std::string::npos) return screen;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }

private:
    ProcessResult Tmux(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"/usr/bin/tmux", "-L", socket_});
        return RunProcess(arguments);
    }

    static inline int count_ = 0;
    std::string socket_;
};

// A row that a progress line left: "test64-stats: 120 runs, 0.3 s; ...",
// "test64-stats: 40 of 101 runs, 0.1 s" or "test64-stats: methods: ...".
bool HasProgressLine(const std::string& screen) {
    static const std::regex progress(R"((^|\n)test64-stats: (\d+ (of \d+ )?runs, |methods: ))");
    return std::regex_search(screen, progress);
}

TEST(StatsTerminal, TheProgressLineLeavesNothingBehind) {
    const std::pair<std::string, std::string> cases[] = {
        {"--precision 0.01 --max-seconds 1.5", "test64-stats: "},
        {"--runs 3000", "test64-stats: "},
        {"--runs 300 --methods shoup,div --format csv", "routine,operands,"},
    };
    for (const auto& [options, first] : cases) {
        SCOPED_TRACE(options);
        const Terminal terminal(std::string(TEST64_STATS) + " " + options);
        const std::string screen = terminal.ScreenWhenDone();
        ASSERT_NE(screen, "") << terminal.Screen();
        EXPECT_FALSE(HasProgressLine(screen)) << screen;
        // The report starts on the first row: no empty line before it.
        EXPECT_EQ(screen.rfind(first, 0), 0u) << screen;
        EXPECT_NE(screen.find("status=0"), std::string::npos) << screen;
    }
}

TEST(StatsTerminal, CtrlCStopsTheRunsAndPrintsWhatWasMeasured) {
    const Terminal terminal(std::string(TEST64_STATS) + " --precision 0.001 --max-seconds 60");
    // Until the progress line shows: the runs have begun.
    for (int wait = 0; wait < 100 && !HasProgressLine(terminal.Screen()); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    terminal.Keys("C-c");
    const std::string screen = terminal.ScreenWhenDone();
    ASSERT_NE(screen, "") << terminal.Screen();
    EXPECT_NE(screen.find("status=130"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nInterrupted by SIGINT during the kernels' runs, after "), std::string::npos) << screen;
    EXPECT_NE(screen.find("Core cycles per product"), std::string::npos) << screen;
    EXPECT_FALSE(HasProgressLine(screen)) << screen;
    EXPECT_EQ(screen.rfind("test64-stats: ", 0), 0u) << screen;
}

// True once the process has its own handler for SIGTERM (SigCgt in
// /proc/PID/status): from then on a SIGTERM asks the runs to stop.
bool CatchesSigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

TEST(StatsTerminal, SigtermGivesTheDocumentSoFarAndStatus143) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const std::string errPath = "/tmp/test64-sigterm-" + std::to_string(getpid()) + ".err";
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> arguments = {TEST64_STATS, "--json", "--precision", "0.001", "--max-seconds", "60"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // Until the handler is in place, and then while a few blocks of runs go by.
    for (int wait = 0; wait < 500 && !CatchesSigterm(pid); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGTERM);
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream errFile(errPath);
    const std::string err((std::istreambuf_iterator<char>(errFile)), std::istreambuf_iterator<char>());
    std::remove(errPath.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "; stderr: " << err;
    EXPECT_EQ(WEXITSTATUS(status), 143) << err;
    // A machine that stalls the program for half a second before its first
    // round can leave it nothing to report: it says so instead.
    if (text.empty()) {
        EXPECT_EQ(err, "test64-stats: interrupted by SIGTERM before the first counted run\n");
        return;
    }
    ASSERT_TRUE(nlohmann::json::accept(text)) << "stdout: " << text << "\nstderr: " << err;
    const nlohmann::json document = nlohmann::json::parse(text);
    EXPECT_EQ(document.at("interrupted").at("signal"), "SIGTERM");
    EXPECT_EQ(document.at("interrupted").at("runs"), document.at("runs"));
    EXPECT_GT(document.at("runs").get<int>(), 0);
}

}  // namespace
