#include "FuzzSupport.h"

#include "codecs/BitmapGraphic.h"
#include "codecs/Formats.h"
#include "graphics/DibGraphic.h"
#include "graphics/Transforms.h"
#include "graphics/FormatList.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vantoric::fuzz {

namespace {

// Fonts, painting and image plugins want an application object; the offscreen platform needs no display.
// It lives until the process ends: destroying it from an exit handler, after Qt's own globals are gone,
// crashes.
void StartOnce()
{
    static QGuiApplication* app = nullptr;
    if (app)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
    // Small enough that a fuzzed header cannot make the reader allocate gigabytes.
    SetMaxPixels(4'000'000);
    RegisterFormats();
}

// Hands out the fuzz input byte by byte, then zeros.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The raster of a pixel format, built from the input: up to 40 x 40 pixels, a palette of its own for
// the colour formats and the fixed ramps for the others.
Raster RasterFrom(Bytes& in, int pixelFormat)
{
    const int width = 1 + in.Next() % 40;
    const int height = 1 + in.Next() % 40;
    Raster raster(width, height, PixelFormatBitCount(pixelFormat));
    switch (pixelFormat) {
    case pfBlackWhite: raster.Palette() = BlackWhitePalette(); break;
    case pfGray16: raster.Palette() = GreyPalette(16); break;
    case pfGray256: raster.Palette() = GreyPalette(256); break;
    case pfColor16:
    case pfColor256: {
        std::vector<QRgb> palette(pixelFormat == pfColor16 ? 16 : 256);
        for (QRgb& c : palette) {
            const uint8_t r = in.Next(), g = in.Next(), b = in.Next();
            c = qRgb(r, g, b);
        }
        raster.Palette() = palette;
        break;
    }
    default: break;
    }
    const size_t rowBytes = (size_t(width) * size_t(raster.BitCount()) + 7) / 8;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = raster.ScanLine(y);
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = in.Next();
    }
    // Bits beyond the last pixel of a row are no pixels; keep them clear, as readers do.
    if (const int used = int((size_t(width) * size_t(raster.BitCount())) % 8); used != 0)
        for (int y = 0; y < height; ++y)
            raster.ScanLine(y)[rowBytes - 1] &= uint8_t(0xFF << (8 - used));
    return raster;
}

[[noreturn]] void Mismatch(const char* extension, const char* what, int x, int y, QRgb wrote, QRgb read)
{
    std::fprintf(stderr, "%s round trip: %s at (%d, %d): wrote %08x, read %08x\n", extension, what, x, y,
                 unsigned(wrote), unsigned(read));
    std::abort();
}

}  // namespace

int FuzzRoundTrip(const char* extension, PixelFormatSet formats, const uint8_t* data, size_t size)
{
    StartOnce();
    const QString ext = QString::fromLatin1(extension);
    const WriterInfo* info = WriterOfExtension(ext);
    const FormatDescriptor* format = FormatOfExtension(ext);
    if (!info || !format) {
        std::fprintf(stderr, "no writer or reader for %s\n", extension);
        std::abort();
    }
    std::vector<int> pixelFormats;
    for (int f = pfBlackWhite; f <= pfTrueColor; ++f)
        if (formats & PixelFormatBit(f))
            pixelFormats.push_back(f);
    Bytes in(data, size);
    const int pixelFormat = pixelFormats[in.Next() % pixelFormats.size()];
    TBitmapGraphic source;
    source.SetRaster(RasterFrom(in, pixelFormat), pixelFormat);

    // What the converter hands the writer: the picture, in true colour where the writer does not take
    // its pixel format. Writing must succeed; the bytes must read back to the same colours.
    std::unique_ptr<TGraphic> writer = info->create();
    writer->Assign(&source);
    if (auto* dib = dynamic_cast<TDibGraphic*>(writer.get()); dib && !info->Takes(dib->PixelFormat()))
        TImageFormatTransform(pfTrueColor).Apply(*dib);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    writer->SaveToStream(file);
    file.close();
    file.open(QIODevice::ReadOnly);
    std::unique_ptr<TGraphic> reader = format->readerClass.create();
    reader->LoadFromStream(file);

    const Raster wrote = RasterOf(*writer);
    const Raster read = RasterOf(*reader);
    if (read.Width() != wrote.Width() || read.Height() != wrote.Height())
        Mismatch(extension, "size", read.Width(), read.Height(), QRgb(wrote.Width()), QRgb(wrote.Height()));
    for (int y = 0; y < wrote.Height(); ++y)
        for (int x = 0; x < wrote.Width(); ++x)
            if (qRgb(qRed(wrote.Pixel(x, y)), qGreen(wrote.Pixel(x, y)), qBlue(wrote.Pixel(x, y))) !=
                qRgb(qRed(read.Pixel(x, y)), qGreen(read.Pixel(x, y)), qBlue(read.Pixel(x, y))))
                Mismatch(extension, "pixel", x, y, wrote.Pixel(x, y), read.Pixel(x, y));
    return 0;
}

int FuzzGraphic(const TGraphicClass& cls, const uint8_t* data, size_t size)
{
    StartOnce();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (cls.acceptsContent) {
        cls.acceptsContent(buffer);
        buffer.seek(0);
    }
    std::unique_ptr<TGraphic> graphic = cls.create();
    try {
        graphic->LoadFromStream(buffer);
        if (graphic->Empty())
            return 0;
        QImage canvas(64, 64, QImage::Format_RGB32);
        const int frames = std::min(graphic->FrameCount(), 4);
        for (int i = 0; i < frames; ++i) {
            if (i > 0)
                graphic->SetFrameIndex(i);
            QPainter painter(&canvas);
            graphic->Draw(painter, QRect(0, 0, 64, 64));
        }
    } catch (const Error&) {
        // The reader refused the data with its message: the outcome we want for bad input.
    }
    return 0;
}

}  // namespace vantoric::fuzz
