/*
 * Reads and writes AVIF through libavif functions loaded at run time. Detection peeks at the
 * brands in the ISO ftyp box without consuming the stream. Loading reads the remaining bytes,
 * parses them, checks the size limits from the headers, then decodes each frame to RGBA and passes
 * the frames to StartFrames, AddFrame and EndFrames along with the ICC profile. Encoding converts
 * a tightly packed RGBA buffer to YUV and writes one image at a quantizer set by the quality or
 * lossless options. Each libavif object is held in a unique_ptr whose deleter goes through the
 * same loaded function table.
 */
#include "codecs/modern/AvifGraphic.h"

#include "codecs/modern/ModernSupport.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/RuntimeLibrary.h"

#include <QIODevice>
#include <QList>

#include <algorithm>
#include <cmath>
#include <memory>

#include <avif/avif.h>

namespace vantoric {

namespace {

// The library's functions, taken from it when the first picture is read (platform/RuntimeLibrary.h).
#define VANTORIC_AVIF_FUNCTIONS(X) \
    X(avifDecoderCreate) X(avifDecoderDestroy) X(avifDecoderNextImage) X(avifDecoderParse) \
    X(avifDecoderSetIOMemory) X(avifEncoderCreate) X(avifEncoderDestroy) X(avifEncoderWrite) \
    X(avifImageCreate) X(avifImageDestroy) X(avifImageRGBToYUV) X(avifImageYUVToRGB) \
    X(avifRGBImageSetDefaults) X(avifRWDataFree) X(avifResultToString)

struct TAvifLibrary {
    VANTORIC_AVIF_FUNCTIONS(VANTORIC_FUNCTION_POINTER)
};

const TAvifLibrary& Avif()
{
    return LoadFunctions<TAvifLibrary>("Reading and writing AVIF pictures", {VANTORIC_SONAME_AVIF},
                                       [](const TRuntimeLibraries& libraries, TAvifLibrary& api) {
                                           VANTORIC_AVIF_FUNCTIONS(VANTORIC_RESOLVE_FUNCTION)
                                       });
}

QString FormatName() { return QStringLiteral("AVIF"); }

struct DecoderDeleter {
    // Each deleter frees through Avif(), the same function table that created the object.
    void operator()(avifDecoder* d) const { Avif().avifDecoderDestroy(d); }
};
struct EncoderDeleter {
    void operator()(avifEncoder* e) const { Avif().avifEncoderDestroy(e); }
};
struct ImageDeleter {
    void operator()(avifImage* i) const { Avif().avifImageDestroy(i); }
};

// An RGBA copy of the decoder's current image, 8 bits a sample.
TSequenceFrame DecodedFrame(const avifImage* image)
{
    avifRGBImage rgb;
    Avif().avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    // The product is formed in size_t so that a large frame cannot overflow int. rowBytes matches
    // this tightly packed buffer.
    std::vector<uint8_t> pixels(size_t(image->width) * size_t(image->height) * 4);
    rgb.pixels = pixels.data();
    rgb.rowBytes = image->width * 4;
    if (Avif().avifImageYUVToRGB(image, &rgb) != AVIF_RESULT_OK)
        RaiseFormatError(FormatName());
    return FrameFromRgba(pixels.data(), int(image->width), int(image->height), rgb.rowBytes);
}

}  // namespace

QList<QByteArray> IsoBrands(QIODevice& stream)
{
    // peek leaves the stream position unchanged, so the loader still reads from the start.
    const QByteArray head = stream.peek(256);
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return {};
    // The box size is a big-endian 32-bit value. The box must fit within the 256 peeked bytes; a
    // longer ftyp is not accepted.
    const uint32_t size = uint32_t(uint8_t(head[0])) << 24 | uint32_t(uint8_t(head[1])) << 16 |
                          uint32_t(uint8_t(head[2])) << 8 | uint8_t(head[3]);
    if (size < 16 || size > uint32_t(head.size()))
        return {};
    QList<QByteArray> brands{head.mid(8, 4)};
    // Compatible brands start at byte 16, after the major brand at 8 and the minor version at 12.
    // For size 24 the brands are the major brand plus those at bytes 16 and 20.
    for (uint32_t at = 16; at + 4 <= size; at += 4)  // after the minor version
        brands << head.mid(at, 4);
    return brands;
}

bool AcceptsAvifContent(QIODevice& stream)
{
    const QList<QByteArray> brands = IsoBrands(stream);
    return brands.contains("avif") || brands.contains("avis");
}

const TGraphicClass& TAVIFGraphic::StaticClass()
{
    static const TGraphicClass cls{QStringLiteral("TAVIFGraphic"), [] { return std::unique_ptr<TGraphic>(new TAVIFGraphic); },
                                   AcceptsAvifContent};
    return cls;
}

int AvifQuantizer(int quality)
{
    const int q = std::clamp(quality, 0, 100);
    // Quality 100 gives quantizer 0 and quality 0 gives the worst quantizer. Quality 75 gives a
    // quarter of the worst, rounded to the nearest integer.
    return int(std::lround((100 - q) * double(AVIF_QUANTIZER_WORST_QUALITY) / 100.0));
}

void TAVIFGraphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray bytes = ReadRemaining(stream, FormatName());
    // The decoder reads straight from bytes, which is declared first and is therefore destroyed
    // after the decoder.
    const std::unique_ptr<avifDecoder, DecoderDeleter> decoder(Avif().avifDecoderCreate());
    if (!decoder)
        RaiseFormatError(FormatName());
    decoder->maxThreads = 1;
    if (Avif().avifDecoderSetIOMemory(decoder.get(), reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())) !=
            AVIF_RESULT_OK ||
        Avif().avifDecoderParse(decoder.get()) != AVIF_RESULT_OK || decoder->imageCount < 1)
        RaiseFormatError(FormatName());
    // The parse reads the headers only: the size is checked before any frame is decoded.
    CheckSequenceLimit(decoder->image->width, decoder->image->height, decoder->imageCount, FormatName());
    StartFrames();
    std::vector<TSequenceFrame> frames;
    for (int n = 0; n < decoder->imageCount; ++n) {
        if (Avif().avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK)
            RaiseFormatError(FormatName());
        TSequenceFrame frame = DecodedFrame(decoder->image);
        // The frame duration is in seconds and is converted to whole milliseconds.
        frame.delayMs = int(std::lround(decoder->imageTiming.duration * 1000.0));
        AddFrame(frames, std::move(frame), decoder->imageCount);
    }
    EndFrames(std::move(frames),
              QByteArray(reinterpret_cast<const char*>(decoder->image->icc.data), qsizetype(decoder->image->icc.size)));
}

