// A popup host's panel: device pixels against the browser's logical units and Qt's pixels.

#include "runtime/PanelGeometry.h"

#include <gtest/gtest.h>

namespace {

struct ScaleCase
{
    int value;
    double scale;
    int logical;
    int device;
};

TEST(ScaleConversions, RoundDownTowardMinusInfinity)
{
    const ScaleCase cases[] = {
        {900, 1.5, 600, 1350}, {700, 1.5, 466, 1050}, {900, 1.25, 720, 1125}, {700, 1.25, 560, 875},
        {301, 1.5, 200, 451},  {151, 1.5, 100, 226},  {-1, 1.5, -1, -2},      {-3, 1.5, -2, -5},
        {0, 1.5, 0, 0},        {101, 1.5, 67, 151},   {51, 1.5, 34, 76},      {7, 1.0, 7, 7},
    };
    for (const ScaleCase &c : cases) {
        EXPECT_EQ(ScaleToLogical(c.value, c.scale), c.logical) << c.value << " / " << c.scale;
        EXPECT_EQ(ScaleToDevice(c.value, c.scale), c.device) << c.value << " * " << c.scale;
    }
}

TEST(FrameSizes, TheEngineRoundsAViewsPixelsToTheNearest)
{
    // The view at 1.5 and 1.25 of a 900 × 700 panel; its frame falls short of the panel by
    // less than one unit, which the panel's size test allows for.
    EXPECT_EQ(FrameSizeForView(600, 1.5), 900);
    EXPECT_EQ(FrameSizeForView(466, 1.5), 699);
    EXPECT_EQ(FrameSizeForView(720, 1.25), 900);
    EXPECT_EQ(FrameSizeForView(561, 1.25), 701); // 701.25
    EXPECT_EQ(FrameSizeForView(3, 1.5), 5);      // 4.5 rounds away from zero
}

TEST(QtPixels, ADevicePointOverTheScreensRatioRoundsDown)
{
    EXPECT_EQ(QtPixelsOf(QPoint(301, 151), 1.5), QPoint(200, 100));
    EXPECT_EQ(QtPixelsOf(QPoint(-1, -3), 1.5), QPoint(-1, -2));
    EXPECT_EQ(QtPixelsOf(QPoint(1919, 0), 1.0), QPoint(1919, 0));
    EXPECT_EQ(QtPixelsOf(QPoint(1249, 625), 1.25), QPoint(999, 500));
}

} // namespace
