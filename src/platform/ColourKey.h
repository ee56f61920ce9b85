#pragma once

#include <QColor>

class QWidget;

// A window whose pixels of exactly one colour are see-through (a colour-keyed layered
// window). The see-through area is taken from what the window draws: call it again after
// the window's content changes.
void ApplyColourKey(QWidget *window, const QColor &key);
