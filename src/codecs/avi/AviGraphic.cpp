#include "codecs/avi/AviGraphic.h"

#include "codecs/avi/Ffmpeg.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

namespace vantoric {

namespace {

const QString kAvi = QStringLiteral("AVI");
constexpr int kStartInterval = 100;
constexpr int kIoBufferSize = 32 * 1024;
// The stream headers lie before the "movi" list; a file whose header section holds more chunks than
// this is not read further (the first stream's header comes long before).
constexpr int kMaxHeaderChunks = 10000;
// A stream format is a bitmap header, its colour table and the codec's own data: a few KB at most.
constexpr qint64 kMaxStreamFormat = 1 << 20;
// Decoder errors in a row after which a frame counts as lost (a damaged stream never ends otherwise).
constexpr int kMaxDecodeErrors = 1000;

constexpr uint32_t FourCC(const char (&tag)[5])
{
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
           uint32_t(uint8_t(tag[3])) << 24;
}

[[noreturn]] void Fail(const QString& message)
{
    throw EInvalidGraphic(message);
}

// ---------------------------------------------------------------------------------------------------
// The stream headers, read from the file itself: FFmpeg replaces a rate or scale of 0 by its own guess,
// and the clip must report what is stored.

struct StreamHeader {
    TAviStreamInfo info;
    QByteArray format;
    bool hasFormat = false;
};

QByteArray ReadAt(QIODevice& device, qint64 pos, qint64 count)
{
    if (pos < 0 || count <= 0 || pos > device.size() || !device.seek(pos))
        return {};
    return device.read(std::min(count, device.size() - pos));
}

TAviStreamInfo ParseStreamHeader(const QByteArray& body)
{
    // Fields past the end of a short header stay 0.
    QByteArray padded = body.left(56);
    padded.append(QByteArray(56 - padded.size(), '\0'));
    const ByteView v(padded, kAvi);
    TAviStreamInfo info;
    info.type = v.U32LE(0);
    info.handler = v.U32LE(4);
    info.flags = v.U32LE(8);
    info.priority = v.U16LE(12);
    info.language = v.U16LE(14);
    info.initialFrames = v.U32LE(16);
    info.scale = v.U32LE(20);
    info.rate = v.U32LE(24);
    info.start = v.U32LE(28);
    info.length = v.U32LE(32);
    info.suggestedBufferSize = v.U32LE(36);
    info.quality = v.U32LE(40);
    info.sampleSize = v.U32LE(44);
    info.frame.setCoords(int16_t(v.U16LE(48)), int16_t(v.U16LE(50)), int16_t(v.U16LE(52)), int16_t(v.U16LE(54)));
    return info;
}

// Every stream header ("strh", with the "strf" after it) before the "movi" list, numbered as the
// demuxer numbers its streams: the chunks are read in file order, any list but "movi", "INFO" and
// "ncdt" is entered, and "pads" headers make no stream.
std::vector<StreamHeader> ReadStreamHeaders(QIODevice& device)
{
    std::vector<StreamHeader> headers;
    const QByteArray riff = ReadAt(device, 0, 12);
    if (riff.size() < 12 || !riff.startsWith("RIFF"))
        return headers;
    const qint64 size = device.size();
    qint64 pos = 12;
    for (int chunks = 0; chunks < kMaxHeaderChunks && pos <= size - 8; ++chunks) {
        const QByteArray head = ReadAt(device, pos, 12);
        if (head.size() < 8)
            break;
        const ByteView h(head, kAvi);
        const uint32_t tag = h.U32LE(0);
        const qint64 chunkSize = h.U32LE(4);
        const qint64 body = pos + 8;
        if (tag == FourCC("LIST")) {
            if (head.size() < 12)
                break;
            const uint32_t type = h.U32LE(8);
            if (type == FourCC("movi"))
                break;
            const bool skip = type == FourCC("INFO") || type == FourCC("ncdt");
            pos = skip ? body + chunkSize + (chunkSize & 1) : body + 4;
            continue;
        }
        if (tag == FourCC("strh")) {
            const QByteArray bytes = ReadAt(device, body, std::min<qint64>(chunkSize, 56));
            if (bytes.size() >= 4 && ByteView(bytes, kAvi).U32LE(0) != FourCC("pads"))
                headers.push_back({ParseStreamHeader(bytes), {}, false});
        } else if (tag == FourCC("strf") && !headers.empty() && !headers.back().hasFormat) {
            headers.back().format = ReadAt(device, body, std::min(chunkSize, kMaxStreamFormat));
            headers.back().hasFormat = true;
        }
        pos = body + chunkSize + (chunkSize & 1);
    }
    return headers;
}

// The number of colours the stream's bitmap header declares: biClrUsed, else 2^biBitCount up to 8 bits.
int DeclaredColours(const QByteArray& format)
{
    if (format.size() < 36)
        return 0;
    const ByteView v(format, kAvi);
    const uint32_t used = v.U32LE(32);
    const int bits = v.U16LE(14);
    if (used > 0)
        return int(std::min<uint32_t>(used, 256));
    return bits >= 1 && bits <= 8 ? 1 << bits : 0;
}

// ---------------------------------------------------------------------------------------------------
// FFmpeg reads through the graphic's own device: a QFile, or a QBuffer holding what the stream gave.

struct DeviceSource {
    QIODevice* device = nullptr;
    int64_t pos = 0;
};

int ReadDevice(void* opaque, uint8_t* buffer, int size)
{
    auto* source = static_cast<DeviceSource*>(opaque);
    QIODevice& device = *source->device;
    if (source->pos >= device.size())
        return AVERROR_EOF;
    if (device.pos() != source->pos && !device.seek(source->pos))
        return AVERROR(EIO);
    const qint64 n = device.read(reinterpret_cast<char*>(buffer), size);
    if (n < 0)
        return AVERROR(EIO);
    if (n == 0)
        return AVERROR_EOF;
    source->pos += n;
    return int(n);
}

int64_t SeekDevice(void* opaque, int64_t offset, int whence)
{
    auto* source = static_cast<DeviceSource*>(opaque);
    const int64_t size = source->device->size();
    int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = source->pos + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    source->pos = target;  // reading past the end gives the end of the file
    return target;
}

}  // namespace

uint32_t AviFramePeriod(uint32_t scale, uint32_t rate)
{
    if (rate == 0)
        return scale / 10;
    const uint64_t period = (uint64_t(scale) * 1000 + rate / 2) / rate;
    return uint32_t(std::min<uint64_t>(period, UINT32_MAX));
}

int AviNextInterval(uint32_t period, int64_t elapsedMs, int currentInterval)
{
    const int64_t p = std::min<int64_t>(period, INT_MAX);
    if (elapsedMs < p)
        return int(p - std::max<int64_t>(elapsedMs, 0));
    return p != 0 ? int(p) : currentInterval;
}

// ---------------------------------------------------------------------------------------------------

// The open clip's demuxer and decoder, and where decoding stands. Frame numbers count from 0; the
// demuxer's timestamps (in the stream's time base, one tick a frame) start at the stream's start.
struct TAVIGraphic::Decoder {
    std::unique_ptr<QIODevice> device;
    DeviceSource source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    int64_t start = 0;        // the timestamp of frame 0
    int64_t length = 0;       // frames in the stream
    int declaredColours = 0;  // of a palettised stream

