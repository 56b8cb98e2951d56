#include "codecs/PpmGraphic.h"

#include "codecs/ContentChecks.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/RowsInOrder.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vantoric {

namespace {

const QString kPpm = QStringLiteral("PPM");

[[noreturn]] void FormatError()
{
    RaiseFormatError(QStringLiteral("PBM, PGM or PPM"));
}

[[noreturn]] void ReadError()
{
    throw EInvalidGraphic(QStringLiteral("Stream read error in %1 file.").arg(kPpm));
}

// The header and the samples, read from the stream through a block buffer.
class Reader {
public:
    explicit Reader(QIODevice& stream) : in_(stream) {}

    // Bytes left when the stream knows its size, else -1.
    qint64 KnownRemaining() const { return in_.KnownRemaining(); }

    uint8_t Next()
    {
        const int c = in_.Get();
        if (c < 0)
            ReadError();
        return uint8_t(c);
    }

    // The first line, up to CR, LF or CR LF.
    QByteArray Line()
    {
        QByteArray line;
        for (;;) {
            const uint8_t c = Next();
            if (c == '\n')
                return line;
            if (c == '\r') {
                if (in_.Peek() == '\n')
                    in_.Get();
                return line;
            }
            line.append(char(c));
        }
    }

    // The next decimal number after whitespace; "#" starts a comment that runs to the end of its line.
    // Anything else before the digits (a sign, a letter) is a format error. The character after the
    // digits is consumed too (the data may end there). Values wrap, keeping their low bits; huge is set
    // when the number reaches 2^40.
    uint64_t Number(bool* huge = nullptr)
    {
        uint8_t c = Next();
        while (c < '0' || c > '9') {
            if (c == '#') {
                while (c != '\n' && c != '\r')
                    c = Next();
            } else if (!std::strchr(" \t\n\r\v\f", c) || c == 0) {
                FormatError();
            }
            c = Next();
        }
        uint64_t value = 0;
        bool big = false;
        while (c >= '0' && c <= '9') {
            value = value * 10 + uint64_t(c - '0');
            big = big || value >= (uint64_t(1) << 40);
            const int d = in_.Get();
            if (d < 0)
                break;
            c = uint8_t(d);
        }
        if (huge)
            *huge = big;
        return value;
    }

    // A width or height; a huge one counts as 2^40, so that it meets the pixel limit.
    int64_t Dimension()
    {
        bool huge = false;
        const uint64_t v = Number(&huge);
        return huge ? int64_t(1) << 40 : int64_t(v);
    }

    // One digit of a plain bitmap, skipping whitespace and comments.
    bool Bit()
    {
        uint8_t c = Next();
        while (c != '0' && c != '1') {
            if (c == '#') {
                while (c != '\n' && c != '\r')
                    c = Next();
            } else if (c >= '2' && c <= '9') {
                FormatError();
            }
            c = Next();
        }
        return c == '1';
    }

    // Exactly n bytes into dst.
    void Take(uint8_t* dst, size_t n)
    {
        if (in_.Read(dst, n) != n)
            ReadError();
    }

private:
    StreamBlocks in_;
};

// What the header says, checked: a picture without pixels, or samples that range over nothing or beyond
// 16 bits, is no picture any other reader would show either.
struct Header {
    int kind;  // 1 to 6 for P1 to P6
    int64_t width, height;
    uint64_t maxval;

    int Channels() const { return kind == 3 || kind == 6 ? 3 : 1; }
    bool Wide() const { return maxval > 255; }  // two bytes a sample in the raw kinds
    size_t RowBytes() const
    {
        return kind == 4 ? (size_t(width) + 7) / 8 : size_t(width) * size_t(Channels()) * (Wide() ? 2 : 1);
    }
};

Header ReadHeader(QIODevice& stream, Reader& in)
{
    if (!AcceptsPortableMapContent(stream))
        FormatError();
    Header h{};
    h.kind = in.Line().at(1) - '0';
    h.width = in.Dimension();
    h.height = in.Dimension();
    const bool hasMaxval = h.kind != 1 && h.kind != 4;
    bool hugeMaxval = false;
    h.maxval = hasMaxval ? in.Number(&hugeMaxval) : 1;
    if (h.width < 1 || h.height < 1 || h.maxval < 1 || h.maxval > 65535 || hugeMaxval)
        FormatError();
    CheckPixelLimit(h.width, h.height, kPpm);
    // Refuse before allocating when a stream of known size cannot hold the first row: raw samples take
    // their bytes, text samples at least a digit and a separator (plain bitmaps a digit). A file cut
    // after it shows the rows it holds; a stream of unknown size finds out where its data ends.
    const size_t rowSamples = size_t(h.width) * size_t(h.Channels());
    const size_t needed = h.kind >= 4 ? h.RowBytes() : h.kind == 1 ? rowSamples : 2 * rowSamples - 1;
    const qint64 known = in.KnownRemaining();
    if (known >= 0 && uint64_t(known) < needed)
        ReadError();
    return h;
}

}  // namespace

const TGraphicClass& TPPMGraphic::StaticClass()
{
    static const TGraphicClass cls{QStringLiteral("TPPMGraphic"), [] { return std::unique_ptr<TGraphic>(new TPPMGraphic); },
                                   AcceptsPortableMapContent};
    return cls;
}

