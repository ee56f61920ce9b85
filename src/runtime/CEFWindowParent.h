#pragma once

#include <QWidget>

// The child window in which a windowed browser lives. The browser fills it.
class TCEFWindowParent : public QWidget
{
    Q_OBJECT
public:
    explicit TCEFWindowParent(QWidget *parent = nullptr);

    // The browser's own window, placed to fill this one.
    void setBrowserWindow(QWidget *browserWindow);
    QWidget *browserWindow() const;
};
