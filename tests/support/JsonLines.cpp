#include "support/JsonLines.h"

#include <QFile>
#include <QJsonDocument>

QList<QJsonObject> ReadJsonLines(const QString &path)
{
    QList<QJsonObject> objects;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return objects;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            objects.append(QJsonDocument::fromJson(line).object());
    }
    return objects;
}
