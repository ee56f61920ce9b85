#include "platform/StandardError.h"

#include <cstdio>

void PrintNote(const QString &line)
{
    const QByteArray text =
        (QStringLiteral("quillmere: ") + line + QLatin1Char('\n')).toLocal8Bit();
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}
