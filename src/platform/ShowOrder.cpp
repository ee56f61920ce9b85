#include "platform/ShowOrder.h"

#include "platform/WindowSystem.h"

#include <QEvent>
#include <QWindow>

ShowOrder::ShowOrder(QObject *parent, int boundMs) : QObject(parent)
{
    m_bound.setSingleShot(true);
    m_bound.setInterval(boundMs);
    connect(&m_bound, &QTimer::timeout, this, &ShowOrder::release);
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

bool ShowOrder::eventFilter(QObject *watched, QEvent *event)
{
    // The window system has put the window on the screen: the window draws itself while it
    // handles the exposure, and what waits comes after that, from the event loop.
    if (m_expected && watched == m_expected->windowHandle() && event->type() == QEvent::Expose &&
        m_expected->windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        m_expected = nullptr;
        // The frame drawn now reaches the compositor at the window system's next turn, which
        // a busy machine may delay: a window shown before then could still be put behind.
        QTimer::singleShot(FrameReachesCompositorMs, this, &ShowOrder::release);
    }
    return QObject::eventFilter(watched, event);
}

void ShowOrder::release()
{
    if (m_expected) {
        if (QWindow *window = m_expected->windowHandle())
            window->removeEventFilter(this);
        m_expected = nullptr;
    }
    m_bound.stop();
    const std::vector<std::function<void()>> due = std::move(m_held);
    m_held.clear();
    for (const std::function<void()> &work : due)
        work();
}
