#include "runtime/CefApplication.h"
#include "startup/Program.h"

int main(int argc, char *argv[])
{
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
