#pragma once

// Held while a synchronous exchange with the service blocks the main thread of a GUI
// program: the application shows the busy cursor, and the clicks and keys that the user made
// meanwhile (which the window system queues) are dropped when the exchange is over, so
// that none of them acts afterwards, on whatever the screen then shows. Elsewhere (no GUI
// application, or another thread) it does nothing.
class ExchangeInputGuard
{
public:
    ExchangeInputGuard();
    ~ExchangeInputGuard();
    ExchangeInputGuard(const ExchangeInputGuard &) = delete;
    ExchangeInputGuard &operator=(const ExchangeInputGuard &) = delete;

private:
    bool m_active = false;
};
