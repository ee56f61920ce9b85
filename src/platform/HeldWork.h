#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

// Work held back until something is about to happen (the next call of `release`), or at the
// latest until a bound time has passed; then it runs, in the order it was added. It runs on
// the thread of `parent`, from inside `release` or the timer. Once the program is ending (its
// message loop told to stop), held work is dropped instead: the windows it would act on are
// about to be destroyed. Whatever is still held when the object goes is dropped too.
class HeldWork : public QObject
{
    Q_OBJECT
public:
    HeldWork(QObject *parent, int boundMs);
    ~HeldWork() override;

    void add(std::function<void()> work);
    void release();
    void cancel();
    bool holding() const { return !m_work.empty(); }

private:
    std::vector<std::function<void()>> m_work;
    QTimer m_bound;
};
