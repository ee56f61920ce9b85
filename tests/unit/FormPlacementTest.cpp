// Placing the window that owns an off-screen browser.

#include "runtime/FormPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowEdge, StaysOnTheDesktop)
{
    // min(max(value, max(desktop start, 0)), desktop size - window size)
    EXPECT_EQ(ClampedWindowEdge(10, 0, 1920, 900), 10);
    EXPECT_EQ(ClampedWindowEdge(-50, 0, 1920, 900), 0);
    EXPECT_EQ(ClampedWindowEdge(-50, -1280, 3200, 900), 0); // a monitor left of the primary
    EXPECT_EQ(ClampedWindowEdge(1500, 0, 1920, 900), 1020);
    EXPECT_EQ(ClampedWindowEdge(300, 200, 1920, 900), 300);
    EXPECT_EQ(ClampedWindowEdge(100, 200, 1920, 900), 200);
}

} // namespace