QByteArray TAVIFGraphic::Encode(std::vector<uint8_t>& rgba) const
{
    const bool lossless = Lossless();
    // Lossless output uses 4:4:4 sampling with the identity matrix; lossy output uses 4:2:0.
    const std::unique_ptr<avifImage, ImageDeleter> image(
        Avif().avifImageCreate(uint32_t(Width()), uint32_t(Height()), 8, lossless ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420));
    if (!image)
        throw Error(QStringLiteral("Cannot start the AVIF encoder"));
    image->yuvRange = AVIF_RANGE_FULL;
    if (lossless)
        image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_IDENTITY;  // RGB stored as it is
    avifRGBImage rgb;
    Avif().avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    // Without alpha the fourth byte of each pixel is ignored. rgba must hold Width() × Height() ×
    // 4 bytes with no row padding.
    rgb.ignoreAlpha = HasAlpha() ? AVIF_FALSE : AVIF_TRUE;
    rgb.pixels = rgba.data();
    rgb.rowBytes = uint32_t(Width()) * 4;
    if (Avif().avifImageRGBToYUV(image.get(), &rgb) != AVIF_RESULT_OK)
        throw Error(QStringLiteral("Cannot convert the picture for the AVIF encoder"));

    const std::unique_ptr<avifEncoder, EncoderDeleter> encoder(Avif().avifEncoderCreate());
    if (!encoder)
        throw Error(QStringLiteral("Cannot start the AVIF encoder"));
    const int quantizer = lossless ? AVIF_QUANTIZER_LOSSLESS : AvifQuantizer(Quality());
    encoder->minQuantizer = encoder->maxQuantizer = quantizer;
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = lossless ? AVIF_QUANTIZER_LOSSLESS : quantizer;
    encoder->speed = 6;
    encoder->maxThreads = 1;
    avifRWData output = AVIF_DATA_EMPTY;
    const avifResult result = Avif().avifEncoderWrite(encoder.get(), image.get(), &output);
    // The output is copied and freed before the result is checked, so it is released on both the
    // success and the failure path.
    const QByteArray out(reinterpret_cast<const char*>(output.data), qsizetype(output.size));
    Avif().avifRWDataFree(&output);
    if (result != AVIF_RESULT_OK)
        throw Error(QStringLiteral("Cannot encode the AVIF picture: %1").arg(QLatin1String(Avif().avifResultToString(result))));
    return out;
}

const FormatDescriptor& AvifFormat()
{
    // Describes the reader, the AVIF and AVIFS extensions, and the writer with its AVIF quality
    // and lossless options.
    static const FormatDescriptor format{
        TAVIFGraphic::StaticClass(),
        "AVIF images",
        {{"AVIF", "", true}, {"AVIFS", "AVIF image sequences", true, true}},
        true,
        WriterInfo{"AVIF", "AVIF images", 15, okAvif, &CreateGraphic<TAVIFGraphic>,
                   &SetLibraryWriterOptions<&TPictureOption::AvifQuality, &TPictureOption::AvifLossless>,
                   PixelFormatBit(pfTrueColor)},
    };
    return format;
}

}  // namespace vantoric
