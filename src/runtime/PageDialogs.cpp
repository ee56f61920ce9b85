#include "runtime/PageDialogs.h"

#include "platform/MessageBoxes.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QWebEngineFullScreenRequest>
#include <QWindow>

namespace runtime_detail {

namespace {

const QString PageMessageTitle = QStringLiteral("پیام صفحه");
const QString PageQuestionTitle = QStringLiteral("پرسش صفحه");

// The session's answers to permission questions, by site and feature.
QHash<QString, bool> &permissionAnswers()
{
    static QHash<QString, bool> answers;
    return answers;
}

// What a page asks permission for: from Qt WebEngine 6.8 on, a permission's type, which also
// covers the clipboard and the local fonts.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
using PageFeature = QWebEnginePermission::PermissionType;
#else
using PageFeature = QWebEnginePage::Feature;
#endif

QString permissionKey(const QUrl &origin, PageFeature feature)
{
    return origin.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                           QUrl::RemoveFragment) +
           QLatin1Char('|') + QString::number(int(feature));
}

QString featureRequest(PageFeature feature)
{
    switch (feature) {
    case PageFeature::Notifications:
        return QStringLiteral("برای شما اعلان نشان دهد");
    case PageFeature::Geolocation:
        return QStringLiteral("موقعیت مکانی شما را بداند");
    case PageFeature::MediaAudioCapture:
        return QStringLiteral("از میکروفون شما استفاده کند");
    case PageFeature::MediaVideoCapture:
        return QStringLiteral("از دوربین شما استفاده کند");
    case PageFeature::MediaAudioVideoCapture:
        return QStringLiteral("از میکروفون و دوربین شما استفاده کند");
    case PageFeature::MouseLock:
        return QStringLiteral("نشانگر موس را در اختیار بگیرد");
    case PageFeature::DesktopVideoCapture:
        return QStringLiteral("تصویر صفحهٔ نمایش شما را ضبط کند");
    case PageFeature::DesktopAudioVideoCapture:
        return QStringLiteral("تصویر و صدای رایانهٔ شما را ضبط کند");
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    case PageFeature::ClipboardReadWrite:
        return QStringLiteral(
            "از حافظهٔ موقت (کلیپ‌بورد) شما بخواند و در آن بنویسد");
    case PageFeature::LocalFontsAccess:
        return QStringLiteral(
            "فهرست قلم‌های نصب‌شده روی رایانهٔ شما را ببیند");
    case PageFeature::Unsupported:
        break;
#endif
    }
    return QStringLiteral("به امکانی از رایانهٔ شما دسترسی داشته باشد");
}

// The engine's text for the question before leaving a page that asks to stay.
bool isLeavePageQuestion(const QString &message)
{
    return message == QCoreApplication::translate("QWebEnginePage",
                                                  "Are you sure you want to leave this page? "
                                                  "Changes that you made may not be saved.");
}

QStringList nameFiltersOf(const QStringList &acceptedMimeTypes)
{
    // The page names types (".pdf", "image/*", "image/png"); the chooser wants name patterns.
    QStringList patterns;
    const QMimeDatabase mimeDatabase;
    for (const QString &accepted : acceptedMimeTypes) {
        if (accepted.startsWith(QLatin1Char('.'))) {
            patterns.append(QLatin1Char('*') + accepted);
            continue;
        }
        if (accepted.endsWith(QLatin1String("/*"))) {
            const QString group = accepted.chopped(1);
            for (const QMimeType &type : mimeDatabase.allMimeTypes()) {
                if (type.name().startsWith(group))
                    patterns.append(type.globPatterns());
            }
            continue;
        }
        patterns.append(mimeDatabase.mimeTypeForName(accepted).globPatterns());
    }
    patterns.removeDuplicates();
    if (patterns.isEmpty())
        return {};
    return {QStringLiteral("پرونده‌های پذیرفته (%1)")
                .arg(patterns.join(QLatin1Char(' '))),
            QStringLiteral("همهٔ پرونده‌ها (*)")};
}

} // namespace

void ShowScriptAlert(QWidget *owner, const QString &message)
{
    ShowOwnedMessage(owner, PageMessageTitle, message);
}

