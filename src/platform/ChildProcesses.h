#pragma once

// The processes a program starts below itself (the browser engine's zygote, renderer and helper
// processes) end before the program does: whoever waits for the program's exit finds none of
// them still running. Linux only; elsewhere these do nothing.

// Makes this process the one that orphaned processes below it are handed to (a child
// subreaper), so that a process whose parent ended first is still this program's to wait for.
// Call it before the first of them is started.
void AdoptOrphanedDescendants();

// Ends every child process, those handed over as orphans included: each is asked to end
// (SIGTERM) and waited for; those still running `boundMs` later are killed. Returns how many
// had to be killed. For a program that has finished with them.
int EndChildProcesses(int boundMs);
