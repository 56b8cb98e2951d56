/*
 * Shared machinery of the transition effects: 24-bit pixel views over rasters and images, the
 * random source the effects draw from, rounding integer scaling, the per-step extents, and copies
 * between views (by rectangle, stretched, or through a region). Every copy moves 3-byte pixels,
 * clips to both views and returns quietly on empty or out-of-picture input. EffectRandom returns
 * the innermost live ScopedEffectRandom's generator, or a program-wide seeded one when no scope is
 * alive.
 */
#include "effects/EffectCore.h"

#include "platform/Errors.h"
#include "platform/Raster.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vantoric {

TEffectBitmap TEffectBitmap::Of(Raster& raster)
{
    // Anything but 24 bits per pixel is refused, because every copy here moves 3 bytes per pixel.
    // The view borrows the raster's bits, so it is usable only while that buffer lives.
    if (raster.BitCount() != 24)
        throw EInvalidGraphicOperation(QStringLiteral("Transition effects need 24-bit pictures"));
    return {raster.Bits(), raster.Width(), raster.Height(), ptrdiff_t(raster.Stride())};
}

TEffectBitmap TEffectBitmap::Of(QImage& image)
{
    // Both 3-byte layouts are accepted, since the copies move whole pixels without looking at
    // channels.
    if (image.format() != QImage::Format_RGB888 && image.format() != QImage::Format_BGR888)
        throw EInvalidGraphicOperation(QStringLiteral("Transition effects need 24-bit pictures"));
    uint8_t* bits = image.bits();  // detaches a shared image before anyone writes through the view
    return {bits, image.width(), image.height(), ptrdiff_t(image.bytesPerLine())};
}

int TSeededRandom::Random(int n)
{
    // Returns a value in [0, n), and 0 for n <= 0.
    if (n <= 0)
        return 0;
    // Multiply and shift, rejecting the few low products that would favour some results.
    const uint32_t range = uint32_t(n);
    // The high 32 bits of a 32 x 32-bit product fall in [0, n). For example, with n = 3 a draw of
    // 2^31 gives 2^31 * 3 >> 32 = 1.
    uint64_t m = uint64_t(uint32_t(engine_())) * range;
    if (uint32_t(m) < range) {
        // threshold is 2^32 mod range, computed in 32 bits. Low words below it are the surplus
        // that would give some results one extra chance, so those draws are repeated. This test
        // only runs when the low word is already below range, because threshold is always below
        // range.
        const uint32_t threshold = uint32_t(-range) % range;
        while (uint32_t(m) < threshold)
            m = uint64_t(uint32_t(engine_())) * range;
    }
    return int(m >> 32);
}

namespace {

TSeededRandom& ProgramRandom()
{
    static TSeededRandom random;
    return random;
}

// Set and restored only by ScopedEffectRandom; null means the program-wide generator is in use.
TEffectRandom* currentRandom = nullptr;

}  // namespace

TEffectRandom& EffectRandom()
{
    return currentRandom ? *currentRandom : ProgramRandom();
}

void SeedEffectRandom(uint32_t seed)
{
    ProgramRandom().Seed(seed);
}

ScopedEffectRandom::ScopedEffectRandom(TEffectRandom& random) : previous_(currentRandom)
{
    // previous_ keeps the override that was in place, so nested scopes hand back to each other
    // when they end.
    currentRandom = &random;
}

ScopedEffectRandom::~ScopedEffectRandom()
{
    currentRandom = previous_;
}

int MulDiv(int a, int b, int c)
{
    // Computes a * b / c in 64 bits, rounded to nearest with halves away from zero: MulDiv(7, 1,
    // 2) = 4 and MulDiv(-7, 1, 2) = -4. A zero divisor gives -1 instead of dividing.
    if (c == 0)
        return -1;
    int64_t n = int64_t(a) * b;
    int64_t d = c;
    // Moves the sign of c onto the numerator, so the rounding below only has to handle a positive
    // divisor.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const int64_t q = n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
    return int(q);
}

TEffectExtents ComputeExtents(int width, int height, int progress, int step)
{
    TEffectExtents e;
    e.W = width;
    e.H = height;
    // The longer side sets the extent. For 200 x 100 at progress 50, nx = 100, ny = MulDiv(100,
    // 100, 200) = 50 and T = MulDiv(200, step, 90). On a tie the width leads, and the guard on
    // width covers the case where both sides are zero.
    if (height > width) {
        e.ny = MulDiv(height, progress, 100);
        e.nx = MulDiv(e.ny, width, height);
        e.T = MulDiv(height, step, 90);
    } else {
        e.nx = MulDiv(width, progress, 100);
        e.ny = width ? MulDiv(e.nx, height, width) : 0;
        e.T = MulDiv(width, step, 90);
    }
    // theta falls from pi/2 at progress 0 to 0 at progress 100.
    e.theta = (100 - progress) * std::numbers::pi / 200;
    e.hx = e.nx / 2;
    e.hy = e.ny / 2;
    e.cx = width / 2;
    e.cy = height / 2;
    // rx and ry are the margin on each side of a centred extent, and mx and my are its far edge.
    // For example, width 200 with nx 100 gives rx 50 and mx 150.
    e.rx = (width - e.nx) / 2;
    e.ry = (height - e.ny) / 2;
    e.mx = (width + e.nx) / 2;
    e.my = (height + e.ny) / 2;
    return e;
}

void InvalidateClipped(TEffectControl* control, uint16_t x, uint16_t y, const ERect& clipRect, ERect r)
{
    if (!control)
        return;
    // r is in bitmap coordinates: it is moved by the control offset (x, y) and clipped to
    // clipRect. Nothing is invalidated when the result is empty.
    r.Left = std::max(r.Left + int(x), clipRect.Left);
    r.Top = std::max(r.Top + int(y), clipRect.Top);
    r.Right = std::min(r.Right + int(x), clipRect.Right);
    r.Bottom = std::min(r.Bottom + int(y), clipRect.Bottom);
    if (!r.IsEmpty())
        control->InvalidateRect(r);
}

