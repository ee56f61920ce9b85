#pragma once

// What a program and every process it started cost, read from /proc: the engine runs its
// renderers and helpers as child processes, so a program's cost is its whole tree's.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// The program and its descendants alive now.
std::vector<pid_t> ProcessTree(pid_t root);

// CPU time (user and system) the tree's processes alive now have used, in seconds.
double TreeCpuSeconds(pid_t root);

// CPU time of each thread of the tree, keyed by process and thread, with the process's role
// ("main", or the engine's --type) and the thread's name ("zygote/ThreadPoolForeg").
struct ThreadKey
{
    pid_t process;
    pid_t thread;
    auto operator<=>(const ThreadKey &) const = default;
};
std::map<ThreadKey, std::pair<std::string, double>> TreeCpuByThread(pid_t root);

// The tree's proportional set size (shared pages split among the processes sharing them), in
// MiB.
double TreePssMiB(pid_t root);