bool AskScriptConfirm(QWidget *owner, const QString &message)
{
    if (isLeavePageQuestion(message)) {
        return AskQuestion(
            owner, PageQuestionTitle,
            QStringLiteral(
                "از این صفحه بیرون می‌روید؟ تغییراتی که داده‌اید شاید ذخیره نشده باشند."),
            QStringLiteral("بیرون رفتن"), QStringLiteral("ماندن"));
    }
    return AskQuestion(owner, PageQuestionTitle, message, QStringLiteral("تأیید"),
                       QStringLiteral("انصراف"));
}

bool AskScriptPrompt(QWidget *owner, const QString &message, const QString &defaultValue,
                     QString *result)
{
    QString text = defaultValue;
    if (!AskText(owner, PageQuestionTitle, message, text))
        return false;
    if (result)
        *result = text;
    return true;
}

QStringList ChoosePageFiles(QWidget *owner, QWebEnginePage::FileSelectionMode mode,
                            const QStringList &acceptedMimeTypes)
{
    TFileChoice choice = TFileChoice::OneFile;
    switch (mode) {
    case QWebEnginePage::FileSelectOpenMultiple:
        choice = TFileChoice::Files;
        break;
    case QWebEnginePage::FileSelectUploadFolder:
        choice = TFileChoice::Folder;
        break;
    case QWebEnginePage::FileSelectOpen:
    case QWebEnginePage::FileSelectSave:
        break;
    }
    return ChooseFiles(owner, choice, nameFiltersOf(acceptedMimeTypes));
}

void AnswerAuthentication(QWidget *owner, const QUrl &requestUrl, QAuthenticator *authenticator)
{
    QString text =
        QStringLiteral(
            "سایت %1 برای باز کردن این صفحه نام کاربری و گذرواژه می‌خواهد.")
            .arg(requestUrl.host());
    if (!authenticator->realm().isEmpty())
        text += QStringLiteral("\nپیام سایت: %1").arg(authenticator->realm());
    QString user = authenticator->user();
    QString password;
    if (!AskCredentials(owner, QStringLiteral("ورود به سایت"), text, user, password)) {
        *authenticator = QAuthenticator(); // declined: the engine cancels the request
        return;
    }
    authenticator->setUser(user);
    authenticator->setPassword(password);
}

namespace {

// The person's answer for the site and feature: asked the first time, remembered after.
bool grantsFeature(QWidget *owner, const QUrl &origin, PageFeature feature)
{
    const QString key = permissionKey(origin, feature);
    auto answer = permissionAnswers().constFind(key);
    if (answer != permissionAnswers().constEnd())
        return *answer;
    const bool granted = AskQuestion(
        owner, QStringLiteral("اجازهٔ دسترسی"),
        QStringLiteral("سایت %1 می‌خواهد %2. اجازه می‌دهید؟")
            .arg(origin.host(), featureRequest(feature)),
        QStringLiteral("اجازه می‌دهم"), QStringLiteral("اجازه نمی‌دهم"));
    permissionAnswers().insert(key, granted);
    return granted;
}

} // namespace

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
void AnswerPermission(QWidget *owner, const QWebEnginePermission &permission)
{
    if (grantsFeature(owner, permission.origin(), permission.permissionType()))
        permission.grant();
    else
        permission.deny();
}
#else
void AnswerFeaturePermission(QWebEnginePage *page, QWidget *owner, const QUrl &origin,
                             QWebEnginePage::Feature feature)
{
    const bool granted = grantsFeature(owner, origin, feature);
    page->setFeaturePermission(origin, feature,
                               granted ? QWebEnginePage::PermissionGrantedByUser
                                       : QWebEnginePage::PermissionDeniedByUser);
}
#endif

void AnswerFullScreen(QWidget *window, QWebEngineFullScreenRequest request)
{
    request.accept();
    if (!window)
        return;
    if (request.toggleOn()) {
        window->setProperty("quillmere.stateBeforeFullScreen", int(window->windowState()));
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
        return;
    }
    const QVariant before = window->property("quillmere.stateBeforeFullScreen");
    window->setWindowState(before.isValid() ? Qt::WindowStates(before.toInt())
                                            : window->windowState() & ~Qt::WindowFullScreen);
}

void PlaceEngineDialog(QWidget *dialog, QWidget *owner)
{
    if (!owner)
        return;
    if (QWindow *window = dialog->windowHandle(); window && owner->windowHandle())
        window->setTransientParent(owner->windowHandle());
    const QRect frame = owner->frameGeometry();
    dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

} // namespace runtime_detail
