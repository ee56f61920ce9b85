// Writes the README's tables of settings anew from the program's settings table:
//   quillmere_settings_tables README.md
// (scripts/settings-tables). A unit test fails while they differ.

#include "support/SettingsTables.h"

#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: quillmere_settings_tables README.md\n", stderr);
        return 2;
    }
    QFile readme(QString::fromLocal8Bit(argv[1]));
    if (!readme.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(readme.errorString()));
        return 1;
    }
    const QString before = QString::fromUtf8(readme.readAll());
    readme.close();
    const QString after = WithSettingsTables(before);
    if (after == before)
        return 0;
    if (!readme.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        readme.write(after.toUtf8()) < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(readme.errorString()));
        return 1;
    }
    return 0;
}
