#pragma once

#include "service/SignedInCredentials.h"

// The program's windows in their start-up order: the splash window (the application's main
// window), the main browser window, the document window and the login window, wired to each
// other. They live until the object goes, and go in the opposite order.
class ProgramWindows
{
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    // Shows the main window, as the message loop does when it starts.
    void showMainWindow();

private:
    // What the login window's fields hold, for the main window's routing.
    SignedInCredentials m_credentials;
};

// Creates the windows, shows the splash window and runs the message loop until the program
// ends. Returns the loop's exit code.
int RunApplication();
