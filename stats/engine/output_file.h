// The files a command writes its result into (--output FORMAT=FILE): a
// regular file replaced whole, or a stream written as it is.
#pragma once

#include <string>

// Writes text as the whole file at path: a regular file (or none yet) into
// a file beside it, then renamed over it with the old file's mode, so that
// a reader never sees it half written, a failure leaves what was there and
// a signal leaves no file of ours behind; a FIFO or a device (/dev/stdout)
// straight into it, never replaced; the file this process's stdout or
// stderr is redirected to (/dev/stdout), through that stream. A folder or
// a read-only file is refused. "" on success, else why not.
std::string WriteReplacing(const std::string& path, const std::string& text);

// Why WriteReplacing could not write at path, as far as can be told
// before writing: a folder, a read-only file, a folder to make it in that
// is missing or not writable; "" when nothing stands in its way.
std::string CheckDestination(const std::string& path);
