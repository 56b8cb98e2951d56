#include "photo/Orientation.h"

#include <cstddef>

namespace vantoric {

namespace {

uint16_t Get16(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t Get32(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Where the upright pixel (x, y) comes from in the stored picture of width w and height h: the
// source of (0, 0) and how the source moves for one step right and one step down in the result.
struct Walk {
    int x0, y0;
    int dxRight, dyRight;
    int dxDown, dyDown;
};

Walk WalkFor(int orientation, int w, int h)
{
    switch (orientation) {
    case 2: return {w - 1, 0, -1, 0, 0, 1};           // mirrored left to right
    case 3: return {w - 1, h - 1, -1, 0, 0, -1};      // turned half-way
    case 4: return {0, h - 1, 1, 0, 0, -1};           // mirrored top to bottom
    case 5: return {0, 0, 0, 1, 1, 0};                // mirrored along the main diagonal
    case 6: return {0, h - 1, 0, -1, 1, 0};           // stored a quarter turn anticlockwise
    case 7: return {w - 1, h - 1, 0, -1, -1, 0};      // mirrored along the other diagonal
    case 8: return {w - 1, 0, 0, 1, -1, 0};           // stored a quarter turn clockwise
    default: return {0, 0, 1, 0, 0, 1};
    }
}

}  // namespace

int ExifOrientation(const QByteArray& exif)
{
    const auto* d = reinterpret_cast<const uint8_t*>(exif.constData());
    const size_t size = size_t(exif.size());
    if (size < 8)
        return 0;
    bool bigEndian;
    if (d[0] == 'I' && d[1] == 'I')
        bigEndian = false;
    else if (d[0] == 'M' && d[1] == 'M')
        bigEndian = true;
    else
        return 0;
    if (Get16(d + 2, bigEndian) != 42)
        return 0;
    const uint32_t ifd = Get32(d + 4, bigEndian);
    if (ifd < 8 || ifd > size - 2)
        return 0;
    const uint16_t count = Get16(d + ifd, bigEndian);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
        if (entry + 12 > size)
            return 0;
        if (Get16(d + entry, bigEndian) != 0x0112)
            continue;
        // A SHORT (type 3), one value, held in the entry itself.
        if (Get16(d + entry + 2, bigEndian) != 3 || Get32(d + entry + 4, bigEndian) != 1)
            return 0;
        const int value = Get16(d + entry + 8, bigEndian);
        return value >= 1 && value <= 8 ? value : 0;
    }
    return 0;
}

Raster OrientRaster(const Raster& raster, int orientation)
{
    if (orientation < 2 || orientation > 8 || raster.IsEmpty())
        return raster;
    const int w = raster.Width(), h = raster.Height();
    const bool swap = OrientationSwapsSides(orientation);
    const int outW = swap ? h : w, outH = swap ? w : h;
    Raster out(outW, outH, raster.BitCount());
    out.Palette() = raster.Palette();
    out.SetHasAlpha(raster.HasAlpha());
    const Walk walk = WalkFor(orientation, w, h);

    const int bits = raster.BitCount();
    if (bits < 8) {
        for (int y = 0; y < outH; ++y) {
            int sx = walk.x0 + walk.dxDown * y, sy = walk.y0 + walk.dyDown * y;
            for (int x = 0; x < outW; ++x, sx += walk.dxRight, sy += walk.dyRight)
                out.SetIndex(x, y, raster.Index(sx, sy));
        }
        return out;
    }
    // Whole bytes: the source pointer moves by a fixed number of bytes for each pixel of a row.
    const ptrdiff_t bytes = bits / 8;
    const ptrdiff_t stride = ptrdiff_t(raster.Stride());
    const ptrdiff_t step = walk.dxRight * bytes + walk.dyRight * stride;
    for (int y = 0; y < outH; ++y) {
        const uint8_t* src = raster.ScanLine(walk.y0 + walk.dyDown * y) + (walk.x0 + walk.dxDown * y) * bytes;
        uint8_t* dst = out.ScanLine(y);
        for (int x = 0; x < outW; ++x, src += step, dst += bytes)
            for (ptrdiff_t b = 0; b < bytes; ++b)
                dst[b] = src[b];
    }
    return out;
}

std::vector<uint8_t> OrientPlane(const std::vector<uint8_t>& plane, int width, int height, int orientation)
{
    if (orientation < 2 || orientation > 8 || plane.size() != size_t(width) * size_t(height))
        return plane;
    const bool swap = OrientationSwapsSides(orientation);
    const int outW = swap ? height : width, outH = swap ? width : height;
    const Walk walk = WalkFor(orientation, width, height);
    std::vector<uint8_t> out(plane.size());
    size_t i = 0;
    for (int y = 0; y < outH; ++y) {
        int sx = walk.x0 + walk.dxDown * y, sy = walk.y0 + walk.dyDown * y;
        for (int x = 0; x < outW; ++x, sx += walk.dxRight, sy += walk.dyRight)
            out[i++] = plane[size_t(sy) * size_t(width) + size_t(sx)];
    }
    return out;
}

}  // namespace vantoric
