#pragma once

#include <QString>

// The remembered credentials: two one-line text files in the working directory.
inline constexpr const char *MobileNumberFileName = "ceflibu.dll";
inline constexpr const char *PasswordFileName = "ceflibp.dll";

// Creates the file or cuts it to zero length and writes `text` as one line in the system's
// code page, followed by CR LF. Throws InOutError.
void SaveTextLine(const QString &fileName, const QString &text);

// Reads the existing file line by line to its end and returns the last line read; empty when
// the file holds no line. LF and CR LF end a line, a lone CR is dropped, a last line without
// an end is read whole. Throws InOutError.
QString LoadLastTextLine(const QString &fileName);

// The password's line: empty for an empty password, else Base64 (with padding, without line
// breaks) of the password's UTF-8 bytes protected for the current user. Throws
// ProtectionError when the protection is not available.
QString ProtectPassword(const QString &password);

// The password from a stored line. A line that is not Base64, or that this user's protection
// rejects, is taken to be a plain password stored earlier and comes back unchanged.
QString UnprotectPassword(const QString &line);
