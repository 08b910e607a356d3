// test64-stats and the operating system, on Windows.
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>

#include "engine/system.h"

namespace {

std::atomic<int> stopSignal{0};

// SIGBREAK in the C runtime of mingw-w64 and Microsoft's.
constexpr int kBreakSignal = 21;

// The system's own text for an error code, without its line end.
std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
    const std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    return message;
}

// Runs on a thread of its own. The first Ctrl-C or Ctrl-Break asks the
// runs to stop; the second ends the process as Ctrl-C would have.
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    int expected = 0;
    if (!stopSignal.compare_exchange_strong(expected, event == CTRL_C_EVENT ? SIGINT : kBreakSignal))
        ExitProcess(128 + SIGINT);
    return TRUE;
}

}  // namespace

std::string HostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? std::string(name, size) : "";
}

bool PinThread(unsigned cpu, std::string& error) {
    // An affinity mask is one 64-bit word: processors past the first 64
    // belong to other processor groups, which a mask cannot name.
    if (cpu >= 64) {
        error =
            "cannot pin to processor " + std::to_string(cpu) + ": a thread can be pinned to processors 0 to 63 only";
        return false;
    }
    if (SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << cpu) == 0) {
        error = "cannot pin to processor " + std::to_string(cpu) + ": " + SystemMessage(GetLastError());
        return false;
    }
    return true;
}

std::vector<unsigned> AllowedCpus() {
    DWORD_PTR process = 0, system = 0;
    std::vector<unsigned> cpus;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return cpus;
    for (unsigned cpu = 0; cpu < 64; ++cpu)
        if ((process >> cpu) & 1) cpus.push_back(cpu);
    return cpus;
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

int TerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (GetConsoleScreenBufferInfo(handle, &info)) return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

void CatchInterruptions() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void ReportClosedPipes() {}

int StopSignal() { return stopSignal.load(); }

const char* SignalName(int signal) {
    return signal == SIGINT ? "Ctrl-C" : signal == kBreakSignal ? "Ctrl-Break" : "a signal";
}
