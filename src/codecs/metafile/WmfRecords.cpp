// Windows metafile (WMF) records. Parameters are 16-bit words, stored in the reverse order of the
// arguments of the drawing call they record.

#include "codecs/metafile/MetafileRecords.h"

#include "platform/Errors.h"
#include "platform/Limits.h"

#include <cmath>

namespace vantoric::metafile {

namespace {

// The placeable header comes before the standard 18-byte header, so records start at byte 40 in a
// placeable file and at byte 18 otherwise.
constexpr size_t kPlaceableSize = 22;
constexpr size_t kMetaHeaderSize = 18;
// A metafile without a placeable header has no physical size; one logical unit becomes a pixel,
// and pictures larger than this are scaled down to it.
constexpr double kMaxUnplacedSide = 2048;

// The high byte of each function number is the count of parameter words in the record's basic
// form. HasBitmap relies on this: for META_BITBLT (0x0922) the form without a bitmap is 9 + 3 = 12
// words.
enum : uint16_t {
    META_EOF = 0x0000, META_SAVEDC = 0x001E, META_REALIZEPALETTE = 0x0035, META_SETPALENTRIES = 0x0037,
    META_CREATEPALETTE = 0x00F7, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106, META_SETSTRETCHBLTMODE = 0x0107, META_RESTOREDC = 0x0127,
    META_SELECTCLIPREGION = 0x012C, META_SELECTOBJECT = 0x012D, META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142, META_DELETEOBJECT = 0x01F0, META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201, META_SETTEXTCOLOR = 0x0209, META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D, META_SETVIEWPORTEXT = 0x020E, META_OFFSETWINDOWORG = 0x020F,
    META_LINETO = 0x0213, META_MOVETO = 0x0214, META_OFFSETCLIPRGN = 0x0220, META_SELECTPALETTE = 0x0234,
    META_CREATEPENINDIRECT = 0x02FA, META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEBITMAPINDIRECT = 0x02FD, META_POLYGON = 0x0324, META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410, META_EXCLUDECLIPRECT = 0x0415, META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418, META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F, META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538, META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D, META_CREATEBITMAP = 0x06FE,
    META_CREATEREGION = 0x06FF, META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830,
    META_BITBLT = 0x0922, META_DIBBITBLT = 0x0940, META_EXTTEXTOUT = 0x0A32, META_STRETCHBLT = 0x0B23,
    META_DIBSTRETCHBLT = 0x0B41, META_SETDIBTODEV = 0x0D33, META_STRETCHDIB = 0x0F43,
};

// One record: the size in words, the function, then the parameters.
struct Record {
    // v covers the whole record, including its 4-byte size and 2-byte function, so parameter word
    // i is at byte 6 + 2i.
    ByteView v;
    uint16_t function;

