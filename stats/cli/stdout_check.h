// Standard output that cannot fail unnoticed: a full disk, a closed
// descriptor or /dev/full turn into one message and exit status 1, on
// every path.
#pragma once

#include <string>

// Writes text to stdout; a failure is remembered.
void WriteToStdout(const std::string& text);

// Flushes stdout; false when anything written so far failed to reach it.
bool FlushStdout();

// At the end: returns status when everything written reached stdout;
// otherwise prints "<program>: write error: <reason>" on stderr and
// returns 1.
int FinishStdout(const char* program, int status);
