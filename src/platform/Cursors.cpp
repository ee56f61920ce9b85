#include "platform/Cursors.h"

#include <QCursor>
#include <QWidget>

void SetControlCursor(QWidget *control, TCursor cursor)
{
    if (!control)
        return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (cursor) {
    case crDefault:
        control->unsetCursor();
        return;
    case crNone:
        shape = Qt::BlankCursor;
        break;
    case crArrow:
        shape = Qt::ArrowCursor;
        break;
    case crCross:
        shape = Qt::CrossCursor;
        break;
    case crIBeam:
        shape = Qt::IBeamCursor;
        break;
    case crSizeNESW:
        shape = Qt::SizeBDiagCursor;
        break;
    case crSizeNS:
        shape = Qt::SizeVerCursor;
        break;
    case crSizeNWSE:
        shape = Qt::SizeFDiagCursor;
        break;
    case crSizeWE:
        shape = Qt::SizeHorCursor;
        break;
    case crHourGlass:
        shape = Qt::WaitCursor;
        break;
    case crDrag:
        shape = Qt::DragMoveCursor;
        break;
    case crHSplit:
        shape = Qt::SplitHCursor;
        break;
    case crVSplit:
        shape = Qt::SplitVCursor;
        break;
    case crNo:
        shape = Qt::ForbiddenCursor;
        break;
    case crAppStart:
        shape = Qt::BusyCursor;
        break;
    case crHelp:
        shape = Qt::WhatsThisCursor;
        break;
    case crHandPoint:
        shape = Qt::PointingHandCursor;
        break;
    case crSizeAll:
        shape = Qt::SizeAllCursor;
        break;
    }
    control->setCursor(shape);
}
