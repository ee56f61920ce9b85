#include "popup/OffscreenPainting.h"
#include "platform/Bitmap.h"
#include "popup/PopupHostRules.h"
#include "runtime/DirtyRects.h"
#include "runtime/FormPlacement.h"
#include "runtime/PanelGeometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A frame of `width` × `height` pixels whose every pixel tells its own place: 0xYYXX00FF.
std::vector<uint32_t> numberedFrame(int width, int height, uint32_t mark = 0)
{
    std::vector<uint32_t> frame(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame[size_t(y * width + x)] = (uint32_t(y) << 24) | (uint32_t(x) << 16) | mark | 0xFF;
    return frame;
}

uint32_t pixelOf(const TBitmap &bitmap, int x, int y)
{
    uint32_t pixel;
    std::memcpy(&pixel, bitmap.Scanline(y) + x * 4, 4);
    return pixel;
}

BottomUpTarget targetOf(TBitmap &bitmap)
{
    return {bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.ScanlineSize()};
}

constexpr uint32_t Untouched = 0xAAAAAAAA;

TBitmap filledBitmap(int width, int height)
{
    TBitmap bitmap(width, height);
    std::memset(bitmap.Bits(), 0xAA, size_t(bitmap.ScanlineSize() * height));
    return bitmap;
}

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
