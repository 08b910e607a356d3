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
#include <set>
#include <string>
#include <thread>
#include <utility>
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
    // Everything printed, the scrollback too, wrapped rows joined.
    std::string History() const { return Tmux({"capture-pane", "-p", "-J", "-S", "-"}).out; }
    void Resize(int columns) const { Tmux({"resize-window", "-x", std::to_string(columns), "-y", "60"}); }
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
// "test64-stats: 40 of 101 runs counted, 0.1 s" or "test64-stats: methods: ...".
bool HasProgressLine(const std::string& screen) {
    static const std::regex progress(R"((^|\n)test64-stats: (\d+ (of \d+ )?runs( counted)?, |methods: ))");
    return std::regex_search(screen, progress);
}

TEST(StatsTerminal, TheProgressLineLeavesNothingBehind) {
    const std::pair<std::string, std::string> cases[] = {
        {"--precision 0.01 --max-seconds 1.5", "Ran "},
        {"--runs 3000", "Ran "},
        {"--runs 300 --methods shoup,div --format csv", "routine,operands,"},
    };
    for (const auto& [options, first] : cases) {
        SCOPED_TRACE(options);
        const Terminal terminal(std::string(TEST64_STATS) + " " + options);
        ASSERT_NE(terminal.ScreenWhenDone(), "") << terminal.Screen();
        // A busy core's report can outgrow the screen: read the scrollback too.
        const std::string history = terminal.History();
        EXPECT_FALSE(HasProgressLine(history)) << history;
        // The report starts on the first row: no empty line before it.
        EXPECT_EQ(history.rfind(first, 0), 0u) << history;
        EXPECT_NE(history.find("status=0"), std::string::npos) << history;
    }
}

