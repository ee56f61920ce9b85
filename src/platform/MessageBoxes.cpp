#include "platform/MessageBoxes.h"

#include "platform/Application.h"
#include "platform/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

MessageBoxObserver automationObserver;
int automationCloseAfterMs = 0;
AutomatedAnswers automationAnswers;

void automate(QMessageBox &box)
{
    if (!automationObserver)
        return;
    QPointer<QMessageBox> guarded(&box);
    // Runs inside the box's own event loop, once it is on screen.
    QTimer::singleShot(0, &box, [guarded] {
        if (!guarded)
            return;
        QWidget *owner = guarded->parentWidget() ? guarded->parentWidget()->window() : nullptr;
        automationObserver({guarded->windowTitle(), guarded->text(), guarded->icon(), owner});
        QTimer::singleShot(automationCloseAfterMs, guarded, [guarded] {
            if (guarded)
                guarded->button(QMessageBox::Ok)->click();
        });
    });
}

bool canOwnBoxes(const QWidget *window)
{
    return window && window->isVisible() && !window->testAttribute(Qt::WA_DontShowOnScreen) &&
           window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip;
}

// The window a box of the program's own belongs to: the one the user is working in, whose
// handler raised it, else the main window while it is shown, else any window of the program
// on the screen. The box is transient for it, so that a compositor that places windows itself
// (Wayland) puts the box over that window, never over a hidden one.
QWidget *boxOwner()
{
    if (QWidget *active = QApplication::activeWindow(); canOwnBoxes(active))
        return active;
    if (QWidget *main = ApplicationMainWindow(); canOwnBoxes(main))
        return main;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto shown = std::find_if(windows.begin(), windows.end(), canOwnBoxes);
    return shown != windows.end() ? *shown : nullptr;
}

QWidget *dialogOwner(QWidget *owner)
{
    return owner ? owner->window() : boxOwner();
}

int runBox(const QString &title, const QString &text, QMessageBox::Icon icon, bool stayOnTop)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, boxOwner());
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

void prepareOwnedDialog(QDialog &dialog, const QString &title)
{
    dialog.setWindowTitle(title);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setWindowModality(Qt::WindowModal);
}

} // namespace

void SetAutomatedAnswers(const AutomatedAnswers &answers)
{
    automationAnswers = answers;
}

const AutomatedAnswers &CurrentAutomatedAnswers()
{
    return automationAnswers;
}

bool DialogAutomationEnabled()
{
    return bool(automationObserver);
}

int RunAutomatedDialog(QDialog &dialog, const ShownMessageBox &shown,
                       const std::function<void(QDialog &)> &answer)
{
    if (automationObserver) {
        QPointer<QDialog> guarded(&dialog);
        QTimer::singleShot(0, &dialog, [guarded, shown, answer] {
            if (!guarded)
                return;
            ShownMessageBox withOwner = shown;
            withOwner.owner = guarded->parentWidget() ? guarded->parentWidget()->window() : nullptr;
            automationObserver(withOwner);
            QTimer::singleShot(automationCloseAfterMs, guarded, [guarded, answer] {
                if (guarded)
                    answer(*guarded);
            });
        });
    }
    return dialog.exec();
}

void ShowOwnedMessage(QWidget *owner, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, dialogOwner(owner));
    prepareOwnedDialog(box, title);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("تأیید"));
    RunAutomatedDialog(box, {title, text, QMessageBox::Information},
                       [](QDialog &dialog) { dialog.accept(); });
}

bool AskQuestion(QWidget *owner, const QString &title, const QString &text, const QString &yes,
                 const QString &no)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, dialogOwner(owner));
    prepareOwnedDialog(box, title);
    box.setTextFormat(Qt::PlainText);
    QPushButton *yesButton = box.addButton(yes, QMessageBox::YesRole);
    QPushButton *noButton = box.addButton(no, QMessageBox::NoRole);
    box.setDefaultButton(noButton);
    box.setEscapeButton(noButton);
    RunAutomatedDialog(box, {title, text, QMessageBox::Question}, [yesButton, noButton](QDialog &) {
        (automationAnswers.yes ? yesButton : noButton)->click();
    });
    return box.clickedButton() == yesButton;
}

