#include "platform/HeldWork.h"

#include "platform/Application.h"

HeldWork::HeldWork(QObject *parent, int boundMs) : QObject(parent)
{
    m_bound.setSingleShot(true);
    m_bound.setInterval(boundMs);
    connect(&m_bound, &QTimer::timeout, this, &HeldWork::release);
}

HeldWork::~HeldWork()
{
    cancel();
}

void HeldWork::add(std::function<void()> work)
{
    m_work.push_back(std::move(work));
    if (!m_bound.isActive())
        m_bound.start();
}

void HeldWork::cancel()
{
    m_bound.stop();
    m_work.clear();
}

void HeldWork::release()
{
    if (ApplicationTerminated()) {
        cancel();
        return;
    }
    m_bound.stop();
    // Work may add work: that waits for the next release.
    const std::vector<std::function<void()>> due = std::move(m_work);
    m_work.clear();
    for (const std::function<void()> &work : due)
        work();
}
