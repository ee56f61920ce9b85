#include "platform/ZoomSettings.h"

#include "platform/FileWriting.h"
#include "platform/InOutError.h"
#include "platform/StandardError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace {

QString configFolder()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    const QString home = !xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg))
                             ? QString::fromLocal8Bit(xdg)
                             : QDir::homePath() + QStringLiteral("/.config");
    return home + QStringLiteral("/quillmere");
}

std::unique_ptr<ZoomSettings> &instance()
{
    static std::unique_ptr<ZoomSettings> settings;
    return settings;
}

bool isWindowName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]+$"));
    return pattern.match(name).hasMatch();
}

} // namespace

ZoomSettings &ZoomSettings::Instance()
{
    if (!instance())
        instance().reset(new ZoomSettings());
    return *instance();
}

void ZoomSettings::Forget()
{
    instance().reset();
}

QString ZoomSettings::FilePath()
{
    return configFolder() + QStringLiteral("/zoom.conf");
}

bool ZoomSettings::Parse(const QByteArray &text, QHash<QString, int> &zooms, QString &problem)
{
    zooms.clear();
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = line.left(equals).trimmed();
        bool isNumber = false;
        const int percent = line.mid(equals + 1).trimmed().toInt(&isNumber);
        if (equals < 0 || !isWindowName(name) || !isNumber || percent < 25 || percent > 500) {
            problem =
                QStringLiteral("line %1 is not \"<window>=<per cent from 25 to 500>\"").arg(i + 1);
            zooms.clear();
            return false;
        }
        zooms.insert(name, percent);
    }
    return true;
}

ZoomSettings::ZoomSettings()
{
    const QString path = FilePath();
    QFile file(path);
    if (!file.exists())
        return;
    QString problem;
    if (!QFileInfo(path).isFile())
        problem = QStringLiteral("it is not a regular file");
    else if (!file.open(QIODevice::ReadOnly))
        problem = file.errorString();
    else if (file.size() > 64 * 1024)
        problem = QStringLiteral("it is larger than 64 KiB");
    else
        Parse(file.readAll(), m_zooms, problem);
    if (!problem.isEmpty())
        PrintNote(QStringLiteral("the zoom file %1 cannot be used (%2); every window starts at "
                                 "100 % until a zoom is chosen again.")
                      .arg(path, problem));
}

int ZoomSettings::ZoomOf(const QString &window) const
{
    return m_zooms.value(window, 100);
}

void ZoomSettings::SetZoom(const QString &window, int percent)
{
    if (ZoomOf(window) == percent)
        return;
    if (percent == 100)
        m_zooms.remove(window);
    else
        m_zooms.insert(window, percent);
    write();
}

void ZoomSettings::write() const
{
    QStringList names = m_zooms.keys();
    std::sort(names.begin(), names.end());
    QByteArray text;
    for (const QString &name : names)
        text += name.toUtf8() + '=' + QByteArray::number(m_zooms.value(name)) + '\n';
    const QString folder = configFolder();
    try {
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
            throw InOutError::writingFile(ENOENT, folder);
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        WriteWholeFile(FilePath(), text);
    } catch (const InOutError &error) {
        PrintNote(QStringLiteral("the zoom cannot be remembered: %1.").arg(error.message()));
    }
}
