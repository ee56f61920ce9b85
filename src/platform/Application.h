#pragma once

#include <QString>

class QWidget;

// The application-wide pieces that every window relies on: the title that message boxes
// carry, the main window (the first window created; closing it ends the program) and the
// end of the program.
QString ApplicationTitle();

void SetApplicationMainWindow(QWidget *window);
QWidget *ApplicationMainWindow();
// Closes the main window, which ends the program; the way every other window ends it.
void CloseApplicationMainWindow();

// Ends the message loop. The windows are destroyed afterwards by whoever created them.
void TerminateApplication();
bool ApplicationTerminated();

// Starts a new run (for a program that creates its windows again in the same process).
void ResetApplicationState();
