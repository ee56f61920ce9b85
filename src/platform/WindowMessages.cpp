#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

bool PostMessage(QObject *receiver, WindowMessage message)
{
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver, new QEvent(QEvent::Type(int(message))));
    return true;
}

bool PostCloseMessage(QWidget *window)
{
    if (!window)
        return false;
    return QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
}
