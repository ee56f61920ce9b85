#include "support/SettingsTables.h"

#include "platform/Settings.h"

namespace {

QString replacedBetween(const QString &text, const QString &opening, const QString &table)
{
    const QString closing = QStringLiteral("<!-- end of settings table -->");
    const qsizetype open = text.indexOf(opening);
    if (open < 0)
        return text;
    const qsizetype from = open + opening.size() + 1; // after the marker's line
    const qsizetype to = text.indexOf(closing, from);
    if (to < 0)
        return text;
    return text.left(from) + table + text.mid(to);
}

} // namespace

QString WithSettingsTables(const QString &readme)
{
    QString made = replacedBetween(readme, QStringLiteral("<!-- settings table: program -->"),
                                   SettingsMarkdownTable(SettingSection::Program));
    return replacedBetween(made, QStringLiteral("<!-- settings table: test automation -->"),
                           SettingsMarkdownTable(SettingSection::TestAutomation));
}
