#include "runtime/CEFWindowParent.h"

#include <QVBoxLayout>

TCEFWindowParent::TCEFWindowParent(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TCEFWindowParent::setBrowserWindow(QWidget *browserWindow)
{
    layout()->addWidget(browserWindow);
}

QWidget *TCEFWindowParent::browserWindow() const
{
    QLayoutItem *item = layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}
