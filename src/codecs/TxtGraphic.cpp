/*
 * Reads and writes the PTF text picture. Loading takes the whole remaining stream into memory and
 * walks it with TextReader, which hands out whole lines or integers separated by white space and
 * throws EFileError on a bad or missing number; the size in the header is checked against the
 * pixel limit before any raster is made. Saving turns the raster into a 24-bit copy with
 * TrueColorCopy, then builds three tagged lines per row with AppendValues and writes each row with
 * its own WriteAll call. Progress is reported per row while loading, and Changed is announced only
 * after every row has been read.
 */
#include "codecs/TxtGraphic.h"

#include "graphics/FormatDescriptor.h"
#include "platform/Bitmap.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QIODevice>
#include <QPainter>

#include <cstdio>
#include <limits>

namespace vantoric {

namespace {

const QString kPtf = QStringLiteral("PTF");

bool IsBlank(char c)
{
    // The same six characters the C locale's isspace accepts, unaffected by the current locale.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Reads the text the way a text file is read value by value: numbers skip any white space before
// them, including line ends.
class TextReader {
public:
    // Keeps pointers into data, so the byte array must outlive the reader and stay unmodified
    // while it is used.
    explicit TextReader(const QByteArray& data) : p_(data.constData()), end_(p_ + data.size()) {}

    size_t Remaining() const { return size_t(end_ - p_); }
    // The next character, or -1 at the end.
    int Peek() const { return p_ < end_ ? static_cast<unsigned char>(*p_) : -1; }
    void Skip() { ++p_; }

    // Returns the text up to the next LF without it, drops one trailing CR and moves past the LF;
    // at the end of the data it returns an empty array. Example: "PTEXT\r\n3 2" gives "PTEXT" and
    // leaves the reader at '3'.
    QByteArray Line()
    {
        const char* start = p_;
        while (p_ < end_ && *p_ != '\n')
            ++p_;
        QByteArray line(start, p_ - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (p_ < end_)
            ++p_;
        return line;
    }

    void SkipLine() { Line(); }

    // Skips white space, takes an optional sign and decimal digits, and requires the number to end
    // at white space or at the end of the data, so "12x" or a lone "-" throws "Invalid numeric
    // input".
    int32_t Integer()
    {
        while (p_ < end_ && IsBlank(*p_))
            ++p_;
        if (p_ == end_)
            throw EFileError(QStringLiteral("Read beyond end of file"));
        const bool negative = *p_ == '-';
        if (*p_ == '-' || *p_ == '+')
            ++p_;
        int64_t value = 0;
        const char* digits = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            value = value * 10 + (*p_ - '0');
            // The bound is one past INT32_MAX so that -2147483648 can be read; checking after each
            // digit keeps a long run of digits from overflowing the 64-bit value.
            if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
                InvalidNumber();
            ++p_;
        }
        if (p_ == digits || (p_ < end_ && !IsBlank(*p_)))
            InvalidNumber();
        if (negative)
            value = -value;
        // A positive 2147483648 passes the digit check and is refused here.
        if (value > std::numeric_limits<int32_t>::max())
            InvalidNumber();
        return int32_t(value);
    }

private:
    [[noreturn]] static void InvalidNumber() { throw EFileError(QStringLiteral("Invalid numeric input")); }

    const char* p_;
    const char* end_;
};

void AppendValues(QByteArray& line, char tag, const uint8_t* bgr, int width, int channel)
{
    line.append(tag);
    line.append(' ');
    char field[8];
    for (int x = 0; x < width; ++x) {
        // "%4d" right-aligns each value in four characters: 255 becomes " 255" and 7 becomes "
        // 7".
        std::snprintf(field, sizeof field, "%4d", bgr[size_t(x) * 3 + size_t(channel)]);
        line.append(field);
    }
    line.append("\r\n");
}

// A 24-bit raster is returned as it is; any other depth is rebuilt pixel by pixel from Pixel,
// storing blue, green, red, so only the colour channels carry over.
Raster TrueColorCopy(const Raster& raster)
{
    if (raster.BitCount() == 24)
        return raster;
    Raster out(raster.Width(), raster.Height(), 24);
    for (int y = 0; y < raster.Height(); ++y) {
        uint8_t* d = out.ScanLine(y);
        for (int x = 0; x < raster.Width(); ++x, d += 3) {
            const QRgb c = raster.Pixel(x, y);
            d[0] = uint8_t(qBlue(c));
            d[1] = uint8_t(qGreen(c));
            d[2] = uint8_t(qRed(c));
        }
    }
    return out;
}

}  // namespace

const TGraphicClass& TTxtGraphic::StaticClass()
{
    return MakeGraphicClass<TTxtGraphic>("TTxtGraphic");
}

void TTxtGraphic::Assign(const TGraphic* source)
{
    if (!source) {
        SetBitmap(Raster());
        Changed();
        return;
    }
    if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        SetBitmap(bitmap->Bitmap());
        Changed();
        return;
    }
    if (auto* text = dynamic_cast<const TTxtGraphic*>(source)) {
        // Assigning a text picture to itself does nothing and signals no change.
        if (text != this) {
            CopyRaster(*text);
            Changed();
        }
        return;
    }
    SetBitmap(DrawnRaster(*source));
}

void TTxtGraphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray data = ReadRemaining(stream, kPtf);
    TextReader in(data);
    // The first line must be exactly PTEXT once a trailing CR is dropped; leading spaces or
    // lowercase letters fail.
    if (in.Line() != "PTEXT")
        RaiseFormatError(kPtf);
    const int32_t width = in.Integer();
    const int32_t height = in.Integer();
    // Anything after the height on its line is ignored; the row lines start on the next line.
    in.SkipLine();
    CheckPixelLimit(width, height, kPtf);
    // Every value takes a digit and a separator, so a row takes at least 6 * width characters. Text
    // too short for the picture is read through to its error without allocating the raster.
    const bool fits = uint64_t(in.Remaining()) + 1 >= uint64_t(width) * uint64_t(height) * 6;
    // The +1 allows for the last value, which needs no separator after it. Example: width 10 and
    // height 2 need at least 120 characters; with 100 left, no raster is made and the loop below
    // still parses until the data runs out.
    if (fits)
        SetBitmap(Raster(width, height, 24));

