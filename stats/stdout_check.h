// Standard output that cannot fail unnoticed: a full disk, a closed pipe
// or /dev/full turn into one message and exit status 1, on every path.
#pragma once

#include <string>

// Writes text to stdout; a failure is remembered for FinishStdout.
void WriteToStdout(const std::string& text);

// Flushes stdout and checks that everything written reached it. Returns
// status when it did; otherwise prints "<program>: write error: <reason>"
// on stderr and returns 1.
int FinishStdout(const char* program, int status);
