#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

// Windows that reach the screen in the order they are shown, so that the last one ends up in
// front: Wayland compositors, and the window managers that run inside them for X11 programs,
// do not let a program raise its own window over another afterwards. Once a window is
// expected (`expect`), what is to be shown after it (`afterShown`) waits until it has been
// shown (`show`) and, where the window system stacks windows by their first frames
// (Xwayland), until the compositor has it in place: until it has the focus the compositor
// gives a window it puts on the screen, or has been drawn a little while; at most `boundMs`
// from the expectation.
//
// Threads: main thread only.
class ShowOrder : public QObject
{
    Q_OBJECT
public:
    ShowOrder(QObject *parent, int boundMs);

    // What is passed to `afterShown` from now on waits for `window`, unless it is shown
    // already.
    void expect(QWidget *window);
    // Has `show` show the expected window, without the window taking the focus: the window
    // that comes after it takes the focus.
    void show(QWidget *window, const std::function<void()> &show);
    // Where the window system stacks windows by their first frames, `front`, shown after
    // `behind`, may still end up behind it: for `boundMs`, when `behind` becomes the active
    // window while `front` is shown and is not, `front` is shown afresh, which puts it in
    // front (a window just put on the screen goes in front of the others).
    void keepInFront(QWidget *front, QWidget *behind, int boundMs);
    // Runs `work` at once, or once the expected window is on the screen.
    void afterShown(std::function<void()> work);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release();
    void checkOnScreen();

    // How long a window's first frame is given to reach the compositor once drawn.
    static constexpr int FrameReachesCompositorMs = 60;

    QPointer<QWidget> m_expected;
    QPointer<QWidget> m_front;
    QPointer<QWidget> m_behind;
    QElapsedTimer m_keepingInFront;
    int m_keepInFrontMs = 0;
    std::vector<std::function<void()>> m_held;
    QTimer m_bound;
    QTimer m_frameReachesCompositor;
};
