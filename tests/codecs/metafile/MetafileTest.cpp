// Metafiles: small WMF and EMF files built here record by record and drawn, with the colour
// expected at chosen points; files written by LibreOffice drawn as LibreOffice draws them;
// the EMF writer's files checked field by field, read back and opened by LibreOffice; damaged files
// refused.

#include "codecs/metafile/Metafile.h"
#include "convert/Writers.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QStandardPaths>

#include <cstring>
#include <functional>
#include <memory>
#include <set>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Messages expected from the loader for bytes it cannot read; empty input and data in no metafile
// format also get the WMF one.
const QString kWmfError = QStringLiteral("Cannot load image. Invalid or unexpected WMF image format.");
const QString kEmfError = QStringLiteral("Cannot load image. Invalid or unexpected EMF image format.");

// Packs a colour in the 0x00BBGGRR order that metafile records store, e.g. Rgb(255, 0, 0) is
// 0x0000FF.
constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }
constexpr uint32_t kRed = Rgb(255, 0, 0), kGreen = Rgb(0, 160, 0), kBlue = Rgb(0, 0, 255), kBlack = 0;
constexpr uint32_t kYellow = Rgb(255, 255, 0);
// Ternary raster-operation codes written into the PatBlt and StretchDIB records.
constexpr uint32_t kPatCopy = 0x00F00021, kSrcCopy = 0x00CC0020;

void Put16(QByteArray& out, int v) { PutU16LE(out, uint16_t(v)); }
// Both helpers keep only the low bits, so Put16(-1) writes FF FF and Put32(0x80000008) writes the
// stock-object value unchanged.
void Put32(QByteArray& out, int64_t v) { PutU32LE(out, uint32_t(v)); }

// A 24-bit DIB (BITMAPINFOHEADER and rows, bottom row first) of rows given top row first.
QByteArray Dib24(const std::vector<std::vector<uint32_t>>& rowsTopDown, QByteArray* bitsOut = nullptr)
{
    // Width comes from the first row, so rowsTopDown must be non-empty with rows of equal length.
    const int h = int(rowsTopDown.size()), w = int(rowsTopDown[0].size());
    QByteArray header, bits;
    // Size 40, width, positive height (bottom-up rows), 1 plane, 24 bits, then six zero fields:
    // 4+4+4+2+2+24 = 40 bytes.
    Put32(header, 40), Put32(header, w), Put32(header, h), Put16(header, 1), Put16(header, 24);
    for (int i = 0; i < 6; ++i)
        Put32(header, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (uint32_t c : rowsTopDown[size_t(y)]) {
            // Each pixel is stored as blue, green, red, so the 0x00BBGGRR value is emitted from
            // its high byte down.
            bits.append(char((c >> 16) & 0xFF));
            bits.append(char((c >> 8) & 0xFF));
            bits.append(char(c & 0xFF));
        }
        // Rows are padded to a multiple of 4 bytes; a 2-pixel row of 6 bytes gets 2 zero bytes.
        while (bits.size() % 4)
            bits.append('\0');
    }
    // With bitsOut set, header and pixels come back apart, as the EMF StretchDIBits record stores
    // them at separate offsets.
    if (bitsOut) {
        *bitsOut = bits;
        return header;
    }
    return header + bits;
}

// ---- WMF: 16-bit words, parameters in reverse order of the call's arguments ----

class WmfFile {
public:
    // Words are written in the order given, so callers must already pass the parameters reversed.
    void Rec(uint16_t function, std::initializer_list<int> words)
    {
        QByteArray params;
        for (int w : words)
            Put16(params, w);
        RecBytes(function, params);
    }
    void RecBytes(uint16_t function, QByteArray params)
    {
        if (params.size() % 2)
            params.append('\0');
        // The size counts 16-bit words and includes the 3-word record header, so a rectangle's 8
        // parameter bytes give a size of 7.
        Put32(records_, 3 + params.size() / 2);
        Put16(records_, function);
        records_ += params;
    }
    // A placeable header with the bounding box in units of 1/inch, or none.
    QByteArray Build(QRect box = QRect(0, 0, 100, 100), int inch = 96, bool placeable = true, int objects = 16) const
    {
        QByteArray out;
        if (placeable) {
            QByteArray h;
            // Placeable header: key, zero handle, box as left, top, right, bottom, units per inch,
            // reserved, then the XOR of its first 10 words (20 bytes) as checksum.
            Put32(h, 0x9AC6CDD7), Put16(h, 0);
            Put16(h, box.left()), Put16(h, box.top()), Put16(h, box.left() + box.width()), Put16(h, box.top() + box.height());
            Put16(h, inch), Put32(h, 0);
            uint16_t sum = 0;
            for (int i = 0; i < 10; ++i)
                sum ^= uint16_t(uint8_t(h[2 * i]) | uint8_t(h[2 * i + 1]) << 8);
            Put16(h, sum);
            out += h;
        }
        QByteArray body = records_;
        // The end-of-file record is 3 words with function 0.
        Put32(body, 3), Put16(body, 0);  // META_EOF
        // Standard header of 9 words: type 1, header size 9, version 0x300, total words of header
        // and records, object table size, then the largest record and parameter count left at 0.
        Put16(out, 1), Put16(out, 9), Put16(out, 0x300);
        Put32(out, 9 + body.size() / 2), Put16(out, objects), Put32(out, 0), Put16(out, 0);
        return out + body;
    }

private:
    QByteArray records_;
};

// ---- EMF: 32-bit fields ----

class EmfFile {
public:
    // Fields become little-endian 32-bit values, the tail follows, and the body is padded to 4
    // bytes; the stored size includes the 8 bytes of type and size.
    void Rec(uint32_t type, std::initializer_list<int64_t> fields, const QByteArray& tail = {})
    {
        QByteArray body;
        for (int64_t f : fields)
            Put32(body, f);
        body += tail;
        while (body.size() % 4)
            body.append('\0');
        Put32(records_, type), Put32(records_, 8 + body.size());
        records_ += body;
        ++count_;
    }
    // The record is appended as given, with no padding or size check, but is still counted for the
    // header.
    void Raw(const QByteArray& record) { records_ += record; ++count_; }
    // Frame of width x height pixels at 96 dots per inch on a 96 dpi reference device.
    QByteArray Build(int width = 100, int height = 100) const
    {
        QByteArray body = records_;
        Put32(body, 14), Put32(body, 20), Put32(body, 0), Put32(body, 16), Put32(body, 20);
        QByteArray h;
        Put32(h, 1), Put32(h, 108);
        Put32(h, 0), Put32(h, 0), Put32(h, width - 1), Put32(h, height - 1);
        Put32(h, 0), Put32(h, 0), Put32(h, std::lround(width * 2540.0 / 96)), Put32(h, std::lround(height * 2540.0 / 96));
        Put32(h, 0x464D4520), Put32(h, 0x10000), Put32(h, 108 + body.size()), Put32(h, count_ + 2);
        Put16(h, 64), Put16(h, 0), Put32(h, 0), Put32(h, 0), Put32(h, 0);
        Put32(h, 9600), Put32(h, 9600), Put32(h, 2540), Put32(h, 2540);
        Put32(h, 0), Put32(h, 0), Put32(h, 0), Put32(h, 2540000), Put32(h, 2540000);
        return h + body;
    }

private:
    QByteArray records_;
    int count_ = 0;
};

// The drawing calls the scenes use, recorded as WMF or EMF records. Objects go to the lowest free
// slot of the table, as the WMF player allocates them; EMF files name the same slots.
class Recorder {
public:
    virtual ~Recorder() = default;
    virtual QByteArray Build() const = 0;
    virtual bool Enhanced() const = 0;

