#include "run_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

// Reads both pipes to their end together, so a child that fills one while
// we wait on the other cannot stall.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// In the child, before exec: only async-signal-safe calls.
void PrepareChild(const ProcessOptions& options) {
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    if (options.addressSpaceLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                           static_cast<rlim_t>(options.addressSpaceLimit)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (options.stdoutPath == "-") {
        close(STDOUT_FILENO);
    } else if (options.stdoutPath == "|") {
        // What `| head -c 100` leaves once head is done. The test runner
        // may ignore SIGPIPE, and an ignored signal stays ignored across
        // exec: the child gets the default, as from a shell.
        int closed[2];
        if (pipe(closed) != 0 || dup2(closed[1], STDOUT_FILENO) < 0) _exit(126);
        close(closed[0]);
        close(closed[1]);
        signal(SIGPIPE, SIG_DFL);
    } else if (!options.stdoutPath.empty()) {
        const int file = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(126);
        close(file);
    }
    if (options.fileSizeLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
        signal(SIGXFSZ, SIG_IGN);  // so the write fails instead of killing
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    constexpr uid_t kNobody = 65534;
    if (options.dropRoot && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
        _exit(126);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) return result;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // Only the copies on 1 and 2 stay open: a daemon that the child
        // starts would otherwise hold the pipes open long after it ends.
        for (const int end : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (end > STDERR_FILENO) close(end);
        PrepareChild(options);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (child < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    Drain(outPipe[0], errPipe[0], result.out, result.err);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