bool AskText(QWidget *owner, const QString &title, const QString &label, QString &text)
{
    QInputDialog dialog(dialogOwner(owner));
    prepareOwnedDialog(dialog, title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setOkButtonText(QStringLiteral("تأیید"));
    dialog.setCancelButtonText(QStringLiteral("انصراف"));
    const int result =
        RunAutomatedDialog(dialog, {title, label, QMessageBox::Question}, [](QDialog &shown) {
            auto &input = static_cast<QInputDialog &>(shown);
            if (!automationAnswers.yes) {
                input.reject();
                return;
            }
            input.setTextValue(automationAnswers.text);
            input.accept();
        });
    if (result != QDialog::Accepted)
        return false;
    text = dialog.textValue();
    return true;
}

bool AskCredentials(QWidget *owner, const QString &title, const QString &text, QString &user,
                    QString &password, const CredentialsAnswered &answered)
{
    QDialog dialog(dialogOwner(owner));
    prepareOwnedDialog(dialog, title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *message = new QLabel(text, &dialog);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto *form = new QFormLayout;
    auto *userEdit = new QLineEdit(user, &dialog);
    auto *passwordEdit = new QLineEdit(&dialog);
    passwordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("نام کاربری"), userEdit);
    form->addRow(QStringLiteral("گذرواژه"), passwordEdit);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("ورود"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("انصراف"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (answered) {
        QObject::connect(
            &dialog, &QDialog::finished, &dialog, [&answered, userEdit, passwordEdit](int result) {
                answered(result == QDialog::Accepted, userEdit->text(), passwordEdit->text());
            });
    }
    const int result = RunAutomatedDialog(dialog, {title, text, QMessageBox::Question},
                                          [userEdit, passwordEdit](QDialog &shown) {
                                              if (!automationAnswers.yes) {
                                                  shown.reject();
                                                  return;
                                              }
                                              userEdit->setText(automationAnswers.user);
                                              passwordEdit->setText(automationAnswers.password);
                                              shown.accept();
                                          });
    if (result != QDialog::Accepted)
        return false;
    user = userEdit->text();
    password = passwordEdit->text();
    return true;
}

QStringList ChooseFiles(QWidget *owner, TFileChoice choice, const QStringList &nameFilters)
{
    QFileDialog dialog(dialogOwner(owner));
    QString title;
    switch (choice) {
    case TFileChoice::OneFile:
        title = QStringLiteral("انتخاب پرونده");
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case TFileChoice::Files:
        title = QStringLiteral("انتخاب پرونده‌ها");
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case TFileChoice::Folder:
        title = QStringLiteral("انتخاب پوشه");
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    prepareOwnedDialog(dialog, title);
    // The desktop's own chooser would not be owned by the window, nor automated.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!nameFilters.isEmpty())
        dialog.setNameFilters(nameFilters);
    QStringList automated;
    const int result = RunAutomatedDialog(dialog, {title, QString(), QMessageBox::NoIcon},
                                          [&automated](QDialog &shown) {
                                              automated = automationAnswers.files;
                                              if (automated.isEmpty()) {
                                                  shown.reject();
                                                  return;
                                              }
                                              // The file dialog's accept() checks what its
                                              // own view has selected; the answer comes
                                              // from the automation instead.
                                              shown.done(QDialog::Accepted);
                                          });
    if (result != QDialog::Accepted)
        return {};
    if (!automated.isEmpty())
        return automated;
    QStringList chosen = dialog.selectedFiles();
    if (choice == TFileChoice::OneFile && chosen.size() > 1)
        chosen = chosen.mid(0, 1);
    return chosen;
}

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
    const std::optional<DialogAutomationSettings> automation = DialogAutomationSetting();
    if (!automation)
        return;
    AutomatedAnswers answers;
    answers.yes = automation->answerYes;
    answers.text = automation->text;
    answers.user = automation->user;
    answers.password = automation->password;
    answers.files = automation->files;
    answers.printTo = automation->printTo;
    SetAutomatedAnswers(answers);
    const QString logPath = automation->logFile;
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
        automation->closeAfterMs);
}
