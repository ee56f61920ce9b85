#pragma once

#include <QString>

// A line for whoever runs the program, on standard error: "quillmere: <line>". What the
// program chose at start (its rendering path, the store of its key), a setting it cannot use,
// what it did with a file of the user's. Never a password or an address that carries one.
void PrintNote(const QString &line);