    // Brush styles are the GDI values used by the scenes: 0 solid, 1 null, 2 hatched; pen style 5
    // is the null pen.
    int Brush(int style, uint32_t colour, int hatch = 0) { return Create([&](int i) { BrushRecord(i, style, colour, hatch); }); }
    int Pen(int style, int width, uint32_t colour) { return Create([&](int i) { PenRecord(i, style, width, colour); }); }
    int Font(int height, int weight, int escapement = 0)
    {
        return Create([&](int i) { FontRecord(i, height, weight, escapement); });
    }
    // The slot is freed before the delete record is written, so the next Create may take it again.
    void Delete(int index) { used_.erase(index); DeleteRecord(index); }

    virtual void Select(int index) = 0;
    virtual void DeleteRecord(int index) = 0;
    virtual void FillMode(int mode) = 0;
    virtual void Rect(int l, int t, int r, int b) = 0;
    virtual void RoundRect(int l, int t, int r, int b, int w, int h) = 0;
    virtual void Ellipse(int l, int t, int r, int b) = 0;
    virtual void Pie(bool chord, int l, int t, int r, int b, int xs, int ys, int xe, int ye) = 0;
    virtual void PolyPolygon(const std::vector<std::vector<QPoint>>& polys) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    virtual void IntersectClip(int l, int t, int r, int b) = 0;
    virtual void ExcludeClip(int l, int t, int r, int b) = 0;
    virtual void Save() = 0;
    // Scenes pass -1, which restores the most recently saved state.
    virtual void Restore(int which) = 0;
    // Anisotropic mapping of the window onto the whole picture.
    virtual void Window(int ox, int oy, int ex, int ey) = 0;
    virtual void TextColor(uint32_t c) = 0;
    virtual void BkMode(int mode) = 0;
    virtual void BkColor(uint32_t c) = 0;
    virtual void TextAlign(int align) = 0;
    // options 2 (ETO_OPAQUE) fills rect with the background colour.
    virtual void Text(int x, int y, const QByteArray& latin1, int options = 0, QRect rect = {}) = 0;
    virtual void StretchDib(QRect dest, const std::vector<std::vector<uint32_t>>& rows) = 0;
    virtual void PatBlt(QRect dest, uint32_t rop) = 0;

protected:
    virtual void BrushRecord(int index, int style, uint32_t colour, int hatch) = 0;
    virtual void PenRecord(int index, int style, int width, uint32_t colour) = 0;
    virtual void FontRecord(int index, int height, int weight, int escapement) = 0;

private:
    // Takes the lowest free index, as the player does: with slots 0, 1, 2 in use and 1 deleted,
    // the next object lands in 1.
    int Create(const std::function<void(int)>& record)
    {
        int i = 0;
        while (used_.count(i))
            ++i;
        used_.insert(i);
        record(i);
        return i;
    }
    std::set<int> used_;
};

class WmfRecorder : public Recorder {
public:
    QByteArray Build() const override { return f_.Build(); }
    bool Enhanced() const override { return false; }
    void Select(int i) override { f_.Rec(0x012D, {i}); }
    void DeleteRecord(int i) override { f_.Rec(0x01F0, {i}); }
    void FillMode(int m) override { f_.Rec(0x0106, {m}); }
    // WMF parameters run in reverse of the call's arguments, so the rectangle is written bottom,
    // right, top, left.
    void Rect(int l, int t, int r, int b) override { f_.Rec(0x041B, {b, r, t, l}); }
    void RoundRect(int l, int t, int r, int b, int w, int h) override { f_.Rec(0x061C, {h, w, b, r, t, l}); }
    void Ellipse(int l, int t, int r, int b) override { f_.Rec(0x0418, {b, r, t, l}); }
    void Pie(bool chord, int l, int t, int r, int b, int xs, int ys, int xe, int ye) override
    {
        f_.Rec(chord ? 0x0830 : 0x081A, {ye, xe, ys, xs, b, r, t, l});
    }
    void PolyPolygon(const std::vector<std::vector<QPoint>>& polys) override
    {
        QByteArray p;
        Put16(p, int(polys.size()));
        for (const auto& poly : polys)
            Put16(p, int(poly.size()));
        for (const auto& poly : polys)
            for (QPoint pt : poly)
                Put16(p, pt.x()), Put16(p, pt.y());
        f_.RecBytes(0x0538, p);
    }
    void MoveTo(int x, int y) override { f_.Rec(0x0214, {y, x}); }
    void LineTo(int x, int y) override { f_.Rec(0x0213, {y, x}); }
    void IntersectClip(int l, int t, int r, int b) override { f_.Rec(0x0416, {b, r, t, l}); }
    void ExcludeClip(int l, int t, int r, int b) override { f_.Rec(0x0415, {b, r, t, l}); }
    void Save() override { f_.Rec(0x001E, {}); }
    void Restore(int which) override { f_.Rec(0x0127, {which}); }
    void Window(int ox, int oy, int ex, int ey) override
    {
        // Sets the anisotropic mapping mode (8), then window origin and extent, each with y before
        // x; no viewport is set.
        f_.Rec(0x0103, {8});
        f_.Rec(0x020B, {oy, ox});
        f_.Rec(0x020C, {ey, ex});
    }
    // A colour is split into its low and high 16-bit words, low first.
    void TextColor(uint32_t c) override { f_.Rec(0x0209, {int(c & 0xFFFF), int(c >> 16)}); }
    void BkMode(int m) override { f_.Rec(0x0102, {m}); }
    void BkColor(uint32_t c) override { f_.Rec(0x0201, {int(c & 0xFFFF), int(c >> 16)}); }
    void TextAlign(int a) override { f_.Rec(0x012E, {a}); }
    void Text(int x, int y, const QByteArray& s, int options, QRect rect) override
    {
        QByteArray p;
        Put16(p, y), Put16(p, x), Put16(p, int(s.size())), Put16(p, options);
        // The clip rectangle is present only when options contain opaque (2) or clipped (4); its
        // right and bottom get 1 added because QRect's right() and bottom() are inclusive, so
        // QRect(0, 60, 100, 40) is written as 0, 60, 100, 100.
        if (options & 6)
            Put16(p, rect.left()), Put16(p, rect.top()), Put16(p, rect.right() + 1), Put16(p, rect.bottom() + 1);
        p += s;
        if (p.size() % 2)
            p.append('\0');
        f_.RecBytes(0x0A32, p);
    }
    void StretchDib(QRect d, const std::vector<std::vector<uint32_t>>& rows) override
    {
        QByteArray p;
        // Raster operation as a 32-bit value and colour usage 0, then source and destination
        // geometry in reverse order, then the DIB.
        Put32(p, kSrcCopy), Put16(p, 0);
        const int h = int(rows.size()), w = int(rows[0].size());
        for (int v : {h, w, 0, 0, d.height(), d.width(), d.top(), d.left()})
            Put16(p, v);
        f_.RecBytes(0x0F43, p + Dib24(rows));
    }
    void PatBlt(QRect d, uint32_t rop) override
    {
        // The raster operation is split into low and high words ahead of height, width, top, left.
        f_.Rec(0x061D, {int(rop & 0xFFFF), int(rop >> 16), d.height(), d.width(), d.top(), d.left()});
    }

protected:
    void BrushRecord(int, int style, uint32_t c, int hatch) override { f_.Rec(0x02FC, {style, int(c & 0xFFFF), int(c >> 16), hatch}); }
    // Width is written as a point (width, 0) before the colour words.
    void PenRecord(int, int style, int width, uint32_t c) override { f_.Rec(0x02FA, {style, width, 0, int(c & 0xFFFF), int(c >> 16)}); }
    void FontRecord(int, int height, int weight, int escapement) override
    {
        QByteArray p;
        // Height, width 0, escapement, orientation equal to the escapement, weight; then 8 zero
        // bytes for the style and charset bytes and a 32-byte face name padded with NUL.
        for (int v : {height, 0, escapement, escapement, weight})
            Put16(p, v);
        p += QByteArray(8, '\0');
        p += QByteArray("DejaVu Sans").leftJustified(32, '\0');
        f_.RecBytes(0x02FB, p);
    }

private:
    WmfFile f_;
};

