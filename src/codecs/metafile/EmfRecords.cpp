// Enhanced metafile (EMF) records: 32-bit type and size, then the record's fields; coordinates in
// logical units, regions in the reference device's pixels.

#include "codecs/metafile/MetafileRecords.h"

#include "platform/Errors.h"
#include "platform/Limits.h"

#include <cmath>
#include <cstring>

namespace vantoric::metafile {

namespace {

// A header must hold at least the fields ReadEmfHeader reads unconditionally, the last of which is
// the 4-byte millimetre height at offset 84; shorter headers fail.
constexpr size_t kMinHeaderSize = 88;

// Record types as stored in each record's first 32 bits; values count up by one from each
// explicitly given number. EMR_EOF ends both the header scan and playback, and only the types
// named in PlayRecord's switch draw anything.
enum : uint32_t {
    EMR_HEADER = 1, EMR_POLYBEZIER, EMR_POLYGON, EMR_POLYLINE, EMR_POLYBEZIERTO, EMR_POLYLINETO, EMR_POLYPOLYLINE,
    EMR_POLYPOLYGON, EMR_SETWINDOWEXTEX, EMR_SETWINDOWORGEX, EMR_SETVIEWPORTEXTEX, EMR_SETVIEWPORTORGEX,
    EMR_SETBRUSHORGEX, EMR_EOF, EMR_SETPIXELV, EMR_SETMAPPERFLAGS, EMR_SETMAPMODE, EMR_SETBKMODE,
    EMR_SETPOLYFILLMODE, EMR_SETROP2, EMR_SETSTRETCHBLTMODE, EMR_SETTEXTALIGN, EMR_SETCOLORADJUSTMENT,
    EMR_SETTEXTCOLOR, EMR_SETBKCOLOR, EMR_OFFSETCLIPRGN, EMR_MOVETOEX, EMR_SETMETARGN, EMR_EXCLUDECLIPRECT,
    EMR_INTERSECTCLIPRECT, EMR_SCALEVIEWPORTEXTEX, EMR_SCALEWINDOWEXTEX, EMR_SAVEDC, EMR_RESTOREDC,
    EMR_SETWORLDTRANSFORM, EMR_MODIFYWORLDTRANSFORM, EMR_SELECTOBJECT, EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT,
    EMR_DELETEOBJECT, EMR_ANGLEARC, EMR_ELLIPSE, EMR_RECTANGLE, EMR_ROUNDRECT, EMR_ARC, EMR_CHORD, EMR_PIE,
    EMR_SELECTPALETTE, EMR_CREATEPALETTE, EMR_SETPALETTEENTRIES, EMR_RESIZEPALETTE, EMR_REALIZEPALETTE,
    EMR_EXTFLOODFILL, EMR_LINETO, EMR_ARCTO, EMR_POLYDRAW, EMR_SETARCDIRECTION, EMR_SETMITERLIMIT,
    EMR_BEGINPATH, EMR_ENDPATH, EMR_CLOSEFIGURE, EMR_FILLPATH, EMR_STROKEANDFILLPATH, EMR_STROKEPATH,
    EMR_FLATTENPATH, EMR_WIDENPATH, EMR_SELECTCLIPPATH, EMR_ABORTPATH,
    EMR_GDICOMMENT = 70, EMR_FILLRGN, EMR_FRAMERGN, EMR_INVERTRGN, EMR_PAINTRGN, EMR_EXTSELECTCLIPRGN,
    EMR_BITBLT, EMR_STRETCHBLT, EMR_MASKBLT, EMR_PLGBLT, EMR_SETDIBITSTODEVICE, EMR_STRETCHDIBITS,
    EMR_EXTCREATEFONTINDIRECTW, EMR_EXTTEXTOUTA, EMR_EXTTEXTOUTW, EMR_POLYBEZIER16, EMR_POLYGON16,
    EMR_POLYLINE16, EMR_POLYBEZIERTO16, EMR_POLYLINETO16, EMR_POLYPOLYLINE16, EMR_POLYPOLYGON16,
    EMR_POLYDRAW16, EMR_CREATEMONOBRUSH, EMR_CREATEDIBPATTERNBRUSHPT, EMR_EXTCREATEPEN,
    EMR_CREATECOLORSPACE = 99, EMR_SMALLTEXTOUT = 108, EMR_ALPHABLEND = 114, EMR_TRANSPARENTBLT = 116,
    EMR_CREATECOLORSPACEW = 122,
};

// Set in an object index, this bit selects a stock object numbered by the remaining bits instead
// of an entry in the metafile's own object table.
constexpr uint32_t kStockBit = 0x80000000u;

// Field readers take offsets from the start of the record view. P16 reads each unsigned 16-bit
// value as signed, so 0xFFFF becomes -1; Box builds the rectangle from its stored top-left and
// bottom-right corners without adding one to the far edge.
QPointF P32(const ByteView& v, size_t o) { return QPointF(v.I32LE(o), v.I32LE(o + 4)); }
QPointF P16(const ByteView& v, size_t o) { return QPointF(int16_t(v.U16LE(o)), int16_t(v.U16LE(o + 2))); }
QRectF Box(const ByteView& v, size_t o) { return QRectF(P32(v, o), P32(v, o + 8)); }

// Copies the 32 bits into a float with memcpy, reading them as an IEEE single without breaking
// aliasing rules.
float F32(const ByteView& v, size_t o)
{
    const uint32_t bits = v.U32LE(o);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Reads the six floats in the order QTransform's constructor takes them (m11, m12, m21, m22, dx,
// dy); a single NaN or infinite entry discards the whole transform, so the caller leaves the
// current one unchanged.
std::optional<QTransform> XForm(const ByteView& v, size_t o)
{
    double m[6];
    for (int i = 0; i < 6; ++i) {
        m[i] = F32(v, o + 4 * size_t(i));
        if (!std::isfinite(m[i]))
            return std::nullopt;
    }
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

QPolygonF Points(const ByteView& v, size_t o, size_t count, bool small)
{
    const size_t step = small ? 4 : 8;
    // The whole run is checked before any point is read: 3 points of the 16-bit kind need 12
    // bytes, of the 32-bit kind 24.
    v.Require(o, count * step);
    QPolygonF pts;
    pts.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        pts << (small ? P16(v, o + i * step) : P32(v, o + i * step));
    return pts;
}

// EMR_POLYPOLYGON and its kin: rclBounds, nPolys, total count, the counts, the points.
std::vector<QPolygonF> PolyPoints(const ByteView& v, bool small)
{
    // The polygon counts start at offset 32 and the points follow straight after that array, so
    // for n = 2 the points start at 40.
    const size_t n = v.U32LE(24);
    const size_t total = v.U32LE(28);
    v.Require(32, n * 4);
    const size_t pointsAt = 32 + n * 4;
    v.Require(pointsAt, total * (small ? 4 : 8));
    std::vector<QPolygonF> polys;
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t count = v.U32LE(32 + i * 4);
        // used never exceeds total, so the subtraction cannot wrap; with total 10 and counts 4 and
        // 7, the second count fails because 7 > 6.
        if (count > total - used)
            v.Fail();
        polys.push_back(Points(v, pointsAt + used * (small ? 4 : 8), count, small));
        used += count;
    }
    return polys;
}

// A bitmap of a record: header and colour table at offBmi, pixels at offBits.
Dib RecordDib(const ByteView& v, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits, bool premultiplied = false)
{
    // Without a bitmap header there is no bitmap: an empty Dib is returned and DecodeDib is not
    // called.
    if (cbBmi == 0)
        return {};
    return DecodeDib(v.Sub(offBmi, cbBmi), v.Sub(offBits, cbBits), premultiplied);
}

// Serves both mono and DIB pattern brushes; the bitmap's offset and size fields sit at 16 to 28,
// and a record without a bitmap header yields a null pattern image.
GdiObject PatternBrush(const ByteView& v)
{
    GdiObject o;
    o.kind = ObjectKind::Brush;
    o.brush.style = 5;
    o.brush.color = qRgb(0, 0, 0);
    o.brush.pattern = RecordDib(v, v.U32LE(16), v.U32LE(20), v.U32LE(24), v.U32LE(28)).image;
    return o;
}

void CreateFont(MetafileDc& dc, const ByteView& v)
{
    GdiObject o;
    o.kind = ObjectKind::Font;
    Font& f = o.font;
    f.height = v.I32LE(12);
    f.width = v.I32LE(16);
    f.escapement = v.I32LE(20);
    f.weight = v.I32LE(28);
    f.italic = v.U8(32);
    f.underline = v.U8(33);
    f.strikeout = v.U8(34);
    f.charset = v.U8(35);
    // The face name field is 64 bytes (32 UTF-16 units) and must be present in full; the name ends
    // at the first zero unit, or takes all 32 units when there is none.
    v.Require(40, 64);
    for (size_t i = 0; i < 32; ++i) {
        const char16_t c = v.U16LE(40 + 2 * i);
        if (!c)
            break;
        f.face += QChar(c);
    }
    dc.CreateObject(v.U32LE(8), std::move(o));
}

// Handles both text records: the string is UTF-16 when wide, otherwise it is decoded with the
// charset of the font currently selected in dc.
void TextRecord(MetafileDc& dc, const ByteView& v, bool wide)
{
    const int graphicsMode = int(v.U32LE(24));
    const QPointF ref = P32(v, 36);
    const size_t count = v.U32LE(44);
    const size_t offString = v.U32LE(48);
    const uint32_t options = v.U32LE(52);
    const QRectF rect = Box(v, 56);
    const size_t offDx = v.U32LE(72);
    QString text;
    if (wide) {
        v.Require(offString, count * 2);
        text.resize(qsizetype(count));
        for (size_t i = 0; i < count; ++i)
            text[qsizetype(i)] = QChar(char16_t(v.U16LE(offString + 2 * i)));
    } else {
        text = DecodeAnsi(v.At(offString, count), count, dc.CurrentFont().charset);
    }
    std::vector<double> dx;
    // ETO_PDY gives each character an x and a y advance.
    const size_t stride = (options & 0x2000) ? 2 : 1;
    // Advances are used only when an offset is given, the text is not empty, the whole array fits
    // in the record and decoding left one character per byte or unit; otherwise dx stays empty and
    // the text is still drawn. With ETO_PDY only the x advances are kept: for 3 characters the
    // reads are at offDx, +8 and +16 out of 24 bytes.
    if (offDx && count && v.Has(offDx, count * 4 * stride) && text.size() == qsizetype(count)) {
        dx.reserve(count);
        for (size_t i = 0; i < count; ++i)
            dx.push_back(v.I32LE(offDx + i * 4 * stride));
    }
    // An empty clip rectangle means no clipping.
    const std::optional<QRectF> clip = rect.isEmpty() ? std::nullopt : std::optional<QRectF>(rect);
    dc.TextOut(ref, text, dx, options, clip, graphicsMode);
}

// Text starts at offset 36, or at 52 when a 16-byte clip rectangle precedes it; no per-character
// advances are passed.
void SmallText(MetafileDc& dc, const ByteView& v)
{
    const QPointF ref = P32(v, 8);
    const size_t count = v.U32LE(16);
    const uint32_t options = v.U32LE(20);
    const int graphicsMode = int(v.U32LE(24));
    size_t o = 36;
    std::optional<QRectF> rect;
    if (!(options & 0x100)) {  // ETO_NO_RECT
        rect = Box(v, o);
        o += 16;
    }
    QString text;
    if (options & 0x200) {  // ETO_SMALL_CHARS: 8-bit
        text = DecodeAnsi(v.At(o, count), count, dc.CurrentFont().charset);
    } else {
        v.Require(o, count * 2);
        for (size_t i = 0; i < count; ++i)
            text += QChar(char16_t(v.U16LE(o + 2 * i)));
    }
    dc.TextOut(ref, text, {}, options, rect, graphicsMode);
}

void PolyDraw(MetafileDc& dc, const ByteView& v, bool small)
{
    // The point types follow the point array, one byte per point.
    const size_t count = v.U32LE(24);
    const QPolygonF pts = Points(v, 28, count, small);
    const uint8_t* types = v.At(28 + count * (small ? 4 : 8), count);
    for (size_t i = 0; i < count; ++i) {
        // Only bits 0x02 and 0x04 decide the step: 0x06 moves, 0x04 starts a Bézier that takes
        // this point and the next two, and anything else draws a line. Types 6, 2, 4, 4, 4 give a
        // move, a line and one curve through points 2 to 4; a 0x04 with fewer than three points
        // left becomes a line.
        const uint8_t t = types[i] & 0x06;
        if (t == 0x06) {
            dc.MoveTo(pts[qsizetype(i)]);
        } else if (t == 0x04 && i + 2 < count) {
            dc.PolyBezier(QPolygonF{pts[qsizetype(i)], pts[qsizetype(i + 1)], pts[qsizetype(i + 2)]}, true);
            i += 2;
        } else {
            dc.LineTo(pts[qsizetype(i)]);
        }
    }
}

void Blit(MetafileDc& dc, const ByteView& v, uint32_t type)
{
    // Destination x and y are at 24 and 28, width and height at 32 and 36; the source bitmap's
    // offsets and sizes are at 84 to 96, relative to the record.
    const QRectF dest(v.I32LE(8 + 16), v.I32LE(28), v.I32LE(32), v.I32LE(36));
    const uint32_t rop = v.U32LE(40);
    const QPointF srcOrigin = P32(v, 44);
    const size_t offBmi = v.U32LE(84), cbBmi = v.U32LE(88), offBits = v.U32LE(92), cbBits = v.U32LE(96);
    QSizeF srcSize = dest.size();
    // BitBlt copies without scaling, so its source size is the destination size; the other blits
    // store their own source size at 100 and 104.
    if (type != EMR_BITBLT)
        srcSize = QSizeF(v.I32LE(100), v.I32LE(104));
    const QRectF src(srcOrigin, srcSize);
    // AlphaBlend packs its blend function into the raster-operation field: byte 42 is the constant
    // alpha, and bit 0 of byte 43 asks for per-pixel alpha, which makes the bitmap decode as
    // premultiplied. A bitmap that fails to decode draws nothing.
    if (type == EMR_ALPHABLEND) {
        const uint8_t constantAlpha = v.U8(42);
        const bool perPixel = v.U8(43) & 1;
        const Dib d = RecordDib(v, offBmi, cbBmi, offBits, cbBits, perPixel);
        if (!d.image.isNull())
            dc.AlphaBlend(dest, d.image, src, constantAlpha);
        return;
    }
    // With no bitmap, the raster operation runs with a null source.
    if (cbBmi == 0) {
        dc.StretchBlt(dest, nullptr, src, rop);
        return;
    }
    Dib d = RecordDib(v, offBmi, cbBmi, offBits, cbBits);
    if (d.image.isNull())
        return;
    if (type == EMR_TRANSPARENTBLT) {
        // The field that holds the raster operation holds the transparent colour here.
        const QRgb key = ColorRef(rop);
        // The bitmap is converted to ARGB32 so that a matching pixel can be cleared to fully
        // transparent; only red, green and blue are compared, and the result is drawn with the
        // copy operation instead of the record's field.
        QImage img = d.image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                    line[x] = 0;
        }
        dc.StretchBlt(dest, &img, src, 0x00CC0020);
        return;
    }
    dc.StretchBlt(dest, &d.image, src, rop);
}

// SetDIBitsToDevice has no raster operation or destination size of its own, so it copies at the
// source size; StretchDIBits reads both at offsets 68 to 76.
void DibBlit(MetafileDc& dc, const ByteView& v, uint32_t type)
{
    const QPointF destOrigin = P32(v, 24);
    QRectF src(P32(v, 32), QSizeF(v.I32LE(40), v.I32LE(44)));
    const size_t offBmi = v.U32LE(48), cbBmi = v.U32LE(52), offBits = v.U32LE(56), cbBits = v.U32LE(60);
    uint32_t rop = 0x00CC0020;
    QSizeF destSize = src.size();
    if (type == EMR_STRETCHDIBITS) {
        rop = v.U32LE(68);
        destSize = QSizeF(v.I32LE(72), v.I32LE(76));
    }
    if (cbBmi == 0) {
        dc.StretchBlt(QRectF(destOrigin, destSize), nullptr, src, rop);
        return;
    }
    const Dib d = RecordDib(v, offBmi, cbBmi, offBits, cbBits);
    if (d.image.isNull())
        return;
    // Rows of a bottom-up bitmap are counted from its lower edge.
    if (d.bottomUp)
        src.moveTop(d.image.height() - src.top() - src.height());
    // After the flip above, a 20-row source starting at row 10 of a 100-row bottom-up bitmap
    // starts at row 70 of the decoded image.
    dc.StretchBlt(QRectF(destOrigin, destSize), &d.image, src, rop);
}

// Each record arrives as its own view, so offsets count from the record's start: type at 0, size
// at 4, fields from 8. Types not named here are ignored.
void PlayRecord(MetafileDc& dc, const ByteView& v, uint32_t type)
{
    switch (type) {
    case EMR_POLYBEZIER: dc.PolyBezier(Points(v, 28, v.U32LE(24), false), false); break;
    case EMR_POLYBEZIER16: dc.PolyBezier(Points(v, 28, v.U32LE(24), true), false); break;
    case EMR_POLYBEZIERTO: dc.PolyBezier(Points(v, 28, v.U32LE(24), false), true); break;
    case EMR_POLYBEZIERTO16: dc.PolyBezier(Points(v, 28, v.U32LE(24), true), true); break;
    case EMR_POLYGON: dc.Polygon(Points(v, 28, v.U32LE(24), false)); break;
    case EMR_POLYGON16: dc.Polygon(Points(v, 28, v.U32LE(24), true)); break;
    case EMR_POLYLINE: dc.Polyline(Points(v, 28, v.U32LE(24), false)); break;
    case EMR_POLYLINE16: dc.Polyline(Points(v, 28, v.U32LE(24), true)); break;
    case EMR_POLYLINETO: dc.PolylineTo(Points(v, 28, v.U32LE(24), false)); break;
    case EMR_POLYLINETO16: dc.PolylineTo(Points(v, 28, v.U32LE(24), true)); break;
    case EMR_POLYPOLYLINE: dc.PolyPolyline(PolyPoints(v, false)); break;
    case EMR_POLYPOLYLINE16: dc.PolyPolyline(PolyPoints(v, true)); break;
    case EMR_POLYPOLYGON: dc.PolyPolygon(PolyPoints(v, false)); break;
    case EMR_POLYPOLYGON16: dc.PolyPolygon(PolyPoints(v, true)); break;
    case EMR_POLYDRAW: PolyDraw(dc, v, false); break;
    case EMR_POLYDRAW16: PolyDraw(dc, v, true); break;
    case EMR_SETWINDOWEXTEX: dc.SetWindowExt(P32(v, 8)); break;
    case EMR_SETWINDOWORGEX: dc.SetWindowOrg(P32(v, 8)); break;
    case EMR_SETVIEWPORTEXTEX: dc.SetViewportExt(P32(v, 8)); break;
    case EMR_SETVIEWPORTORGEX: dc.SetViewportOrg(P32(v, 8)); break;
    case EMR_SCALEVIEWPORTEXTEX: dc.ScaleViewportExt(v.I32LE(8), v.I32LE(12), v.I32LE(16), v.I32LE(20)); break;
    case EMR_SCALEWINDOWEXTEX: dc.ScaleWindowExt(v.I32LE(8), v.I32LE(12), v.I32LE(16), v.I32LE(20)); break;
    case EMR_SETMAPMODE: dc.SetMapMode(int(v.U32LE(8))); break;
    case EMR_SETPIXELV: dc.SetPixel(P32(v, 8), v.U32LE(16)); break;
    case EMR_SETBKMODE: dc.SetBkMode(int(v.U32LE(8))); break;
    case EMR_SETPOLYFILLMODE: dc.SetPolyFillMode(int(v.U32LE(8))); break;
    case EMR_SETROP2: dc.SetRop2(int(v.U32LE(8))); break;
    case EMR_SETSTRETCHBLTMODE: dc.SetStretchMode(int(v.U32LE(8))); break;
    case EMR_SETTEXTALIGN: dc.SetTextAlign(v.U32LE(8)); break;
    case EMR_SETTEXTCOLOR: dc.SetTextColor(v.U32LE(8)); break;
    case EMR_SETBKCOLOR: dc.SetBkColor(v.U32LE(8)); break;
    case EMR_SETARCDIRECTION: dc.SetArcDirection(int(v.U32LE(8))); break;
    case EMR_OFFSETCLIPRGN: dc.OffsetClip(P32(v, 8)); break;
    case EMR_MOVETOEX: dc.MoveTo(P32(v, 8)); break;
    case EMR_LINETO: dc.LineTo(P32(v, 8)); break;
    case EMR_EXCLUDECLIPRECT: dc.ExcludeClipRect(Box(v, 8)); break;
    case EMR_INTERSECTCLIPRECT: dc.IntersectClipRect(Box(v, 8)); break;
    case EMR_SAVEDC: dc.SaveDc(); break;
    case EMR_RESTOREDC: dc.RestoreDc(v.I32LE(8)); break;
    case EMR_SETWORLDTRANSFORM:
        if (const auto t = XForm(v, 8))
            dc.SetWorldTransform(*t);
        break;
    case EMR_MODIFYWORLDTRANSFORM:
        if (const auto t = XForm(v, 8))
            dc.ModifyWorldTransform(*t, int(v.U32LE(32)));
        break;
    case EMR_SELECTOBJECT: {
        const uint32_t index = v.U32LE(8);
        if (index & kStockBit)
            dc.SelectStockObject(index & ~kStockBit);
        else
            dc.SelectObject(index);
        break;
    }
    case EMR_DELETEOBJECT: dc.DeleteObject(v.U32LE(8)); break;
    case EMR_CREATEPEN: {
        GdiObject o;
        o.kind = ObjectKind::Pen;
        o.pen.style = v.U32LE(12);
        // The width is taken as absolute, so a negative width in the file draws like its positive
        // value.
        o.pen.width = std::abs(double(v.I32LE(16)));
        o.pen.color = ColorRef(v.U32LE(24));
        dc.CreateObject(v.U32LE(8), std::move(o));
        break;
    }
    case EMR_EXTCREATEPEN: {
        GdiObject o;
        o.kind = ObjectKind::Pen;
        const uint32_t style = v.U32LE(28);
        // Only the low 16 bits keep the pen's style; bit 0x10000 marks a geometric pen, and any
        // other pen gets width 0 whatever the width field holds.
        o.pen.style = style & 0xFFFF;
        const bool geometric = style & 0x10000;
        o.pen.width = geometric ? double(v.U32LE(32)) : 0;
        if (v.U32LE(36) == 1)  // a pen drawn with a null brush
            o.pen.style = (o.pen.style & ~0xFu) | 5;
        o.pen.color = ColorRef(v.U32LE(40));
        dc.CreateObject(v.U32LE(8), std::move(o));
        break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        GdiObject o;
        o.kind = ObjectKind::Brush;
        o.brush.style = v.U32LE(12);
        o.brush.color = ColorRef(v.U32LE(16));
        o.brush.hatch = v.U32LE(20);
        dc.CreateObject(v.U32LE(8), std::move(o));
        break;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: dc.CreateObject(v.U32LE(8), PatternBrush(v)); break;
    case EMR_EXTCREATEFONTINDIRECTW: CreateFont(dc, v); break;
    // Palettes and colour spaces draw nothing but still take their object slot, so later
    // selections and deletions of that index find an entry.
    case EMR_CREATEPALETTE:
    case EMR_CREATECOLORSPACE:
    case EMR_CREATECOLORSPACEW: {
        GdiObject o;
        o.kind = ObjectKind::Other;
        dc.CreateObject(v.U32LE(8), std::move(o));
        break;
    }
    // The fields are the centre point, an unsigned radius, then the start and sweep angles as
    // floats.
    case EMR_ANGLEARC: dc.AngleArc(P32(v, 8), v.U32LE(16), F32(v, 20), F32(v, 24)); break;
    case EMR_ELLIPSE: dc.Ellipse(Box(v, 8)); break;
    case EMR_RECTANGLE: dc.Rectangle(Box(v, 8)); break;
    case EMR_ROUNDRECT: dc.RoundRect(Box(v, 8), v.I32LE(24), v.I32LE(28)); break;
    case EMR_ARC: dc.Arc(kArc, Box(v, 8), P32(v, 24), P32(v, 32)); break;
    case EMR_CHORD: dc.Arc(kChord, Box(v, 8), P32(v, 24), P32(v, 32)); break;
    case EMR_PIE: dc.Arc(kPie, Box(v, 8), P32(v, 24), P32(v, 32)); break;
    case EMR_ARCTO: dc.ArcTo(Box(v, 8), P32(v, 24), P32(v, 32)); break;
    case EMR_BEGINPATH: dc.BeginPath(); break;
    case EMR_ENDPATH: dc.EndPath(); break;
    case EMR_ABORTPATH: dc.AbortPath(); break;
    case EMR_CLOSEFIGURE: dc.CloseFigure(); break;
    case EMR_FILLPATH: dc.FillPath(true, false); break;
    case EMR_STROKEPATH: dc.FillPath(false, true); break;
    case EMR_STROKEANDFILLPATH: dc.FillPath(true, true); break;
    case EMR_SELECTCLIPPATH: dc.SelectClipPath(int(v.U32LE(8))); break;
    case EMR_EXTSELECTCLIPRGN: {
        const size_t cb = v.U32LE(8);
        const int mode = int(v.U32LE(12));
        // A zero-sized region passes a null region together with the mode.
        if (cb == 0) {
            dc.SelectClipRegion(nullptr, mode);
        } else {
            const std::vector<QRect> region = ReadRegionData(v.Sub(16, cb));
            dc.SelectClipRegion(&region, mode);
        }
        break;
    }
    case EMR_FILLRGN: {
        // The region size is at 24, the brush index at 28 and the region data at 32. A stock brush
        // is used when the stock bit is set and names a brush; otherwise the table entry must be a
        // brush, and anything else fills nothing.
        const std::vector<QRect> region = ReadRegionData(v.Sub(32, v.U32LE(24)));
        const uint32_t index = v.U32LE(28);
        GdiObject stock;
        if ((index & kStockBit) && MetafileDc::StockObject(index & ~kStockBit, stock) && stock.kind == ObjectKind::Brush)
            dc.FillRegion(region, &stock.brush);
        else if (const GdiObject* o = dc.Object(index); o && o->kind == ObjectKind::Brush)
            dc.FillRegion(region, &o->brush);
        break;
    }
    // These region records carry their data at 28 and have no brush field, so FillRegion gets no
    // brush here.
    case EMR_PAINTRGN: dc.FillRegion(ReadRegionData(v.Sub(28, v.U32LE(24))), nullptr); break;
    case EMR_INVERTRGN: dc.InvertRegion(ReadRegionData(v.Sub(28, v.U32LE(24)))); break;
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT: Blit(dc, v, type); break;
    case EMR_SETDIBITSTODEVICE:
    case EMR_STRETCHDIBITS: DibBlit(dc, v, type); break;
    case EMR_EXTTEXTOUTA: TextRecord(dc, v, false); break;
    case EMR_EXTTEXTOUTW: TextRecord(dc, v, true); break;
    case EMR_SMALLTEXTOUT: SmallText(dc, v); break;
    default: break;  // comments, palettes, colour management and the rest draw nothing here
    }
}

}  // namespace

// Validates the header, then scans every record once so that PlayEmf can walk them without
// re-checking sizes. Fails on a header under 88 bytes, not a multiple of 4, not fully present, or
// without the EMF signature at offset 40.
Header ReadEmfHeader(const ByteView& data)
{
    Header h;
    h.enhanced = true;
    const size_t headerSize = data.U32LE(4);
    if (headerSize < kMinHeaderSize || headerSize % 4 || !data.Has(0, headerSize) || data.U32LE(40) != kEmfSignature)
        data.Fail();
    const QRect bounds(QPoint(data.I32LE(8), data.I32LE(12)), QPoint(data.I32LE(16), data.I32LE(20)));
    const int64_t frameL = data.I32LE(24), frameT = data.I32LE(28), frameR = data.I32LE(32), frameB = data.I32LE(36);
    h.objectCount = data.U16LE(56);
    // The reference device size is in pixels at 72 and 76 and in millimetres at 80 and 84; when
    // the header is long enough and gives positive micrometres at 100 and 104, those replace the
    // millimetres. A device of 9600 pixels over 2540 mm gives about 3.78 pixels per millimetre; if
    // any value is not positive, the ratios stay as Header sets them.
    const double devX = data.I32LE(72), devY = data.I32LE(76);
    double mmX = data.I32LE(80), mmY = data.I32LE(84);
    if (headerSize >= 108 && data.I32LE(100) > 0 && data.I32LE(104) > 0) {
        mmX = data.I32LE(100) / 1000.0;  // micrometres, the finer measure
        mmY = data.I32LE(104) / 1000.0;
    }
    if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
        h.pixelsPerMmX = devX / mmX;
        h.pixelsPerMmY = devY / mmY;
    }

