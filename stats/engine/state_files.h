// What a processor's history needs of the operating system: where this
// user's programs keep state, a file that concurrent invocations append to
// without losing or tearing a line, the time, an id for each invocation,
// and the processor's microcode. One file per system implements it.
//
// A history file is only ever a regular file, opened without following a
// symbolic link (another user's link in a shared folder must not aim the
// writes at your files) and without blocking on a FIFO; anything else is
// refused with why, and nothing is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The folder where this user's programs keep their state: on Linux
// $XDG_STATE_HOME, else $HOME/.local/state, each only when absolute; on
// Windows %LOCALAPPDATA%. "" when the system names none.
std::string UserStateFolder();

// What became of an append: whether the text is in the file, and what went
// wrong, if anything ("" when all went well).
struct Appended {
    bool kept = false;
    std::string problem;
};

// Appends text, a line, to the file at path, creating it, under an
// exclusive lock that every writer takes, so that concurrent writers'
// lines neither interleave nor get lost; a last line without its newline
// gets one first, and a failed write is cut back to the file's old size.
// Then, while still holding the lock, when the file holds more than
// maxBytes, it is replaced whole by shrink(its text, or its last
// readBound bytes from a line's start): written to a file beside it and
// renamed over it, so that no reader and no crash sees it half written.
Appended AppendLocked(const std::string& path, const std::string& text, std::uintmax_t maxBytes,
                      std::uintmax_t readBound, const std::function<std::string(const std::string&)>& shrink);

// Replaces the text of the file at path (created if need be) by
// rewrite(its text) under the writers' exclusive lock, through a file
// beside it renamed over it; "" on success, else why not. A file of more
// than readBound bytes is not rewritten.
std::string RewriteLocked(const std::string& path, std::uintmax_t readBound,
                          const std::function<std::string(const std::string&)>& rewrite);

// The whole file at path, read under a shared lock, so that a rewrite in
// progress is not read half done; "" for a file that is not there. False,
// with error set, when it cannot be read or holds more than bound bytes.
bool ReadLocked(const std::string& path, std::uintmax_t bound, std::string& text, std::string& error);

// Now, in UTC: "2026-12-14T17:20:05Z".
std::string UtcNow();

// An id of this invocation's own: 32 hexadecimal digits, random.
std::string NewInvocationId();

// The processor's microcode revision as the system gives it
// ("0x2b000603"); "" where it does not.
std::string Microcode(unsigned cpu);