class EmfRecorder : public Recorder {
public:
    QByteArray Build() const override { return f_.Build(); }
    bool Enhanced() const override { return true; }
    // Gives EMF-only scenes direct access to the file for records Recorder does not cover.
    EmfFile& File() { return f_; }
    void Select(int i) override { f_.Rec(37, {i}); }
    void DeleteRecord(int i) override { f_.Rec(40, {i}); }
    void FillMode(int m) override { f_.Rec(19, {m}); }
    void Rect(int l, int t, int r, int b) override { f_.Rec(43, {l, t, r, b}); }
    void RoundRect(int l, int t, int r, int b, int w, int h) override { f_.Rec(44, {l, t, r, b, w, h}); }
    void Ellipse(int l, int t, int r, int b) override { f_.Rec(42, {l, t, r, b}); }
    void Pie(bool chord, int l, int t, int r, int b, int xs, int ys, int xe, int ye) override
    {
        f_.Rec(chord ? 46 : 47, {l, t, r, b, xs, ys, xe, ye});
    }
    void PolyPolygon(const std::vector<std::vector<QPoint>>& polys) override
    {
        QByteArray p;
        int total = 0;
        for (const auto& poly : polys)
            total += int(poly.size());
        // Four zero fields for the bounds, then polygon count, total point count, each polygon's
        // count and 16-bit point pairs.
        Put32(p, 0), Put32(p, 0), Put32(p, 0), Put32(p, 0), Put32(p, int(polys.size())), Put32(p, total);
        for (const auto& poly : polys)
            Put32(p, int(poly.size()));
        for (const auto& poly : polys)
            for (QPoint pt : poly)
                Put16(p, pt.x()), Put16(p, pt.y());
        f_.Rec(91, {}, p);  // EMR_POLYPOLYGON16
    }
    void MoveTo(int x, int y) override { f_.Rec(27, {x, y}); }
    void LineTo(int x, int y) override { f_.Rec(54, {x, y}); }
    void IntersectClip(int l, int t, int r, int b) override { f_.Rec(30, {l, t, r, b}); }
    void ExcludeClip(int l, int t, int r, int b) override { f_.Rec(29, {l, t, r, b}); }
    void Save() override { f_.Rec(33, {}); }
    void Restore(int which) override { f_.Rec(34, {which}); }
    void Window(int ox, int oy, int ex, int ey) override
    {
        // Unlike the WMF version, a 100 x 100 viewport extent is also set, so the window maps onto
        // the 100-pixel frame.
        f_.Rec(17, {8});
        f_.Rec(10, {ox, oy});
        f_.Rec(9, {ex, ey});
        f_.Rec(11, {100, 100});
    }
    void TextColor(uint32_t c) override { f_.Rec(24, {c}); }
    void BkMode(int m) override { f_.Rec(18, {m}); }
    void BkColor(uint32_t c) override { f_.Rec(25, {c}); }
    void TextAlign(int a) override { f_.Rec(22, {a}); }
    void Text(int x, int y, const QByteArray& s, int options, QRect rect) override
    {
        QByteArray text;
        // Each byte is widened to a 16-bit character, so text is taken as Latin-1.
        for (char c : s)
            Put16(text, uint8_t(c));
        // 8 bytes of header, 16 of bounds, 4 of graphics mode, 8 of scales, 8 of reference point,
        // 4 each of count, offset and options, 16 of rectangle and 4 of the dx offset add up to
        // 76.
        const int offString = 76;
        // Graphics mode 1 with both scales 0, the reference point, character count, string offset,
        // options and rectangle; a null rect is written as all zeros.
        f_.Rec(84, {0, 0, 0, 0, 1, 0, 0, x, y, s.size(), offString, options, rect.left(), rect.top(),
                    rect.isNull() ? 0 : rect.right() + 1, rect.isNull() ? 0 : rect.bottom() + 1, 0},
               text);
    }
    void StretchDib(QRect d, const std::vector<std::vector<uint32_t>>& rows) override
    {
        QByteArray bits;
        const QByteArray bmi = Dib24(rows, &bits);
        const int h = int(rows.size()), w = int(rows[0].size());
        // Eighteen fields follow the 8-byte record header, so the bitmap header starts at 80 and
        // the pixels right after it; source size is the DIB's, destination size is d's.
        f_.Rec(81, {0, 0, 0, 0, d.left(), d.top(), 0, 0, w, h, 80, bmi.size(), 80 + bmi.size(), bits.size(), 0, kSrcCopy,
                    d.width(), d.height()},
               bmi + bits);
    }
    void PatBlt(QRect d, uint32_t rop) override
    {
        QByteArray tail(24, '\0');  // source transform
        // No source bitmap: after the 24-byte source transform, 24 more zero bytes fill the
        // remaining source fields.
        f_.Rec(76, {0, 0, 0, 0, d.left(), d.top(), d.width(), d.height(), rop, 0, 0}, tail + QByteArray(24, '\0'));
    }

protected:
    void BrushRecord(int i, int style, uint32_t c, int hatch) override { f_.Rec(39, {i, style, c, hatch}); }
    void PenRecord(int i, int style, int width, uint32_t c) override { f_.Rec(38, {i, style, width, 0, c}); }
    // The face name is 32 UTF-16 characters, 64 bytes; two zero fields cover the italic,
    // underline, strike-out, charset and precision bytes.
    void FontRecord(int i, int height, int weight, int escapement) override
    {
        QByteArray face;
        for (char c : QByteArray("DejaVu Sans").leftJustified(32, '\0'))
            Put16(face, uint8_t(c));
        f_.Rec(82, {i, height, 0, escapement, escapement, weight, 0, 0}, face);
    }

private:
    EmfFile f_;
};