// Narrowed while the runs go on, the terminal keeps no piece of the
// progress lines written since: each is cut to the width the terminal has
// then. The one line written before may stay whole in tmux's history, where
// tmux moves the rows it wraps that line into.
TEST(StatsTerminal, ANarrowedTerminalKeepsNoPieceOfTheProgressLine) {
    const Terminal terminal(std::string(TEST64_STATS) + " --precision 0.001 --max-seconds 3");
    for (int wait = 0; wait < 100 && !HasProgressLine(terminal.Screen()); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Without a progress line before the resize there is nothing to cut.
    ASSERT_TRUE(HasProgressLine(terminal.Screen())) << terminal.Screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    terminal.Resize(20);
    ASSERT_NE(terminal.ScreenWhenDone(), "");
    const std::string history = terminal.History();
    static const std::regex piece(R"(test64-stats: \d+ runs, |median within|\(target \d)");
    const auto pieces =
        std::distance(std::sregex_iterator(history.begin(), history.end(), piece), std::sregex_iterator());
    EXPECT_LE(pieces, 3) << history;  // the one line from before, whole: three matches
    EXPECT_NE(history.find("status=0"), std::string::npos) << history;
}

TEST(StatsTerminal, CtrlCStopsTheRunsAndPrintsWhatWasMeasured) {
    const Terminal terminal(std::string(TEST64_STATS) + " --precision 0.001 --max-seconds 60");
    // Until the progress line shows: the runs have begun.
    for (int wait = 0; wait < 100 && !HasProgressLine(terminal.Screen()); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    terminal.Keys("C-c");
    ASSERT_NE(terminal.ScreenWhenDone(), "") << terminal.Screen();
    // A busy core's report can outgrow the screen: read the scrollback too.
    const std::string screen = terminal.History();
    EXPECT_NE(screen.find("status=130"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nInterrupted by SIGINT during the kernels' runs, after "), std::string::npos) << screen;
    EXPECT_NE(screen.find("Core cycles per product"), std::string::npos) << screen;
    EXPECT_FALSE(HasProgressLine(screen)) << screen;
    EXPECT_EQ(screen.rfind("Ran ", 0), 0u) << screen;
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

// What a run that a signal reached printed, and how it ended.
struct Signalled {
    int status = -1;  // the exit status; -1 when a signal ended it
    std::string out, err;
};

// Starts test64-stats with arguments, and once its handler is in place and
// delay has passed, sends it signal.
Signalled RunAndSignal(std::vector<std::string> arguments, int signal, std::chrono::milliseconds delay) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const std::string errPath = "/tmp/test64-signalled-" + std::to_string(getpid()) + ".err";
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    arguments.insert(arguments.begin(), TEST64_STATS);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    for (int wait = 0; wait < 500 && !CatchesSigterm(pid); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(delay);
    kill(pid, signal);
    Signalled result;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream errFile(errPath);
    result.err.assign(std::istreambuf_iterator<char>(errFile), std::istreambuf_iterator<char>());
    std::remove(errPath.c_str());
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

TEST(StatsTerminal, SigtermGivesTheDocumentSoFarAndStatus143) {
    // While a few blocks of runs go by.
    const Signalled run = RunAndSignal({"--json", "--precision", "0.001", "--max-seconds", "60"}, SIGTERM,
                                       std::chrono::milliseconds(500));
    EXPECT_EQ(run.status, 143) << run.err;
    // A machine that stalls the program for half a second before its first
    // round can leave it nothing to report: it says so instead.
    if (run.out.empty()) {
        EXPECT_EQ(run.err, "test64-stats: interrupted by SIGTERM before the first counted run\n");
        return;
    }
    ASSERT_TRUE(nlohmann::json::accept(run.out)) << "stdout: " << run.out << "\nstderr: " << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document.at("interrupted").at("signal"), "SIGTERM");
    EXPECT_EQ(document.at("interrupted").at("runs"), document.at("runs"));
    EXPECT_GT(document.at("runs").get<int>(), 0);
}

// Whenever a signal comes (warm-up, kernels, methods, between processors,
// after the last run), the document is whole with status 0, or marked
// interrupted, naming what is missing, with status 130: never one without
// the other. Which moment each delay hits depends on the machine; the
// agreement holds at any.
TEST(StatsTerminal, TheStatusAndTheInterruptedMarkAlwaysAgree) {
    const std::vector<std::string> methods = {"--json", "--runs", "40", "--methods", "div,shoup"};
    // Each processor's kernels run for --max-seconds at most, so that the
    // later delays fall between processors and into the second one.
    const std::vector<std::string> sweep = {"--json", "--runs", "200", "--max-seconds", "0.3", "--cpus", "all"};
    for (const auto& arguments : {methods, sweep}) {
        for (int delay : {0, 60, 150, 300, 600, 1200}) {
            SCOPED_TRACE(arguments.back() + " after " + std::to_string(delay) + " ms");
            const Signalled run = RunAndSignal(arguments, SIGINT, std::chrono::milliseconds(delay));
            if (run.out.empty()) {
                EXPECT_EQ(run.status, 130);
                EXPECT_EQ(run.err, "test64-stats: interrupted by SIGINT before the first counted run\n");
                continue;
            }
            ASSERT_TRUE(nlohmann::json::accept(run.out)) << run.err;
            const nlohmann::json document = nlohmann::json::parse(run.out);
            const nlohmann::json& mark = document.at("interrupted");
            EXPECT_EQ(run.status, mark.is_null() ? 0 : 130) << run.out.substr(0, 400);
            if (!mark.is_null()) {
                EXPECT_EQ(mark.at("signal"), "SIGINT");
                EXPECT_FALSE(mark.at("cut_short").empty() && mark.at("not_reached").empty()) << mark.dump();
                if (document.contains("cpus")) {
                    // Processors, each either cut short or not reached, and
                    // none measured whole among them.
                    std::set<std::string> named;
                    for (const char* list : {"cut_short", "not_reached"})
                        for (const nlohmann::json& cpu : mark.at(list)) {
                            EXPECT_TRUE(named.insert(cpu.get<std::string>()).second) << mark.dump();
                            EXPECT_EQ(cpu.get<std::string>().find_first_not_of("0123456789"), std::string::npos);
                        }
                    for (const nlohmann::json& cpu : document.at("cpus")) {
                        if (cpu.at("interrupted").is_null()) {
                            EXPECT_EQ(named.count(std::to_string(cpu.at("cpu").get<int>())), 0u) << mark.dump();
                        }
                    }
                }
            } else if (document.contains("cpus")) {
                for (const nlohmann::json& cpu : document.at("cpus")) EXPECT_TRUE(cpu.at("interrupted").is_null());
            } else {
                EXPECT_EQ(document.at("methods").size(), 2 + 2 * 2u);  // the kernels, then two sets each
                for (const nlohmann::json& row : document.at("methods"))
                    EXPECT_FALSE(row.at("ticks_per_product").is_null()) << row.at("name");
            }
        }
    }
}

}  // namespace