    // This count includes the three header words.
    size_t Words() const { return v.Size() / 2; }
    // A read past the record's end throws; PlayWmf catches this and skips the record.
    int16_t S(size_t i) const { return int16_t(v.U16LE(6 + 2 * i)); }
    uint16_t U(size_t i) const { return v.U16LE(6 + 2 * i); }
    // Reads two consecutive words, low word first, as for a COLORREF or a raster operation.
    uint32_t U32(size_t i) const { return v.U32LE(6 + 2 * i); }
    QPointF Point(size_t i) const { return QPointF(S(i + 1), S(i)); }  // y first, then x
    // left, top, right, bottom stored as bottom, right, top, left from word i.
    QRectF Rect(size_t i) const { return QRectF(QPointF(S(i + 3), S(i + 2)), QPointF(S(i + 1), S(i))); }
    // Returns the rest of the record from parameter word `word` on, for example an embedded DIB.
    // Require(o, 0) makes an offset past the end throw instead of letting v.Size() - o underflow.
    ByteView From(size_t word) const
    {
        const size_t o = 6 + 2 * word;
        v.Require(o, 0);
        return v.Sub(o, v.Size() - o);
    }
    // Whether a blit record carries a bitmap: the record is longer than its no-bitmap form.
    bool HasBitmap() const { return Words() != size_t(function >> 8) + 3; }
};

QPolygonF Points(const Record& r, size_t word, size_t count)
{
    // Point arrays are stored x then y in forward order, not reversed. Checking count * 4 bytes
    // first means a count larger than the record throws before reserve allocates.
    r.v.Require(6 + 2 * word, count * 4);
    QPolygonF pts;
    pts.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        pts << QPointF(r.S(word + 2 * i), r.S(word + 2 * i + 1));
    return pts;
}

void Blit(MetafileDc& dc, uint32_t rop, QRectF dest, QRectF src, const ByteView* dib, bool flipSource)
{
    // Without a bitmap the call is a pattern or colour operation with no source.
    if (!dib) {
        dc.StretchBlt(dest, nullptr, src, rop);
        return;
    }
    const Dib d = DecodeDib(*dib);
    if (d.image.isNull())
        return;
    if (flipSource && d.bottomUp)
        src.moveTop(d.image.height() - src.top() - src.height());
    dc.StretchBlt(dest, &d.image, src, rop);
}

void TextRecord(MetafileDc& dc, const Record& r)
{
    const uint8_t charset = dc.CurrentFont().charset;
    if (r.function == META_TEXTOUT) {
        const size_t len = r.U(0);
        const uint8_t* s = r.v.At(8, len);
        // The string is padded to whole words, and y and x follow it. For len 5 the string takes 3
        // words, so y is at word 4 and x at word 5.
        const size_t after = 1 + (len + 1) / 2;
        dc.TextOut(QPointF(r.S(after + 1), r.S(after)), DecodeAnsi(s, len, charset), {}, 0, std::nullopt, 1);
        return;
    }
    // META_EXTTEXTOUT holds y, x, the length and the options in words 0 to 3. When ETO_OPAQUE or
    // ETO_CLIPPED is set, a rectangle follows in words 4 to 7 in left, top, right, bottom order,
    // unlike the reversed order that Rect reads.
    const QPointF ref(r.S(1), r.S(0));
    const size_t len = r.U(2);
    const uint16_t options = r.U(3);
    size_t word = 4;
    std::optional<QRectF> rect;
    if (options & 6) {  // ETO_OPAQUE, ETO_CLIPPED
        rect = QRectF(QPointF(r.S(4), r.S(5)), QPointF(r.S(6), r.S(7)));
        word = 8;
    }
    const uint8_t* s = r.v.At(6 + 2 * word, len);
    const QString text = DecodeAnsi(s, len, charset);
    std::vector<double> dx;
    const size_t dxWord = word + (len + 1) / 2;
    // Character spacing follows the padded string, one word per byte. It is read only when
    // decoding gave one character per byte and the record is long enough; for len 4 with word 4,
    // dxWord is 6 and the record needs at least 13 words.
    if (text.size() == qsizetype(len) && r.Words() >= 3 + dxWord + len) {
        for (size_t i = 0; i < len; ++i)
            dx.push_back(r.S(dxWord + i));
    }
    dc.TextOut(ref, text, dx, options, rect, 1);
}

void CreateFont(MetafileDc& dc, const Record& r)
{
    GdiObject o;
    o.kind = ObjectKind::Font;
    Font& f = o.font;
    // Height, width and escapement are in words 0 to 2, word 3 is skipped, and weight is in word
    // 4. The byte fields (italic, underline, strikeout, charset) start at byte 16.
    f.height = r.S(0);
    f.width = r.S(1);
    f.escapement = r.S(2);
    f.weight = r.S(4);
    const uint8_t* b = r.v.At(16, 8);
    f.italic = b[0];
    f.underline = b[1];
    f.strikeout = b[2];
    f.charset = b[3];
    const size_t faceAt = 24;
    // The face name takes up to 32 bytes from byte 24 and ends at the first NUL or at the end of
    // the record, so a short record gives an empty name.
    const size_t faceMax = r.v.Size() > faceAt ? std::min<size_t>(32, r.v.Size() - faceAt) : 0;
    const uint8_t* face = r.v.Data() + faceAt;
    size_t n = 0;
    while (n < faceMax && face[n])
        ++n;
    // The face name is decoded as charset 0, which means windows-1252.
    f.face = DecodeAnsi(face, n, 0);
    dc.CreateObject(-1, std::move(o));
}

void PlayRecord(MetafileDc& dc, const Record& r, bool measure)
{
    switch (r.function) {
    case META_SETBKCOLOR: dc.SetBkColor(r.U32(0)); break;
    case META_SETBKMODE: dc.SetBkMode(r.U(0)); break;
    case META_SETMAPMODE:
        // Only isotropic and anisotropic modes are passed on. Any other mode leaves the
        // anisotropic mapping set by PlayWmf in force, and in measure mode the identity mapping
        // stays.
        if (!measure && (r.U(0) == MM_ISOTROPIC || r.U(0) == MM_ANISOTROPIC))
            dc.SetMapMode(r.U(0));
        break;
    case META_SETROP2: dc.SetRop2(r.U(0)); break;
    case META_SETPOLYFILLMODE: dc.SetPolyFillMode(r.U(0)); break;
    case META_SETSTRETCHBLTMODE: dc.SetStretchMode(r.U(0)); break;
    case META_SETTEXTCOLOR: dc.SetTextColor(r.U32(0)); break;
    case META_SETTEXTALIGN: dc.SetTextAlign(r.U(0)); break;
    // The viewport is the picture's place on the canvas; the file's own viewport records would
    // move it, so they are left out.
    case META_SETWINDOWORG: if (!measure) dc.SetWindowOrg(r.Point(0)); break;
    case META_SETWINDOWEXT: if (!measure) dc.SetWindowExt(r.Point(0)); break;
    case META_OFFSETWINDOWORG: if (!measure) dc.OffsetWindowOrg(r.Point(0)); break;
    // The four words are stored in reverse, so they are passed in call order from word 3 down to
    // word 0.
    case META_SCALEWINDOWEXT: if (!measure) dc.ScaleWindowExt(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case META_SAVEDC: dc.SaveDc(); break;
    case META_RESTOREDC: dc.RestoreDc(r.S(0)); break;
    case META_MOVETO: dc.MoveTo(r.Point(0)); break;
    case META_LINETO: dc.LineTo(r.Point(0)); break;
    case META_EXCLUDECLIPRECT: dc.ExcludeClipRect(r.Rect(0)); break;
    case META_INTERSECTCLIPRECT: dc.IntersectClipRect(r.Rect(0)); break;
    case META_OFFSETCLIPRGN: dc.OffsetClip(r.Point(0)); break;
    // The region is not read; a null region with RGN_COPY is passed.
    case META_SELECTCLIPREGION: dc.SelectClipRegion(nullptr, RGN_COPY); break;
    case META_RECTANGLE: dc.Rectangle(r.Rect(0)); break;
    case META_ELLIPSE: dc.Ellipse(r.Rect(0)); break;
    // The corner height is in word 0, the corner width in word 1, and the rectangle starts at word
    // 2.
    case META_ROUNDRECT: dc.RoundRect(r.Rect(2), r.S(1), r.S(0)); break;
    // The end point is in words 0 and 1, the start point in words 2 and 3, and the bounding
    // rectangle in words 4 to 7.
    case META_ARC: dc.Arc(kArc, r.Rect(4), r.Point(2), r.Point(0)); break;
    case META_CHORD: dc.Arc(kChord, r.Rect(4), r.Point(2), r.Point(0)); break;
    case META_PIE: dc.Arc(kPie, r.Rect(4), r.Point(2), r.Point(0)); break;
    case META_SETPIXEL: dc.SetPixel(r.Point(2), r.U32(0)); break;
    case META_POLYGON: dc.Polygon(Points(r, 1, r.U(0))); break;
    case META_POLYLINE: dc.Polyline(Points(r, 1, r.U(0))); break;
    case META_POLYPOLYGON: {
        // Word 0 holds the polygon count, then one point count per polygon, then all the points.
        // With n=2 and counts 3 and 4, the points start at word 3 and the second polygon at word
        // 9.
        const size_t n = r.U(0);
        // This checks that the table of counts lies inside the record before it is read.
        r.v.Require(8, n * 2);
        std::vector<QPolygonF> polys;
        size_t word = 1 + n;
        for (size_t i = 0; i < n; ++i) {
            const size_t count = r.U(1 + i);
            polys.push_back(Points(r, word, count));
            word += 2 * count;
        }
        dc.PolyPolygon(polys);
        break;
    }
    case META_TEXTOUT:
    case META_EXTTEXTOUT: TextRecord(dc, r); break;
    case META_CREATEPENINDIRECT: {
        GdiObject o;
        o.kind = ObjectKind::Pen;
        o.pen.style = r.U(0);
        // Word 2, the y part of the width, is ignored; a negative width is made positive.
        o.pen.width = std::abs(r.S(1));
        o.pen.color = ColorRef(r.U32(3));
        dc.CreateObject(-1, std::move(o));
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        GdiObject o;
        o.kind = ObjectKind::Brush;
        o.brush.style = r.U(0);
        o.brush.color = ColorRef(r.U32(1));
        // The hatch at word 3 is read only when the record has more than the 3 header words plus
        // style and colour.
        o.brush.hatch = r.Words() > 6 ? r.U(3) : 0;
        dc.CreateObject(-1, std::move(o));
        break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        GdiObject o;
        o.kind = ObjectKind::Brush;
        // Style 5 is the DIB pattern brush; the DIB starts after the style and colour-usage words.
        o.brush.style = 5;
        o.brush.pattern = DecodeDib(r.From(2)).image;
        dc.CreateObject(-1, std::move(o));
        break;
    }
    case META_CREATEPATTERNBRUSH: {
        // The old device-dependent pattern is not read; a grey brush keeps the fills visible.
        GdiObject o;
        o.kind = ObjectKind::Brush;
        o.brush.color = qRgb(128, 128, 128);
        dc.CreateObject(-1, std::move(o));
        break;
    }
    case META_CREATEFONTINDIRECT: CreateFont(dc, r); break;
    // Objects that draw nothing still take a table slot, so the indices used by later SELECTOBJECT
    // and DELETEOBJECT records still point at the right objects.
    case META_CREATEPALETTE:
    case META_CREATEREGION:
    case META_CREATEBITMAP:
    case META_CREATEBITMAPINDIRECT: {
        GdiObject o;
        o.kind = ObjectKind::Other;
        dc.CreateObject(-1, std::move(o));
        break;
    }
    case META_SELECTOBJECT: dc.SelectObject(r.U(0)); break;
    case META_DELETEOBJECT: dc.DeleteObject(r.U(0)); break;
    case META_PATBLT:
        // The raster operation is in words 0 and 1, followed by height, width, y and x.
        dc.StretchBlt(QRectF(r.S(5), r.S(4), r.S(3), r.S(2)), nullptr, {}, r.U32(0));
        break;
    case META_BITBLT:
    case META_DIBBITBLT: {
        const uint32_t rop = r.U32(0);
        // Only the form without a bitmap and the DIB form are drawn; a META_BITBLT that carries a
        // device-dependent bitmap draws nothing.
        if (!r.HasBitmap()) {
            Blit(dc, rop, QRectF(r.S(8), r.S(7), r.S(6), r.S(5)), {}, nullptr, false);
        } else if (r.function == META_DIBBITBLT) {
            const ByteView dib = r.From(8);
            // The source rectangle takes the destination's size because this record does not
            // stretch.
            Blit(dc, rop, QRectF(r.S(7), r.S(6), r.S(5), r.S(4)), QRectF(r.S(3), r.S(2), r.S(5), r.S(4)), &dib, false);
        }
        break;
    }
    case META_STRETCHBLT:
    case META_DIBSTRETCHBLT: {
        const uint32_t rop = r.U32(0);
        if (!r.HasBitmap()) {
            Blit(dc, rop, QRectF(r.S(10), r.S(9), r.S(8), r.S(7)), {}, nullptr, false);
        } else if (r.function == META_DIBSTRETCHBLT) {
            const ByteView dib = r.From(10);
            Blit(dc, rop, QRectF(r.S(9), r.S(8), r.S(7), r.S(6)), QRectF(r.S(5), r.S(4), r.S(3), r.S(2)), &dib, false);
        }
        break;
    }
    case META_STRETCHDIB: {
        const ByteView dib = r.From(11);
        // The source rectangle is in words 3 to 6, the destination in words 7 to 10, and the DIB
        // from word 11; rows of a bottom-up DIB are mirrored.
        Blit(dc, r.U32(0), QRectF(r.S(10), r.S(9), r.S(8), r.S(7)), QRectF(r.S(6), r.S(5), r.S(4), r.S(3)), &dib, true);
        break;
    }
    case META_SETDIBTODEV: {
        const ByteView dib = r.From(9);
        const QRectF rect(r.S(8), r.S(7), r.S(6), r.S(5));
        // 0x00CC0020 is SRCCOPY. The source rectangle takes the destination's size.
        Blit(dc, 0x00CC0020, rect, QRectF(r.S(4), r.S(3), r.S(6), r.S(5)), &dib, true);
        break;
    }
    default: break;  // palettes, escapes, regions and the rest draw nothing here
    }
}

int MulDiv(double a, double b, double c)
{
    // std::lround rounds halfway cases away from zero, so each step of the size conversion rounds
    // to the nearest integer.
    return int(std::lround(a * b / c));
}

}  // namespace

Header ReadWmfHeader(const ByteView& data)
{
    Header h;
    size_t pos = 0;
    const bool placeable = data.Has(0, 4) && data.U32LE(0) == kPlaceableKey;
    if (placeable)
        pos = kPlaceableSize;
    data.Require(pos, kMetaHeaderSize);
    const uint16_t type = data.U16LE(pos);
    // The type must be 1 or 2, and the header size in words must be 9, meaning 18 bytes.
    if ((type != 1 && type != 2) || data.U16LE(pos + 2) != 9)
        data.Fail();
    h.objectCount = data.U16LE(pos + 10);
    h.recordsStart = pos + kMetaHeaderSize;

    // Every record must lie inside the data; the end-of-file record or the end of the data ends
    // the list.
    std::optional<QPointF> windowOrg, windowExt, viewportExt;
    size_t p = h.recordsStart;
    while (data.Has(p, 6)) {
        // Sizes are in words; the doubling is done in 64 bits so a huge count cannot wrap.
        const uint64_t bytes = uint64_t(data.U32LE(p)) * 2;
        const uint16_t function = data.U16LE(p + 4);
        // A size of at least 6 bytes covers the record's own header and guarantees the scan moves
        // forward; a record running past the data makes the whole file fail.
        if (bytes < 6 || !data.Has(p, bytes))
            data.Fail();
        // Only the first window origin, window extent and viewport extent are kept, to size a
        // picture without a placeable header. bytes >= 10 makes sure both words exist.
        if (function == META_SETWINDOWORG && !windowOrg && bytes >= 10)
            windowOrg = QPointF(int16_t(data.U16LE(p + 8)), int16_t(data.U16LE(p + 6)));
        else if (function == META_SETWINDOWEXT && !windowExt && bytes >= 10)
            windowExt = QPointF(int16_t(data.U16LE(p + 8)), int16_t(data.U16LE(p + 6)));
        else if (function == META_SETVIEWPORTEXT && !viewportExt && bytes >= 10)
            viewportExt = QPointF(int16_t(data.U16LE(p + 8)), int16_t(data.U16LE(p + 6)));
        p += bytes;
        if (function == META_EOF)
            break;
    }
    // recordsEnd lies just after the end-of-file record, or after the last whole record.
    h.recordsEnd = p;

    double width = 0, height = 0;
    if (placeable) {
        const int left = int16_t(data.U16LE(6)), top = int16_t(data.U16LE(8));
        const int right = int16_t(data.U16LE(10)), bottom = int16_t(data.U16LE(12));
        // A units-per-inch value of 0 is treated as 1440.
        const int inch = data.U16LE(14) ? data.U16LE(14) : 1440;
        h.window = QRectF(left, top, right - left, bottom - top);
        // Through hundredths of a millimetre to pixels at 96 dots per inch, rounding each step.
        width = MulDiv(MulDiv(std::abs(right - left), 2540, inch), 96, 2540);
        height = MulDiv(MulDiv(std::abs(bottom - top), 2540, inch), 96, 2540);
    } else {
        if (windowExt && windowExt->x() != 0 && windowExt->y() != 0) {
            h.window = QRectF(windowOrg.value_or(QPointF()), QSizeF(windowExt->x(), windowExt->y()));
        } else {
            // With no usable window extent, the records are played with the identity mapping on a
            // separate context, and their bounds become the window.
            MetafileDc measure(nullptr);
            PlayWmf(data, h, measure, {}, true);
            h.window = measure.Bounds();
        }
        // When a viewport extent was found, it gives the picture's size; otherwise the window's
        // size does.
        QSizeF size = viewportExt ? QSizeF(std::abs(viewportExt->x()), std::abs(viewportExt->y()))
                                  : QSizeF(std::abs(h.window.width()), std::abs(h.window.height()));
        const double side = std::max(size.width(), size.height());
        // For example, 4096×1024 is scaled by 0.5 to 2048×512.
        if (side > kMaxUnplacedSide)
            size *= kMaxUnplacedSide / side;
        width = std::round(size.width());
        height = std::round(size.height());
    }
    // This also rejects a file whose measured bounds are empty.
    if (width < 1 || height < 1 || h.window.width() == 0 || h.window.height() == 0)
        data.Fail();
    CheckPixelLimit(int64_t(width), int64_t(height), data.FormatName());
    h.width = int(width);
    h.height = int(height);
    return h;
}

void PlayWmf(const ByteView& data, const Header& header, MetafileDc& dc, const QRectF& target, bool measure)
{
    // The object table takes the size given in the header before any record creates an object.
    dc.SetObjectTableSize(header.objectCount);
    if (!measure) {
        // Maps the file's window onto target; the file's own window records can change this
        // mapping later during playback.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowOrg(header.window.topLeft());
        dc.SetWindowExt(QPointF(header.window.width(), header.window.height()));
        dc.SetViewportOrg(target.topLeft());
        dc.SetViewportExt(QPointF(target.width(), target.height()));
    }
    size_t p = header.recordsStart;
    const size_t end = header.recordsEnd;
    while (p + 6 <= end) {
        const size_t bytes = size_t(data.U32LE(p)) * 2;
        // Comparing against end - p rather than p + bytes keeps the test free of overflow.
        if (bytes < 6 || bytes > end - p)
            break;
        const Record r{data.Sub(p, bytes), data.U16LE(p + 4)};
        if (r.function == META_EOF)
            break;
        try {
            PlayRecord(dc, r, measure);
        } catch (const EInvalidGraphic&) {
            // A record whose parameters run past its end is skipped.
        }
        p += bytes;
    }
}

}  // namespace vantoric::metafile
