// A popup host's click counting: which presses continue a click sequence.

#include "popup/ClickCounter.h"

#include <gtest/gtest.h>

namespace {

// Click counting, with the times and places the window system would give presses and moves.
class ClickTracking : public testing::Test
{
protected:
    int32_t press(Qt::MouseButton button, QPoint at, uint32_t time)
    {
        return clicks.Press(button, at, time, metrics);
    }

    const ClickMetrics metrics{500, 4, 4};
    TClickCounter clicks;
};

TEST_F(ClickTracking, PressesCloseInPlaceAndTimeCountUpAndAnythingElseStartsAgain)
{
    struct Case
    {
        const char *what;
        Qt::MouseButton button;
        QPoint at;
        uint32_t time;
        int32_t count;
    };
    const Case presses[] = {
        {"a first press", Qt::LeftButton, {100, 100}, 10000, 1},
        {"close by, soon after", Qt::LeftButton, {102, 100}, 10100, 2},
        {"half the rectangle from the first press", Qt::LeftButton, {101, 102}, 10200, 3},
        {"another button", Qt::RightButton, {101, 102}, 10300, 1},
        {"the double-click time after the last press", Qt::RightButton, {101, 102}, 10800, 2},
        {"beyond half the rectangle from the sequence's first press",
         Qt::RightButton,
         {104, 102},
         10900,
         1},
        {"later than the double-click time", Qt::RightButton, {104, 102}, 11401, 1},
        {"soon after that", Qt::RightButton, {104, 102}, 11600, 2},
    };
    for (const Case &c : presses)
        EXPECT_EQ(press(c.button, c.at, c.time), c.count) << c.what;
    EXPECT_EQ(clicks.LastClickCount(), 2);
}

TEST_F(ClickTracking, AMoveOutOfPlaceOrTimeEndsTheSequence)
{
    press(Qt::LeftButton, {200, 200}, 20000);
    clicks.Move({202, 200}, 20020, metrics); // within half the rectangle: the sequence goes on
    EXPECT_EQ(press(Qt::LeftButton, {200, 200}, 20040), 2);
    clicks.Move({203, 200}, 20060, metrics);
    EXPECT_EQ(clicks.LastClickCount(), 1);
    EXPECT_EQ(press(Qt::LeftButton, {200, 200}, 20080), 1);

    press(Qt::LeftButton, {200, 200}, 30000);
    clicks.Move({200, 200}, 30501, metrics); // too late: the sequence is over
    EXPECT_EQ(press(Qt::LeftButton, {200, 200}, 30502), 1);
}

} // namespace