void TPPMGraphic::LoadFromStream(QIODevice& stream)
{
    Reader in(stream);
    const Header header = ReadHeader(stream, in);
    const int kind = header.kind;
    const int64_t width = header.width, height = header.height;
    const uint64_t maxval = header.maxval;
    const size_t w = size_t(width);
    const int channels = header.Channels();
    const bool wide = header.Wide();
    const size_t rowBytes = header.RowBytes();
    const size_t rowSamples = w * size_t(channels);

    const int bits = kind == 1 || kind == 4 ? 1 : channels == 1 ? 8 : 24;
    // The raw kinds of 8 bits and the raw bitmap write every byte of every row; the others start from 0.
    Raster raster = kind >= 4 && !wide ? Raster::ForOverwrite(int(width), int(height), bits)
                                       : Raster(int(width), int(height), bits);
    if (bits == 1)
        raster.Palette() = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    else if (bits == 8)
        raster.Palette() = GreyPalette(256);

    // One sample as a byte: as it is up to 255, else scaled from 0 to maxval.
    auto scale = [&](uint64_t v) -> uint8_t {
        if (!wide)
            return uint8_t(v);
        return uint8_t((std::min(v, maxval) * 255 + maxval / 2) / maxval);
    };

    Progress(ProgressStage::Starting, 0);
    const int h = int(height);
    // The samples of one row where they cannot be read into the raster's row as they are.
    std::vector<uint8_t> wideRow(kind >= 5 && wide ? rowBytes : 0);
    std::vector<uint8_t> textRow(kind == 2 || kind == 3 ? rowSamples : 0);
    std::vector<uint8_t> plainBits(kind == 1 ? (w + 7) / 8 : 0);
    const int whole = DecodeRowsInOrder(h, [&](int y) {
        uint8_t* row = raster.ScanLine(y);
        uint8_t* samplesOfRow = row;
        switch (kind) {
        case 1:
            std::fill(plainBits.begin(), plainBits.end(), uint8_t(0));
            for (size_t x = 0; x < w; ++x)
                if (in.Bit())
                    plainBits[x / 8] |= uint8_t(0x80 >> (x & 7));
            std::memcpy(row, plainBits.data(), plainBits.size());
            break;
        case 4:
            in.Take(row, rowBytes);
            if (w % 8)
                row[rowBytes - 1] &= uint8_t(0xFF00 >> (w % 8));  // bits past the last pixel
            break;
        default:
            if (kind <= 3) {
                samplesOfRow = textRow.data();
                for (size_t i = 0; i < rowSamples; ++i)
                    samplesOfRow[i] = scale(in.Number());
            } else if (wide) {
                in.Take(wideRow.data(), rowBytes);
                for (size_t i = 0; i < rowSamples; ++i)
                    row[i] = scale(uint64_t(wideRow[2 * i]) << 8 | wideRow[2 * i + 1]);
            } else {
                in.Take(row, rowSamples);
            }
            if (channels == 1) {
                if (samplesOfRow != row)
                    std::memcpy(row, samplesOfRow, w);
            } else {
                // Red, green, blue to the raster's blue, green, red (in place when read into the row).
                for (size_t x = 0; x < w; ++x) {
                    const uint8_t r = samplesOfRow[3 * x], g = samplesOfRow[3 * x + 1], b = samplesOfRow[3 * x + 2];
                    row[3 * x] = b;
                    row[3 * x + 1] = g;
                    row[3 * x + 2] = r;
                }
            }
            break;
        }
        Progress(ProgressStage::Running, int(int64_t(y) * 100 / h));
    });
    // A row that broke off may hold part of its samples, and the rows after it what the allocation
    // left: all of them turn background.
    for (int y = whole; y < h; ++y)
        std::memset(raster.ScanLine(y), 0, raster.Stride());
    SetRaster(std::move(raster));
    SetDamaged(whole < h);
    Progress(ProgressStage::Ending, 100);
    Changed();
}

struct TPortableMapRows::State {
    explicit State(QIODevice& stream) : in(stream) {}
    Reader in;
    Header header{};
};

std::unique_ptr<TPortableMapRows> TPortableMapRows::Open(QIODevice& stream)
{
    auto state = std::make_unique<State>(stream);
    state->header = ReadHeader(stream, state->in);
    if ((state->header.kind != 5 && state->header.kind != 6) || state->header.Wide())
        return nullptr;
    return std::unique_ptr<TPortableMapRows>(new TPortableMapRows(std::move(state)));
}

TPortableMapRows::TPortableMapRows(std::unique_ptr<State> state) : s_(std::move(state)) {}
TPortableMapRows::~TPortableMapRows() = default;

int TPortableMapRows::Width() const { return int(s_->header.width); }
int TPortableMapRows::Height() const { return int(s_->header.height); }
bool TPortableMapRows::Grey() const { return s_->header.kind == 5; }

int TPortableMapRows::Read(uint8_t* const* rows, int count)
{
    const size_t bytes = s_->header.RowBytes();
    int whole = count;
    try {
        for (int i = 0; i < count; ++i) {
            whole = i;
            s_->in.Take(rows[i], bytes);
            whole = i + 1;
        }
    } catch (const EInvalidGraphic&) {
        // The data ended inside row `whole`: it and the rows after it turn background, as the reader shows them.
        for (int i = whole; i < count; ++i)
            std::memset(rows[i], 0, bytes);
    }
    return whole;
}

const FormatDescriptor& PpmFormat()
{
    static const FormatDescriptor format{TPPMGraphic::StaticClass(),
                                         "Portable map images",
                                         {{"PPM", "Portable pixel map images", true},
                                          {"PGM", "Portable gray map images", true},
                                          {"PBM", "Portable bitmap images", true}}};
    return format;
}

}  // namespace vantoric
