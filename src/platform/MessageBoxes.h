#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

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
    // The window the box belongs to and is transient for: for the program's own boxes the
    // window the user was working in; none when no window of the program was on the screen.
    QWidget *owner = nullptr;
};
using MessageBoxObserver = std::function<void(const ShownMessageBox &)>;

// In-process automation (tests). An empty observer turns it off.
void SetMessageBoxAutomation(MessageBoxObserver observer, int closeAfterMs);

// Questions and choosers that the program asks on behalf of a window. Each is modal, owned
// by `owner` (and so centred on it), laid out right to left, and automated like the message
// boxes: recorded, then answered with the automation's answers below after the delay.
struct AutomatedAnswers
{
    bool yes = false;
    QString text;
    QString user;
    QString password;
    QStringList files;
    // Printing: the PDF file a print goes to; empty: the print preview is closed unprinted.
    QString printTo;
};
// In-process answers (tests); an unattended run's come from the settings QUILLMERE_DIALOG_*
// (platform/Settings.h).
void SetAutomatedAnswers(const AutomatedAnswers &answers);
const AutomatedAnswers &CurrentAutomatedAnswers();
bool DialogAutomationEnabled();

// A message with one OK button.
void ShowOwnedMessage(QWidget *owner, const QString &title, const QString &text);
// A question with two buttons; true for the first.
bool AskQuestion(QWidget *owner, const QString &title, const QString &text, const QString &yes,
                 const QString &no);
// A line of text; false when cancelled.
bool AskText(QWidget *owner, const QString &title, const QString &label, QString &text);
// A user name and password; false when cancelled. `answered`, when given, learns the answer
// as soon as the dialog closes, before this returns: a nested event loop run meanwhile (a
// caller waiting for the same answer) gets it without waiting for this call's return.
using CredentialsAnswered =
    std::function<void(bool given, const QString &user, const QString &password)>;
bool AskCredentials(QWidget *owner, const QString &title, const QString &text, QString &user,
                    QString &password, const CredentialsAnswered &answered = {});

enum class TFileChoice
{
    OneFile,
    Files,
    Folder,
};
// Files or a folder chosen by the user; empty when cancelled.
QStringList ChooseFiles(QWidget *owner, TFileChoice choice, const QStringList &nameFilters);

// Runs a dialog of the program modally; with automation on it is recorded as `shown` and,
// after the delay, `answer` is called (which closes it).
int RunAutomatedDialog(QDialog &dialog, const ShownMessageBox &shown,
                       const std::function<void(QDialog &)> &answer);

// Automation from the settings: QUILLMERE_DIALOG_LOG names a file that receives one JSON line
// per box; QUILLMERE_DIALOG_CLOSE_MS sets the delay before OK, the other QUILLMERE_DIALOG_*
// settings the answers.
void EnableMessageBoxAutomationFromEnvironment();
