#pragma once

// Frames and bitmaps whose pixels tell where they came from, for the tests of painting.

#include "platform/Bitmap.h"
#include "popup/OffscreenPainting.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A frame of `width` × `height` pixels whose every pixel tells its own place: 0xYYXX00FF.
inline std::vector<uint32_t> numberedFrame(int width, int height, uint32_t mark = 0)
{
    std::vector<uint32_t> frame(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame[size_t(y * width + x)] = (uint32_t(y) << 24) | (uint32_t(x) << 16) | mark | 0xFF;
    return frame;
}

inline uint32_t pixelOf(const TBitmap &bitmap, int x, int y)
{
    uint32_t pixel;
    std::memcpy(&pixel, bitmap.Scanline(y) + x * 4, 4);
    return pixel;
}

inline BottomUpTarget targetOf(TBitmap &bitmap)
{
    return {bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.ScanlineSize()};
}

inline constexpr uint32_t Untouched = 0xAAAAAAAA;

inline TBitmap filledBitmap(int width, int height)
{
    TBitmap bitmap(width, height);
    std::memset(bitmap.Bits(), 0xAA, size_t(bitmap.ScanlineSize() * height));
    return bitmap;
}
