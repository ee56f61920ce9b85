#include "platform/ChildProcesses.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "runtime/CefApplication.h"
#include "startup/Program.h"

#include <cstdio>
#include <cstring>

namespace {
// How long the engine's processes are given to end once the engine has shut down.
constexpr int EngineProcessesEndMs = 5000;
} // namespace

int main(int argc, char *argv[])
{
    // Before anything of the engine or the window system: this needs neither.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(SettingsHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // A second start in the folder of a running client only brings that client to the front:
    // no version check, no window, no engine.
    if (!TCefApplication::IsSubProcessCommandLine(argc, argv) && !ClaimWorkingFolder())
        return 0;
    CreateBrowserRuntime(argc, argv);
    int exitCode = 0;
    const bool mainProcess = GlobalCEFApp->StartMainProcess();
    if (mainProcess) {
        // The engine's processes below this one are this one's to wait for, also those whose
        // own parent (the engine's zygote) ends first.
        AdoptOrphanedDescendants();
        exitCode = RunApplication();
    } else {
        exitCode = GlobalCEFApp->ExitCode();
    }
    // The windows are gone by now; the runtime shuts down last.
    DestroyBrowserRuntime();
    // The program's end is its engine's too: nothing of it goes on running once the program
    // has been seen to end.
    if (mainProcess)
        EndChildProcesses(EngineProcessesEndMs);
    return exitCode;
}
