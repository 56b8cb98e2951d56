#pragma once
// Cursor files for the cursor and animated cursor tests: written by ImageMagick or built byte by
// byte, and what a cursor looks like drawn onto white.

#include "support/GraphicTestSupport.h"
#include "platform/Bytes.h"
#include "support/RiffTestSupport.h"

#include <QImage>

#include <functional>
#include <initializer_list>
#include <vector>

namespace vantoric::test {

// Has ImageMagick write the pictures of sourceArgs as one icon file at path and returns the file,
// with the directory type set to `type` (ImageMagick writes 1, the icon type; cursors have 2).
inline QByteArray ImageMagickCursor(const QString& path, const QStringList& sourceArgs, int type = 2)
{
    RunTool(QStringLiteral("convert"), QStringList(sourceArgs) << QStringLiteral("ICO:") + path);
    QByteArray data = ReadFile(path);
    if (data.size() >= 4)
        data[2] = char(type);
    WriteFile(path, data);
    return data;
}

// The picture blended onto white by its alpha channel, as the screen shows it.
inline QImage OnWhite(const QImage& picture)
{
    QImage out(picture.size(), QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            const int a = qAlpha(c);
            auto blend = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
            out.setPixel(x, y, qRgb(blend(qRed(c)), blend(qGreen(c)), blend(qBlue(c))));
        }
    return out;
}

// Nearest-neighbour resampling.
inline QImage Sampled(const QImage& picture, int width, int height)
{
    QImage out(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.setPixel(x, y, picture.pixel(x * picture.width() / width, y * picture.height() / height));
    return out;
}

struct MaskedPixel {
    bool mask;     // AND bit
    QRgb colour;   // XOR colour
};

// A cursor file with one uncompressed image of the given bit count (1, 4, 8 or 24): colour rows and
// AND mask bottom-up, the palette made of the colours used, in order of first use.
inline QByteArray CraftedCursor(int width, int height, int bitCount, const std::function<MaskedPixel(int, int)>& pixel)
{
    std::vector<QRgb> palette;
    auto indexOf = [&palette](QRgb c) {
        for (size_t i = 0; i < palette.size(); ++i)
            if (palette[i] == c)
                return int(i);
        palette.push_back(c);
        return int(palette.size() - 1);
    };
    const size_t stride = Raster::StrideFor(width, bitCount);
    const size_t maskStride = Raster::StrideFor(width, 1);
    QByteArray colour(qsizetype(stride) * height, 0), mask(qsizetype(maskStride) * height, 0);
    for (int y = 0; y < height; ++y) {
        char* c = colour.data() + size_t(height - 1 - y) * stride;
        char* m = mask.data() + size_t(height - 1 - y) * maskStride;
        for (int x = 0; x < width; ++x) {
            const MaskedPixel p = pixel(x, y);
            if (p.mask)
                m[x >> 3] = char(m[x >> 3] | (0x80 >> (x & 7)));
            if (bitCount == 24) {
                c[x * 3] = char(qBlue(p.colour));
                c[x * 3 + 1] = char(qGreen(p.colour));
                c[x * 3 + 2] = char(qRed(p.colour));
                continue;
            }
            const int i = indexOf(p.colour | 0xFF000000u);
            if (bitCount == 8)
                c[x] = char(i);
            else if (bitCount == 4)
                c[x >> 1] = char(c[x >> 1] | (i << ((x & 1) ? 0 : 4)));
            else
                c[x >> 3] = char(c[x >> 3] | (i << (7 - (x & 7))));
        }
    }
    if (bitCount <= 8)
        palette.resize(size_t(1) << bitCount, 0);

    QByteArray dib;
    PutU32LE(dib, 40);
    PutU32LE(dib, uint32_t(width));
    PutU32LE(dib, uint32_t(height * 2));
    PutU16LE(dib, 1);
    PutU16LE(dib, uint16_t(bitCount));
    for (int i = 0; i < 6; ++i)
        PutU32LE(dib, 0);
    for (QRgb c : palette)
        PutU32LE(dib, c & 0xFFFFFF);
    dib += colour + mask;

    QByteArray file;
    PutU16LE(file, 0);
    PutU16LE(file, 2);
    PutU16LE(file, 1);
    file.append(char(width & 0xFF)).append(char(height & 0xFF)).append(char(0)).append(char(0));
    PutU16LE(file, 3);  // hot spot
    PutU16LE(file, 5);
    PutU32LE(file, uint32_t(dib.size()));
    PutU32LE(file, 22);
    return file + dib;
}

// Animated cursor files built chunk by chunk (RIFF form "ACON").
inline QByteArray Anih(uint32_t frames, uint32_t steps, uint32_t width = 0, uint32_t height = 0, uint32_t rate = 10)
{
    return Chunk("anih", U32s({36, frames, steps, width, height, 0, 1, rate, 1}));
}

inline QByteArray Riff(const QByteArray& chunks)
{
    QByteArray out("RIFF");
    PutU32LE(out, uint32_t(chunks.size() + 4));
    return out + "ACON" + chunks;
}

inline QByteArray Frames(const std::vector<QByteArray>& cursors)
{
    QByteArray content;
    for (const QByteArray& c : cursors)
        content += Chunk("icon", c);
    return List("fram", content);
}

// An animated cursor of the given cursor files, one step per frame, rate in jiffies.
inline QByteArray AniFile(const std::vector<QByteArray>& cursors, uint32_t rate = 10)
{
    return Riff(Anih(uint32_t(cursors.size()), uint32_t(cursors.size()), 0, 0, rate) + Frames(cursors));
}

}  // namespace vantoric::test
