// Runs GUI tests inside one real program process: the browser runtime is started as the
// program starts it, with this project's own executable as the engine's sub-process.

#include "runtime/CefApplication.h"

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing needs neither a display nor the engine
    CreateBrowserRuntime(argc, argv);
    GlobalCEFApp->BrowserSubprocessPath = QStringLiteral(QUILLMERE_EXECUTABLE);
    int result = 1;
    if (GlobalCEFApp->StartMainProcess())
        result = RUN_ALL_TESTS();
    DestroyBrowserRuntime();
    return result;
}
