#pragma once

#include <QString>

// Registers a font file for this program while it runs (a bare name resolves against the
// working directory). A missing or unreadable file has no effect. Returns whether the file
// was registered.
bool AddFontResource(const QString &fileName);

// Withdraws a font file registered by AddFontResource; nothing happens when it is not.
void RemoveFontResource(const QString &fileName);

// When a family is not installed, text in it is drawn in the first of these that is.
void SubstituteMissingFontFamily(const QString &family, const QStringList &substitutes);
