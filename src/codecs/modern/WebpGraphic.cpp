/*
 * Reads WebP files, still or animated, through libwebp. The demuxer first checks the canvas and
 * frame count against the pixel limit and takes the ICCP chunk. The animation decoder then
 * composites each frame onto the whole canvas as RGBA and hands it to AddFrame with its duration.
 * The writer encodes the shown frame as lossy at a quality, or lossless, through a memory writer.
 */
#include "codecs/modern/WebpGraphic.h"

#include "codecs/modern/ModernSupport.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include <QIODevice>

#include <algorithm>
#include <memory>

#include <webp/demux.h>
#include <webp/encode.h>

namespace vantoric {

namespace {

QString FormatName() { return QStringLiteral("WEBP"); }

struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

}  // namespace

// Needs all 12 bytes: "RIFF" at the start and "WEBP" at offset 8.
bool AcceptsWebpContent(QIODevice& stream)
{
    const QByteArray head = stream.peek(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
}

const TGraphicClass& TWebPGraphic::StaticClass()
{
    static const TGraphicClass cls{QStringLiteral("TWebPGraphic"), [] { return std::unique_ptr<TGraphic>(new TWebPGraphic); },
                                   AcceptsWebpContent};
    return cls;
}

void TWebPGraphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray bytes = ReadRemaining(stream, FormatName());
    // This points into bytes without copying, so bytes must outlive both the demuxer and the
    // decoder.
    const WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    QByteArray icc;
    {
        // The canvas and the frame count from the headers alone, before anything is decoded.
        const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
        if (!demux)
            RaiseFormatError(FormatName());
        CheckSequenceLimit(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH), WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT),
                           WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT), FormatName());
        WebPChunkIterator chunk;
        // The flag must be set, and then the first ICCP chunk (index 1) is read.
        if ((WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
            icc = QByteArray(reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
            WebPDemuxReleaseChunkIterator(&chunk);
        }
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        RaiseFormatError(FormatName());
    // Threads are turned off, and every frame comes out as RGBA.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder)
        RaiseFormatError(FormatName());
    WebPAnimInfo info;
    // A file that reports no frames is rejected before any decoding.
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.frame_count == 0)
        RaiseFormatError(FormatName());
    StartFrames();
    std::vector<TSequenceFrame> frames;
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
        uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder.get(), &rgba, &timestamp))
            RaiseFormatError(FormatName());
        // Every frame is the whole composited canvas, with rows packed width * 4 bytes apart.
        TSequenceFrame frame = FrameFromRgba(rgba, int(info.canvas_width), int(info.canvas_height), size_t(info.canvas_width) * 4);
        // The decoder gives each frame's end time; its duration is the difference.
        frame.delayMs = std::max(0, timestamp - previous);
        previous = timestamp;
        AddFrame(frames, std::move(frame), int(info.frame_count));
    }
    // A decoder that reports no more frames before the first still raises an error.
    if (frames.empty())
        RaiseFormatError(FormatName());
    EndFrames(std::move(frames), icc);
}

QByteArray TWebPGraphic::Encode(std::vector<uint8_t>& rgba) const
{
    WebPConfig config;
    if (!WebPConfigInit(&config))
        throw Error(QStringLiteral("Cannot start the WebP encoder"));
    // libwebp takes 0 to 100. In lossless mode the same number sets how hard it compresses.
    config.quality = float(Quality());
    config.lossless = Lossless() ? 1 : 0;
    config.exact = Lossless() ? 1 : 0;  // lossless keeps the colour under transparent pixels too
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        throw Error(QStringLiteral("Cannot start the WebP encoder"));
    // Lossless encoding needs the ARGB picture, while lossy encoding uses YUV.
    picture.use_argb = config.lossless;
    picture.width = Width();
    picture.height = Height();
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    // The rows are packed, so the stride is Width() * 4.
    const bool ok = WebPPictureImportRGBA(&picture, rgba.data(), Width() * 4) && WebPEncode(&config, &picture);
    // The error code is read before the picture is freed.
    const int error = picture.error_code;
    WebPPictureFree(&picture);
    // The output is copied out before the writer's memory is cleared. On failure the copy is
    // discarded and the error code is reported.
    const QByteArray out(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size));
    WebPMemoryWriterClear(&writer);
    if (!ok)
        throw Error(QStringLiteral("Cannot encode the WebP picture (error %1)").arg(error));
    return out;
}

// The writer binding passes the WebpQuality and WebpLossless options through
// SetLibraryWriterOptions, and the writer takes only true colour.
const FormatDescriptor& WebpFormat()
{
    static const FormatDescriptor format{
        TWebPGraphic::StaticClass(),
        "WebP images",
        {{"WEBP", "", true}},
        true,
        WriterInfo{"WEBP", "WebP images", 14, okWebp, &CreateGraphic<TWebPGraphic>,
                   &SetLibraryWriterOptions<&TPictureOption::WebpQuality, &TPictureOption::WebpLossless>,
                   PixelFormatBit(pfTrueColor)},
    };
    return format;
}

}  // namespace vantoric