void CopyRect(const TEffectBitmap& dst, const TEffectBitmap& src, ERect r)
{
    // Clips r to the picture and to both views, so a block lying partly outside, such as a
    // diagonal block past the grid edge, copies only its inside part.
    const int left = std::max(r.Left, 0), top = std::max(r.Top, 0);
    const int right = std::min({r.Right, dst.Width, src.Width});
    const int bottom = std::min({r.Bottom, dst.Height, src.Height});
    if (right <= left || bottom <= top)
        return;
    const size_t bytes = size_t(right - left) * 3;
    for (int y = top; y < bottom; ++y)
        std::memcpy(dst.Row(y) + left * 3, src.Row(y) + left * 3, bytes);
}

namespace {

// For each destination pixel of [first, last) of the span [from, from + length) (mirrored when
// asked), the source pixel it samples from [sourceFrom, sourceFrom + sourceLength), or -1 when
// that lies outside [0, sourceLimit).
std::vector<int> SampleMap(int first, int last, int from, int length, bool mirrored, int sourceFrom, int sourceLength,
                           int sourceLimit)
{
    std::vector<int> map(size_t(std::max(0, last - first)));
    for (int p = first; p < last; ++p) {
        int i = p - from;
        // A mirrored span reads the source from its far end.
        if (mirrored)
            i = length - 1 - i;
        // Samples at pixel centres: destination i maps to floor((2i + 1) * sourceLength / (2 *
        // length)). With length 4 over sourceLength 2, i = 0..3 give 0, 0, 1, 1. The 64-bit
        // products keep large pictures from overflowing.
        const int s = sourceFrom + int((2 * int64_t(i) + 1) * sourceLength / (2 * int64_t(length)));
        map[size_t(p - first)] = s >= 0 && s < sourceLimit ? s : -1;
    }
    return map;
}

}  // namespace

void StretchCopy(const TEffectBitmap& dst, ERect d, const TEffectBitmap& src, ERect s)
{
    // A rectangle given right to left or bottom to top asks for a mirrored copy. It is normalised
    // here and the flags are carried into the sample maps.
    const bool mirrorX = d.Left > d.Right, mirrorY = d.Top > d.Bottom;
    if (mirrorX)
        std::swap(d.Left, d.Right);
    if (mirrorY)
        std::swap(d.Top, d.Bottom);
    const int dw = d.Right - d.Left, dh = d.Bottom - d.Top;
    const int sw = s.Right - s.Left, sh = s.Bottom - s.Top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // Only the part of d inside dst is worked out. The columns and rows maps are indexed from x0
    // and y0.
    const int x0 = std::max(d.Left, 0), x1 = std::min(d.Right, dst.Width);
    const int y0 = std::max(d.Top, 0), y1 = std::min(d.Bottom, dst.Height);
    if (x1 <= x0 || y1 <= y0)
        return;

    const std::vector<int> columns = SampleMap(x0, x1, d.Left, dw, mirrorX, s.Left, sw, src.Width);
    const std::vector<int> rows = SampleMap(y0, y1, d.Top, dh, mirrorY, s.Top, sh, src.Height);
    // A straight copy of each row when the columns map one to one onto the source.
    const bool straight = !mirrorX && sw == dw && columns.front() >= 0 && columns.back() >= 0;
    // A row may be repeated from the one above only when that one was drawn whole.
    const bool wholeRows = std::find(columns.begin(), columns.end(), -1) == columns.end();

    int previousSource = -1;
    const uint8_t* previousRow = nullptr;
    for (int y = y0; y < y1; ++y) {
        const int sy = rows[size_t(y - y0)];
        if (sy < 0)
            continue;
        uint8_t* out = dst.Row(y);
        if (wholeRows && sy == previousSource && previousRow) {
            // Magnified vertically: the row is the one just drawn.
            std::memcpy(out + x0 * 3, previousRow + x0 * 3, size_t(x1 - x0) * 3);
            continue;
        }
        const uint8_t* in = src.Row(sy);
        if (straight) {
            std::memcpy(out + x0 * 3, in + columns.front() * 3, size_t(x1 - x0) * 3);
        } else {
            for (int x = x0; x < x1; ++x) {
                const int sx = columns[size_t(x - x0)];
                if (sx < 0)
                    continue;
                uint8_t* p = out + x * 3;
                const uint8_t* q = in + sx * 3;
                p[0] = q[0];
                p[1] = q[1];
                p[2] = q[2];
            }
        }
        // previousRow points into dst, so a repeated row copies what was just written rather than
        // reading the source again.
        previousSource = sy;
        previousRow = out;
    }
}

void DrawThroughRegion(const TEffectBitmap& dst, const TEffectBitmap& src, const TRegion& region)
{
    // Copies the new picture's pixels under the region's spans, row by row. Spans are cut at the
    // narrower width, and rows stop at the smallest of the three heights.
    const int rows = std::min({region.Height(), dst.Height, src.Height});
    const int width = std::min(dst.Width, src.Width);
    for (int y = 0; y < rows; ++y) {
        uint8_t* out = dst.Row(y);
        const uint8_t* in = src.Row(y);
        for (const TSpan& s : region.Row(y)) {
            const int right = std::min(s.Right, width);
            if (right > s.Left)
                std::memcpy(out + s.Left * 3, in + s.Left * 3, size_t(right - s.Left) * 3);
        }
    }
}

}  // namespace vantoric
