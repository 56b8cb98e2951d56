#include "codecs/avi/AviWriter.h"

#include "codecs/avi/Ffmpeg.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <climits>
#include <new>

namespace vantoric {

namespace {

constexpr int kBitmapHeaderSize = 40;
constexpr int kMainHeaderSize = 56;
constexpr int kStreamHeaderSize = 56;
constexpr uint32_t kHasIndex = 0x10;  // avih flag AVIF_HASINDEX
constexpr uint32_t kKeyFrame = 0x10;  // idx1 flag AVIIF_KEYFRAME
constexpr int kIndexEntrySize = 16;
constexpr int kQuantiser = 3;         // fixed quantiser for the MPEG-style encoders: good quality at any rate

const QString kCreateStream = QStringLiteral("Failed to create AVI stream");
const QString kSetFormat = QStringLiteral("Failed to set AVI stream format");
const QString kAddFrame = QStringLiteral("Failed to add frame to AVI");
const QString kBitmapInfo = QStringLiteral("Failed to retrieve bitmap info");

[[noreturn]] void Fail(const QString& text)
{
    throw EInvalidGraphicOperation(text);
}

uint32_t Clamp32(uint64_t v)
{
    return uint32_t(std::min<uint64_t>(v, UINT32_MAX));
}

uint32_t U32At(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16At(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    return uint16_t(p[0] | p[1] << 8);
}

QByteArray Chunk(const char* tag, const QByteArray& body)
{
    QByteArray out(tag, 4);
    PutU32LE(out, uint32_t(body.size()));
    out += body;
    if (body.size() & 1)
        out.append('\0');
    return out;
}

QByteArray List(const char* type, const QByteArray& content)
{
    return Chunk("LIST", QByteArray(type, 4) + content);
}

qint64 Padded(qint64 size)
{
    return size + (size & 1);
}

qint64 RowBytes(qint64 width, int bitCount)
{
    return (width * bitCount + 31) / 32 * 4;
}

// The FOURCC AVI files use for a codec, 0 when it has none.
uint32_t RiffTag(AVCodecID id)
{
    const AVCodecTag* const tables[] = {Ffmpeg().avformat_get_riff_video_tags(), nullptr};
    return Ffmpeg().av_codec_get_tag(tables, id);
}

// libswscale's name for a pixel format: the full-range "J" formats are the plain ones with the range
// set apart (libswscale warns about the J names).
AVPixelFormat ScalerFormat(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

bool FullRange(AVPixelFormat format)
{
    return ScalerFormat(format) != format;
}

// The pixel format the encoder gets: of those it takes and libswscale can produce, the one that
// loses least of 24-bit colour. AV_PIX_FMT_NONE when there is none.
AVPixelFormat EncoderFormat(const AVCodec* codec)
{
    std::vector<AVPixelFormat> usable;
    for (const AVPixelFormat* p = codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p) {
        const AVPixFmtDescriptor* desc = Ffmpeg().av_pix_fmt_desc_get(*p);
        if (desc && !(desc->flags & AV_PIX_FMT_FLAG_HWACCEL) && Ffmpeg().sws_isSupportedOutput(ScalerFormat(*p)))
            usable.push_back(*p);
    }
    if (usable.empty())
        return AV_PIX_FMT_NONE;
    usable.push_back(AV_PIX_FMT_NONE);
    return Ffmpeg().avcodec_find_best_pix_fmt_of_list(usable.data(), AV_PIX_FMT_BGR24, 0, nullptr);
}

bool IsRaw(const QString& codec)
{
    return codec.isEmpty() || codec == QLatin1String("rawvideo");
}

// Encoders that cannot give an AVI of key frames: rpza codes blocks against the previous frame
// whatever the key-frame interval, libsvtav1 predicts frames from the second one on, and vc2 gives
// intra frames without marking them as such. The OpenMAX encoders need their hardware and, unlike
// the other hardware back-ends, carry no capability saying so.
bool Unsuitable(const char* name)
{
    const QLatin1String n(name);
    return n == QLatin1String("rpza") || n == QLatin1String("libsvtav1") || n == QLatin1String("vc2") ||
           n.endsWith(QLatin1String("_omx"));
}

// An encoder the writer can drive: a video encoder with an AVI FOURCC, a pixel format we can convert
// to, no special hardware and nothing experimental.
bool Usable(const AVCodec* codec)
{
    constexpr int kExcluded = AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID;
    return codec && Ffmpeg().av_codec_is_encoder(codec) && codec->type == AVMEDIA_TYPE_VIDEO &&
           !(codec->capabilities & kExcluded) && !Unsuitable(codec->name) && RiffTag(codec->id) != 0 &&
           EncoderFormat(codec) != AV_PIX_FMT_NONE;
}

// The encoders built on libavcodec's MPEG video core, which take a fixed quantiser.
bool TakesQuantiser(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_FLV1:
        return true;
    default:
        return false;
    }
}

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { Ffmpeg().avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { Ffmpeg().av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { Ffmpeg().av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { Ffmpeg().sws_freeContext(s); }
};

}  // namespace

struct TAviWriter::State {
    QIODevice& out;
    TAviStreamHeader header;
    const AVCodec* codec = nullptr;  // null: uncompressed
    uint32_t fourcc = 0;
    qint64 maxFileSize = kAviMaxFileSize;

    // Set by SetFormat.
    bool formatSet = false;
    bool finished = false;
    int width = 0, height = 0, bitCount = 0;
    qint64 frameBytes = 0;  // bytes of one DIB frame
    QByteArray streamFormat;  // the 'strf' body
    qint64 base = 0;          // where the RIFF chunk starts in out
    qint64 moviList = 0;      // where the 'movi' LIST starts

    // The index as it grows.
    QByteArray index;
    int frames = 0;        // chunks written
    int framesSent = 0;    // frames given to the encoder
    uint32_t largestChunk = 0;

    std::unique_ptr<AVCodecContext, CodecContextFree> encoder;
    std::unique_ptr<SwsContext, ScalerFree> scaler;
    std::unique_ptr<AVFrame, FrameFree> picture;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::array<uint32_t, 256> palette{};

    State(QIODevice& device, const TAviStreamHeader& h) : out(device), header(h) {}

    QByteArray MainHeader() const;
    QByteArray StreamHeader() const;
    QByteArray HeaderList() const
    {
        return List("hdrl", MainHeader() + List("strl", StreamHeader() + Chunk("strf", streamFormat)));
    }
    void ParseFormat(const QByteArray& bitmapInfo);
    void OpenEncoder();
    void WriteChunk(const char* tag, const char* data, qint64 size);
    void Encode(const AVFrame* frame);
};

QByteArray TAviWriter::State::MainHeader() const
{
    const uint32_t buffer = std::max(header.suggestedBufferSize, largestChunk);
    QByteArray b;
    PutU32LE(b, Clamp32((uint64_t(header.scale) * 1000000 + header.rate / 2) / header.rate));  // microseconds per frame
    // the largest frame at the frame rate as the most bytes a second
    PutU32LE(b, Clamp32((uint64_t(largestChunk) * header.rate + header.scale - 1) / header.scale));
    PutU32LE(b, 0);  // padding granularity
    PutU32LE(b, kHasIndex);
    PutU32LE(b, uint32_t(frames));
    PutU32LE(b, 0);  // initial frames
    PutU32LE(b, 1);  // streams
    PutU32LE(b, buffer);
    PutU32LE(b, uint32_t(width));
    PutU32LE(b, uint32_t(height));
    for (int i = 0; i < 4; ++i)
        PutU32LE(b, 0);
    Q_ASSERT(b.size() == kMainHeaderSize);
    return Chunk("avih", b);
}

QByteArray TAviWriter::State::StreamHeader() const
{
    QByteArray b("vids", 4);
    PutU32LE(b, fourcc);  // handler
    PutU32LE(b, 0);       // flags
    PutU16LE(b, 0);       // priority
    PutU16LE(b, 0);       // language
    PutU32LE(b, 0);       // initial frames
    PutU32LE(b, header.scale);
    PutU32LE(b, header.rate);
    PutU32LE(b, 0);       // start
    PutU32LE(b, uint32_t(frames));
    PutU32LE(b, std::max(header.suggestedBufferSize, largestChunk));
    PutU32LE(b, 0);       // quality
    PutU32LE(b, 0);       // sample size: frames vary in size
    PutU16LE(b, uint16_t(header.frame.left()));
    PutU16LE(b, uint16_t(header.frame.top()));
    PutU16LE(b, uint16_t(header.frame.x() + header.frame.width()));
    PutU16LE(b, uint16_t(header.frame.y() + header.frame.height()));
    Q_ASSERT(b.size() == kStreamHeaderSize);
    return Chunk("strh", b);
}

// Checks the caller's bitmap header and takes its size, depth and colour table.
void TAviWriter::State::ParseFormat(const QByteArray& info)
{
    if (info.size() < kBitmapHeaderSize || U32At(info, 0) != uint32_t(kBitmapHeaderSize))
        Fail(kSetFormat);
    const int32_t w = int32_t(U32At(info, 4)), h = int32_t(U32At(info, 8));
    const int bits = U16At(info, 14);
    const uint32_t used = U32At(info, 32);
    if (w <= 0 || h <= 0 || U16At(info, 12) != 1 || (bits != 8 && bits != 24) || U32At(info, 16) != 0 || used > 256)
        Fail(kSetFormat);
    const int colours = used ? int(used) : bits == 8 ? 256 : 0;
    if (info.size() < kBitmapHeaderSize + 4 * colours || RowBytes(w, bits) > kAviMaxFileSize / h)
        Fail(kSetFormat);  // a frame that could never fit the file
    width = w;
    height = h;
    bitCount = bits;
    frameBytes = RowBytes(w, bits) * h;
    palette.fill(0xFF000000u);
    for (int i = 0; i < colours; ++i)
        palette[size_t(i)] = U32At(info, kBitmapHeaderSize + 4 * i) | 0xFF000000u;
    streamFormat = info.left(kBitmapHeaderSize + 4 * colours);
}

// Opens the encoder at the bitmap's size and the converter that feeds it; the stream format becomes
// a bitmap header naming the codec, followed by the encoder's extradata.
void TAviWriter::State::OpenEncoder()
{
    const AVPixelFormat format = EncoderFormat(codec);
    encoder.reset(Ffmpeg().avcodec_alloc_context3(codec));
    picture.reset(Ffmpeg().av_frame_alloc());
    packet.reset(Ffmpeg().av_packet_alloc());
    if (!encoder || !picture || !packet)
        throw std::bad_alloc();
    AVCodecContext* c = encoder.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = format;
    c->sample_aspect_ratio = AVRational{1, 1};
    int num = 0, den = 0;
    Ffmpeg().av_reduce(&num, &den, header.scale, header.rate, 65535);  // MPEG-4 caps the time base at 16 bits
    c->time_base = AVRational{num, den};
    c->framerate = AVRational{den, num};
    // Every frame a key frame: no group of pictures, no B-frames, and a key-frame interval of 1 for
    // the encoders that count from keyint_min.
    c->gop_size = 1;
    c->keyint_min = 1;
    c->max_b_frames = 0;
    if (FullRange(format))
        c->color_range = AVCOL_RANGE_JPEG;
    if (TakesQuantiser(codec->id)) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * kQuantiser;
    }
    if (Ffmpeg().avcodec_open2(c, codec, nullptr) < 0)
        Fail(kSetFormat);
    // Some encoders name the variant they produce (Ut Video's FOURCC tells the planes apart); the
    // decoder goes by that name, so it replaces the codec's general one.
    if (c->codec_tag != 0)
        fourcc = c->codec_tag;

    const AVPixelFormat source = bitCount == 8 ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_BGR24;
    scaler.reset(Ffmpeg().sws_getContext(width, height, source, width, height, ScalerFormat(format),
                                SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler)
        Fail(kSetFormat);
    if (FullRange(format)) {
        int* inTable = nullptr;
        int* outTable = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        Ffmpeg().sws_getColorspaceDetails(scaler.get(), &inTable, &srcRange, &outTable, &dstRange, &brightness, &contrast,
                                 &saturation);
        Ffmpeg().sws_setColorspaceDetails(scaler.get(), inTable, srcRange, outTable, 1, brightness, contrast, saturation);
    }
    picture->format = format;
    picture->width = width;
    picture->height = height;
    if (Ffmpeg().av_frame_get_buffer(picture.get(), 0) < 0)
        Fail(kSetFormat);

    const int bits = c->bits_per_coded_sample > 0 ? c->bits_per_coded_sample : 24;
    const QByteArray extra = c->extradata_size > 0
                                 ? QByteArray(reinterpret_cast<const char*>(c->extradata), c->extradata_size)
                                 : QByteArray();
    QByteArray f;
    PutU32LE(f, uint32_t(kBitmapHeaderSize + extra.size()));
    PutU32LE(f, uint32_t(width));
    PutU32LE(f, uint32_t(height));
    PutU16LE(f, 1);
    PutU16LE(f, uint16_t(bits));
    PutU32LE(f, fourcc);
    PutU32LE(f, Clamp32((uint64_t(width) * uint64_t(height) * uint64_t(bits) + 7) / 8));
    for (int i = 0; i < 4; ++i)
        PutU32LE(f, 0);  // pixels per metre, colours used and important
    streamFormat = f + extra;
}

// Appends one '00db' or '00dc' chunk and its index entry; refuses a chunk after which the file,
// with its index, would pass the size limit.
void TAviWriter::State::WriteChunk(const char* tag, const char* data, qint64 size)
{
    const qint64 end = out.pos() - base + 8 + Padded(size) + 8 + qint64(frames + 1) * kIndexEntrySize;
    if (size > UINT32_MAX || end > maxFileSize || frames == INT_MAX)
        Fail(kAddFrame);
    const qint64 offset = out.pos() - (moviList + 8);
    QByteArray head(tag, 4);
    PutU32LE(head, uint32_t(size));
    WriteAll(out, head);
    WriteAll(out, QByteArray::fromRawData(data, size));
    if (size & 1)
        WriteAll(out, QByteArray(1, '\0'));
    index.append(tag, 4);
    PutU32LE(index, kKeyFrame);
    PutU32LE(index, uint32_t(offset));
    PutU32LE(index, uint32_t(size));
    ++frames;
    largestChunk = std::max(largestChunk, uint32_t(size));
}

// Gives the encoder a frame (null drains it) and writes every packet it hands back, each as the
// sample of the next frame.
void TAviWriter::State::Encode(const AVFrame* frame)
{
    if (Ffmpeg().avcodec_send_frame(encoder.get(), frame) < 0)
        Fail(kAddFrame);
    for (;;) {
        const int r = Ffmpeg().avcodec_receive_packet(encoder.get(), packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            Fail(kAddFrame);
        // The index marks every frame a key frame: a frame predicted from another would make it lie.
        if (!(packet->flags & AV_PKT_FLAG_KEY))
            Fail(kAddFrame);
        WriteChunk("00dc", reinterpret_cast<const char*>(packet->data), packet->size);
        Ffmpeg().av_packet_unref(packet.get());
    }
}

TAviWriter::TAviWriter(QIODevice& out, const TAviStreamHeader& header, QString codec)
    : d_(std::make_unique<State>(out, header))
{
    if (!IsRaw(codec)) {
        const AVCodec* c = Ffmpeg().avcodec_find_encoder_by_name(codec.toUtf8().constData());
        if (!Usable(c))
            Fail(QStringLiteral("Unknown AVI codec '%1'").arg(codec));
        d_->codec = c;
        d_->fourcc = RiffTag(c->id);
    }
    const QRect& r = header.frame;
    const auto fits16 = [](int v) { return v >= 0 && v <= UINT16_MAX; };
    if (header.scale == 0 || header.rate == 0 || !fits16(r.left()) || !fits16(r.top()) ||
        !fits16(r.x() + r.width()) || !fits16(r.y() + r.height()))
        Fail(kCreateStream);
    if (!out.isWritable() || out.isSequential())
        Fail(kCreateStream);
}

TAviWriter::~TAviWriter() = default;

void TAviWriter::SetFormat(const QByteArray& bitmapInfo)
{
    State& d = *d_;
    if (d.formatSet || d.finished)
        Fail(kSetFormat);
    d.ParseFormat(bitmapInfo);
    if (d.codec)
        d.OpenEncoder();
    d.base = d.out.pos();
    const QByteArray headers = d.HeaderList();
    d.moviList = d.base + 12 + headers.size();
    QByteArray start("RIFF");
    PutU32LE(start, 0);  // filled in by Finish
    start += "AVI ";
    start += headers;
    start += "LIST";
    PutU32LE(start, 0);
    start += "movi";
    WriteAll(d.out, start);
    d.formatSet = true;
}

void TAviWriter::WriteFrame(const QByteArray& dibPixels)
{
    State& d = *d_;
    if (!d.formatSet || d.finished || dibPixels.size() != d.frameBytes)
        Fail(kAddFrame);
    if (!d.codec) {
        d.WriteChunk("00db", dibPixels.constData(), dibPixels.size());
        return;
    }
    if (Ffmpeg().av_frame_make_writable(d.picture.get()) < 0)
        Fail(kAddFrame);
    // The DIB is bottom-up: start at its last row and step backwards to hand the scaler top-down rows.
    const int stride = int(RowBytes(d.width, d.bitCount));
    const auto* pixels = reinterpret_cast<const uint8_t*>(dibPixels.constData());
    const uint8_t* source[4] = {pixels + qint64(stride) * (d.height - 1),
                                reinterpret_cast<const uint8_t*>(d.palette.data()), nullptr, nullptr};
    const int strides[4] = {-stride, 0, 0, 0};
    if (Ffmpeg().sws_scale(d.scaler.get(), source, strides, 0, d.height, d.picture->data, d.picture->linesize) != d.height)
        Fail(kAddFrame);
    d.picture->pts = d.framesSent++;
    d.Encode(d.picture.get());
}

void TAviWriter::Finish()
{
    State& d = *d_;
    if (!d.formatSet || d.finished)
        Fail(kAddFrame);
    d.finished = true;
    if (d.codec) {
        d.Encode(nullptr);
        if (d.frames != d.framesSent)
            Fail(kAddFrame);  // an encoder that dropped or split frames would put every later one off its time
    }
    WriteAll(d.out, Chunk("idx1", d.index));
    const qint64 end = d.out.pos();
    QByteArray size;
    PutU32LE(size, uint32_t(end - d.base - 8));
    QByteArray moviSize;
    PutU32LE(moviSize, uint32_t(end - Padded(d.index.size()) - 8 - d.moviList - 8));
    const QByteArray headers = d.HeaderList();
    if (!d.out.seek(d.base + 4))
        Fail(kAddFrame);
    WriteAll(d.out, size);
    if (!d.out.seek(d.base + 12))
        Fail(kAddFrame);
    WriteAll(d.out, headers);
    if (!d.out.seek(d.moviList + 4))
        Fail(kAddFrame);
    WriteAll(d.out, moviSize);
    if (!d.out.seek(end))
        Fail(kAddFrame);
}

int TAviWriter::FramesWritten() const
{
    return d_->frames;
}

void TAviWriter::SetMaxFileSize(qint64 bytes)
{
    d_->maxFileSize = std::min(bytes, kAviMaxFileSize);
}

std::vector<TAviCodecInfo> AviEncoders()
{
    std::vector<TAviCodecInfo> list;
    void* it = nullptr;
    while (const AVCodec* c = Ffmpeg().av_codec_iterate(&it)) {
        if (!Ffmpeg().av_codec_is_encoder(c) || c->type != AVMEDIA_TYPE_VIDEO)
            continue;
        if (c->id == AV_CODEC_ID_RAWVIDEO || Usable(c))
            list.push_back({QString::fromUtf8(c->name), QString::fromUtf8(c->long_name ? c->long_name : c->name)});
    }
    std::sort(list.begin(), list.end(), [](const TAviCodecInfo& a, const TAviCodecInfo& b) { return a.name < b.name; });
    return list;
}

namespace {

// The image the DIB is made of: indexed with at least one colour for 8 bits, RGB888 for 24.
QImage DibSource(const QImage& image, int bitCount)
{
    if (image.isNull() || (bitCount != 8 && bitCount != 24))
        Fail(kBitmapInfo);
    if (bitCount == 24)
        return image.convertToFormat(QImage::Format_RGB888);
    QImage indexed = image.format() == QImage::Format_Indexed8 ? image : image.convertToFormat(QImage::Format_Indexed8);
    if (indexed.colorCount() == 0)
        Fail(kBitmapInfo);
    return indexed;
}

}  // namespace

QByteArray DibHeader(const QImage& image, int bitCount)
{
    const QImage source = DibSource(image, bitCount);
    const int colours = bitCount == 8 ? std::min(source.colorCount(), 256) : 0;
    QByteArray b;
    PutU32LE(b, kBitmapHeaderSize);
    PutU32LE(b, uint32_t(source.width()));
    PutU32LE(b, uint32_t(source.height()));
    PutU16LE(b, 1);
    PutU16LE(b, uint16_t(bitCount));
    PutU32LE(b, 0);  // uncompressed
    PutU32LE(b, Clamp32(uint64_t(RowBytes(source.width(), bitCount)) * uint64_t(source.height())));
    PutU32LE(b, 0);
    PutU32LE(b, 0);
    PutU32LE(b, uint32_t(colours));
    PutU32LE(b, 0);
    for (int i = 0; i < colours; ++i) {
        const QRgb c = source.color(i);
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        b.append('\0');
    }
    return b;
}

QByteArray DibPixels(const QImage& image, int bitCount)
{
    const QImage source = DibSource(image, bitCount);
    const int w = source.width(), h = source.height();
    const qint64 stride = RowBytes(w, bitCount);
    QByteArray out(stride * h, '\0');
    for (int y = 0; y < h; ++y) {
        const uchar* in = source.constScanLine(y);
        auto* row = reinterpret_cast<uint8_t*>(out.data()) + stride * (h - 1 - y);
        if (bitCount == 8) {
            std::copy(in, in + w, row);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            row[3 * x] = in[3 * x + 2];
            row[3 * x + 1] = in[3 * x + 1];
            row[3 * x + 2] = in[3 * x];
        }
    }
    return out;
}

}  // namespace vantoric
