#pragma once

#include <QPoint>

#include <atomic>
#include <chrono>
#include <thread>

// Watches a small square of the X screen from a thread and a connection of its own, so that
// the moment a colour reaches the screen is seen without asking the program's main thread.
class ScreenWatch
{
public:
    using Clock = std::chrono::steady_clock;

    ScreenWatch(QPoint centre, quint32 rgb);
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch &) = delete;
    ScreenWatch &operator=(const ScreenWatch &) = delete;

    // The centre of the X screen.
    static QPoint ScreenCentre();

    // Whether, and when, every pixel of the square first had the colour.
    bool seen() const { return m_seen.load(); }
    Clock::time_point seenAt() const { return m_seenAt; }

private:
    void watch(QPoint centre, quint32 rgb);

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_seen{false};
    Clock::time_point m_seenAt;
    std::thread m_thread;
};
