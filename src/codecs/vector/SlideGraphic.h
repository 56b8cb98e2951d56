#pragma once
// Tslide: AutoCAD slides (SLD), level 2 slides written on little-endian machines. A slide is a 31-byte
// header and a list of short vector records (lines, offset lines, lines from the last point, colour
// changes, filled polygons). The records are kept as stored and drawn scaled into any rectangle, so the
// drawing stays sharp at every zoom; SaveToStream writes the header and the records back as they were.

#include "graphics/Drawing.h"
#include "platform/Graphic.h"

#include <QByteArray>
#include <QPoint>
#include <QRgb>

#include <array>
#include <cstdint>
#include <vector>

namespace vantoric {

struct FormatDescriptor;

// The kind of a record, told by the high byte of its first little-endian word.
enum class TSlideRecordKind : uint8_t {
    Vector = 0,          // high byte 0 to 127: from-X, from-Y, to-X, to-Y, four unsigned words
    OffsetVector = 1,    // 251: dx0, 251, dy0, dx1, dy1 (signed bytes, relative to the last point)
    EndOfFile = 2,       // 252: 0, 252
    SolidFill = 3,       // 253: 0, 253, X, Y (signed words)
    CommonEndpoint = 4,  // 254: dx, 254, dy (signed bytes): a line from the last point
    NewColour = 5,       // 255: colour number, 255
};

// One record: its kind and its bytes as stored in the file (RecordSize(kind) of them are used).
struct TSlideRecord {
    TSlideRecordKind kind = TSlideRecordKind::EndOfFile;
    std::array<uint8_t, 8> bytes{};

    static int RecordSize(TSlideRecordKind kind);
    int Size() const { return RecordSize(kind); }
};

class Tslide : public TGraphic, public TBackgroundFill {
public:
    static constexpr int kHeaderSize = 31;
    // Files above this size are refused: real slides hold a few thousand records, and every record is
    // kept in memory and walked at every redraw.
    static constexpr qint64 kMaxFileSize = qint64(64) << 20;

    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Copies the records, extent and scale of another slide; the header and the background fields stay.
    // An empty source leaves this slide empty. Anything but a slide (nullptr included) throws Error
    // "Tslide.Assign can only assign from other Tslide's".
    void Assign(const TGraphic* source) override;
    // Draws the records scaled into rect (slide Y grows upwards), with the canvas's pen colour until
    // the first colour record; with FillBackground set the rect is filled with BackgroundColor first.
    // The canvas's pen and brush are left as they were.
    void Draw(QPainter& canvas, const QRect& rect) const override;
    bool Empty() const override { return empty_; }
    // The extent times the scale, rounded halves to even, within 0 to 32767.
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Set the scale so that the width (height) becomes the value; the other side keeps the aspect.
    // A slide with no extent (never loaded) keeps its scale.
    void SetWidth(int width) override;
    void SetHeight(int height) override;

    // Reads the slide from where the stream stands to its end. Throws Error "Invalid slide file" for a wrong signature or a
    // record of no known kind (high byte 128 to 250), "unsupported level 1 slide", "SLD file not from an
    // Intel-based machine" for a test number other than hex 1234, and "Slide file too large" past
    // kMaxFileSize. A last record cut short by the end of the file is left out; the end-of-file record
    // ends the records, and anything after it is ignored. The stored header is replaced even when the
    // header is refused; the scale survives every load.
    void LoadFromStream(QIODevice& stream) override;
    // Writes the header and the records where the stream stands and cuts the stream off after them.
    // An empty slide writes nothing.
    void SaveToStream(QIODevice& stream) const override;

    TGraphicKind Kind() const override { return TGraphicKind::Vector; }

    // The 31 header bytes of the last file read (zeros before any).
    const QByteArray& Header() const { return header_; }
    const std::vector<TSlideRecord>& Records() const { return records_; }
    // (high X dot + 1, high Y dot + 1).
    QPoint Extent() const { return extent_; }
    float Scale() const { return scale_; }

private:
    void DeriveSize();

    QByteArray header_ = QByteArray(kHeaderSize, '\0');
    std::vector<TSlideRecord> records_;
    bool empty_ = true;
    int height_ = 0;
    QPoint extent_;
    float scale_ = 1.0f;
    int width_ = 0;
};

// The RGB value of an AutoCAD colour number: 0 to 9 and 250 to 255 from the standard table, 10 to 249
// as 24 hues of 10 shades between the six pure colours.
QRgb SlideColour(int number);

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& SldFormat();

}  // namespace vantoric
