#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// The program's two kinds of message box, both modal with one OK button:
//  - the plain message box: no icon, titled with the application's title;
//  - the error report: error icon, titled with the application's title, the message with a
//    full stop added when its last character comes after the full stop in code order.
void ShowPlainMessage(const QString &text);
void ShowErrorReport(const QString &message);

// A message box with its own title and icon, kept above other windows.
void ShowMessageBox(const QString &title, const QString &text, QMessageBox::Icon icon,
                    bool stayOnTop);

// "message" plus "." unless the last character's code is at most that of the full stop.
QString WithReportFullStop(const QString &message);

// Runs an event handler; an exception that leaves it is shown in the error report.
void RunHandler(const std::function<void()> &handler);

// Unattended runs (tests, the demo) need to see and dismiss message boxes. When automation
// is on, each box is recorded as it is shown and then closed with OK after a delay.
struct ShownMessageBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
};
using MessageBoxObserver = std::function<void(const ShownMessageBox &)>;

// In-process automation (tests). An empty observer turns it off.
void SetMessageBoxAutomation(MessageBoxObserver observer, int closeAfterMs);

// Automation from the environment: QUILLMERE_DIALOG_LOG names a file that receives one JSON
// line per box; QUILLMERE_DIALOG_CLOSE_MS sets the delay before OK (default 300 ms).
void EnableMessageBoxAutomationFromEnvironment();
