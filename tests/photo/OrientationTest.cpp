// The orientation tag read from an EXIF block, and rasters of every bit count turned by it.
#include "photo/Orientation.h"

#include <gtest/gtest.h>

using namespace vantoric;

namespace {

// An EXIF block whose first directory holds the given entries (tag, type, count, value).
QByteArray Block(bool bigEndian, std::initializer_list<std::array<uint32_t, 4>> entries)
{
    QByteArray b;
    auto put16 = [&](uint32_t v) {
        if (bigEndian)
            b.append(char(v >> 8)).append(char(v));
        else
            b.append(char(v)).append(char(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        if (bigEndian) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        } else {
            put16(v & 0xFFFF);
            put16(v >> 16);
        }
    };
    b.append(bigEndian ? "MM" : "II");
    put16(42);
    put32(8);
    put16(uint32_t(entries.size()));
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(e[2]);
        put16(e[3]);  // a SHORT sits in the first two bytes of the value field
        put16(0);
    }
    put32(0);
    return b;
}

}  // namespace

TEST(ExifOrientation, ReadsTheTagInEitherByteOrderAmongOtherEntries)
{
    for (const bool bigEndian : {false, true})
        for (uint32_t value = 1; value <= 8; ++value)
            EXPECT_EQ(ExifOrientation(Block(bigEndian, {{0x010f, 2, 1, 0}, {0x0112, 3, 1, value}, {0x011a, 5, 1, 0}})),
                      int(value))
                << bigEndian << " " << value;
}

TEST(ExifOrientation, GivesZeroForBlocksThatSayNothingUsable)
{
    const QByteArray good = Block(false, {{0x0112, 3, 1, 6}});
    EXPECT_EQ(ExifOrientation(QByteArray()), 0);
    EXPECT_EQ(ExifOrientation(Block(false, {{0x010f, 2, 1, 0}})), 0);       // no tag
    EXPECT_EQ(ExifOrientation(Block(false, {{0x0112, 3, 1, 9}})), 0);       // out of range
    EXPECT_EQ(ExifOrientation(Block(false, {{0x0112, 4, 1, 6}})), 0);       // not a SHORT
    EXPECT_EQ(ExifOrientation(good.left(good.size() - 8)), 0);              // entry cut short
    EXPECT_EQ(ExifOrientation(QByteArray("XX*\0\x08\0\0\0", 8) + good.mid(8)), 0);
    QByteArray farDirectory = good;
    farDirectory[4] = char(0xF0);  // the directory lies past the end
    EXPECT_EQ(ExifOrientation(farDirectory), 0);
}

// Every bit count turns the same way: a 24-bit raster whose colours are the palette entries of the
// indexed one gives, after turning, the colours of the turned indexed raster. The 24-bit walk itself
// is checked against ImageMagick in the reader tests.
TEST(OrientRaster, TurnsEveryBitCountAndTheAlphaPlaneAlike)
{
    const int w = 5, h = 3;
    for (const int bits : {1, 4, 8, 32}) {
        const int entries = bits == 1 ? 2 : 16;
        Raster indexed(w, h, bits == 32 ? 8 : bits);
        for (int i = 0; i < entries; ++i)
            indexed.Palette().push_back(qRgb(i * 15, 255 - i * 15, i * 7));
        Raster colour(w, h, bits == 32 ? 32 : 24);
        std::vector<uint8_t> plane(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int index = (x * 3 + y * 7) % entries;
                indexed.SetIndex(x, y, index);
                const QRgb c = indexed.Palette()[size_t(index)];
                uint8_t* p = colour.ScanLine(y) + x * colour.BitCount() / 8;
                p[0] = uint8_t(qBlue(c));
                p[1] = uint8_t(qGreen(c));
                p[2] = uint8_t(qRed(c));
                plane[size_t(y * w + x)] = uint8_t(index);
            }
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const Raster a = OrientRaster(indexed, orientation);
            const Raster b = OrientRaster(colour, orientation);
            const std::vector<uint8_t> turnedPlane = OrientPlane(plane, w, h, orientation);
            const bool swap = orientation >= 5;
            ASSERT_EQ(a.Width(), swap ? h : w);
            ASSERT_EQ(a.Height(), swap ? w : h);
            ASSERT_EQ(a.BitCount(), indexed.BitCount());
            for (int y = 0; y < a.Height(); ++y)
                for (int x = 0; x < a.Width(); ++x) {
                    ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y) | 0xFF000000u) << bits << " " << orientation;
                    ASSERT_EQ(turnedPlane[size_t(y * a.Width() + x)], a.Index(x, y)) << bits << " " << orientation;
                }
        }
    }
}
