#include "platform/ChildProcesses.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Reaps every child that has ended; false once there is no child left.
bool reapEnded()
{
    for (;;) {
        const pid_t pid = waitpid(-1, nullptr, WNOHANG);
        if (pid > 0)
            continue;
        if (pid == 0)
            return true; // children left, all still running
        if (errno == EINTR)
            continue;
        return false; // ECHILD: none left
    }
}

// This process's children, from /proc (the kernel keeps no list a process can read otherwise).
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    const pid_t self = getpid();
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE *stat = std::fopen(path, "r");
        if (!stat)
            continue;
        char line[512] = {};
        const size_t read = std::fread(line, 1, sizeof line - 1, stat);
        std::fclose(stat);
        line[read] = '\0';
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const char *afterName = std::strrchr(line, ')');
        char state = 0;
        long parent = 0;
        if (afterName && std::sscanf(afterName + 1, " %c %ld", &state, &parent) == 2 &&
            parent == self)
            found.push_back(pid_t(pid));
    }
    closedir(proc);
    return found;
}

} // namespace

void AdoptOrphanedDescendants()
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

int EndChildProcesses(int boundMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(boundMs);
    // The engine's zygotes wait for this process to go before they do, and what is left of
    // the engine once it has shut down has nothing more to do: each is asked to end at once.
    std::set<pid_t> asked;
    while (reapEnded()) {
        const bool late = Clock::now() >= end;
        int killed = 0;
        for (const pid_t child : children()) {
            if (late) {
                if (kill(child, SIGKILL) == 0)
                    ++killed;
            } else if (asked.insert(child).second) {
                kill(child, SIGTERM);
            }
        }
        if (late) {
            while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
            }
            return killed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}
