// What a processor's history needs of the operating system: where this
// user's programs keep state, a file that concurrent invocations append to
// without losing or tearing a line, the time, and the processor's
// microcode. One file per system implements it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The folder where this user's programs keep their state: on Linux
// $XDG_STATE_HOME (when absolute), else ~/.local/state; on Windows
// %LOCALAPPDATA%. "" when the system names none.
std::string UserStateFolder();

// Appends text to the file at path, creating it, under an exclusive lock
// that every writer takes, so that concurrent writers' texts neither
// interleave nor get lost; then, while still holding it, replaces the
// whole file by shrink(its text) when it holds more than maxBytes. "" on
// success, else why not, in a few words.
std::string AppendLocked(const std::string& path, const std::string& text, std::uintmax_t maxBytes,
                         const std::function<std::string(const std::string&)>& shrink);

// The whole file at path, read under a shared lock, so that a rewrite in
// progress is not read half done; "" for a file that is not there. False,
// with error set, when it cannot be read.
bool ReadLocked(const std::string& path, std::string& text, std::string& error);

// Now, in UTC: "2026-12-14T17:20:05Z".
std::string UtcNow();

// The processor's microcode revision as the system gives it
// ("0x2b000603"); "" where it does not.
std::string Microcode(unsigned cpu);
