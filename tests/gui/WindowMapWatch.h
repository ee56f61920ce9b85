#pragma once

#include <QList>

// Records every top-level window that the X server maps, through a connection of its own,
// from its construction on: what reached the screen, however briefly.
class WindowMapWatch
{
public:
    WindowMapWatch();
    ~WindowMapWatch();
    WindowMapWatch(const WindowMapWatch &) = delete;
    WindowMapWatch &operator=(const WindowMapWatch &) = delete;

    // The windows mapped since the last call, in order, once the server has handled every
    // request sent so far.
    QList<quint32> takeMapped();

private:
    struct Connection;
    Connection *m_connection;
};
