#pragma once

#include "runtime/CefTypes.h"

#include <cstddef>
#include <cstdint>

// Where a paint goes: memory of `height` rows of `rowSize` bytes stored bottom-up, `base`
// being the start of the memory (the image's last row).
struct BottomUpTarget
{
    uint8_t *base = nullptr;
    int width = 0;
    int height = 0;
    int rowSize = 0;
};

// Copies the dirty rectangles of a frame (4 bytes a pixel, rows top to bottom, `paintWidth`
// pixels a row) into `target`, in the order given. A rectangle with a negative x or y is
// skipped whole; one reaching past the right or bottom edge is cut there.
void CopyDirtyRects(const BottomUpTarget &target, const void *buffer, int paintWidth,
                    const TCefRect *rects, size_t count);
