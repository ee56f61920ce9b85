#include "popup/OffscreenPainting.h"

#include <algorithm>
#include <cstring>

void CopyDirtyRects(const BottomUpTarget &target, const void *buffer, int paintWidth,
                    const TCefRect *rects, size_t count)
{
    if (!target.base || !buffer)
        return;
    const auto *source = static_cast<const uint8_t *>(buffer);
    const ptrdiff_t sourceRowSize = ptrdiff_t(paintWidth) * 4;
    for (size_t i = 0; i < count; ++i) {
        const TCefRect &rect = rects[i];
        if (rect.x < 0 || rect.y < 0)
            continue;
        const int lineBytes = std::min(rect.width, target.width - rect.x) * 4;
        if (lineBytes <= 0)
            continue;
        const int rows = std::min(rect.height, target.height - rect.y);
        const uint8_t *from = source + (ptrdiff_t(rect.y) * paintWidth + rect.x) * 4;
        uint8_t *to = target.base + ptrdiff_t(target.height - 1 - rect.y) * target.rowSize +
                      ptrdiff_t(rect.x) * 4;
        for (int row = 0; row < rows; ++row) {
            std::memcpy(to, from, size_t(lineBytes));
            from += sourceRowSize;
            to -= target.rowSize;
        }
    }
}
