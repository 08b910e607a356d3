// test64-stats and the operating system, on POSIX systems.
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "engine/system.h"

namespace {

// Written by the handler and polled through StopSignal. Nothing sets it back to 0, so once a stop
// is asked for, every later poll sees it.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

// Only stores the number, because a handler may interrupt the program anywhere and little else is
// allowed there.
void AskToStop(int signal) { stopSignal.store(signal); }

}  // namespace

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

bool PinThread(unsigned cpu, std::string& error) {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The set has room for CPU_SETSIZE processors, so a larger number is refused before CPU_SET
    // would index past it.
    if (cpu >= CPU_SETSIZE) {
        error = "cannot pin to processor " + std::to_string(cpu) + ": no such processor";
        return false;
    }
    CPU_SET(cpu, &set);
    // Process id 0 means the calling thread.
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        error = "cannot pin to processor " + std::to_string(cpu) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// An empty result means that the mask could not be read.
std::vector<unsigned> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<unsigned> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;  // the kernel leaves offline processors out
    for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    // A stream that is no terminal fails the call, and some terminals report a width of 0; both
    // fall back to 80.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void CatchInterruptions() {
    struct sigaction action {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    // The handler is used once: the second signal takes the default way out.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void ReportClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

int StopSignal() { return stopSignal.load(); }

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal"; }
