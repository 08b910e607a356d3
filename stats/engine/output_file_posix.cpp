// Where a command writes its result files (--output), on POSIX systems.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/output_file.h"
#include "engine/posix_file.h"

using namespace posix_file;

namespace {

// SIGINT and SIGTERM held back while a file of ours lies beside the one it
// replaces, and delivered once it is renamed or gone: a signal then leaves
// no temporary file behind, whatever its handler does.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &held, &old_);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t old_;
};

// A FIFO, a terminal, /dev/stdout: written as they are, never replaced. A
// FIFO that no one reads is refused rather than waited on.
std::string WriteStraight(const std::string& path, const std::string& text) {
    const Descriptor file(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return errno == ENXIO ? "a FIFO that no one reads" : Why(errno);
    fcntl(file.get(), F_SETFL, fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return WriteAll(file.get(), text) ? "" : Why(errno);
}

// What is at path, as its writer sees it: the link followed, since the
// user named it.
struct Destination {
    bool exists = false, regular = false;
    struct stat status {};
    std::string error;  // why it cannot be written, or ""
};

Destination DestinationAt(const std::string& path) {
    Destination at;
    if (stat(path.c_str(), &at.status) != 0) {
        if (errno != ENOENT) at.error = Why(errno);
        return at;
    }
    at.exists = true;
    at.regular = S_ISREG(at.status.st_mode);
    if (S_ISDIR(at.status.st_mode))
        at.error = Why(EISDIR);
    else if (at.regular && (at.status.st_mode & 0222) == 0)
        at.error = "read-only: not replaced";
    return at;
}

// The folder a file at path is made in.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The standard stream (1 or 2) that is the file at, or -1: /dev/stdout
// when stdout is redirected to a file names that file, which is written
// through the stream, after what is there, and never replaced.
int StandardStreamAt(const struct stat& at) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        if (fstat(fd, &stream) == 0 && stream.st_dev == at.st_dev && stream.st_ino == at.st_ino) return fd;
    }
    return -1;
}

}  // namespace

std::string CheckDestination(const std::string& path) {
    const Destination at = DestinationAt(path);
    if (!at.error.empty()) return at.error;
    if (at.exists && !at.regular) return "";
    // A regular file is replaced by one made beside it.
    const std::string folder = FolderOf(path);
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) return "the folder " + folder + ": " + Why(errno);
    if (!S_ISDIR(status.st_mode)) return "the folder " + folder + ": " + std::strerror(ENOTDIR);
    if (access(folder.c_str(), W_OK | X_OK) != 0) return "the folder " + folder + ": " + Why(errno);
    return "";
}

std::string WriteReplacing(const std::string& path, const std::string& text) {
    const Destination at = DestinationAt(path);
    if (!at.error.empty()) return at.error;
    if (at.exists && !at.regular) return WriteStraight(path, text);
    if (const int stream = at.exists ? StandardStreamAt(at.status) : -1; stream >= 0) {
        std::fflush(stream == STDOUT_FILENO ? stdout : stderr);
        return WriteAll(stream, text) ? "" : Why(errno);
    }
    // Through a link the user named, the file it names is the one replaced.
    std::string target = path;
    if (struct stat link {}; at.exists && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (!resolved) return Why(errno);
        target = resolved;
        std::free(resolved);
    }
    const HeldSignals held;
    const std::string temporary = target + ".partial-" + std::to_string(getpid());
    const Descriptor file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0) return Why(errno);
    // The file it replaces keeps its mode and, where the system lets us
    // (only root gives a file away), its owner.
    if (at.exists) {
        [[maybe_unused]] const int owned = fchown(file.get(), at.status.st_uid, at.status.st_gid);
        if (fchmod(file.get(), at.status.st_mode & 07777) != 0) {
            const std::string why = Why(errno);
            unlink(temporary.c_str());
            return why;
        }
    }
    if (!WriteAll(file.get(), text) || fsync(file.get()) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string why = Why(errno);
        unlink(temporary.c_str());
        return why;
    }
    return "";
}

