#include "runtime/DirtyRects.h"

#include <algorithm>
#include <cstring>

namespace {

// Adds the run [left, right) of one tile row, joining it to the rectangle right above it when
// that one covers exactly the same columns and ends where this row begins.
void addRun(std::vector<TCefRect> &rects, int left, int right, int top, int height)
{
    for (TCefRect &above : rects) {
        if (above.x == left && above.width == right - left && above.y + above.height == top) {
            above.height += height;
            return;
        }
    }
    rects.push_back({left, top, right - left, height});
}

} // namespace

std::vector<TCefRect> UpdateChangedTiles(const QImage &frame, QImage &previous, int tileSize)
{
    std::vector<TCefRect> rects;
    const int width = frame.width();
    const int height = frame.height();
    if (width <= 0 || height <= 0 || tileSize <= 0)
        return rects;
    if (previous.size() != frame.size() || previous.format() != frame.format()) {
        previous = frame.copy();
        rects.push_back({0, 0, width, height});
        return rects;
    }

    const int columns = (width + tileSize - 1) / tileSize;
    std::vector<char> changed(size_t(columns), 0);
    const uchar *frameBits = frame.constBits();
    uchar *previousBits = previous.bits();
    const qsizetype frameStride = frame.bytesPerLine();
    const qsizetype previousStride = previous.bytesPerLine();

    for (int top = 0; top < height; top += tileSize) {
        const int rows = std::min(tileSize, height - top);
        std::fill(changed.begin(), changed.end(), 0);
        int unchanged = columns;
        // Row by row across the whole width, so the memory is read in order; a tile that has
        // already differed is not compared again.
        for (int y = top; y < top + rows && unchanged > 0; ++y) {
            const uchar *frameRow = frameBits + y * frameStride;
            const uchar *previousRow = previousBits + y * previousStride;
            for (int column = 0; column < columns; ++column) {
                if (changed[size_t(column)])
                    continue;
                const int x = column * tileSize;
                const size_t bytes = size_t(std::min(tileSize, width - x)) * 4;
                if (std::memcmp(frameRow + x * 4, previousRow + x * 4, bytes) != 0) {
                    changed[size_t(column)] = 1;
                    --unchanged;
                }
            }
        }
        if (unchanged == columns)
            continue;

        for (int column = 0; column < columns;) {
            if (!changed[size_t(column)]) {
                ++column;
                continue;
            }
            int end = column;
            while (end < columns && changed[size_t(end)])
                ++end;
            const int left = column * tileSize;
            const int right = std::min(end * tileSize, width);
            for (int y = top; y < top + rows; ++y)
                std::memcpy(previousBits + y * previousStride + left * 4,
                            frameBits + y * frameStride + left * 4, size_t(right - left) * 4);
            addRun(rects, left, right, top, rows);
            column = end;
        }
    }
    return rects;
}