// The picture drawn over white at its own size, or stretched to size.
QImage Render(const TGraphic& g, QSize size = {})
{
    // An empty size means the picture's own size; RGB32 over white lets probes compare colours
    // without alpha.
    QImage image(size.isEmpty() ? QSize(g.Width(), g.Height()) : size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    g.Draw(painter, image.rect());
    return image;
}

struct Probe {
    int x, y;
    uint32_t colour;  // 0x00BBGGRR
};

struct Scene {
    const char* name;
    std::function<void(Recorder&)> draw;
    std::vector<Probe> probes;
};

constexpr uint32_t kWhite = Rgb(255, 255, 255);

// Solid brush, no outline.
void Fill(Recorder& r, uint32_t colour)
{
    // Pen style 5 with width 0 is the null pen, so shapes get no outline and probes near edges see
    // the fill only.
    r.Select(r.Brush(0, colour));
    r.Select(r.Pen(5, 0, 0));
}

const std::vector<Scene>& Scenes()
{
    // Built once; test parameters refer to scenes by index, and the test name is taken from the
    // same list.
    static const std::vector<Scene> scenes = {
        {"RectangleWithOutline", [](Recorder& r) {
             r.Select(r.Brush(0, kRed));
             r.Select(r.Pen(0, 0, kBlack));
             // The default 1-pixel outline lies on x = 10 and y = 10, where the probes expect
             // black.
             r.Rect(10, 10, 90, 90);
         }, {{50, 50, kRed}, {5, 5, kWhite}, {10, 50, kBlack}, {50, 10, kBlack}, {95, 50, kWhite}}},
        {"Ellipse", [](Recorder& r) { Fill(r, kBlue); r.Ellipse(10, 10, 90, 90); },
         {{50, 50, kBlue}, {14, 14, kWhite}, {50, 12, kBlue}, {86, 86, kWhite}}},
        {"RoundRect", [](Recorder& r) { Fill(r, kRed); r.RoundRect(10, 10, 90, 90, 40, 40); },
         {{50, 50, kRed}, {12, 12, kWhite}, {50, 11, kRed}, {11, 50, kRed}}},
        {"PolyPolygonAlternateLeavesHole", [](Recorder& r) {
             Fill(r, kGreen);
             r.FillMode(1);
             r.PolyPolygon({{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {{30, 30}, {70, 30}, {70, 70}, {30, 70}}});
         }, {{20, 20, kGreen}, {50, 50, kWhite}, {80, 80, kGreen}}},
        {"PolyPolygonWindingFillsHole", [](Recorder& r) {
             Fill(r, kGreen);
             r.FillMode(2);
             r.PolyPolygon({{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {{30, 30}, {70, 30}, {70, 70}, {30, 70}}});
         }, {{20, 20, kGreen}, {50, 50, kGreen}}},
        {"NullBrushDrawsOutlineOnly", [](Recorder& r) {
             r.Select(r.Brush(1, kRed));
             r.Select(r.Pen(0, 0, kBlack));
             r.Rect(10, 10, 90, 90);
         }, {{50, 50, kWhite}, {10, 50, kBlack}}},
        {"PieIsCounterClockwise", [](Recorder& r) { Fill(r, kRed); r.Pie(false, 10, 10, 90, 90, 90, 50, 50, 10); },
         {{65, 35, kRed}, {35, 35, kWhite}, {35, 65, kWhite}, {65, 65, kWhite}}},
        {"Chord", [](Recorder& r) { Fill(r, kRed); r.Pie(true, 10, 10, 90, 90, 90, 50, 50, 10); },
         {{78, 22, kRed}, {60, 40, kWhite}, {35, 65, kWhite}}},
        {"ThickPenLine", [](Recorder& r) {
             // A 10-wide pen centred on y = 50 covers about 45 to 55.
             r.Select(r.Pen(0, 10, kGreen));
             r.MoveTo(0, 50);
             r.LineTo(100, 50);
         }, {{50, 47, kGreen}, {50, 53, kGreen}, {50, 40, kWhite}}},
        {"IntersectClipRect", [](Recorder& r) { Fill(r, kRed); r.IntersectClip(0, 0, 50, 100); r.Rect(0, 0, 100, 100); },
         {{25, 50, kRed}, {75, 50, kWhite}}},
        {"ExcludeClipRect", [](Recorder& r) { Fill(r, kRed); r.ExcludeClip(40, 40, 60, 60); r.Rect(0, 0, 100, 100); },
         {{50, 50, kWhite}, {20, 20, kRed}, {70, 50, kRed}}},
        {"RestoreDcBringsBackBrushAndClip", [](Recorder& r) {
             Fill(r, kRed);
             r.Save();
             r.Select(r.Brush(0, kBlue));
             r.IntersectClip(0, 0, 10, 10);
             r.Restore(-1);
             r.Rect(0, 0, 100, 100);
         }, {{50, 50, kRed}, {5, 5, kRed}}},
        {"WindowWithUpwardYAxis", [](Recorder& r) {
             Fill(r, kRed);
             // Window origin (0, 200) and extent (200, -200) halve the scale and turn y upwards,
             // so the logical square (0,0)-(100,100) lands in the lower-left pixel quarter.
             r.Window(0, 200, 200, -200);
             r.Rect(0, 0, 100, 100);
         }, {{25, 75, kRed}, {75, 75, kWhite}, {25, 25, kWhite}}},
        {"FreedSlotIsReused", [](Recorder& r) {
             r.Select(r.Pen(5, 0, 0));
             const int red = r.Brush(0, kRed);
             r.Brush(0, kBlue);
             r.Delete(red);
             r.Select(r.Brush(0, kGreen));  // takes the freed slot
             r.Rect(0, 0, 100, 100);
         }, {{50, 50, kGreen}}},
        {"UnknownObjectIndexIsIgnored", [](Recorder& r) {
             Fill(r, kRed);
             // Selecting a slot that holds nothing leaves the red brush in effect.
             r.Select(999);
             r.Rect(0, 0, 100, 100);
         }, {{50, 50, kRed}}},
        {"StretchedDibKeepsRowOrder", [](Recorder& r) {
             // A 2 x 2 bitmap stretched to 100 x 100 gives each pixel a 50 x 50 quadrant, with
             // rows in their top-down order despite the bottom-up storage.
             r.StretchDib(QRect(0, 0, 100, 100), {{kRed, kGreen}, {kBlue, kWhite}});
         }, {{25, 25, kRed}, {75, 25, kGreen}, {25, 75, kBlue}, {75, 75, kWhite}}},
        {"PatBltFillsWithBrush", [](Recorder& r) {
             r.Select(r.Brush(0, kRed));
             r.PatBlt(QRect(20, 20, 60, 60), kPatCopy);
         }, {{50, 50, kRed}, {10, 10, kWhite}}},
        {"OpaqueTextRectangle", [](Recorder& r) {
             r.Select(r.Font(-20, 400));
             r.BkColor(kYellow);
             // The opaque rectangle (0, 60)-(100, 100) is filled yellow; (95, 95) is inside it and
             // far from the glyph at x = 5.
             r.Text(5, 60, "i", 2, QRect(0, 60, 100, 40));
         }, {{95, 95, kYellow}, {95, 50, kWhite}}},
    };
    return scenes;
}

struct SceneCase {
    bool enhanced;
    size_t index;
};

class MetafileScene : public ::testing::TestWithParam<SceneCase> {};

TEST_P(MetafileScene, DrawsExpectedPixels)
{
    const Scene& scene = Scenes()[GetParam().index];
    std::unique_ptr<Recorder> rec;
    if (GetParam().enhanced)
        rec = std::make_unique<EmfRecorder>();
    else
        rec = std::make_unique<WmfRecorder>();
    // Both formats produce a 100 x 100 picture: the WMF through its default placeable box of 100
    // units at 96 per inch, the EMF through its frame.
    scene.draw(*rec);
    const auto g = LoadGraphic<TMetafile>(rec->Build());
    ASSERT_EQ(g->Width(), 100);
    ASSERT_EQ(g->Height(), 100);
    EXPECT_EQ(g->Enhanced(), rec->Enhanced());
    const QImage image = Render(*g);
    for (const Probe& p : scene.probes) {
        // The probe's 0x00BBGGRR value is rearranged into a QRgb, and both sides are masked to
        // ignore alpha.
        const QRgb expected = qRgb(p.colour & 0xFF, (p.colour >> 8) & 0xFF, (p.colour >> 16) & 0xFF);
        EXPECT_EQ(image.pixel(p.x, p.y) & 0xFFFFFF, expected & 0xFFFFFF) << "at " << p.x << "," << p.y;
    }
}

std::vector<SceneCase> AllSceneCases()
{
    std::vector<SceneCase> cases;
    // All WMF cases come first, then all EMF cases, one per scene.
    for (bool enhanced : {false, true})
        for (size_t i = 0; i < Scenes().size(); ++i)
            cases.push_back({enhanced, i});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Records, MetafileScene, ::testing::ValuesIn(AllSceneCases()),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             // Names such as WmfEllipse or EmfEllipse keep each format's run
                             // apart.
                             return std::string(info.param.enhanced ? "Emf" : "Wmf") + Scenes()[info.param.index].name;
                         });

// How many pixels in rect are close to colour, and how many outside it.
std::pair<int, int> CountColour(const QImage& image, QRect rect, QRgb colour, int tolerance = 60)
{
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // A pixel matches when each channel is within tolerance; a tolerance of 0 asks for the
            // exact colour.
            if (std::abs(qRed(c) - qRed(colour)) <= tolerance && std::abs(qGreen(c) - qGreen(colour)) <= tolerance &&
                std::abs(qBlue(c) - qBlue(colour)) <= tolerance)
                (rect.contains(x, y) ? inside : outside)++;
        }
    return {inside, outside};
}

TEST(MetafileText, GlyphsLandAtTheReferencePointInTheTextColour)
{
    // TA_TOP | TA_LEFT at (10, 10), then TA_BASELINE | TA_RIGHT at (90, 90), in both formats.
    for (bool enhanced : {false, true}) {
        std::unique_ptr<Recorder> r = enhanced ? std::unique_ptr<Recorder>(new EmfRecorder) : std::make_unique<WmfRecorder>();
        // Height -40 asks for 40-pixel characters; weight 700 is bold.
        r->Select(r->Font(-40, 700));
        r->TextColor(kBlue);
        // Background mode 1 is transparent, so no background box is painted around the glyphs.
        r->BkMode(1);
        r->Text(10, 10, "H");
        // 24 is baseline and 2 is right alignment, so the second glyph ends at x = 90 and sits on
        // y = 90.
        r->TextAlign(24 | 2);
        r->TextColor(kRed);
        r->Text(90, 90, "H");
        const QImage image = Render(*LoadGraphic<TMetafile>(r->Build()));
        const auto [blueIn, blueOut] = CountColour(image, QRect(10, 10, 40, 40), qRgb(0, 0, 255));
        EXPECT_GT(blueIn, 60) << enhanced;
        EXPECT_EQ(blueOut, 0) << enhanced;
        const auto [redIn, redOut] = CountColour(image, QRect(50, 50, 40, 40), qRgb(255, 0, 0));
        EXPECT_GT(redIn, 60) << enhanced;
        EXPECT_EQ(redOut, 0) << enhanced;
    }
}

TEST(MetafileText, EscapementTurnsTheLine)
{
    // "HHH" at 90 degrees runs upwards from the reference point instead of to the right.
    WmfRecorder r;
    // Escapement 900 is in tenths of a degree: 90 degrees.
    r.Select(r.Font(-16, 400, 900));
    r.BkMode(1);
    r.TextAlign(24);
    r.Text(50, 90, "HHH", 0, {});
    const QImage image = Render(*LoadGraphic<TMetafile>(r.Build()));
    // With baseline alignment at (50, 90), the turned line lies to the left of x = 50 and above y
    // = 90, inside the box from x 30 and y 30.
    const auto [above, elsewhere] = CountColour(image, QRect(30, 30, 21, 61), qRgb(0, 0, 0));
    EXPECT_GT(above, 40);
    EXPECT_EQ(elsewhere, 0);
}

TEST(MetafileBrush, HatchUsesBackgroundColourOnlyWhenOpaque)
{
    // In transparent mode no yellow may appear; in opaque mode every one of the 100 x 100 pixels
    // is either hatch red or background yellow, adding up to 10000.
    for (int mode : {1, 2}) {  // TRANSPARENT, OPAQUE
        WmfRecorder r;
        r.BkMode(mode);
        r.BkColor(kYellow);
        r.Select(r.Pen(5, 0, 0));
        r.Select(r.Brush(2, kRed, 4));  // HS_CROSS
        r.Rect(0, 0, 100, 100);
        const QImage image = Render(*LoadGraphic<TMetafile>(r.Build()));
        const auto [red, redOut] = CountColour(image, image.rect(), qRgb(255, 0, 0), 0);
        const auto [yellow, yellowOut] = CountColour(image, image.rect(), qRgb(255, 255, 0), 0);
        // A cross hatch covers only part of the area, so red stays between 1000 and 9000 pixels in
        // both modes.
        EXPECT_GT(red, 1000) << mode;
        EXPECT_LT(red, 9000) << mode;
        if (mode == 2)
            EXPECT_EQ(red + yellow, 10000);
        else
            EXPECT_EQ(yellow, 0);
    }
}

// ---- EMF-only records ----

struct EmfScene {
    const char* name;
    std::function<void(EmfFile&)> draw;
    std::vector<Probe> probes;
    int size = 100;  // 96 maps logical units onto pixels exactly
};

void EmfFill(EmfFile& f, uint32_t colour)
{
    // Creates a solid brush in slot 1 and selects it, then selects the stock null pen, whose index
    // has the high bit set.
    f.Rec(39, {1, 0, colour, 0});
    f.Rec(37, {1});
    f.Rec(37, {int64_t(0x80000008)});  // NULL_PEN
}

// Writes each float's IEEE bit pattern as a dword, as transform records store them.
QByteArray Floats(std::initializer_list<float> values)
{
    QByteArray out;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Put32(out, bits);
    }
    return out;
}

