// What test64-stats asks of the operating system beyond the runs: pinning
// the thread, the terminal that stderr may be, and interruptions. One file
// per system implements it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Pins the calling thread to cpu; false, with error set, when the system
// refuses.
bool PinThread(unsigned cpu, std::string& error);

// The processors this process may run on, in order: online and in its
// affinity mask.
std::vector<unsigned> AllowedCpus();

bool IsTerminal(std::FILE* stream);

// This host's name, as the system gives it; "" where it gives none.
std::string HostName();

// The terminal's width in columns; 80 when it does not say.
int TerminalColumns(std::FILE* stream);

// From now on, the first SIGINT or SIGTERM (Ctrl-C or Ctrl-Break on
// Windows) only asks the runs to stop, so that the report of those measured
// is printed; a second one ends the program at once.
void CatchInterruptions();

// From now on a write to a closed pipe fails with EPIPE, which the output
// reports as a write error with status 1, instead of ending the program
// silently with SIGPIPE. Nothing to do on Windows.
void ReportClosedPipes();

// The signal that asked to stop (SIGINT is 2, SIGTERM 15), or 0.
int StopSignal();

// A signal's name for people: "SIGINT", "SIGTERM", "Ctrl-Break".
const char* SignalName(int signal);
