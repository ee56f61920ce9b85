#include "platform/Settings.h"
#include "runtime/CefApplication.h"
#include "startup/Program.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Before anything of the engine or the window system: this needs neither.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(SettingsHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    CreateBrowserRuntime(argc, argv);
    int exitCode = 0;
    if (GlobalCEFApp->StartMainProcess())
        exitCode = RunApplication();
    else
        exitCode = GlobalCEFApp->ExitCode();
    // The windows are gone by now; the runtime shuts down last.
    DestroyBrowserRuntime();
    return exitCode;
}