    // Decoding goes on from `last` (the latest frame the decoder gave, number lastNo; lastNo is -1
    // before the first frame after opening and kNoFrame after a seek), with `ahead` a frame already
    // received past the one asked for. `positioned` is false when decoding must start with a seek.
    AVFrame* last = nullptr;
    AVFrame* ahead = nullptr;
    int64_t lastNo = -1;
    int64_t aheadNo = 0;
    bool haveLast = false;
    bool haveAhead = false;
    bool positioned = true;
    bool drained = false;
    int64_t failedNo = INT64_MIN;  // the frame whose packet the decoder refused last
    // Numbers of the packets given to the decoder whose frames have not come out yet.
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> pending;
    int seeks = 0;

    // The frame delivered last, converted.
    int64_t cachedNo = -1;
    QImage cached;

    static constexpr int64_t kNoFrame = INT64_MIN / 2;

    ~Decoder()
    {
        Ffmpeg().sws_freeContext(sws);
        Ffmpeg().av_frame_free(&last);
        Ffmpeg().av_frame_free(&ahead);
        Ffmpeg().av_packet_free(&packet);
        Ffmpeg().avcodec_free_context(&codec);
        Ffmpeg().avformat_close_input(&format);
        if (io) {
            Ffmpeg().av_freep(&io->buffer);
            Ffmpeg().avio_context_free(&io);
        }
    }