const std::vector<EmfScene>& EmfScenes()
{
    static const std::vector<EmfScene> scenes = {
        {"WorldTransform", [](EmfFile& f) {
             EmfFill(f, kRed);
             // Scale 0.5 and move 50 to the right: the full square becomes the upper-right pixel
             // quarter.
             f.Rec(35, {}, Floats({0.5f, 0, 0, 0.5f, 50, 0}));
             f.Rec(43, {0, 0, 100, 100});
         }, {{75, 25, kRed}, {25, 25, kWhite}, {75, 75, kWhite}}},
        {"ModifyWorldTransformLeftMultiplies", [](EmfFile& f) {
             EmfFill(f, kRed);
             f.Rec(35, {}, Floats({1, 0, 0, 1, 10, 0}));
             QByteArray scale = Floats({0.5f, 0, 0, 0.5f, 0, 0});
             Put32(scale, 2);  // MWT_LEFTMULTIPLY: scaled first, then moved
             // Left multiplying applies the scale before the earlier move by 10, so the square
             // covers x 10 to 60 and y 0 to 50.
             f.Rec(36, {}, scale);
             f.Rec(43, {0, 0, 100, 100});
         }, {{55, 25, kRed}, {65, 25, kWhite}, {5, 25, kWhite}}},
        {"FillPath", [](EmfFile& f) {
             EmfFill(f, kBlue);
             // Begin path, move, two lines, close figure, end path, fill path: the filled triangle
             // (10,10), (90,10), (50,90) holds (50, 40) but not (15, 80).
             f.Rec(59, {});
             f.Rec(27, {10, 10});
             f.Rec(54, {90, 10});
             f.Rec(54, {50, 90});
             f.Rec(61, {});
             f.Rec(60, {});
             f.Rec(62, {0, 0, 0, 0});
         }, {{50, 40, kBlue}, {15, 80, kWhite}}},
        {"StrokePath", [](EmfFile& f) {
             // A solid pen 6 wide in slot 1; stroking the rectangle's path draws its outline only.
             f.Rec(38, {1, 0, 6, 0, kRed});
             f.Rec(37, {1});
             f.Rec(59, {});
             f.Rec(43, {10, 10, 90, 90});
             f.Rec(60, {});
             f.Rec(64, {0, 0, 0, 0});
         }, {{50, 10, kRed}, {50, 50, kWhite}}},
        {"SelectClipPath", [](EmfFile& f) {
             EmfFill(f, kRed);
             f.Rec(59, {});
             f.Rec(43, {0, 0, 50, 100});
             f.Rec(60, {});
             f.Rec(67, {5});  // RGN_COPY
             // Only the left half given by the clip path takes the red fill.
             f.Rec(43, {0, 0, 100, 100});
         }, {{25, 50, kRed}, {75, 50, kWhite}}},
        {"ExtSelectClipRgnAndReset", [](EmfFile& f) {
             EmfFill(f, kRed);
             QByteArray rgn;
             // Region data: header size 32, rectangle type 1, one rectangle of 16 bytes, bounds,
             // then the rectangle (50, 0)-(100, 100).
             for (int v : {32, 1, 1, 16, 50, 0, 100, 100, 50, 0, 100, 100})
                 Put32(rgn, v);
             f.Rec(75, {rgn.size(), 5}, rgn);
             f.Rec(43, {0, 0, 100, 50});
             // A region of size 0 turns clipping off, so the bottom half is filled across its
             // whole width.
             f.Rec(75, {0, 5});  // no region: clipping off
             f.Rec(43, {0, 50, 100, 100});
         }, {{75, 25, kRed}, {25, 25, kWhite}, {25, 75, kRed}}},
        {"StockBlackBrush", [](EmfFile& f) {
             // Stock black brush and stock null pen, with no objects created.
             f.Rec(37, {int64_t(0x80000004)});
             f.Rec(37, {int64_t(0x80000008)});
             f.Rec(43, {20, 20, 80, 80});
         }, {{50, 50, kBlack}, {10, 10, kWhite}}},
        {"MetricMappingMode", [](EmfFile& f) {
             EmfFill(f, kRed);
             // 100 tenths of a millimetre are 10 mm, about 37.8 pixels at 96 dots per inch, so the
             // square covers about 0 to 38 on both axes.
             f.Rec(17, {2});  // MM_LOMETRIC: tenths of a millimetre, y upwards
             f.Rec(43, {0, 0, 100, -100});
         }, {{18, 18, kRed}, {50, 50, kWhite}, {18, 45, kWhite}}},
        {"RecordWithCountPastItsEndIsSkipped", [](EmfFile& f) {
             // The polygon record claims points its size cannot hold; the rectangle after it must
             // still be drawn.
             EmfFill(f, kRed);
             f.Rec(86, {0, 0, 0, 0, 100000, 0, 0});  // EMR_POLYGON16 claiming 100000 points
             f.Rec(43, {0, 0, 100, 100});
         }, {{50, 50, kRed}}},
        {"FontOfHugeWidthIsDrawnWithoutOverflow", [](EmfFile& f) {
             // The font's width field is far beyond any glyph size; the text must be drawn and the
             // red square after it still appear.
             f.Rec(82, {2, -20, 859124533, 0, 0, 400, 0, 0}, QByteArray(64, '\0'));
             f.Rec(37, {2});
             f.Rec(84, {0, 0, 0, 0, 1, 0, 0, 10, 10, 1, 76, 0, 0, 0, 0, 0, 0}, QByteArray("H\0", 2));
             EmfFill(f, kRed);
             f.Rec(43, {50, 50, 100, 100});
         }, {{75, 75, kRed}}},
        {"HugeDashedEllipseIsDrawn", [](EmfFile& f) {
             f.Rec(38, {1, 1, 0, 0, kBlack});  // PS_DASH: hundreds of millions of dashes around it
             f.Rec(37, {1});
             // The stock null brush leaves the ellipse unfilled, so only its dashed outline is
             // drawn; the red square afterwards proves drawing went on.
             f.Rec(37, {int64_t(0x80000005)});
             f.Rec(42, {-1000000000, -1000000000, 1000000000, 1000000000});
             EmfFill(f, kRed);
             f.Rec(43, {50, 50, 100, 100});
         }, {{75, 75, kRed}, {25, 25, kWhite}}},
        {"EllipseFarBeyondTheCanvasFillsUpToItsEdge", [](EmfFile& f) {
             EmfFill(f, kRed);  // its top runs straight across the canvas at y = 50
             // The ellipse's radius is 1e9, so its top bows only about 50² / 2e9 pixels over the
             // canvas width and fills everything below y = 50.
             f.Rec(42, {50 - 1000000000, 50, 50 + 1000000000, 50 + 2000000000});
         }, {{50, 75, kRed}, {2, 52, kRed}, {97, 52, kRed}, {50, 47, kWhite}, {5, 25, kWhite}}},
        {"WideOutlineOfAFarEllipseReachesTheCanvas", [](EmfFile& f) {
             // Its bottom edge at y = -10 with a 60-wide pen reaches y = 20, so y = 15 is blue
             // across the canvas and y = 25 is white.
             f.Rec(38, {1, 0, 60, 0, kBlue});  // 60 wide, centred on the edge at y = -10
             f.Rec(37, {1});
             f.Rec(37, {int64_t(0x80000005)});  // NULL_BRUSH
             f.Rec(42, {50 - 1000000000, -10 - 2000000000, 50 + 1000000000, -10});
         }, {{50, 15, kBlue}, {5, 15, kBlue}, {50, 25, kWhite}}},
        {"DashedLineFromFarAwayKeepsItsDashes", [](EmfFile& f) {
             f.Rec(38, {1, 1, 2, 0, kBlack});  // PS_DASH 2 wide: 36 on, 12 off
             f.Rec(37, {1});
             // With a period of 48 starting at a whole number of periods, dashes cover x 0 to 36
             // and 48 to 84 and gaps 36 to 48 and 84 to 96, which the probes test.
             f.Rec(27, {-48 * 20000000, 50});  // a whole number of periods before x = 0
             f.Rec(54, {1000000000, 50});
         }, {{3, 50, kBlack}, {33, 50, kBlack}, {39, 50, kWhite}, {45, 50, kWhite}, {51, 50, kBlack}, {87, 50, kWhite}}, 96},
        {"ClipPathOfThousandsOfFigures", [](EmfFile& f) {
             EmfFill(f, kRed);
             f.Rec(59, {});
             // 50 x 50 = 2500 one-pixel squares at even coordinates make up the clip path.
             for (int y = 0; y < 100; y += 2)
                 for (int x = 0; x < 100; x += 2)
                     f.Rec(43, {x, y, x + 1, y + 1});
             f.Rec(60, {});
             f.Rec(67, {5});  // RGN_COPY
             f.Rec(43, {0, 0, 100, 100});
         }, {{10, 10, kRed}, {11, 10, kWhite}, {10, 11, kWhite}, {98, 98, kRed}, {99, 99, kWhite}}},
        {"ClipRegionsOfThousandsOfStripsCrossed", [](EmfFile& f) {
             // Rows 4k and 4k + 1, crossed by XOR with columns 4k and 4k + 1, on a canvas a tiny
             // part of the whole grid (which would hold 36 million rectangles).
             EmfFill(f, kRed);
             for (int mode : {5, 3}) {  // RGN_COPY, RGN_XOR
                 QByteArray rgn;
                 for (int v : {32, 1, 3000, 3000 * 16, 0, 0, 100000, 100000})
                     Put32(rgn, v);
                 for (int i = 0; i < 3000; ++i) {
                     // A pixel stays red only when exactly one of its row and column lies in a
                     // strip: (2, 1) is red, (1, 1) and (2, 2) are white, and (98, 97) is red
                     // since 97 mod 4 = 1.
                     const QRect strip = mode == 5 ? QRect(0, 4 * i, 100000, 2) : QRect(4 * i, 0, 2, 100000);
                     for (int v : {strip.left(), strip.top(), strip.left() + strip.width(), strip.top() + strip.height()})
                         Put32(rgn, v);
                 }
                 f.Rec(75, {rgn.size(), mode}, rgn);
             }
             f.Rec(43, {0, 0, 100, 100});
         }, {{2, 1, kRed}, {1, 2, kRed}, {1, 1, kWhite}, {2, 2, kWhite}, {98, 97, kRed}, {97, 97, kWhite}}},
        {"HugeObjectIndexIsIgnored", [](EmfFile& f) {
             EmfFill(f, kRed);
             // A brush created at an index that does not fit the table and a selection of another
             // such index must change nothing, so the red fill stays.
             f.Rec(39, {int64_t(0xFFFFFF00), 0, kBlue, 0});
             f.Rec(37, {int64_t(0x7FFFFF00)});
             f.Rec(43, {0, 0, 100, 100});
         }, {{50, 50, kRed}}},
    };
    return scenes;
}

