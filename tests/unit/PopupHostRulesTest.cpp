// A popup host's rules: where it first shows and the panel cursor for each browser cursor.

#include "popup/PopupHostRules.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(FirstShowing, CentredOnItsOwnMonitorOrOnTheActiveWindowsOne)
{
    const QRect primary(0, 0, 1920, 1040); // work area above a task bar
    const QRect second(1920, 0, 1280, 1024);
    const QRect desktop(0, 0, 3200, 1080);
    const QRect window(100, 100, 420, 300);
    EXPECT_EQ(FirstShowingPosition(window, primary, std::nullopt, desktop), QPoint(750, 370));
    EXPECT_EQ(FirstShowingPosition(window, primary, primary, desktop), QPoint(750, 370));
    EXPECT_EQ(FirstShowingPosition(window, primary, second, desktop), QPoint(2350, 362));
    // Larger than its work area: not left of the desktop nor above it.
    EXPECT_EQ(FirstShowingPosition(QRect(0, 0, 2000, 1200), primary, std::nullopt, desktop),
              QPoint(0, 0));
}

TEST(CursorTable, EachBrowserCursorHasItsPanelCursor)
{
    const std::pair<TCefCursorType, TCursor> cases[] = {
        {CT_POINTER, crArrow},
        {CT_CROSS, crCross},
        {CT_HAND, crHandPoint},
        {CT_IBEAM, crIBeam},
        {CT_WAIT, crHourGlass},
        {CT_HELP, crHelp},
        {CT_EASTRESIZE, crSizeWE},
        {CT_WESTRESIZE, crSizeWE},
        {CT_EASTWESTRESIZE, crSizeWE},
        {CT_NORTHRESIZE, crSizeNS},
        {CT_SOUTHRESIZE, crSizeNS},
        {CT_NORTHSOUTHRESIZE, crSizeNS},
        {CT_NORTHEASTRESIZE, crSizeNESW},
        {CT_SOUTHWESTRESIZE, crSizeNESW},
        {CT_NORTHEASTSOUTHWESTRESIZE, crSizeNESW},
        {CT_NORTHWESTRESIZE, crSizeNWSE},
        {CT_SOUTHEASTRESIZE, crSizeNWSE},
        {CT_NORTHWESTSOUTHEASTRESIZE, crSizeNWSE},
        {CT_COLUMNRESIZE, crHSplit},
        {CT_ROWRESIZE, crVSplit},
        {CT_MOVE, crSizeAll},
        {CT_PROGRESS, crAppStart},
        {CT_NODROP, crNo},
        {CT_NOTALLOWED, crNo},
        {CT_NONE, crNone},
        {CT_GRAB, crDrag},
        {CT_GRABBING, crDrag},
        {CT_MIDDLEPANNING, crDefault},
        {CT_VERTICALTEXT, crDefault},
        {CT_CELL, crDefault},
        {CT_CONTEXTMENU, crDefault},
        {CT_ALIAS, crDefault},
        {CT_COPY, crDefault},
        {CT_ZOOMIN, crDefault},
        {CT_ZOOMOUT, crDefault},
        {CT_MIDDLE_PANNING_VERTICAL, crDefault},
        {CT_CUSTOM, crDefault},
        {CT_DND_MOVE, crDefault},
    };
    for (const auto &[type, cursor] : cases)
        EXPECT_EQ(CursorForCefCursorType(type), cursor) << int(type);
}

} // namespace