    bool OpenInput()
    {
        source.device = device.get();
        auto* buffer = static_cast<unsigned char*>(Ffmpeg().av_malloc(kIoBufferSize));
        if (!buffer)
            return false;
        io = Ffmpeg().avio_alloc_context(buffer, kIoBufferSize, 0, &source, ReadDevice, nullptr, SeekDevice);
        if (!io) {
            Ffmpeg().av_free(buffer);
            return false;
        }
        format = Ffmpeg().avformat_alloc_context();
        if (!format)
            return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Only the AVI demuxer: a file of another kind named .avi is not an AVI clip.
        if (Ffmpeg().avformat_open_input(&format, nullptr, Ffmpeg().av_find_input_format("avi"), nullptr) < 0) {
            format = nullptr;  // freed by the failed open
            return false;
        }
        return true;
    }

    AVStream* FirstVideoStream() const
    {
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                return format->streams[i];
        return nullptr;
    }

    bool OpenCodec(AVStream* video)
    {
        stream = video;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (format->streams[i] != stream)
                format->streams[i]->discard = AVDISCARD_ALL;
        const AVCodec* decoder = Ffmpeg().avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder)
            return false;
        codec = Ffmpeg().avcodec_alloc_context3(decoder);
        if (!codec || Ffmpeg().avcodec_parameters_to_context(codec, stream->codecpar) < 0)
            return false;
        codec->pkt_timebase = stream->time_base;
        // One thread: a frame comes out for each packet that goes in, which exact seeking relies on,
        // and decoding a frame of a clip takes a few milliseconds at most.
        codec->thread_count = 1;
        packet = Ffmpeg().av_packet_alloc();
        last = Ffmpeg().av_frame_alloc();
        ahead = Ffmpeg().av_frame_alloc();
        if (!packet || !last || !ahead || Ffmpeg().avcodec_open2(codec, decoder, nullptr) < 0)
            return false;
        // Set after opening, so that a size past the limit is refused with the limit's message (the
        // load checks the stream's size); the decoder checks every frame it allocates against it.
        codec->max_pixels = MaxPixels();
        return true;
    }

    int64_t PacketNumber(const AVPacket* p) const { return p->dts == AV_NOPTS_VALUE ? kNoFrame : p->dts - start; }

    // AVI stores no presentation times: each chunk is the next frame in display order, and the
    // demuxer's timestamps count chunks. A decoder without reordering gives each frame with its own
    // packet's timestamp. One that reorders (B-frames) gives frames later and in display order, so
    // each frame takes the smallest number among the packets it has been given and not yet returned.
    int64_t FrameNumber(const AVFrame* f, int64_t previous)
    {
        if (codec->has_b_frames == 0 && f->pkt_dts != AV_NOPTS_VALUE) {
            const int64_t number = f->pkt_dts - start;
            while (!pending.empty() && pending.top() <= number)
                pending.pop();
            return number;
        }
        if (!pending.empty()) {
            const int64_t number = pending.top();
            pending.pop();
            return number;
        }
        return previous == kNoFrame ? 0 : previous + 1;
    }

