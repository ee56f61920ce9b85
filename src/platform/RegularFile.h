#pragma once

#include <QByteArray>

#include <sys/types.h>

// The outcome of OpenRegularFile: an open descriptor, or why there is none.
struct RegularFileOpen
{
    int fd = -1;
    int error = 0;           // errno of a failed open
    bool notRegular = false; // a folder, FIFO, device or socket stands at the path
};

// Opens a file of ours (open(2) `flags` and `mode`) only when it is a regular file: a folder,
// FIFO, device or socket at the path is refused without opening it, and the open itself never
// waits (a FIFO that appears meanwhile is caught after opening, without blocking). With
// O_NOFOLLOW in `flags` a symbolic link fails as open(2) fails it (ELOOP).
RegularFileOpen OpenRegularFile(const QByteArray &path, int flags, mode_t mode = 0);
