// Finding what changed between an off-screen browser's frames, in tiles.

#include "runtime/DirtyRects.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage solidFrame(int width, int height, QRgb colour)
{
    QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
    frame.fill(colour);
    return frame;
}

TEST(ChangedTiles, FirstFrameOrANewSizeIsWhole)
{
    QImage previous;
    const QImage frame = solidFrame(130, 70, 0xFF102030);
    auto rects = UpdateChangedTiles(frame, previous, 64);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].width, 130);
    EXPECT_EQ(rects[0].height, 70);
    EXPECT_EQ(previous, frame);
    EXPECT_TRUE(UpdateChangedTiles(frame, previous, 64).empty()); // nothing changed

    rects = UpdateChangedTiles(solidFrame(100, 70, 0xFF102030), previous, 64);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].width, 100);
}

TEST(ChangedTiles, ASmallChangeGivesItsTilesAndPreviousCatchesUp)
{
    QImage previous;
    QImage frame = solidFrame(900, 700, 0xFFFFFFFF);
    UpdateChangedTiles(frame, previous, 64);

    frame.setPixel(100, 100, 0xFF000000); // in tile (1, 1)
    frame.setPixel(899, 699, 0xFF000000); // in the last, partial tile
    const auto rects = UpdateChangedTiles(frame, previous, 64);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].x, 64);
    EXPECT_EQ(rects[0].y, 64);
    EXPECT_EQ(rects[0].width, 64);
    EXPECT_EQ(rects[0].height, 64);
    EXPECT_EQ(rects[1].x, 896);
    EXPECT_EQ(rects[1].y, 640);
    EXPECT_EQ(rects[1].width, 4);
    EXPECT_EQ(rects[1].height, 60);
    EXPECT_EQ(previous, frame);
}

TEST(ChangedTiles, NeighbouringTilesMergeAcrossAndDown)
{
    QImage previous;
    QImage frame = solidFrame(256, 256, 0xFFFFFFFF);
    UpdateChangedTiles(frame, previous, 64);
    // A block over tiles (1..2, 0..2): one rectangle.
    for (int y = 10; y < 150; ++y)
        for (int x = 70; x < 190; ++x)
            frame.setPixel(x, y, 0xFF00FF00);
    const auto rects = UpdateChangedTiles(frame, previous, 64);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x, 64);
    EXPECT_EQ(rects[0].y, 0);
    EXPECT_EQ(rects[0].width, 128);
    EXPECT_EQ(rects[0].height, 192);
}

} // namespace
