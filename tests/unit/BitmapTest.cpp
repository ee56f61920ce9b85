// The bitmap a popup host's panel and its open list are drawn into.

#include "PixelFrames.h"

#include <gtest/gtest.h>

namespace {

TEST(Bitmap, DrawIsOpaqueAndCutAtTheEdges)
{
    TBitmap target = filledBitmap(4, 3);
    TBitmap overlay(3, 2);
    const auto pixels = numberedFrame(3, 2, 0x4200);
    const TCefRect whole{0, 0, 3, 2};
    CopyDirtyRects(targetOf(overlay), pixels.data(), 3, &whole, 1);

    target.Draw(2, 2, overlay); // only its top-left 2 × 1 pixels fit
    EXPECT_EQ(pixelOf(target, 2, 2), pixels[0]);
    EXPECT_EQ(pixelOf(target, 3, 2), pixels[1]);
    EXPECT_EQ(pixelOf(target, 1, 2), Untouched);
    EXPECT_EQ(pixelOf(target, 2, 1), Untouched);

    target.Draw(-2, -1, overlay); // only its bottom-right pixel fits, at (0, 0)
    EXPECT_EQ(pixelOf(target, 0, 0), pixels[5]);
    EXPECT_EQ(pixelOf(target, 1, 0), Untouched);
}

} // namespace