    // The next frame the decoder gives, into `into`; false at the end of the stream.
    bool NextFrame(AVFrame* into)
    {
        int errors = 0;
        for (;;) {
            const int received = Ffmpeg().avcodec_receive_frame(codec, into);
            if (received == 0)
                return true;
            if (received == AVERROR_EOF)
                return false;
            if (received != AVERROR(EAGAIN) && ++errors > kMaxDecodeErrors)
                return false;
            if (drained)
                return false;
            int read = 0;
            // An empty packet would tell the decoder that the stream ends.
            while ((read = Ffmpeg().av_read_frame(format, packet)) >= 0 &&
                   (packet->stream_index != stream->index || packet->size == 0))
                Ffmpeg().av_packet_unref(packet);
            if (read < 0) {
                Ffmpeg().avcodec_send_packet(codec, nullptr);  // gives the frames the decoder holds back
                drained = true;
                continue;
            }
            const int sent = Ffmpeg().avcodec_send_packet(codec, packet);
            if (sent >= 0 && packet->dts != AV_NOPTS_VALUE)
                pending.push(PacketNumber(packet));
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                failedNo = PacketNumber(packet);
                if (++errors > kMaxDecodeErrors) {
                    Ffmpeg().av_packet_unref(packet);
                    return false;
                }
            }
            Ffmpeg().av_packet_unref(packet);
        }
    }

    // Reading on from the current place costs n - lastNo frames; a seek decodes from the key frame at
    // or before n. Read on unless that key frame lies beyond the next frame to come.
    bool CanReadOnTo(int64_t n)
    {
        if (!positioned || n < lastNo || (n == lastNo && !haveLast))
            return false;
        const AVIndexEntry* key = Ffmpeg().avformat_index_get_entry_from_timestamp(stream, start + n, AVSEEK_FLAG_BACKWARD);
        return !key || key->timestamp - start <= lastNo + 1;
    }

    bool SeekTo(int64_t n)
    {
        ++seeks;
        Ffmpeg().avcodec_flush_buffers(codec);
        Ffmpeg().av_frame_unref(last);
        Ffmpeg().av_frame_unref(ahead);
        haveLast = haveAhead = drained = false;
        lastNo = kNoFrame;
        failedNo = INT64_MIN;
        pending = {};
        positioned = false;
        const int64_t ts = start + n;
        // The index gives the key frame at or before n; before the first index entry, from the start.
        if (Ffmpeg().av_seek_frame(format, stream->index, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            Ffmpeg().av_seek_frame(format, stream->index, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0 &&
            Ffmpeg().avformat_seek_file(format, stream->index, INT64_MIN, start, start, 0) < 0)
            return false;
        positioned = true;
        return true;
    }

    // Decodes on to frame n. Returns it, or the frame before it when the file holds no picture of its
    // own for n but one after it (an empty chunk repeats the frame before); nullptr when there is none.
    const AVFrame* DecodeTo(int64_t n)
    {
        if (haveLast && lastNo == n)
            return last;
        for (;;) {
            if (!haveAhead) {
                if (!NextFrame(ahead))
                    break;
                aheadNo = FrameNumber(ahead, haveLast ? lastNo : kNoFrame);
                haveAhead = true;
            }
            if (aheadNo > n)
                break;
            Ffmpeg().av_frame_unref(last);
            Ffmpeg().av_frame_move_ref(last, ahead);
            lastNo = aheadNo;
            haveLast = true;
            haveAhead = false;
            if (lastNo == n)
                return last;
        }
        const bool skipped = haveAhead && aheadNo > n && failedNo != n;
        return haveLast && lastNo < n && skipped ? last : nullptr;
    }

    QImage Convert(const AVFrame* f)
    {
        const int w = f->width, h = f->height;
        if (w <= 0 || h <= 0 || !f->data[0])
            return {};
        if (f->format == AV_PIX_FMT_PAL8) {
            QImage image(w, h, QImage::Format_Indexed8);
            if (image.isNull())
                return {};
            int highest = 0;
            for (int y = 0; y < h; ++y) {
                const uint8_t* row = f->data[0] + ptrdiff_t(y) * f->linesize[0];
                std::memcpy(image.scanLine(y), row, size_t(w));
                highest = std::max<int>(highest, *std::max_element(row, row + w));
            }
            // The colour table the stream declares, longer where pixels point past it.
            const int colours = std::max(declaredColours, highest + 1);
            QList<QRgb> table(colours);
            const auto* palette = reinterpret_cast<const uint32_t*>(f->data[1]);
            for (int i = 0; i < colours; ++i)
                table[i] = palette ? palette[i] | 0xFF000000u : qRgb(i, i, i);
            image.setColorTable(table);
            return image;
        }
        const auto source = AVPixelFormat(f->format);
        if (!Ffmpeg().av_pix_fmt_desc_get(source))
            return {};
        QImage image(w, h, QImage::Format_RGB32);
        if (image.isNull())
            return {};
        // Converted as ffmpeg's own scaler converts: bicubic, with the frame's matrix and range. The
        // colour details are given for every frame, as that scaler does: given only once, the frames
        // after the first came out with the default matrix.
        sws = Ffmpeg().sws_getCachedContext(sws, w, h, source, w, h, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws)
            return {};
        int* inverse = nullptr;
        int* table = nullptr;
        int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (Ffmpeg().sws_getColorspaceDetails(sws, &inverse, &sourceRange, &table, &targetRange, &brightness, &contrast,
                                     &saturation) >= 0) {
            if (f->color_range != AVCOL_RANGE_UNSPECIFIED)
                sourceRange = f->color_range == AVCOL_RANGE_JPEG;
            Ffmpeg().sws_setColorspaceDetails(sws, Ffmpeg().sws_getCoefficients(f->colorspace), sourceRange, table, targetRange,
                                     brightness, contrast, saturation);
        }
        uint8_t* target[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int targetStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        if (Ffmpeg().sws_scale(sws, f->data, f->linesize, 0, h, target, targetStride) != h)
            return {};
        // A 32-bit bitmap's fourth byte is no transparency to a clip: the frame is opaque.
        if (Ffmpeg().av_pix_fmt_desc_get(source)->flags & AV_PIX_FMT_FLAG_ALPHA)
            for (int y = 0; y < h; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < w; ++x)
                    row[x] |= 0xFF000000u;
            }
        return image;
    }

    QImage Frame(int64_t n)
    {
        if (n < 0 || n >= length)
            return {};
        if (n == cachedNo)
            return cached;
        if (!CanReadOnTo(n) && !SeekTo(n))
            return {};
        const AVFrame* f = DecodeTo(n);
        if (!f) {
            positioned = haveLast;  // with nothing decoded, the next request starts with a seek
            return {};
        }
        cached = Convert(f);
        cachedNo = cached.isNull() ? -1 : n;
        return cached;
    }
};

// ---------------------------------------------------------------------------------------------------

TAVIGraphic::TAVIGraphic() : timer_(std::make_unique<QTimer>())
{
    timer_->setInterval(kStartInterval);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { StepFrame(); });
}

