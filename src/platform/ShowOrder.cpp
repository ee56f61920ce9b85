#include "platform/ShowOrder.h"

#include "platform/WindowSystem.h"

#include <QEvent>
#include <QScreen>
#include <QWindow>

ShowOrder::ShowOrder(QObject *parent, int boundMs) : QObject(parent)
{
    m_bound.setSingleShot(true);
    m_bound.setInterval(boundMs);
    connect(&m_bound, &QTimer::timeout, this, &ShowOrder::release);
    m_frameReachesCompositor.setSingleShot(true);
    m_frameReachesCompositor.setInterval(FrameReachesCompositorMs);
    connect(&m_frameReachesCompositor, &QTimer::timeout, this, &ShowOrder::release);
}

void ShowOrder::expect(QWidget *window)
{
    if (!window || window->isVisible() || m_expected)
        return;
    m_expected = window;
    m_bound.start();
}

void ShowOrder::show(QWidget *window, const std::function<void()> &show)
{
    if (!window || window->isVisible())
        return;
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (window != m_expected)
        return;
    // A show that did not happen (an error in the window's show handler) holds nothing back,
    // and where windows stack in the order they are shown nothing needs to wait.
    if (!window->isVisible() || !WindowSystemStacksByFirstFrame() || !window->windowHandle()) {
        release();
        return;
    }
    window->installEventFilter(this);
    window->windowHandle()->installEventFilter(this);
}

void ShowOrder::afterShown(std::function<void()> work)
{
    if (!m_expected) {
        work();
        return;
    }
    m_held.push_back(std::move(work));
}

void ShowOrder::keepInFront(QWidget *front, QWidget *behind, int boundMs)
{
    if (!WindowSystemStacksByFirstFrame() || !front || !behind)
        return;
    if (m_behind)
        m_behind->removeEventFilter(this);
    m_front = front;
    m_behind = behind;
    m_keepInFrontMs = boundMs;
    m_keepingInFront.start();
    behind->installEventFilter(this);
}

bool ShowOrder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_behind && event->type() == QEvent::WindowActivate) {
        if (m_keepingInFront.elapsed() > m_keepInFrontMs) {
            m_behind->removeEventFilter(this);
            m_behind = nullptr;
        } else if (m_front && m_front->isVisible() && !m_front->isActiveWindow()) {
            QMetaObject::invokeMethod(
                this,
                [front = m_front] {
                    if (!front || !front->isVisible())
                        return;
                    front->hide();
                    front->show();
                    front->activateWindow();
                },
                Qt::QueuedConnection);
        }
    }
    const bool expected =
        m_expected && (watched == m_expected || watched == m_expected->windowHandle());
    if (expected && event->type() == QEvent::WindowActivate) {
        // A compositor that gives the focus to a window it puts on the screen has it in place.
        QMetaObject::invokeMethod(
            this,
            [this, window = m_expected] {
                if (window && window == m_expected)
                    release();
            },
            Qt::QueuedConnection);
    } else if (expected && event->type() == QEvent::Expose) {
        QMetaObject::invokeMethod(this, &ShowOrder::checkOnScreen, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ShowOrder::checkOnScreen()
{
    QWidget *window = m_expected;
    if (!window || !window->windowHandle() || !window->windowHandle()->isExposed() ||
        m_frameReachesCompositor.isActive())
        return;
    // The frame drawn now reaches the compositor at the window system's next turns, which a
    // busy machine delays: a window shown before then could still be put behind it.
    m_frameReachesCompositor.start();
}

void ShowOrder::release()
{
    if (m_expected) {
        m_expected->removeEventFilter(this);
        if (QWindow *window = m_expected->windowHandle())
            window->removeEventFilter(this);
        m_expected = nullptr;
    }
    m_bound.stop();
    m_frameReachesCompositor.stop();
    const std::vector<std::function<void()>> due = std::move(m_held);
    m_held.clear();
    for (const std::function<void()> &work : due)
        work();
}
