#include "platform/ShowOrder.h"

#include <QEvent>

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
    window->installEventFilter(this);
    m_bound.start();
}

void ShowOrder::show(QWidget *window, const std::function<void()> &show)
{
    if (!window || window->isVisible())
        return;
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    // A show that did not happen (an error in the window's show handler) holds nothing back.
    if (window == m_expected && !window->isVisible())
        release();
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
    if (watched == m_expected && event->type() == QEvent::Paint) {
        // The paint reaches the screen once every widget of the window has painted: what
        // waits comes after that, from the event loop.
        m_expected->removeEventFilter(this);
        m_expected = nullptr;
        QMetaObject::invokeMethod(this, &ShowOrder::release, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ShowOrder::release()
{
    if (m_expected) {
        m_expected->removeEventFilter(this);
        m_expected = nullptr;
    }
    m_bound.stop();
    const std::vector<std::function<void()>> due = std::move(m_held);
    m_held.clear();
    for (const std::function<void()> &work : due)
        work();
}
