#include "platform/Bitmap.h"

#include <algorithm>
#include <cstring>

TBitmap::TBitmap(int width, int height)
{
    SetSize(width, height);
}

void TBitmap::SetSize(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.resize(size_t(m_width) * size_t(m_height) * 4);
}

void TBitmap::Draw(int x, int y, const TBitmap &source)
{
    if (!Bits() || !source.Bits())
        return;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + source.Width(), m_width);
    const int bottom = std::min(y + source.Height(), m_height);
    if (left >= right || top >= bottom)
        return;
    const size_t lineBytes = size_t(right - left) * 4;
    for (int row = top; row < bottom; ++row)
        std::memcpy(Scanline(row) + left * 4, source.Scanline(row - y) + (left - x) * 4, lineBytes);
}

QImage TBitmap::MemoryImage() const
{
    if (!Bits())
        return {};
    return QImage(Bits(), m_width, m_height, ScanlineSize(), QImage::Format_ARGB32_Premultiplied);
}
