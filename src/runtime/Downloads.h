#pragma once

// Internal to the browser component layer. Thread: main.
//
// A download a window lets through is saved in the desktop's download folder
// (QStandardPaths::DownloadLocation, which follows XDG_DOWNLOAD_DIR in user-dirs.dirs) under
// the name the server gave, made safe, and never over an existing file. It is written under a
// temporary name beside it and renamed only once complete, so that a download cut short never
// looks complete; one that fails leaves no file, and the window it came from says why. A saved
// one is announced in that window, with a way to open the file and to show its folder.

#include <QString>

class QWebEngineDownloadRequest;
class QWidget;

namespace runtime_detail {

// The server's name for a file, as a file name of the download folder: only its last path
// part, without control characters, leading dots or spaces, and at most 255 bytes (the
// extension kept); "download" when nothing is left.
QString SafeDownloadName(const QString &suggested);

// A name in `folder` that neither a file nor a download under way has: `name`, else
// "name (1).ext", "name (2).ext", ...
QString UnusedDownloadName(const QString &folder, const QString &name);

// The temporary name a download is written under until it is complete.
QString PartialDownloadName(const QString &name);

// Saves `download` (in `folder`, or the download folder when empty), announced in `owner`.
void SaveDownload(QWebEngineDownloadRequest *download, QWidget *owner,
                  const QString &folder = QString());

} // namespace runtime_detail
