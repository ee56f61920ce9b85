#include "platform/ColourKey.h"

#include <QBitmap>
#include <QImage>
#include <QRegion>
#include <QWidget>

void ApplyColourKey(QWidget *window, const QColor &key)
{
    window->clearMask();
    const QImage content = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage keyed = content.createMaskFromColor(key.rgb(), Qt::MaskInColor);
    QBitmap visible = QBitmap::fromImage(keyed);
    visible.setDevicePixelRatio(content.devicePixelRatio());
    window->setMask(visible);
}