    // The records, up to the end-of-file record, must all lie inside the data.
    size_t p = headerSize;
    // Each record must be at least 8 bytes, a multiple of 4 and wholly present. The scan stops
    // after the end-of-file record, which recordsEnd includes, or when fewer than 8 bytes remain,
    // which are then ignored.
    while (data.Has(p, 8)) {
        const uint32_t type = data.U32LE(p);
        const size_t size = data.U32LE(p + 4);
        if (size < 8 || size % 4 || !data.Has(p, size))
            data.Fail();
        p += size;
        if (type == EMR_EOF)
            break;
    }
    h.recordsStart = headerSize;
    h.recordsEnd = p;

    // The picture's size is its frame, in hundredths of a millimetre, at 96 dots per inch; a file
    // without a frame falls back to its bounds in device pixels.
    double width = std::lround(double(frameR - frameL) * 96 / 2540);
    double height = std::lround(double(frameB - frameT) * 96 / 2540);
    if (frameR > frameL && frameB > frameT) {
        // The frame is kept in reference-device pixels: hundredths of a millimetre divided by 100,
        // times pixels per millimetre.
        h.frame = QRectF(frameL / 100.0 * h.pixelsPerMmX, frameT / 100.0 * h.pixelsPerMmY,
                         double(frameR - frameL) / 100.0 * h.pixelsPerMmX, double(frameB - frameT) / 100.0 * h.pixelsPerMmY);
    } else {
        // Bounds are inclusive, so 0 to 99 gives 100 pixels.
        width = double(bounds.right()) - bounds.left() + 1;
        height = double(bounds.bottom()) - bounds.top() + 1;
        h.frame = QRectF(bounds.left(), bounds.top(), width, height);
    }
    // Sizes under one pixel or past the int range fail before the pixel limit is checked, so the
    // casts below cannot overflow.
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        data.Fail();
    CheckPixelLimit(int64_t(width), int64_t(height), data.FormatName());
    h.width = int(width);
    h.height = int(height);
    return h;
}

// Expects a header that ReadEmfHeader produced from the same data: record sizes are not re-checked
// here, and since every size is at least 8, p always advances.
void PlayEmf(const ByteView& data, const Header& header, MetafileDc& dc, const QRectF& target)
{
    const QRectF& f = header.frame;
    // Maps the frame onto the target: a 960 by 960 frame at the origin drawn into a 480 by 480
    // target at the origin gives scale 0.5 and offset 0.
    const double sx = target.width() / f.width(), sy = target.height() / f.height();
    dc.SetDeviceTransform(QTransform(sx, 0, 0, sy, target.left() - f.left() * sx, target.top() - f.top() * sy),
                          header.pixelsPerMmX, header.pixelsPerMmY);
    // The object table is sized from the header's handle count before any record creates an
    // object.
    dc.SetObjectTableSize(header.objectCount);
    size_t p = header.recordsStart;
    while (p + 8 <= header.recordsEnd) {
        const uint32_t type = data.U32LE(p);
        const size_t size = data.U32LE(p + 4);
        if (type == EMR_EOF)
            break;
        try {
            PlayRecord(dc, data.Sub(p, size), type);
        } catch (const EInvalidGraphic&) {
            // A record whose fields run past its end is skipped.
        }
        p += size;
    }
}

}  // namespace vantoric::metafile