class EmfRecordScene : public ::testing::TestWithParam<size_t> {};

TEST_P(EmfRecordScene, DrawsExpectedPixels)
{
    const EmfScene& scene = EmfScenes()[GetParam()];
    EmfFile f;
    scene.draw(f);
    // Scenes whose size differs from 100 get a matching frame.
    const QImage image = Render(*LoadGraphic<TMetafile>(f.Build(scene.size, scene.size)));
    for (const Probe& p : scene.probes) {
        const QRgb expected = qRgb(p.colour & 0xFF, (p.colour >> 8) & 0xFF, (p.colour >> 16) & 0xFF);
        EXPECT_EQ(image.pixel(p.x, p.y) & 0xFFFFFF, expected & 0xFFFFFF) << "at " << p.x << "," << p.y;
    }
}

// One test per EMF scene, named after it.
INSTANTIATE_TEST_SUITE_P(Records, EmfRecordScene, ::testing::Range(size_t(0), EmfScenes().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(EmfScenes()[info.param].name); });

// ---- size, errors ----

TEST(MetafileHeader, SizeAtNinetySixDotsPerInch)
{
    struct Case {
        const char* name;
        QByteArray data;
        int width, height;
    };
    WmfFile empty;
    WmfFile windowed;
    // Without a placeable header the size comes from the window extent, written with y before x:
    // 300 wide, 150 high.
    windowed.Rec(0x020B, {0, 0});
    windowed.Rec(0x020C, {150, 300});  // window 300 x 150, no placeable header
    WmfFile measured;
    // Parameters reversed: bottom 60, right 220, top 10, left 20, so the drawing spans 200 x 50.
    measured.Rec(0x041B, {60, 220, 10, 20});  // a rectangle from (20, 10) to (220, 60), nothing else
    // 1440 x 720 units at 1440 per inch are 1 x 0.5 inch, 96 x 48 pixels; 2540 x 5080 at 2540 per
    // inch are 96 x 192. The box and inch values passed with placeable false are not written.
    const Case cases[] = {
        {"placeable, 1440 units per inch", empty.Build(QRect(0, 0, 1440, 720), 1440), 96, 48},
        {"placeable, hundredths of a millimetre", empty.Build(QRect(100, 100, 2540, 5080), 2540), 96, 192},
        {"window extent without placeable header", windowed.Build({}, 0, false), 300, 150},
        {"drawing extent without window", measured.Build({}, 0, false), 200, 50},
        {"EMF frame", EmfFile().Build(96, 48), 96, 48},
    };
    for (const Case& c : cases) {
        const auto g = LoadGraphic<TMetafile>(c.data);
        EXPECT_EQ(g->Width(), c.width) << c.name;
        EXPECT_EQ(g->Height(), c.height) << c.name;
    }
}

