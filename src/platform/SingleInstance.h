#pragma once

// One client per user and working folder. The remembered credentials live in the working
// folder (the launcher's is the user's data folder), so that folder is what one client owns:
// a second start in it hands over to the client that runs there, which comes to the front,
// and ends before it checks the version, makes a window or starts the engine.
//
// The claim is a lock file (QLockFile: one that a crashed client left, whose process is gone,
// is taken over) and a local socket beside it, both in the user's runtime folder under a name
// made from the working folder's canonical path. Thread: main.

#include <functional>

// Claims the working folder for this process. False when another client holds it and has
// been asked to come to the front: this process then ends with status 0. Before the
// application object exists; only the program's main process calls it.
bool ClaimWorkingFolder();

// Once the application object exists, in the process that holds the claim: each later start
// in the folder runs `bringToFront`. Does nothing in a process without the claim.
void ListenForLaterStarts(std::function<void()> bringToFront);