TAVIGraphic::~TAVIGraphic()
{
    StopPlayback();
    timer_.reset();  // no tick may arrive while the rest goes
    TAVIGraphic::CloseClip();
}

const TGraphicClass& TAVIGraphic::StaticClass()
{
    return MakeGraphicClass<TAVIGraphic>("TAVIGraphic");
}

void TAVIGraphic::Draw(QPainter& canvas, const QRect& rect) const
{
    if (!loaded_)
        return;
    const QImage image = Frame(index_);
    if (image.isNull())
        return;
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(rect, image);
    canvas.restore();
}

int TAVIGraphic::Width() const
{
    return loaded_ ? clipWidth_ : 0;
}

int TAVIGraphic::Height() const
{
    return loaded_ ? clipHeight_ : 0;
}

void TAVIGraphic::LoadFromFile(const QString& fileName)
{
    CloseClip();
    if (fileName.isEmpty())
        Fail(QStringLiteral("Empty image file name."));
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        Fail(QStringLiteral("Cannot open AVI file %1.").arg(fileName));
    Open(std::move(file), fileName);
}

void TAVIGraphic::LoadFromStream(QIODevice& stream)
{
    CloseClip();
    auto* file = qobject_cast<QFileDevice*>(&stream);
    const QString name = file ? file->fileName() : QString();
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(ReadRemaining(stream, kAvi));
    buffer->open(QIODevice::ReadOnly);
    Open(std::move(buffer), name);
}