TEST(MetafileLoad, DamagedFilesAreRefused)
{
    WmfFile ok;
    ok.Rec(0x041B, {90, 90, 10, 10});
    const QByteArray wmf = ok.Build();
    const QByteArray emf = EmfFile().Build();
    // Overwrites 4 bytes at offset at with v, little-endian, on a copy.
    auto patched = [](QByteArray d, int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = char((v >> (8 * i)) & 0xFF);
        return d;
    };
    struct Case {
        const char* name;
        QByteArray data;
        QString error;
    };
    // Offset 24 holds the WMF header size and version, given 16 and 0x300 here; offset 40 is the
    // first record's size after the 22-byte placeable and 18-byte standard headers. In EMF files,
    // offset 112 is the EOF record's size; offset 32 is the frame's right edge, set equal to its
    // left, and 16 is the bounds' right edge, set below its left.
    const Case cases[] = {
        {"empty", QByteArray(), kWmfError},
        {"not a metafile", QByteArray("GIF89a and more bytes than a header"), kWmfError},
        {"wrong header size", patched(wmf, 22 + 2, 0x03000010), kWmfError},
        {"record runs past the end", patched(wmf, 40, 1000), kWmfError},
        {"record shorter than its own header", patched(wmf, 40, 2), kWmfError},
        {"truncated in a record", wmf.left(wmf.size() - 8), kWmfError},
        {"placeable box of no size", WmfFile().Build(QRect(0, 0, 0, 100)), kWmfError},
        {"EMF header larger than the file", patched(emf, 4, 4096), kEmfError},
        {"EMF record size not a multiple of 4", patched(emf, 108 + 4, 22), kEmfError},
        {"EMF record past the end", patched(emf, 108 + 4, 400), kEmfError},
        {"EMF without frame or bounds", patched(patched(emf, 32, 0), 16, uint32_t(-1)), kEmfError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadGraphicError<TMetafile>(c.data), c.error) << c.name;
}

// Found by fuzzing: a world transform of astronomic scale made a dashed pie's outline take minutes
// to measure. The canvas is covered in green by the pie's brush.
TEST(MetafileLoad, HugeTransformDrawsInBoundedWork)
{
    const auto g = LoadGraphic<TMetafile>(ReadFile(FixturePath(QStringLiteral("metafile/huge-transform-pie.emf"))));
    const QImage image = Render(*g);
    // The fixture's frame is 64 x 64; its centre must be pure green.
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(image.pixel(32, 32) & 0xFFFFFF, 0x00FF00u);
}

TEST(MetafileLoad, PictureAboveThePixelLimitIsRefusedBeforeDrawing)
{
    SetMaxPixels(1000000);
    // The 2000 x 1000 frame is 2 million pixels, twice the limit set just before; the limit is set
    // back to 0 before the checks.
    const QString error = LoadGraphicError<TMetafile>(EmfFile().Build(2000, 1000));
    SetMaxPixels(0);
    EXPECT_FALSE(error.isEmpty());
    // The refusal must carry a message of its own, not the generic EMF error.
    EXPECT_NE(error, kEmfError);
}

TEST(MetafileLoad, ReportsProgressAndSavesTheFileAsLoaded)
{
    const QByteArray data = QByteArray(ReadFile(FixturePath(QStringLiteral("metafile/scene.wmf"))));
    TMetafile g;
    ProgressLog log;
    log.Attach(g);
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    g.LoadFromStream(in);
    // Events are "stage:percent" strings; the first must be 0:0 and the last 2:100.
    EXPECT_TRUE(log.events.first() == "0:0" && log.events.last() == "2:100") << log.events.join(u' ').toStdString();
    // Saving returns the very bytes that were loaded.
    EXPECT_EQ(SaveCodec(g), data);
}

// ---- files written by other programs ----

// Fraction of pixels of ours that differ clearly from theirs, with ours placed at the offset (within
// a few pixels of `around`) where the two match best.
double BestMismatch(const QImage& ours, const QImage& theirs, QPoint around, int search = 4)
{
    // Tries all 81 offsets within 4 pixels of around and keeps the smallest fraction; pixels of
    // theirs outside the image count as white, and a channel differing by more than 96 marks a
    // pixel as different.
    double best = 1;
    for (int dy = -search; dy <= search; ++dy)
        for (int dx = -search; dx <= search; ++dx) {
            const QPoint o = around + QPoint(dx, dy);
            int differing = 0;
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x) {
                    const QPoint t = o + QPoint(x, y);
                    const QRgb a = ours.pixel(x, y);
                    const QRgb b = theirs.valid(t) ? theirs.pixel(t) : qRgb(255, 255, 255);
                    if (std::abs(qRed(a) - qRed(b)) > 96 || std::abs(qGreen(a) - qGreen(b)) > 96 || std::abs(qBlue(a) - qBlue(b)) > 96)
                        ++differing;
                }
            best = std::min(best, double(differing) / (ours.width() * ours.height()));
        }
    return best;
}

// LibreOffice draws a metafile centred on an A4 page at 96 dots per inch.
QPoint PageOffset(const QImage& page, const TGraphic& g)
{
    // Integer division puts odd leftovers to the top left, which BestMismatch's search absorbs.
    return QPoint((page.width() - g.Width()) / 2, (page.height() - g.Height()) / 2);
}

TEST(MetafileFromOtherPrograms, LibreOfficeFilesDrawAsLibreOfficeDrawsThem)
{
    // scene.svg turned into scene.emf and scene.wmf by LibreOffice Draw 7.4, and LibreOffice's own
    // rendering of them (scene-libreoffice.png, the same for both).
    const QImage page(FixturePath(QStringLiteral("metafile/scene-libreoffice.png")));
    ASSERT_FALSE(page.isNull());
    for (const char* name : {"metafile/scene.emf", "metafile/scene.wmf"}) {
        TMetafile g;
        g.LoadFromFile(FixturePath(QString::fromLatin1(name)));
        // Both files give the same 187 x 137 picture, so one reference rendering serves both.
        EXPECT_EQ(g.Width(), 187) << name;
        EXPECT_EQ(g.Height(), 137) << name;
        // LibreOffice smooths edges and draws the 2-pixel outline thinner; about 2.5 % (EMF) and
        // 4 % (WMF) of the pixels differ clearly.
        EXPECT_LT(BestMismatch(Render(g), page, PageOffset(page, g)), 0.06) << name;
    }
}

