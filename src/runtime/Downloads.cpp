#include "runtime/Downloads.h"

#include "platform/MessageBoxes.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWidget>

namespace runtime_detail {

namespace {

constexpr qsizetype MostNameBytes = 255;
constexpr qsizetype MostExtensionCharacters = 16;

const QString NoticeTitle = QStringLiteral("دریافت فایل");

// Characters that would hide what a name says: controls, and the marks that reorder the text
// around them (which can make "doc.exe" read as another extension).
bool hidesText(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || (u >= 0x202a && u <= 0x202e) ||
           (u >= 0x2066 && u <= 0x2069) || u == 0x200e || u == 0x200f;
}

// ".csv" of "report.csv"; empty for a name without one.
QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.size() - dot > MostExtensionCharacters)
        return {};
    return name.mid(dot);
}

// The stem shortened, whole characters at a time, until the name fits in the file system's
// bytes.
QString fittedName(QString stem, const QString &extension)
{
    while (!stem.isEmpty() && (stem + extension).toUtf8().size() > MostNameBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem.isEmpty() ? QStringLiteral("download") + extension : stem + extension;
}

QString numberedName(const QString &name, int number)
{
    if (number == 0)
        return name;
    const QString extension = extensionOf(name);
    const QString stem = name.left(name.size() - extension.size());
    return fittedName(stem, QStringLiteral(" (%1)").arg(number) + extension);
}

// The name read as one piece inside a right-to-left sentence, whatever its own direction.
QString isolated(const QString &text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

QString failureReason(const QWebEngineDownloadRequest *download)
{
    using Reason = QWebEngineDownloadRequest::DownloadInterruptReason;
    switch (download->interruptReason()) {
    case Reason::FileNoSpace:
        return QStringLiteral("دیسک پر است");
    case Reason::FileTooLarge:
        return QStringLiteral("فایل برای این دیسک بیش از اندازه بزرگ است");
    case Reason::FileAccessDenied:
    case Reason::FileFailed:
    case Reason::FileTransientError:
        return QStringLiteral("نوشتن در پوشه دریافت‌ها ممکن نشد");
    case Reason::FileNameTooLong:
        return QStringLiteral("نام فایل بیش از اندازه بلند است");
    case Reason::FileTooShort:
    case Reason::FileHashMismatch:
    case Reason::ServerFailed:
    case Reason::ServerBadContent:
        return QStringLiteral("سرور فایل را کامل نفرستاد");
    case Reason::NetworkFailed:
    case Reason::NetworkTimeout:
    case Reason::NetworkDisconnected:
    case Reason::NetworkServerDown:
    case Reason::NetworkInvalidRequest:
    case Reason::ServerUnreachable:
        return QStringLiteral("اتصال با سرور قطع شد");
    default:
        return QStringLiteral("دریافت کامل نشد");
    }
}

// What went wrong, in Persian, with the engine's own words for support.
QString failureText(const QString &name, const QWebEngineDownloadRequest *download)
{
    return QStringLiteral("فایل %1 دریافت نشد: %2. (%3)")
        .arg(isolated(name), failureReason(download), download->interruptReasonString());
}

QString renameFailureText(const QString &name)
{
    return QStringLiteral(
               "فایل %1 دریافت شد ولی در پوشه دریافت‌ها نام نگرفت.")
        .arg(isolated(name));
}

void tellSaved(QWidget *owner, const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    const QString text = QStringLiteral("فایل %1 در پوشه %2 ذخیره شد.")
                             .arg(isolated(name), isolated(QDir::toNativeSeparators(folder)));
    QMessageBox box(QMessageBox::Information, NoticeTitle, text, QMessageBox::NoButton, owner);
    box.setWindowTitle(NoticeTitle);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setWindowModality(Qt::WindowModal);
    box.setTextFormat(Qt::PlainText);
    QPushButton *open = box.addButton(QStringLiteral("باز کردن فایل"), QMessageBox::AcceptRole);
    QPushButton *showFolder = box.addButton(QStringLiteral("نمایش پوشه"), QMessageBox::ActionRole);
    QPushButton *close = box.addButton(QStringLiteral("بستن"), QMessageBox::RejectRole);
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    RunAutomatedDialog(
        box, {NoticeTitle, text, QMessageBox::Information},
        [open, close](QDialog &) { (CurrentAutomatedAnswers().yes ? open : close)->click(); });
    if (box.clickedButton() == open)
        ShellOpenLocal(path);
    else if (box.clickedButton() == showFolder)
        ShellOpenLocal(folder);
}

// The complete file under its own name: the first of name, "name (1).ext", ... that nobody
// has taken meanwhile. A rename never replaces a file. Empty when the file cannot be renamed.
QString renameComplete(const QString &folder, const QString &partial, const QString &name)
{
    const QDir dir(folder);
    for (int number = 0; number < 10000; ++number) {
        const QString candidate = numberedName(name, number);
        if (QFileInfo::exists(dir.filePath(candidate)))
            continue;
        if (QFile::rename(dir.filePath(partial), dir.filePath(candidate)))
            return candidate;
        if (!QFileInfo::exists(dir.filePath(partial)))
            return {};
    }
    return {};
}

// The partial file and any file of the engine's own beside it ("<partial>.download", which it
// writes in place of the partial file when the partial file cannot grow).
void removePartial(const QString &directory, const QString &partial)
{
    const QDir dir(directory);
    QFile::remove(dir.filePath(partial));
    for (const QString &engineFile :
         dir.entryList({partial + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(engineFile));
}

} // namespace

QString SafeDownloadName(const QString &suggested)
{
    QString name = suggested;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    name.removeIf(hidesText);
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("download");
    const QString extension = extensionOf(name);
    return fittedName(name.left(name.size() - extension.size()), extension);
}

QString PartialDownloadName(const QString &name)
{
    return name + QStringLiteral(".part");
}

QString UnusedDownloadName(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    for (int number = 0;; ++number) {
        const QString candidate = numberedName(name, number);
        if (!QFileInfo::exists(dir.filePath(candidate)) &&
            !QFileInfo::exists(dir.filePath(PartialDownloadName(candidate))))
            return candidate;
    }
}

namespace {

// Where a download is being written. The engine hands a download over again when it resumes
// one that was cut short (a request object of its own, with the same id): it goes on in the
// same place, and only the newest object reports.
struct Placement
{
    QString directory;
    QString name;
    QPointer<QWebEngineDownloadRequest> reporter;
};

QHash<quint32, Placement> &placements()
{
    static QHash<quint32, Placement> placed;
    return placed;
}

void reportEnd(QWebEngineDownloadRequest *download, QWidget *owner, const Placement &placement)
{
    const QString partial = PartialDownloadName(placement.name);
    QPointer<QWidget> window(owner);
    QObject::connect(
        download, &QWebEngineDownloadRequest::stateChanged, download,
        [download, window, placement, partial](QWebEngineDownloadRequest::DownloadState state) {
            switch (state) {
            case QWebEngineDownloadRequest::DownloadCompleted: {
                const QString saved = renameComplete(placement.directory, partial, placement.name);
                // Told from the event loop: the engine's own signal is not the place for a
                // dialog's loop.
                QTimer::singleShot(0, download, [window, placement, saved] {
                    if (saved.isEmpty())
                        ShowOwnedMessage(window, NoticeTitle, renameFailureText(placement.name));
                    else
                        tellSaved(window, placement.directory, saved);
                });
                break;
            }
            case QWebEngineDownloadRequest::DownloadInterrupted: {
                removePartial(placement.directory, partial);
                const QString text = failureText(placement.name, download);
                QTimer::singleShot(0, download, [download, window, text, placement, partial] {
                    // The engine may keep its partial file for a resumption that never comes.
                    download->cancel();
                    removePartial(placement.directory, partial);
                    ShowOwnedMessage(window, NoticeTitle, text);
                });
                break;
            }
            case QWebEngineDownloadRequest::DownloadCancelled:
                removePartial(placement.directory, partial);
                break;
            default:
                break;
            }
        });
}

} // namespace

void SaveDownload(QWebEngineDownloadRequest *download, QWidget *owner, const QString &folder)
{
    auto known = placements().find(download->id());
    if (known == placements().end()) {
        Placement placement;
        placement.directory =
            folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                             : folder;
        QDir().mkpath(placement.directory);
        placement.name = UnusedDownloadName(placement.directory,
                                            SafeDownloadName(download->suggestedFileName()));
        // Taken at once, so that a second download of the same name picks another one.
        QFile reserved(QDir(placement.directory).filePath(PartialDownloadName(placement.name)));
        if (reserved.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            reserved.close();
        known = placements().insert(download->id(), placement);
    } else if (known->reporter && known->reporter != download) {
        QObject::disconnect(known->reporter, &QWebEngineDownloadRequest::stateChanged, nullptr,
                            nullptr);
    }
    known->reporter = download;
    reportEnd(download, owner, *known);
    download->setDownloadDirectory(known->directory);
    download->setDownloadFileName(PartialDownloadName(known->name));
    download->accept();
}

} // namespace runtime_detail
