#pragma once

#include <QString>

// Opens an address with the system's default handler for it (the user's web browser for
// http and https). The outcome is not reported: false when no handler took it.
bool ShellOpen(const QString &address);

// Opens a local file or folder with the desktop's handler for it (a folder: the file
// manager). The outcome is not reported: false when no handler took it.
bool ShellOpenLocal(const QString &path);
