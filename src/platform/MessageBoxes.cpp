#include "platform/MessageBoxes.h"

#include "platform/Application.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace {

MessageBoxObserver automationObserver;
int automationCloseAfterMs = 0;

void automate(QMessageBox &box)
{
    if (!automationObserver)
        return;
    QPointer<QMessageBox> guarded(&box);
    // Runs inside the box's own event loop, once it is on screen.
    QTimer::singleShot(0, &box, [guarded] {
        if (!guarded)
            return;
        automationObserver({guarded->windowTitle(), guarded->text(), guarded->icon()});
        QTimer::singleShot(automationCloseAfterMs, guarded, [guarded] {
            if (guarded)
                guarded->button(QMessageBox::Ok)->click();
        });
    });
}

int runBox(const QString &title, const QString &text, QMessageBox::Icon icon, bool stayOnTop)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, ApplicationMainWindow());
    box.setTextFormat(Qt::PlainText);
    if (stayOnTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    automate(box);
    return box.exec();
}

QString iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical:
        return QStringLiteral("error");
    case QMessageBox::Warning:
        return QStringLiteral("warning");
    case QMessageBox::Information:
        return QStringLiteral("information");
    case QMessageBox::Question:
        return QStringLiteral("question");
    case QMessageBox::NoIcon:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

QString WithReportFullStop(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void ShowPlainMessage(const QString &text)
{
    runBox(ApplicationTitle(), text, QMessageBox::NoIcon, false);
}

void ShowErrorReport(const QString &message)
{
    runBox(ApplicationTitle(), WithReportFullStop(message), QMessageBox::Critical, false);
}

void ShowMessageBox(const QString &title, const QString &text, QMessageBox::Icon icon,
                    bool stayOnTop)
{
    runBox(title, text, icon, stayOnTop);
}

void RunHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        ShowErrorReport(QString::fromUtf8(error.what()));
    }
}

void SetMessageBoxAutomation(MessageBoxObserver observer, int closeAfterMs)
{
    automationObserver = std::move(observer);
    automationCloseAfterMs = closeAfterMs;
}

void EnableMessageBoxAutomationFromEnvironment()
{
    const QString logPath = qEnvironmentVariable("QUILLMERE_DIALOG_LOG");
    if (logPath.isEmpty())
        return;
    bool ok = false;
    int closeAfter = qEnvironmentVariableIntValue("QUILLMERE_DIALOG_CLOSE_MS", &ok);
    if (!ok)
        closeAfter = 300;
    SetMessageBoxAutomation(
        [logPath](const ShownMessageBox &box) {
            QFile log(logPath);
            if (!log.open(QIODevice::Append))
                return;
            const QJsonObject line{{QStringLiteral("title"), box.title},
                                   {QStringLiteral("text"), box.text},
                                   {QStringLiteral("icon"), iconName(box.icon)}};
            log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        },
        closeAfter);
}