// ---- the EMF writer ----

struct EmfCheck {
    uint32_t recordTypes[3];
    int32_t frameRight, frameBottom;
    uint32_t nBytes, nRecords;
    int32_t cxDest, cyDest, cxSrc, cySrc;
    uint32_t rop;
    int32_t biWidth, biHeight;
    uint16_t biBitCount;
};

// Reads the fields of the writer's three records straight from the bytes.
EmfCheck ParseWritten(const QByteArray& d)
{
    auto u32 = [&](qsizetype o) {
        return uint32_t(uint8_t(d[o])) | uint32_t(uint8_t(d[o + 1])) << 8 | uint32_t(uint8_t(d[o + 2])) << 16 |
               uint32_t(uint8_t(d[o + 3])) << 24;
    };
    EmfCheck c{};
    qsizetype p = 0;
    for (int i = 0; i < 3 && p + 8 <= d.size(); ++i) {
        c.recordTypes[i] = u32(p);
        p += qsizetype(u32(p + 4));
    }
    c.frameRight = int32_t(u32(32));
    c.frameBottom = int32_t(u32(36));
    EXPECT_EQ(u32(40), 0x464D4520u);
    c.nBytes = u32(48);
    c.nRecords = u32(52);
    const qsizetype s = qsizetype(u32(4));  // the STRETCHDIBITS record
    // Offsets inside the bitmap record follow its layout: source size at 40 and 44, bitmap header
    // offset at 48, raster operation at 68, destination size at 72 and 76.
    c.cxSrc = int32_t(u32(s + 40));
    c.cySrc = int32_t(u32(s + 44));
    c.rop = u32(s + 68);
    c.cxDest = int32_t(u32(s + 72));
    c.cyDest = int32_t(u32(s + 76));
    // The bitmap header's offset is relative to the record; width, height and bit count sit at 4,
    // 8 and 14 within it.
    const qsizetype bmi = s + qsizetype(u32(s + 48));
    c.biWidth = int32_t(u32(bmi + 4));
    c.biHeight = int32_t(u32(bmi + 8));
    c.biBitCount = uint16_t(uint8_t(d[bmi + 14]) | uint8_t(d[bmi + 15]) << 8);
    return c;
}

std::unique_ptr<TMetaFileGraphic> Picture(int bitCount)
{
    auto g = std::make_unique<TMetaFileGraphic>();
    if (bitCount == 24) {
        // A 23 x 17 true-colour gradient, or the same size with a 4-colour palette and index (x +
        // 2y) mod 4.
        g->SetRaster(TrueColor(23, 17, [](int x, int y) { return qRgb(x * 11, y * 15, (x * y * 7 + 40) & 0xFF); }));
    } else {
        Raster r(23, 17, 8);
        r.Palette() = {qRgb(0, 0, 0), qRgb(200, 10, 30), qRgb(10, 220, 40), qRgb(20, 30, 250)};
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x)
                r.SetIndex(x, y, (x + 2 * y) % 4);
        g->SetRaster(r);
    }
    return g;
}

TEST(MetaFileGraphic, WritesHeaderBitmapRecordAndEndInTheirPublishedLayout)
{
    for (int bits : {24, 8}) {
        const auto g = Picture(bits);
        const QByteArray emf = g->EncodeEmf();
        const EmfCheck c = ParseWritten(emf);
        EXPECT_EQ(c.recordTypes[0], 1u);   // EMR_HEADER
        EXPECT_EQ(c.recordTypes[1], 81u);  // EMR_STRETCHDIBITS
        EXPECT_EQ(c.recordTypes[2], 14u);  // EMR_EOF
        EXPECT_EQ(c.nBytes, uint32_t(emf.size()));
        EXPECT_EQ(c.nRecords, 3u);
        // 23 and 17 pixels at 96 dpi are 608.5 and 449.8 hundredths of a millimetre, written as
        // 609 and 450.
        EXPECT_EQ(c.frameRight, 609);  // 23 pixels at 96 dpi in hundredths of a millimetre
        EXPECT_EQ(c.frameBottom, 450);
        EXPECT_EQ(c.cxDest, 23);
        EXPECT_EQ(c.cyDest, 17);
        EXPECT_EQ(c.cxSrc, 23);
        EXPECT_EQ(c.cySrc, 17);
        EXPECT_EQ(c.rop, kSrcCopy);
        EXPECT_EQ(c.biWidth, 23);
        EXPECT_EQ(c.biHeight, 17);
        // The 8-bit picture is written as an 8-bit bitmap, not widened to 24 bits.
        EXPECT_EQ(c.biBitCount, bits);
    }
}

TEST(MetaFileGraphic, WrittenFileReadsBackWithTheSamePixels)
{
    for (int bits : {24, 8}) {
        const auto g = Picture(bits);
        const auto back = LoadGraphic<TMetafile>(g->EncodeEmf());
        ASSERT_EQ(back->Width(), 23);
        ASSERT_EQ(back->Height(), 17);
        // Drawn back, the file must give exactly the pixels of the picture that was written.
        EXPECT_TRUE(SamePixels(PixelsOf(*g), Render(*back).convertToFormat(QImage::Format_ARGB32))) << bits;
    }
}

TEST(MetaFileGraphic, EmptyPictureIsNotWritten)
{
    EXPECT_EQ(SaveCodecError(TMetaFileGraphic()), "There is no picture to save");
}

TEST(MetaFileGraphic, WrittenFileOpensInLibreOffice)
{
    // This check needs the external program; without it the test is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("libreoffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString dir = CodecDir(QStringLiteral("metafile-lo"));
    auto g = std::make_unique<TMetaFileGraphic>();
    // Three colour blocks, red on the left and green over blue on the right, so a misplaced or
    // flipped bitmap differs strongly.
    g->SetRaster(TrueColor(60, 40, [](int x, int y) { return x < 30 ? qRgb(200, 20, 20) : y < 20 ? qRgb(20, 160, 20) : qRgb(20, 20, 220); }));
    WriteFile(dir + QStringLiteral("/written.emf"), g->EncodeEmf());
    RunTool(QStringLiteral("libreoffice"), {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("png"),
                                            QStringLiteral("--outdir"), dir, dir + QStringLiteral("/written.emf")});
    const QImage page(dir + QStringLiteral("/written.png"));
    ASSERT_FALSE(page.isNull());
    // LibreOffice's PNG is a whole page with the picture centred on it, found through PageOffset.
    EXPECT_LT(BestMismatch(PixelsOf(*g), page, PageOffset(page, *g)), 0.05);
}

TEST(MetaFileGraphic, RenderCommandWritesAndReadsMetafiles)
{
    const QString dir = CodecDir(QStringLiteral("metafile-cli"));
    const QString bmp = dir + QStringLiteral("/in.bmp");
    const auto source = Picture(24);
    // The render command is given a BMP made from the 24-bit test picture and writes an EMF, whose
    // info output must report its size and depth.
    WriteByExtension(*source, bmp);
    const QString cli = QStringLiteral(VANTORIC_CLI);
    RunTool(cli, {QStringLiteral("render"), bmp, dir + QStringLiteral("/out.emf")});
    EXPECT_EQ(QString::fromUtf8(RunTool(cli, {QStringLiteral("info"), dir + QStringLiteral("/out.emf")})),
              "class: TMetafile\nwidth: 23\nheight: 17\npixel-format: 24\npages: 1\nframes: 1\n");
    RunTool(cli, {QStringLiteral("render"), FixturePath(QStringLiteral("metafile/scene.wmf")), dir + QStringLiteral("/scene.bmp")});
    const QImage drawn = DecodeWithImageMagick(dir + QStringLiteral("/scene.bmp"));
    // The WMF fixture keeps its 187 x 137 size when rendered to a bitmap.
    ASSERT_EQ(drawn.size(), QSize(187, 137));
    // Drawn onto black: the red rectangle's middle is red, the page around the drawing's own white
    // background stays as drawn.
    EXPECT_EQ(drawn.pixel(40, 30) & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
