#include "platform/Fonts.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace {
QHash<QString, int> &registeredFonts()
{
    static QHash<QString, int> fonts;
    return fonts;
}
} // namespace

bool AddFontResource(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (registeredFonts().contains(path))
        return true;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return false;
    registeredFonts().insert(path, id);
    return true;
}

void RemoveFontResource(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    const auto found = registeredFonts().constFind(path);
    if (found == registeredFonts().constEnd())
        return;
    QFontDatabase::removeApplicationFont(found.value());
    registeredFonts().remove(path);
}

void SubstituteMissingFontFamily(const QString &family, const QStringList &substitutes)
{
    QStringList installed;
    for (const QString &candidate : substitutes) {
        if (QFontDatabase::hasFamily(candidate))
            installed.append(candidate);
    }
    QFont::removeSubstitutions(family);
    QFont::insertSubstitutions(family, installed);
}
