#pragma once

#include <QString>

// The README's tables of settings are made from the program's settings table. Each stands
// between a line "<!-- settings table: program -->" (or "... test automation -->") and the
// line "<!-- end of settings table -->".

// `readme` with each marked table made anew; the same text when it holds them already.
QString WithSettingsTables(const QString &readme);
