// test64-stats on a real terminal of 80 columns (tmux): the progress line
// leaves nothing behind, and Ctrl-C or SIGTERM stop the runs and print what
// was measured, marked as interrupted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <regex>
#include <string>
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

// A row that a progress line left: "test64-stats: 120 runs, 0.3 s; ..."
// or "test64-stats: 40 of 101 runs, 0.1 s".
bool HasProgressLine(const std::string& screen) {
    static const std::regex progress(R"((^|\n)test64-stats: \d+ (of \d+ )?runs, )");
    return std::regex_search(screen, progress);
}

TEST(StatsTerminal, TheProgressLineLeavesNothingBehind) {
    for (const std::string options : {"--precision 0.01 --max-seconds 1.5", "--runs 3000"}) {
        SCOPED_TRACE(options);
        const Terminal terminal(std::string(TEST64_STATS) + " " + options);
        const std::string screen = terminal.ScreenWhenDone();
        ASSERT_NE(screen, "") << terminal.Screen();
        EXPECT_FALSE(HasProgressLine(screen)) << screen;
        // The report starts on the first row: no empty line before it.
        EXPECT_EQ(screen.rfind("test64-stats: ", 0), 0u) << screen;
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
    EXPECT_NE(screen.find("\nInterrupted after "), std::string::npos) << screen;
    EXPECT_NE(screen.find("Core cycles per product"), std::string::npos) << screen;
    EXPECT_FALSE(HasProgressLine(screen)) << screen;
    EXPECT_EQ(screen.rfind("test64-stats: ", 0), 0u) << screen;
}

TEST(StatsTerminal, SigtermGivesTheDocumentSoFarAndStatus143) {
    const ProcessResult run = RunProcess({"/usr/bin/timeout", "--preserve-status", "-s", "TERM", "1.5", TEST64_STATS,
                                          "--json", "--precision", "0.001", "--max-seconds", "60"});
    ASSERT_EQ(run.exitStatus, 143) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document.at("interrupted").at("signal"), "SIGTERM");
    EXPECT_EQ(document.at("interrupted").at("runs"), document.at("runs"));
    EXPECT_GT(document.at("runs").get<int>(), 0);
}

}  // namespace
