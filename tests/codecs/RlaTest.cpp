// Wavefront RLA: ImageMagick cannot write these files (and the version here refuses any of more
// than one row), so they are made here from the format's structure and read against the values
// they were made from.

#include "codecs/Formats.h"
#include "codecs/RlaGraphic.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// The message LoadGraphicError is expected to return for every file the RLA reader refuses in
// DamagedFilesAreRefused.
const QString kRlaError = QStringLiteral("Cannot load image. Invalid or unexpected RLA image format.");

// Folder for the files the tests here write, under the shared codec test directory.
QString Dir()
{
    return CodecDir(QStringLiteral("rla"));
}

void PutBE(QByteArray& out, uint32_t value, int bytes)
{
    // Appends the low `bytes` bytes of value, most significant first, and drops any higher ones:
    // PutBE(out, 0x0102, 2) appends 01 02.
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i)));
}

void SetBE(QByteArray& out, int at, uint32_t value, int bytes)
{
    // Overwrites bytes in place from `at`, most significant first. The array does not grow, so it
    // must already reach at + bytes.
    for (int i = 0; i < bytes; ++i)
        out[at + i] = char(value >> (8 * (bytes - 1 - i)));
}

// Runs of three or more equal bytes become repeat packets, the rest literal packets.
QByteArray Encode(const QByteArray& bytes)
{
    QByteArray out;
    int i = 0;
    while (i < bytes.size()) {
        // A count byte holds run - 1 as a non-negative signed char, so a run stops at 128 equal
        // bytes. Longer stretches become several repeat packets, which the 300-wide case relies
        // on.
        int run = 1;
        while (i + run < bytes.size() && run < 128 && bytes[i + run] == bytes[i])
            ++run;
        if (run >= 3) {
            // A repeat packet is the count run - 1 followed by the value once: "aaaab" gives 03
            // 'a' and then a literal for 'b'.
            out.append(char(run - 1));
            out.append(bytes[i]);
            i += run;
            continue;
        }
        // The run test just failed at i, so bytes[i] starts no triple and every literal packet
        // holds at least one byte.
        int literal = 0;
        while (i + literal < bytes.size() && literal < 128) {
            const int at = i + literal;
            // A literal stops where three equal bytes begin, so the next pass makes them a repeat
            // packet. Pairs stay inside literals.
            if (at + 2 < bytes.size() && bytes[at] == bytes[at + 1] && bytes[at] == bytes[at + 2])
                break;
            ++literal;
        }
        // A literal packet is the negated length (-1 to -128) and then the bytes themselves: for
        // "aaaab", the trailing 'b' becomes FF 'b'.
        out.append(char(-literal));
        out.append(bytes.mid(i, literal));
        i += literal;
    }
    return out;
}

// Header values for RlaFile, brace-initialised in this order, so {7, 5, 3, 1, 0, 1, 16} means 7 x
// 5 with three colours, one matte, word samples and 16 bits.
struct Layout {
    int width = 7;
    int height = 5;
    int colours = 3;
    int mattes = 1;
    int aux = 0;
    int type = 0;   // 0 byte, 1 word, 2 dword, 4 float
    int bits = 8;
};

