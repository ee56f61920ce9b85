#pragma once

#include <QString>

#include <atomic>
#include <thread>

// Things that are not regular files, made at a path where a file of the program's is
// expected: a folder, a FIFO, a UNIX socket, or a device (a node of the null device where the
// test may make one, as root; else a link to /dev/null).
enum class NonRegularFile
{
    Folder,
    Fifo,
    Socket,
    Device,
};

const char *NonRegularFileName(NonRegularFile kind);

// Makes `kind` at `path`; false when it cannot be made.
bool MakeNonRegularFile(NonRegularFile kind, const QString &path);

// A watchdog for code that must not block on a FIFO: after a few seconds it opens the FIFO
// at `path` from the other end, which releases an open that waits there, so that a test of
// such code fails by its measured time instead of hanging.
class FifoWatchdog
{
public:
    explicit FifoWatchdog(const QString &path, int afterMs = 5000);
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog &) = delete;
    FifoWatchdog &operator=(const FifoWatchdog &) = delete;

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
