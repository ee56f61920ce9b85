#pragma once

#include <QString>

// Opens an address with the system's default handler for it (the user's web browser for
// http and https). The outcome is not reported: false when no handler took it.
bool ShellOpen(const QString &address);