// sample(x, y, channel) gives the value of a channel (colours, then mattes, then aux) at (x, y), y
// counted from the top; floats come as value / 65535.
QByteArray RlaFile(const Layout& l, const std::function<uint32_t(int, int, int)>& sample)
{
    // A zeroed 740-byte header. The same window goes at 0 and at 8 (the active window), as left,
    // right, bottom and top, each counting from 0, so a 7-pixel width stores 6.
    QByteArray h(740, '\0');
    SetBE(h, 0, 0, 2), SetBE(h, 2, uint32_t(l.width - 1), 2), SetBE(h, 4, 0, 2), SetBE(h, 6, uint32_t(l.height - 1), 2);
    SetBE(h, 8, 0, 2), SetBE(h, 10, uint32_t(l.width - 1), 2), SetBE(h, 12, 0, 2), SetBE(h, 14, uint32_t(l.height - 1), 2);
    // Offsets 18 to 26 are the ones DamagedFilesAreRefused corrupts: sample type, colour, matte
    // and aux channel counts, and the revision 0xFFFE.
    SetBE(h, 18, uint32_t(l.type), 2);
    SetBE(h, 20, uint32_t(l.colours), 2);
    SetBE(h, 22, uint32_t(l.mattes), 2);
    SetBE(h, 24, uint32_t(l.aux), 2);
    SetBE(h, 26, 0xFFFE, 2);
    std::memcpy(h.data() + 580, "rgb", 3);
    // 658 holds the colour bits and 662 the matte bits. 664 and 666 hold 0 and 8, matching the
    // one-byte records every aux channel is written with below.
    SetBE(h, 658, uint32_t(l.bits), 2);
    SetBE(h, 660, uint32_t(l.type), 2);
    SetBE(h, 662, uint32_t(l.bits), 2);
    SetBE(h, 664, 0, 2);
    SetBE(h, 666, 8, 2);

    // Bytes per colour or matte sample: 1 for type 0, 2 for type 1, 4 for types 2 and 4.
    const int bytes = l.type == 0 ? 1 : l.type == 1 ? 2 : 4;
    QByteArray rows;
    std::vector<uint32_t> offsets;
    // Row data follows the header and a table of one 4-byte offset per row: for 7 x 5 the first
    // row starts at 740 + 20 = 760.
    const size_t dataStart = 740 + size_t(l.height) * 4;
    for (int row = 0; row < l.height; ++row) {
        offsets.push_back(uint32_t(dataStart + size_t(rows.size())));
        // Rows are stored bottom-up, so stored row 0 holds the top-down row height - 1.
        const int y = l.height - 1 - row;
        // Each stored row has one record per channel, colours then mattes then aux, each behind
        // its own 2-byte length.
        for (int c = 0; c < l.colours + l.mattes + l.aux; ++c) {
            const bool aux = c >= l.colours + l.mattes;
            QByteArray record;
            // Float colour and matte samples are written raw as four big-endian bytes each,
            // without packets. Aux channels stay byte-coded.
            if (l.type == 4 && !aux) {
                for (int x = 0; x < l.width; ++x) {
                    const float f = float(sample(x, y, c)) / 65535.0f;
                    uint32_t u;
                    std::memcpy(&u, &f, 4);
                    PutBE(record, u, 4);
                }
            } else {
                const int n = aux ? 1 : bytes;
                // Multi-byte samples are split into byte planes, most significant first, and
                // encoded as one stream: at width 7 and 16 bits, bytes 0 to 6 hold the high bytes
                // and 7 to 13 the low ones.
                QByteArray planes(l.width * n, '\0');
                for (int x = 0; x < l.width; ++x)
                    for (int b = 0; b < n; ++b)
                        planes[b * l.width + x] = char(sample(x, y, c) >> (8 * (n - 1 - b)));
                record = Encode(planes);
            }
            PutBE(rows, uint32_t(record.size()), 2);
            rows += record;
        }
    }
    // The offset table is appended after the header and before the rows, in the order the offsets
    // were collected.
    QByteArray out = h;
    for (uint32_t o : offsets)
        PutBE(out, o, 4);
    return out + rows;
}

// Colours with runs and single values, a matte ramp.
uint32_t Sample8(int x, int y, int c)
{
    switch (c) {
    // x < 4 gives a run of four 200s, which becomes a repeat packet; the rest are distinct
    // literals. Past 255 (the 300-wide case) only the low byte reaches the file through char(),
    // and qRgba masks the same way, so expected and read values still agree.
    case 0: return x < 4 ? 200 : uint32_t(x * 30);
    case 1: return uint32_t(y * 50);
    case 2: return uint32_t((x * 37 + y * 11) % 256);
    default: return uint32_t(x * 40);
    }
}

}  // namespace

