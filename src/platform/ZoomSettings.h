#pragma once

// The zoom each window shows its pages at, remembered across starts: one small text file,
// $XDG_CONFIG_HOME/quillmere/zoom.conf (or ~/.config/quillmere/zoom.conf), with a line
// "<window>=<per cent>" for each window whose zoom is not 100 %:
//
//     main=125
//     document=90
//
// It is written whole, as the credential files are. A file that cannot be read or does not
// read as such lines is named once on standard error and taken as absent: every window starts
// at 100 %, and the next zoom the person chooses writes the file afresh. Nothing else depends
// on it. Thread: main.

#include <QHash>
#include <QString>

class ZoomSettings
{
public:
    // The program's one set, read from the file at the first call.
    static ZoomSettings &Instance();

    // The file in the user's configuration folder.
    static QString FilePath();

    // The zoom of `window` in per cent; 100 when none is remembered.
    int ZoomOf(const QString &window) const;
    // Remembers `percent` for `window` and writes the file. A file that cannot be written is
    // named on standard error; the zoom still holds for this run.
    void SetZoom(const QString &window, int percent);

    // What a file holds, by window; nothing, with why, when it is not such a file. Lines
    // "<name>=<per cent>" (a name of letters, digits and hyphens; 25 to 500 per cent), empty
    // lines and lines beginning with "#".
    static bool Parse(const QByteArray &text, QHash<QString, int> &zooms, QString &problem);

    // Forgets what was read, so that the next Instance reads the file again (a test's new run).
    static void Forget();

private:
    ZoomSettings();
    void write() const;

    QHash<QString, int> m_zooms;
};
