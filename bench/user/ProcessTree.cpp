/*
 * Reads CPU time and memory of a process and its descendants from /proc. Each measuring function
 * takes a fresh snapshot of the tree through ProcessTree, then reads the figures of the processes
 * found. Nothing is kept between calls, so the cost of a stretch is the difference of two calls. A
 * process or thread that ends in between takes its past time with it, which can make that
 * difference too small or even negative.
 */
#include "ProcessTree.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Stat
{
    pid_t parent = 0;
};

// The parent, from /proc/PID/stat (after the command's closing parenthesis).
bool readStat(pid_t pid, Stat &stat)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    // The command may itself hold spaces and parentheses, so the last one counts: "12 (a) b) S 7"
    // gives state S and parent 7.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    long long parent = 0;
    fields >> state >> parent;
    stat.parent = pid_t(parent);
    return true;
}

std::map<pid_t, Stat> allProcesses()
{
    std::map<pid_t, Stat> processes;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return processes;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not wholly a number, such as "self" or "..".
        if (*end != '\0' || pid <= 0)
            continue;
        Stat stat;
        // A process that ended since the listing can't be read and is left out.
        if (readStat(pid_t(pid), stat))
            processes[pid_t(pid)] = stat;
    }
    ::closedir(proc);
    return processes;
}

// The process's role: "main", or the engine's --type.
std::string processRole(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string argument, role = "main";
    // Arguments are separated by NUL bytes. An empty or unreadable cmdline leaves "main".
    while (std::getline(file, argument, '\0')) {
        if (argument.rfind("--type=", 0) == 0)
            role = argument.substr(7);
    }
    return role;
}

} // namespace

std::vector<pid_t> ProcessTree(pid_t root)
{
    const std::map<pid_t, Stat> processes = allProcesses();
    std::vector<pid_t> tree;
    if (processes.count(root))
        tree.push_back(root);
    // The list is also the queue: with 11 a child of 10 and 12 a child of 11, root 10 yields 10,
    // 11, 12. It is walked by index because push_back may move the elements.
    for (size_t next = 0; next < tree.size(); ++next) {
        for (const auto &[pid, stat] : processes) {
            if (stat.parent == tree[next])
                tree.push_back(pid);
        }
    }
    return tree;
}

namespace {

// Calls `visit` with each thread's id and the nanoseconds it has run by the scheduler's count,
// which is finer than the clock ticks of /proc/PID/stat (10 ms steps).
template <typename Visit> void forEachThread(pid_t pid, Visit visit)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *folder = ::opendir(tasks.c_str());
    if (!folder)
        return;
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::ifstream schedstat(task + "/schedstat");
        unsigned long long running = 0;
        // The first field is the time spent on a CPU; a thread already gone fails here and is
        // skipped.
        if (schedstat >> running)
            visit(pid_t(std::atoi(entry->d_name)), task, running);
    }
    ::closedir(folder);
}

unsigned long long processRunNanoseconds(pid_t pid)
{
    unsigned long long total = 0;
    forEachThread(pid, [&total](pid_t, const std::string &, unsigned long long running) {
        total += running;
    });
    return total;
}

} // namespace

double TreeCpuSeconds(pid_t root)
{
    unsigned long long nanoseconds = 0;
    for (pid_t pid : ProcessTree(root))
        nanoseconds += processRunNanoseconds(pid);
    return double(nanoseconds) / 1e9;
}

std::map<ThreadKey, std::pair<std::string, double>> TreeCpuByThread(pid_t root)
{
    std::map<ThreadKey, std::pair<std::string, double>> threads;
    for (pid_t pid : ProcessTree(root)) {
        const std::string role = processRole(pid);
        forEachThread(pid, [&](pid_t thread, const std::string &task, unsigned long long running) {
            std::ifstream comm(task + "/comm");
            std::string name;
            std::getline(comm, name);
            threads[{pid, thread}] = {role + "/" + name, double(running) / 1e9};
        });
    }
    return threads;
}

double TreePssMiB(pid_t root)
{
    double kib = 0;
    for (pid_t pid : ProcessTree(root)) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(file, line)) {
            // The colon keeps out longer names such as "Pss_Dirty:". strtod skips the padding and
            // stops before "kB", so 2048 kB adds 2 MiB.
            if (line.rfind("Pss:", 0) == 0) {
                kib += std::strtod(line.c_str() + 4, nullptr);
                break;
            }
        }
    }
    return kib / 1024.0;
}