void TAVIGraphic::Open(std::unique_ptr<QIODevice> device, const QString& fileName)
{
    auto decoder = std::make_unique<Decoder>();
    decoder->device = std::move(device);
    // Read before FFmpeg moves through the file; checked once FFmpeg has found the stream.
    const std::vector<StreamHeader> headers = ReadStreamHeaders(*decoder->device);
    if (!decoder->OpenInput())
        Fail(QStringLiteral("Cannot open AVI file %1.").arg(fileName));
    AVStream* video = decoder->FirstVideoStream();
    if (!video)
        Fail(QStringLiteral("Cannot get AVI file stream."));
    if (!decoder->OpenCodec(video))
        Fail(QStringLiteral("Cannot open AVI frame."));
    // The demuxer numbers its streams in the order of their headers.
    const size_t number = size_t(video->index);
    if (number >= headers.size() || headers[number].info.type != FourCC("vids"))
        Fail(QStringLiteral("Cannot get AVI stream info"));
    const TAviStreamInfo& info = headers[number].info;

    int width = info.frame.right() - info.frame.left();
    int height = info.frame.bottom() - info.frame.top();
    // Many writers store an empty frame rectangle: the decoder's size stands in for it.
    if (width <= 0 || height <= 0) {
        width = video->codecpar->width;
        height = video->codecpar->height;
    }
    CheckPixelLimit(width, height, kAvi);
    if (video->codecpar->width > 0 && video->codecpar->height > 0)
        CheckPixelLimit(video->codecpar->width, video->codecpar->height, kAvi);

    // The demuxer counts a stream's timestamps from its start, in samples for a stream with a sample
    // size, but from 0 when the start lies more than an hour into the clip; its index shows which.
    const uint64_t origin = uint64_t(info.start) * std::max<uint32_t>(1, info.sampleSize);
    decoder->start = int64_t(std::min<uint64_t>(origin, INT64_MAX / 4));
    if (const AVIndexEntry* first = Ffmpeg().avformat_index_get_entry(video, 0); first && first->timestamp < decoder->start)
        decoder->start = 0;
    decoder->length = info.length;
    decoder->declaredColours = DeclaredColours(headers[number].format);

    info_ = info;
    streamFormat_ = headers[number].format;
    frameCount_ = int(std::min<uint32_t>(info.length, INT_MAX));
    clipWidth_ = width;
    clipHeight_ = height;
    framePeriod_ = AviFramePeriod(info.scale, info.rate);
    index_ = int(std::min<uint32_t>(info.start, INT_MAX));  // set directly, without a change signal
    if (framePeriod_ != 0)
        timer_->setInterval(int(std::min<uint32_t>(framePeriod_, INT_MAX)));
    decoder_ = std::move(decoder);
    loaded_ = true;
    Changed();
}

void TAVIGraphic::SetIndex(int n)
{
    if (n == index_)
        return;
    if (loaded_)
        n = std::max(0, std::min(n, frameCount_ - 1));
    if (n == index_)
        return;
    index_ = n;
    Changed();
}

void TAVIGraphic::StartPlayback()
{
    StopPlayback();
    if (decoder_) {
        timer_->start();
        animated_ = true;
    }
}

void TAVIGraphic::StopPlayback()
{
    if (timer_)
        timer_->stop();
    animated_ = false;
}

void TAVIGraphic::CloseClip()
{
    if (!loaded_)
        return;
    if (animated_)
        StopPlayback();
    decoder_.reset();
    loaded_ = false;
    frameCount_ = 0;
}

void TAVIGraphic::StepFrame()
{
    QElapsedTimer clock;
    clock.start();
    timer_->stop();
    if (frameCount_ > 0)
        SetIndex((index_ + 1) % frameCount_);
    timer_->setInterval(AviNextInterval(framePeriod_, clock.elapsed(), timer_->interval()));
    // The change handler may have stopped playback or closed the clip; then the timer stays off.
    if (animated_)
        timer_->start();
}

int TAVIGraphic::TimerInterval() const
{
    return timer_->interval();
}

QImage TAVIGraphic::Frame(int n) const
{
    return decoder_ ? decoder_->Frame(n) : QImage();
}

int TAVIGraphic::DecoderSeeks() const
{
    return decoder_ ? decoder_->seeks : 0;
}

const FormatDescriptor& AviFormat()
{
    static const FormatDescriptor format{TAVIGraphic::StaticClass(), "Audio/Video Interleave Files", {{"AVI"}}, false,
                                         WriterInfo{"AVI", "Audio/Video Interleave Files", 0, okAvi}};
    return format;
}

}  // namespace vantoric
