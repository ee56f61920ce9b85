#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// A 32-bit device-independent bitmap with its rows stored bottom-up: the image's top row
// lies at the highest address and the pixel memory starts with the bottom row. Four bytes a
// pixel, in whatever byte order the writer uses (the browser's frames are B, G, R, A).
class TBitmap
{
public:
    TBitmap() = default;
    TBitmap(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Bytes per row: width × 4.
    int ScanlineSize() const { return m_width * 4; }
    // The start of the pixel memory, which is the image's last (bottom) row; none when the
    // bitmap holds no pixels.
    uint8_t *Bits() { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    const uint8_t *Bits() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    // The row that shows at `y` from the top.
    uint8_t *Scanline(int y) { return Bits() + qsizetype(m_height - 1 - y) * ScanlineSize(); }
    const uint8_t *Scanline(int y) const
    {
        return Bits() + qsizetype(m_height - 1 - y) * ScanlineSize();
    }

    // Changes the size; the content is undefined afterwards. Memory is kept when it suffices.
    void SetSize(int width, int height);

    // Copies `source` with its top-left corner at (x, y), opaque, cut at this bitmap's edges.
    void Draw(int x, int y, const TBitmap &source);

    // The pixels upside down, as they lie in memory: drawing this image flipped vertically
    // shows the bitmap. No pixels are copied; the image is valid while the bitmap keeps its
    // size.
    QImage MemoryImage() const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
};