// Each case builds a file from a layout and a sample function and expects the pixels top-down. It
// also expects a grey format for one colour channel, true colour otherwise, and alpha exactly when
// there is a matte.
TEST(RlaReader, ChannelsSampleTypesAndDepths)
{
    struct Case {
        const char* name;
        Layout layout;
        std::function<uint32_t(int, int, int)> sample;
        std::function<QRgb(int, int)> expected;
    };
    auto ramp16 = [](int x, int y, int c) { return uint32_t(x * 9000 + y * 700 + c * 5000) % 65536; };
    auto eight = [](int x, int y) {
        return qRgba(int(Sample8(x, y, 0)), int(Sample8(x, y, 1)), int(Sample8(x, y, 2)), int(Sample8(x, y, 3)));
    };
    // Scales a value of 0..max to 0..255, rounding to nearest: to8(512, 1023) = (130560 + 511) /
    // 1023 = 128.
    auto to8 = [](uint32_t v, uint32_t max) { return int((uint64_t(v) * 255 + max / 2) / max); };
    const Case cases[] = {
        {"8 bits with a matte", {}, Sample8, eight},
        {"8 bits opaque", {7, 5, 3, 0}, Sample8, [&](int x, int y) { return eight(x, y) | 0xFF000000u; }},
        // Runs longer than one packet.
        {"8 bits wide", {300, 3, 3, 1}, Sample8, eight},
        {"16 bits", {7, 5, 3, 1, 0, 1, 16}, ramp16,
         [&](int x, int y) {
             // The fourth ramp channel is the matte, offset by c * 5000 like the colours, so the
             // alpha differs from every colour channel.
             return qRgba(to8(ramp16(x, y, 0), 65535), to8(ramp16(x, y, 1), 65535), to8(ramp16(x, y, 2), 65535),
                          to8(ramp16(x, y, 3), 65535));
         }},
        {"10 of 16 bits", {7, 5, 3, 0, 0, 1, 10}, [](int x, int y, int c) { return uint32_t((x * 100 + y * 40 + c) % 1024); },
         [&](int x, int y) { return qRgb(to8((x * 100 + y * 40) % 1024, 1023), to8((x * 100 + y * 40 + 1) % 1024, 1023),
                                         to8((x * 100 + y * 40 + 2) % 1024, 1023)); }},
        {"32-bit floats", {7, 5, 3, 0, 0, 4, 32}, ramp16,
         [&](int x, int y) {
             // Float samples were written as value / 65535, so the expected byte is that fraction
             // times 255, rounded.
             auto f = [&](int c) { return int(std::lround(std::min(ramp16(x, y, c) / 65535.0, 1.0) * 255)); };
             return qRgb(f(0), f(1), f(2));
         }},
        {"grey with two aux channels", {7, 5, 1, 0, 2, 0, 8}, Sample8,
         [](int x, int) { const int v = int(Sample8(x, 0, 0)); return qRgb(v, v, v); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is parsed straight from bytes; the expected image is built from the same sample
        // function, top row first.
        const auto g = LoadGraphic<TRLAGraphic>(RlaFile(c.layout, c.sample));
        QImage expected(c.layout.width, c.layout.height, QImage::Format_ARGB32);
        for (int y = 0; y < c.layout.height; ++y)
            for (int x = 0; x < c.layout.width; ++x)
                expected.setPixel(x, y, c.expected(x, y));
        // Aux channels are not part of the picture: the grey case expects only channel 0, opaque,
        // although channels 1 and 2 are written as aux records.
        EXPECT_TRUE(SamePixels(expected, PixelsOf(*g)));
        EXPECT_EQ(g->PixelFormat(), c.layout.colours == 1 ? pfGray256 : pfTrueColor);
        EXPECT_EQ(g->HasAlpha(), c.layout.mattes > 0);
    }
}

TEST(RlaReader, ClaimsItsContentAndReportsProgress)
{
    // The .png name is wrong on purpose: the registered formats must pick the RLA reader from the
    // content.
    const QString file = Dir() + QStringLiteral("/claimed.png");
    WriteFile(file, RlaFile({}, Sample8));
    RegisterFormats();
    TPictureEx picture;
    picture.LoadFromFile(file);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TRLAGraphic");

    // A second, direct load with a progress log attached must report its progress through to
    // completion.
    TRLAGraphic g;
    ProgressLog log;
    log.Attach(g);
    g.LoadFromFile(file);
    EXPECT_TRUE(log.Complete());
}

TEST(RlaReader, DamagedFilesAreRefused)
{
    const QByteArray good = RlaFile({}, Sample8);
    const int table = 740;
    // The offset table's first entry, at 740, points at the first stored row, i.e. at its first
    // record's 2-byte length.
    const int firstRow = int(qFromBigEndian<uint32_t>(good.constData() + table));
    auto with = [](QByteArray d, int at, uint32_t value, int bytes) {
        SetBE(d, at, value, bytes);
        return d;
    };
    // A repeat packet of 128 where the first record holds 7 samples.
    QByteArray overrun = good;
    // firstRow + 2 is the first packet's count byte. 127 makes it a repeat of 128 samples.
    overrun[firstRow + 2] = char(127);
    struct Case {
        const char* what;
        QByteArray data;
    };
    // Every case must fail with the one RLA message. The cut table keeps two of the five row
    // offsets, and the last size case claims a 20000 x 10000 active window over a few hundred
    // bytes.
    const Case cases[] = {
        {"cut in the offset table", good.left(table + 8)},
        {"row offset past the end", with(good, table, 0x7FFFFFFF, 4)},
        {"record length past the end", with(good, firstRow, 0xFFFF, 2)},
        {"run past the row end", overrun},
        {"empty active window", with(good, 10, 0xFFFF, 2)},
        {"no colour channels", with(good, 20, 0, 2)},
        {"unknown sample type", with(good, 18, 3, 2)},
        {"colour samples of more bits than a byte", with(good, 658, 9, 2)},
        {"colour samples of negative bits", with(good, 658, 0xFFFF, 2)},
        {"matte samples of more bits than a byte", with(good, 662, 12, 2)},
        {"old revision", with(good, 26, 0xFFFF, 2)},
        {"picture far larger than the data", with(with(good, 10, 19999, 2), 14, 9999, 2)},
        {"garbage", QByteArray(800, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadGraphicError<TRLAGraphic>(c.data), kRlaError);
    }
    // Cut in the last row: the rows before it, marked damaged.
    std::unique_ptr<TRLAGraphic> cut;
    // Three bytes short cuts the last stored row, the picture's top row. The load still succeeds,
    // with the damage flag set, while the whole file leaves it clear.
    ASSERT_NO_THROW(cut = LoadGraphic<TRLAGraphic>(good.left(good.size() - 3)));
    EXPECT_TRUE(cut->Damaged());
    EXPECT_FALSE(LoadGraphic<TRLAGraphic>(good)->Damaged());
}
