// runsupervisor PROGRAM [ARGUMENT...]
//
// Runs PROGRAM and makes sure that nothing it starts outlives it. The
// supervisor is a child subreaper, so every process the program leaves behind,
// also one that started a session of its own, becomes its child instead of
// init's. When the program ends, and when the supervisor receives SIGTERM,
// SIGINT, SIGHUP or SIGQUIT (the editor sends SIGTERM to stop a run, and the
// kernel sends it should the editor die), every process below the supervisor is
// killed. The supervisor then ends the way the program ended: with its exit
// code, or by the signal that killed it. Linux only.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// The parent of process pid as /proc tells it, or -1 when it is gone.
pid_t parentOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buffer[512];
    const ssize_t size = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (size <= 0)
        return -1;
    buffer[size] = '\0';
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const char* end = std::strrchr(buffer, ')');
    if (!end)
        return -1;
    char state = 0;
    int parent = -1;
    if (std::sscanf(end + 1, " %c %d", &state, &parent) != 2)
        return -1;
    return parent;
}

// Every living process below this one.
std::vector<pid_t> descendants()
{
    std::unordered_multimap<pid_t, pid_t> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0')
                continue;
            const pid_t parent = parentOf(static_cast<pid_t>(pid));
            if (parent > 0)
                children.emplace(parent, static_cast<pid_t>(pid));
        }
        ::closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> pending { ::getpid() };
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        const auto range = children.equal_range(pid);
        for (auto it = range.first; it != range.second; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

void pause(long nanoseconds)
{
    timespec delay { 0, nanoseconds };
    ::nanosleep(&delay, nullptr);
}

// Reaps every child that has ended; keeps the status of program when it is among them.
// Returns false once no child is left.
bool reap(pid_t program, int& programStatus, bool& programEnded)
{
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid == 0)
            return true;
        if (pid < 0)
            return errno != ECHILD;
        if (pid == program) {
            programStatus = status;
            programEnded = true;
        }
    }
}

// Kills every process below this one, again and again while new ones appear
// (a process may fork while it is being killed; its children come to us), and
// reaps them all.
void endTree(pid_t program, int& programStatus, bool& programEnded)
{
    for (int round = 0; round < 2000; ++round) {
        const std::vector<pid_t> pids = descendants();
        for (pid_t pid : pids)
            ::kill(pid, SIGKILL);
        const bool childrenLeft = reap(program, programStatus, programEnded);
        if (pids.empty() && !childrenLeft)
            return;
        pause(1000000);
    }
}

[[noreturn]] void endLike(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // The program's crash was reported by the program; no second core file.
        const rlimit noCore { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(signal, SIG_DFL);
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
        ::raise(signal);
        ::raise(SIGKILL);
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: runsupervisor PROGRAM [ARGUMENT...]\n");
        return 127;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::fprintf(stderr, "runsupervisor: cannot become a subreaper: %s\n", std::strerror(errno));
        return 127;
    }

    sigset_t watched;
    sigemptyset(&watched);
    for (int signal : { SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT })
        sigaddset(&watched, signal);
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &watched, &previous);

    const pid_t supervisor = ::getpid();
    const pid_t program = ::fork();
    if (program < 0) {
        std::fprintf(stderr, "runsupervisor: cannot start %s: %s\n", argv[1], std::strerror(errno));
        return 127;
    }
    if (program == 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        // Should the supervisor itself be killed outright, the program goes too.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != supervisor)
            std::_Exit(127);
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "Cannot run %s: %s\n", argv[1], std::strerror(errno));
        std::_Exit(127);
    }

    int programStatus = 0;
    bool programEnded = false;
    for (;;) {
        siginfo_t info;
        const int signal = ::sigwaitinfo(&watched, &info);
        if (signal < 0)
            continue;
        if (signal == SIGCHLD) {
            reap(program, programStatus, programEnded);
            if (!programEnded)
                continue;
        }
        // The program ended, or the run is being stopped: nothing below us stays.
        endTree(program, programStatus, programEnded);
        // The program was killed with the rest; a wait status that is a bare
        // signal number reads as "killed by that signal".
        endLike(programEnded ? programStatus : SIGKILL);
    }
}
