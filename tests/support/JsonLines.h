#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The objects of a log written one JSON object per line (what the program's automated dialogs,
// the stand-in proxy and the stand-in notification service record), in order; none when the
// file is not there yet.
QList<QJsonObject> ReadJsonLines(const QString &path);
