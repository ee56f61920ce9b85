#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

// The desktop as a user meets it: what the monitor (the X display in DISPLAY) shows, and the
// real pointer and keyboard there. Whatever runs the session (a window manager, a compositor
// drawing into a window of that display) is behind it, so that a walk reads the same pictures
// and gives the same input on every desktop.
class DesktopScreen
{
public:
    DesktopScreen();
    ~DesktopScreen();
    DesktopScreen(const DesktopScreen &) = delete;
    DesktopScreen &operator=(const DesktopScreen &) = delete;

    QImage shot() const;

    // Real input, through the X server's test extension (xdotool).
    void click(QPoint at) const;
    // Presses at `from`, moves the pointer to `to` in a few steps and releases there.
    void drag(QPoint from, QPoint to) const;
    // The same with `key` (an X key name, such as Super_L) held down meanwhile, as a
    // compositor's own move is started.
    void dragHolding(const QString &key, QPoint from, QPoint to) const;
    // Asks the window manager to move the X window titled `title` by `by`, as a pager does.
    void moveWindow(const QString &title, QPoint by) const;
    // Asks the topmost window under `at` to close, the message a window manager sends when
    // its close button is clicked; for a display without one. False when no window is there.
    bool closeWindowAt(QPoint at) const;
    // Types text with the keyboard layout `layout` (an XKB layout name) in force.
    void type(const QString &text, const QString &layout) const;

private:
    void xdotool(const QStringList &arguments) const;
    QStringList pointerTo(QPoint at) const;
    QStringList dragArguments(QPoint from, QPoint to) const;

    struct Connection;
    Connection *m_connection;
};

// A picture of ours as it should appear on the screen wherever it is drawn unchanged: its
// opaque pixels, apart from the parts that windows cover with controls.
class ScreenPicture
{
public:
    ScreenPicture(const QImage &picture, const QList<QRect> &covered = {});

    // Where the picture's top-left corner is on the screen; none when it is not shown.
    std::optional<QPoint> findIn(const QImage &screen) const;
    // Whether the picture still shows at `origin` where nothing lies over it: outside `over`.
    bool showsAt(const QImage &screen, QPoint origin, const QRect &over) const;

private:
    QImage m_picture;
    QList<QPoint> m_anchors;
};

// The smallest rectangle holding every pixel of exactly `rgb` inside `area` (the whole screen
// when empty); none when there are fewer than `leastPixels`.
std::optional<QRect> FindColour(const QImage &screen, QRgb rgb, QRect area = {},
                                int leastPixels = 40);

// The rectangles around each connected area of exactly `rgb` (of `leastPixels` pixels or
// more), largest first.
QList<QRect> FindColourAreas(const QImage &screen, QRgb rgb, int leastPixels = 40);

// Whether `seen` is the desktop's background `background`, plain or darkened by a shadow
// that the desktop draws around windows.
bool ShowsBackground(QRgb seen, QRgb background);