    Progress(ProgressStage::Starting, 0, QRect(0, 0, width, 1));
    static const char kTags[3] = {'R', 'G', 'B'};
    for (int y = 0; y < height; ++y) {
        // Without a raster the row pointer is null and the values are parsed but dropped.
        uint8_t* row = fits ? MutableBitmap().ScanLine(y) : nullptr;
        for (int channel = 0; channel < 3; ++channel) {
            // The tag must be the first character of the line, since Peek takes no white space
            // before it.
            if (in.Peek() != kTags[channel])
                throw EInvalidGraphic(QStringLiteral("Invalid tag"));
            in.Skip();
            for (int x = 0; x < width; ++x) {
                // Only the low byte counts: 300 stores 44 and -1 stores 255.
                const uint8_t value = uint8_t(in.Integer() & 0xFF);
                if (row)
                    row[size_t(x) * 3 + size_t(2 - channel)] = value;  // rows hold blue, green, red
            }
            // Values beyond width on the line are ignored.
            in.SkipLine();
        }
        // Rounds y / height to a percentage: row 1 of 4 gives (200 + 4) / 8 = 25.
        Progress(ProgressStage::Running, int((int64_t(y) * 200 + height) / (int64_t(height) * 2)), QRect(0, y, width, 1));
    }
    if (!fits)
        RaiseFormatError(kPtf);  // not reached: short text fails inside the rows
    Progress(ProgressStage::Ending, 100);
    SetStoredSize(width, height);
    // The empty flag clears only after a full read.
    empty_ = false;
    Changed();
}

void TTxtGraphic::SaveToStream(QIODevice& stream) const
{
    const Raster raster = TrueColorCopy(Bitmap());
    WriteAll(stream, QStringLiteral("PTEXT\r\n%1 %2\r\n").arg(raster.Width()).arg(raster.Height()).toLatin1());
    QByteArray lines;
    for (int y = 0; y < raster.Height(); ++y) {
        lines.clear();
        for (int channel = 0; channel < 3; ++channel)
            AppendValues(lines, "RGB"[channel], raster.ScanLine(y), raster.Width(), 2 - channel);
        WriteAll(stream, lines);
    }
}

const FormatDescriptor& TxtFormat()
{
    static const FormatDescriptor format{
        TTxtGraphic::StaticClass(),
        "Plain text file",
        {{"PTF", "", false, true}},
        true,
        WriterInfo{"PTF", "Plain Text File", 13, okNone, &CreateGraphic<TTxtGraphic>},
    };
    return format;
}

}  // namespace vantoric
