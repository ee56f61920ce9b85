// A popup host's paint step copying a frame's dirty rectangles into bottom-up memory.

#include "popup/OffscreenPainting.h"
#include "PixelFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(PaintCopy, RowsLandBottomUpInTheTarget)
{
    TBitmap target = filledBitmap(4, 3);
    const auto frame = numberedFrame(4, 3);
    const TCefRect whole{0, 0, 4, 3};
    CopyDirtyRects(targetOf(target), frame.data(), 4, &whole, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixelOf(target, x, y), frame[size_t(y * 4 + x)]) << x << "," << y;
    // The top row lies at the highest address.
    uint32_t lastInMemory;
    std::memcpy(&lastInMemory, target.Bits() + 2 * target.ScanlineSize(), 4);
    EXPECT_EQ(lastInMemory, frame[0]);
}

struct RectCase
{
    const char *name;
    TCefRect rect;
    // The pixels expected to change, as (x, y) inclusive bounds; empty when none change.
    int left, top, right, bottom;
    friend void PrintTo(const RectCase &c, std::ostream *os) { *os << c.name; }
};

class PaintCopyOfOneRect : public testing::TestWithParam<RectCase>
{};

TEST_P(PaintCopyOfOneRect, CopiesExactlyTheVisiblePartOrNothing)
{
    TBitmap target = filledBitmap(6, 5);
    const auto frame = numberedFrame(6, 5);
    const RectCase &c = GetParam();
    CopyDirtyRects(targetOf(target), frame.data(), 6, &c.rect, 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
            EXPECT_EQ(pixelOf(target, x, y), inside ? frame[size_t(y * 6 + x)] : Untouched)
                << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaintCopyOfOneRect,
    testing::Values(RectCase{"Inside", {1, 1, 2, 2}, 1, 1, 2, 2},
                    RectCase{"NegativeXSkippedWhole", {-1, 1, 3, 2}, 0, 0, -1, -1},
                    RectCase{"NegativeYSkippedWhole", {1, -1, 2, 3}, 0, 0, -1, -1},
                    RectCase{"PastTheRightEdgeIsCut", {4, 0, 5, 2}, 4, 0, 5, 1},
                    RectCase{"PastTheBottomEdgeIsCut", {0, 3, 2, 9}, 0, 3, 1, 4},
                    RectCase{"StartingAtTheRightEdgeCopiesNothing", {6, 0, 2, 2}, 0, 0, -1, -1},
                    RectCase{"StartingBeyondTheRightEdgeCopiesNothing", {9, 0, 2, 2}, 0, 0, -1, -1},
                    RectCase{"StartingBelowTheBottomCopiesNothing", {0, 7, 2, 2}, 0, 0, -1, -1},
                    RectCase{"EmptyRect", {2, 2, 0, 0}, 0, 0, -1, -1}),
    [](const testing::TestParamInfo<RectCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(PaintCopy, SeveralRectsInOrderAndATargetWithoutPixels)
{
    TBitmap target = filledBitmap(4, 4);
    auto first = numberedFrame(4, 4, 0x100);
    const TCefRect rects[] = {{0, 0, 2, 2}, {1, 1, 2, 2}};
    CopyDirtyRects(targetOf(target), first.data(), 4, rects, 2);
    EXPECT_EQ(pixelOf(target, 1, 1), first[5]);
    EXPECT_EQ(pixelOf(target, 2, 2), first[10]);
    EXPECT_EQ(pixelOf(target, 3, 3), Untouched);

    TBitmap none;
    CopyDirtyRects(targetOf(none), first.data(), 4, rects, 2); // nothing to write into
    EXPECT_EQ(none.Bits(), nullptr);
}

} // namespace
