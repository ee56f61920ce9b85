#include "platform/Application.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> mainWindow;
bool terminated = false;
} // namespace

QString ApplicationTitle()
{
    return QStringLiteral("Quillmere");
}

void SetApplicationMainWindow(QWidget *window)
{
    if (!mainWindow)
        mainWindow = window;
}

QWidget *ApplicationMainWindow()
{
    return mainWindow;
}

void CloseApplicationMainWindow()
{
    if (mainWindow)
        mainWindow->close();
}

void TerminateApplication()
{
    terminated = true;
    QCoreApplication::exit(0);
}

bool ApplicationTerminated()
{
    return terminated;
}

void ResetApplicationState()
{
    mainWindow = nullptr;
    terminated = false;
}
