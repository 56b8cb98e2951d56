// AVI clips written here, uncompressed and through libavcodec encoders, read back by ffprobe and
// decoded by ffmpeg; the RIFF headers and the index checked byte by byte; the packed bitmaps the
// exporter gives the writer checked against Qt's BMP reader.

#include "codecs/avi/AviWriter.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"
#include "support/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstring>
#include <functional>

using namespace vantoric;
using namespace vantoric::test;

namespace {

const QString kSetFormat = QStringLiteral("Failed to set AVI stream format");
const QString kAddFrame = QStringLiteral("Failed to add frame to AVI");

// An indexed frame of a short colour table (37 entries): the index runs diagonally and moves with
// the frame number, so frames differ and each row differs from the next.
QImage IndexedFrame(int width, int height, int frame)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 37; ++i)
        table << qRgb(i * 7, 255 - i * 5, (i * 53) % 256);
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x + 2 * y + 5 * frame) % 37));
    return image;
}

// A true-colour frame with sharp detail (for the exact comparisons).
QImage ColourFrame(int width, int height, int frame)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 11 + frame * 40) % 256, (y * 15 + x) % 256, (x * y * 3 + frame * 17) % 256));
    return image;
}

// A smooth true-colour frame, dark at the top and light at the bottom (for the lossy encoders).
QImage SmoothFrame(int width, int height, int frame)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 160 / width + frame * 20, y * 220 / height + 10, 120));
    return image;
}

std::vector<QImage> Frames(const std::function<QImage(int, int, int)>& make, int width, int height, int count = 3)
{
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(make(width, height, i));
    return frames;
}

TAviStreamHeader Header(const QImage& first, uint32_t scale = 1, uint32_t rate = 10, uint32_t buffer = 0)
{
    TAviStreamHeader h;
    h.scale = scale;
    h.rate = rate;
    h.suggestedBufferSize = buffer;
    h.frame = QRect(0, 0, first.width(), first.height());
    return h;
}

QByteArray WriteClip(const std::vector<QImage>& frames, int bitCount, const TAviStreamHeader& header,
                     const QString& codec = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TAviWriter writer(buffer, header, codec);
    writer.SetFormat(DibHeader(frames.front(), bitCount));
    for (const QImage& f : frames)
        writer.WriteFrame(DibPixels(f, bitCount));
    writer.Finish();
    return buffer.data();
}

QString ClipFile(const QString& name, const QByteArray& data)
{
    const QString path = CodecDir(QStringLiteral("avi-writer")) + u'/' + name;
    WriteFile(path, data);
    return path;
}


QImage Opaque(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

uint32_t U32(const QByteArray& b, qsizetype at)
{
    return ByteView(b, QStringLiteral("AVI")).U32LE(size_t(at));
}

uint16_t U16(const QByteArray& b, qsizetype at)
{
    return ByteView(b, QStringLiteral("AVI")).U16LE(size_t(at));
}

// The parts of an AVI file, found by walking its chunks.
struct AviParts {
    uint32_t riffSize = 0;
    QByteArray avih, strh, strf, idx1;
    qsizetype movi = -1;  // position of the 'movi' fourcc
    struct Chunk {
        QByteArray tag;
        qsizetype offset;  // from the 'movi' fourcc
        uint32_t size;
    };
    std::vector<Chunk> chunks;
};

void Walk(const QByteArray& file, qsizetype at, qsizetype end, AviParts& parts)
{
    while (at + 8 <= end) {
        const QByteArray tag = file.mid(at, 4);
        const uint32_t size = U32(file, at + 4);
        const qsizetype body = at + 8;
        ASSERT_LE(body + size, end) << tag.toStdString() << " runs past its parent";
        if (tag == "LIST") {
            const QByteArray type = file.mid(body, 4);
            if (type == "movi") {
                parts.movi = body;
                for (qsizetype c = body + 4; c + 8 <= body + size; c += 8 + ((U32(file, c + 4) + 1) & ~1u))
                    parts.chunks.push_back({file.mid(c, 4), c - body, U32(file, c + 4)});
            } else {
                Walk(file, body + 4, body + size, parts);
            }
        } else if (tag == "avih") {
            parts.avih = file.mid(body, size);
        } else if (tag == "strh") {
            parts.strh = file.mid(body, size);
        } else if (tag == "strf") {
            parts.strf = file.mid(body, size);
        } else if (tag == "idx1") {
            parts.idx1 = file.mid(body, size);
        }
        at = body + size + (size & 1);
    }
}

AviParts Parse(const QByteArray& file)
{
    AviParts parts;
    EXPECT_TRUE(file.startsWith("RIFF") && file.mid(8, 4) == "AVI ");
    parts.riffSize = U32(file, 4);
    Walk(file, 12, file.size(), parts);
    return parts;
}

struct ExactCase {
    const char* name;
    QString codec;
    int bitCount;
    const char* probedCodec;
};

class AviWriterExact : public ::testing::TestWithParam<ExactCase> {};

// Uncompressed clips and lossless encoders give back every pixel of every frame, rows the right way
// up, at rate / scale frames per second.
TEST_P(AviWriterExact, DecodesToTheSourceFrames)
{
    const ExactCase& c = GetParam();
    const auto frames = c.bitCount == 8 ? Frames(IndexedFrame, 23, 17, 4) : Frames(ColourFrame, 23, 17, 4);
    const QByteArray clip = WriteClip(frames, c.bitCount, Header(frames[0], 7, 65), c.codec);
    const QString path = ClipFile(QStringLiteral("%1.avi").arg(c.name), clip);

    const QJsonObject stream = ProbeVideo(path);
    EXPECT_EQ(stream.value("codec_name").toString(), QString::fromLatin1(c.probedCodec));
    EXPECT_EQ(stream.value("width").toInt(), 23);
    EXPECT_EQ(stream.value("height").toInt(), 17);
    EXPECT_EQ(stream.value("r_frame_rate").toString(), QStringLiteral("65/7"));
    EXPECT_EQ(stream.value("time_base").toString(), QStringLiteral("7/65"));
    EXPECT_EQ(stream.value("nb_read_frames").toString(), QStringLiteral("4"));

    const std::vector<QImage> decoded = FfmpegFrames(path, 23, 17);
    ASSERT_EQ(decoded.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(SamePixels(Opaque(frames[i]), decoded[i])) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(, AviWriterExact,
                         ::testing::Values(ExactCase{"indexed", {}, 8, "rawvideo"},
                                           ExactCase{"truecolour", {}, 24, "rawvideo"},
                                           ExactCase{"rawvideo", QStringLiteral("rawvideo"), 24, "rawvideo"},
                                           ExactCase{"ffv1", QStringLiteral("ffv1"), 24, "ffv1"},
                                           ExactCase{"utvideo", QStringLiteral("utvideo"), 24, "utvideo"},
                                           ExactCase{"huffyuv", QStringLiteral("huffyuv"), 24, "huffyuv"},
                                           ExactCase{"png_indexed", QStringLiteral("png"), 8, "png"},
                                           ExactCase{"zmbv_indexed", QStringLiteral("zmbv"), 8, "zmbv"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LossyCase {
    const char* codec;
    int width, height;
    double meanTolerance;
};

class AviWriterLossy : public ::testing::TestWithParam<LossyCase> {};

// Lossy encoders: the frames come back close to the source and the right way up (a picture upside
// down differs by about a third of the range).
TEST_P(AviWriterLossy, DecodesCloseToTheSourceFrames)
{
    const LossyCase& c = GetParam();
    const auto frames = Frames(SmoothFrame, c.width, c.height, 3);
    const QByteArray clip = WriteClip(frames, 24, Header(frames[0], 1, 10), c.codec);
    const QString path = ClipFile(QStringLiteral("%1.avi").arg(c.codec), clip);

    const QJsonObject stream = ProbeVideo(path);
    EXPECT_EQ(stream.value("codec_name").toString(), QString::fromLatin1(c.codec));
    EXPECT_EQ(stream.value("width").toInt(), c.width);
    EXPECT_EQ(stream.value("height").toInt(), c.height);
    EXPECT_EQ(stream.value("r_frame_rate").toString(), QStringLiteral("10/1"));
    EXPECT_EQ(stream.value("nb_read_frames").toString(), QStringLiteral("3"));

    const std::vector<QImage> decoded = FfmpegFrames(path, c.width, c.height);
    ASSERT_EQ(decoded.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_LT(MeanDifference(frames[i], decoded[i]), c.meanTolerance) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(, AviWriterLossy,
                         ::testing::Values(LossyCase{"mjpeg", 37, 29, 3}, LossyCase{"msvideo1", 32, 24, 8},
                                           LossyCase{"cinepak", 32, 24, 8}, LossyCase{"mpeg4", 48, 32, 4}),
                         [](const auto& info) { return std::string(info.param.codec); });

// The stream header holds the caller's values, the main header agrees with it, and idx1 has one
// key-frame entry per frame pointing at that frame's chunk.
TEST(AviWriter, HeadersAndIndexHoldTheValuesGiven)
{
    struct Case {
        QString codec;
        int bitCount;
        uint32_t buffer;
        const char* fourcc;  // handler and biCompression; empty for plain bitmaps
        const char* chunk;
    };
    const Case cases[] = {{{}, 8, 100000, "", "00db"},
                          {{}, 24, 5, "", "00db"},  // a buffer below one frame grows to the largest chunk
                          {QStringLiteral("mjpeg"), 24, 0, "MJPG", "00dc"},
                          {QStringLiteral("huffyuv"), 24, 0, "HFYU", "00dc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec.toStdString() + " " + std::to_string(c.bitCount));
        const auto frames = c.bitCount == 8 ? Frames(IndexedFrame, 23, 17, 5) : Frames(ColourFrame, 23, 17, 5);
        TAviStreamHeader header = Header(frames[0], 3, 25, c.buffer);
        header.frame = QRect(0, 0, 40, 30);  // the stream's rectangle need not be the bitmap's
        const QByteArray file = WriteClip(frames, c.bitCount, header, c.codec);
        const AviParts p = Parse(file);

        EXPECT_EQ(p.riffSize, uint32_t(file.size() - 8));
        ASSERT_EQ(p.strh.size(), 56);
        const uint32_t handler = c.fourcc[0] ? U32(QByteArray(c.fourcc, 4), 0) : 0;
        EXPECT_EQ(p.strh.left(4), "vids");
        EXPECT_EQ(U32(p.strh, 4), handler);
        EXPECT_EQ(U32(p.strh, 8), 0u);   // flags
        EXPECT_EQ(U32(p.strh, 12), 0u);  // priority and language
        EXPECT_EQ(U32(p.strh, 16), 0u);  // initial frames
        EXPECT_EQ(U32(p.strh, 20), 3u);  // scale
        EXPECT_EQ(U32(p.strh, 24), 25u); // rate
        EXPECT_EQ(U32(p.strh, 28), 0u);  // start
        EXPECT_EQ(U32(p.strh, 32), 5u);  // length
        uint32_t largest = 0;
        for (const auto& chunk : p.chunks)
            largest = std::max(largest, chunk.size);
        EXPECT_EQ(U32(p.strh, 36), std::max(c.buffer, largest));
        EXPECT_EQ(U32(p.strh, 40), 0u);  // quality
        EXPECT_EQ(U32(p.strh, 44), 0u);  // sample size
        EXPECT_EQ(U16(p.strh, 48), 0);
        EXPECT_EQ(U16(p.strh, 50), 0);
        EXPECT_EQ(U16(p.strh, 52), 40);
        EXPECT_EQ(U16(p.strh, 54), 30);

        ASSERT_EQ(p.avih.size(), 56);
        EXPECT_EQ(U32(p.avih, 0), 120000u);  // 3 / 25 s
        EXPECT_EQ(U32(p.avih, 12), 0x10u);   // has an index
        EXPECT_EQ(U32(p.avih, 16), 5u);
        EXPECT_EQ(U32(p.avih, 24), 1u);      // streams
        EXPECT_EQ(U32(p.avih, 28), U32(p.strh, 36));
        EXPECT_EQ(U32(p.avih, 32), 23u);
        EXPECT_EQ(U32(p.avih, 36), 17u);

        ASSERT_GE(p.strf.size(), 40);
        EXPECT_EQ(U32(p.strf, 4), 23u);
        EXPECT_EQ(U32(p.strf, 8), 17u);
        EXPECT_EQ(U32(p.strf, 16), handler);
        if (!c.codec.isEmpty()) {
            EXPECT_EQ(U32(p.strf, 0), uint32_t(p.strf.size()));  // extradata follows the header
        } else {
            EXPECT_EQ(p.strf, DibHeader(frames[0], c.bitCount));
        }

        ASSERT_EQ(p.chunks.size(), 5u);
        ASSERT_EQ(p.idx1.size(), 5 * 16);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(p.chunks[size_t(i)].tag, c.chunk);
            EXPECT_EQ(p.idx1.mid(i * 16, 4), c.chunk);
            EXPECT_EQ(U32(p.idx1, i * 16 + 4), 0x10u) << "frame " << i;
            EXPECT_EQ(U32(p.idx1, i * 16 + 8), uint32_t(p.chunks[size_t(i)].offset)) << "frame " << i;
            EXPECT_EQ(U32(p.idx1, i * 16 + 12), p.chunks[size_t(i)].size) << "frame " << i;
            if (c.codec.isEmpty()) {
                EXPECT_EQ(file.mid(p.movi + p.chunks[size_t(i)].offset + 8, p.chunks[size_t(i)].size),
                          DibPixels(frames[size_t(i)], c.bitCount));
            }
        }
    }
}

// ffprobe sees every packet of a compressed clip as a key frame.
TEST(AviWriter, CompressedFramesAreKeyFrames)
{
    const auto frames = Frames(SmoothFrame, 48, 32, 6);
    const QByteArray clip = WriteClip(frames, 24, Header(frames[0]), QStringLiteral("mpeg4"));
    const QString path = ClipFile(QStringLiteral("keys.avi"), clip);
    const QByteArray json = RunTool(QStringLiteral("ffprobe"), {"-v", "error", "-show_packets", "-of", "json", path});
    const QJsonArray packets = QJsonDocument::fromJson(json).object().value("packets").toArray();
    ASSERT_EQ(packets.size(), 6);
    for (const QJsonValue& p : packets)
        EXPECT_TRUE(p.toObject().value("flags").toString().startsWith(u'K')) << json.toStdString();
}

// Written into a QSaveFile, which the writer leaves open and uncommitted for its owner to commit.
TEST(AviWriter, LeavesTheSaveFileToItsOwner)
{
    const auto frames = Frames(ColourFrame, 23, 17, 2);
    const QString path = CodecDir(QStringLiteral("avi-writer")) + QStringLiteral("/saved.avi");
    QFile::remove(path);
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    {
        TAviWriter writer(file, Header(frames[0]), QStringLiteral("mjpeg"));
        writer.SetFormat(DibHeader(frames[0], 24));
        for (const QImage& f : frames)
            writer.WriteFrame(DibPixels(f, 24));
        writer.Finish();
    }
    EXPECT_TRUE(file.isOpen());
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(ProbeVideo(path).value("nb_read_frames").toString(), QStringLiteral("2"));
}

// A name that is not an AVI-capable video encoder is refused before a byte is written.
TEST(AviWriter, RefusesUnknownCodecsBeforeWriting)
{
    for (const QString& name : {QStringLiteral("nosuchcodec"), QStringLiteral("pcm_s16le"), QStringLiteral("aac"),
                                QStringLiteral("gif"), QStringLiteral("h264_vaapi")}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_EQ(ErrorOf([&] { TAviWriter(buffer, TAviStreamHeader{}, name); }),
                  QStringLiteral("Unknown AVI codec '%1'").arg(name));
        EXPECT_TRUE(buffer.data().isEmpty());
    }
}

TEST(AviWriter, ListsVideoEncodersOnly)
{
    QStringList names;
    for (const TAviCodecInfo& c : AviEncoders()) {
        names << c.name;
        EXPECT_FALSE(c.description.isEmpty()) << c.name.toStdString();
    }
    EXPECT_TRUE(names.contains("mjpeg"));
    EXPECT_TRUE(names.contains("msvideo1"));
    for (const char* audio : {"pcm_s16le", "pcm_u8", "adpcm_ms", "mp2", "ac3", "flac", "aac"})
        EXPECT_FALSE(names.contains(audio)) << audio;
}

// Every encoder offered writes a clip that ffmpeg reads back frame for frame, at a small size or, for
// the encoders that take only the broadcast sizes, at CIF or PAL size.
TEST(AviWriter, EveryListedEncoderWritesAReadableClip)
{
    const QSize sizes[] = {{64, 48}, {352, 288}, {720, 576}};
    for (const TAviCodecInfo& c : AviEncoders()) {
        SCOPED_TRACE(c.name.toStdString());
        QByteArray data;
        QSize size;
        QString error;
        for (const QSize& s : sizes) {
            const auto frames = Frames(SmoothFrame, s.width(), s.height(), 3);
            error = ErrorOf([&] { data = WriteClip(frames, 24, Header(frames[0], 1, 25), c.name); });
            size = s;
            if (error != kSetFormat)
                break;
        }
        EXPECT_EQ(error, QString());
        if (!error.isEmpty())
            continue;
        const QJsonObject stream = ProbeVideo(ClipFile(QStringLiteral("all-%1.avi").arg(c.name), data));
        EXPECT_EQ(stream.value("width").toInt(), size.width());
        EXPECT_EQ(stream.value("height").toInt(), size.height());
        EXPECT_EQ(stream.value("nb_read_frames").toString(), QStringLiteral("3"));
    }
}

// The file stays under its size limit, index included: the frame that would pass it is refused and
// the frames before it still make a complete clip.
TEST(AviWriter, RefusesFramesPastTheSizeLimit)
{
    const auto frames = Frames(ColourFrame, 23, 17, 1);
    const QByteArray pixels = DibPixels(frames[0], 24);  // 1224 bytes
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TAviWriter writer(buffer, Header(frames[0]));
    writer.SetMaxFileSize(10000);
    writer.SetFormat(DibHeader(frames[0], 24));
    int written = 0;
    QString error;
    while (error.isEmpty() && written < 100) {
        error = ErrorOf([&] { writer.WriteFrame(pixels); });
        if (error.isEmpty())
            ++written;
    }
    EXPECT_EQ(error, kAddFrame);
    writer.Finish();
    const qint64 perFrame = 8 + pixels.size() + 16;  // chunk and index entry
    EXPECT_LE(buffer.size(), 10000);
    EXPECT_GT(buffer.size() + perFrame, 10000);
    EXPECT_EQ(Parse(buffer.data()).chunks.size(), size_t(written));
    EXPECT_EQ(ProbeVideo(ClipFile(QStringLiteral("limit.avi"), buffer.data())).value("nb_read_frames").toString(),
              QString::number(written));
}

TEST(AviWriter, RefusesFormatsAndFramesItCannotWrite)
{
    const QImage frame = ColourFrame(23, 17, 0);
    const QByteArray header = DibHeader(frame, 24);
    const auto patched = [&](int at, uint16_t value) {
        QByteArray h = header;
        h[at] = char(value & 0xFF);
        h[at + 1] = char(value >> 8);
        return h;
    };
    const auto setFormat = [&](const QByteArray& info, const QString& codec = {}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TAviWriter writer(buffer, Header(frame), codec);
        const QString error = ErrorOf([&] { writer.SetFormat(info); });
        EXPECT_TRUE(buffer.data().isEmpty()) << error.toStdString();
        return error;
    };
    EXPECT_EQ(setFormat(header.left(39)), kSetFormat);
    EXPECT_EQ(setFormat(patched(14, 16)), kSetFormat);  // 16 bits per pixel
    EXPECT_EQ(setFormat(patched(16, 1)), kSetFormat);   // run-length compressed
    EXPECT_EQ(setFormat(DibHeader(IndexedFrame(23, 17, 0), 8).left(40 + 36 * 4)), kSetFormat);  // table cut short
    EXPECT_EQ(setFormat(header, QStringLiteral("msvideo1")), kSetFormat);  // sizes not a multiple of 4

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TAviWriter writer(buffer, Header(frame));
    EXPECT_EQ(ErrorOf([&] { writer.WriteFrame(DibPixels(frame, 24)); }), kAddFrame);  // no format yet
    writer.SetFormat(header);
    EXPECT_EQ(ErrorOf([&] { writer.SetFormat(header); }), kSetFormat);
    EXPECT_EQ(ErrorOf([&] { writer.WriteFrame(DibPixels(frame, 24).chopped(1)); }), kAddFrame);
    writer.Finish();
    EXPECT_EQ(ErrorOf([&] { writer.WriteFrame(DibPixels(frame, 24)); }), kAddFrame);

    TAviStreamHeader noRate = Header(frame);
    noRate.rate = 0;
    EXPECT_EQ(ErrorOf([&] { TAviWriter(buffer, noRate); }), QStringLiteral("Failed to create AVI stream"));
}

// DibHeader and DibPixels make a bitmap that Qt's BMP reader shows as the source picture: odd widths
// exercise the row padding, the colour table keeps its short length.
TEST(AviWriter, DibMatchesTheSourcePicture)
{
    struct Case {
        QImage image;
        int bitCount;
    };
    const Case cases[] = {{IndexedFrame(23, 17, 1), 8}, {ColourFrame(21, 9, 2), 24}, {IndexedFrame(5, 3, 0), 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitCount);
        const QByteArray info = DibHeader(c.image, c.bitCount);
        const QByteArray pixels = DibPixels(c.image, c.bitCount);
        EXPECT_EQ(U32(info, 32), c.bitCount == 8 ? 37u : 0u);
        EXPECT_EQ(info.size(), 40 + int(U32(info, 32)) * 4);
        EXPECT_EQ(pixels.size(), qsizetype(U32(info, 20)));
        QByteArray bmp("BM");
        PutU32LE(bmp, uint32_t(14 + info.size() + pixels.size()));
        PutU32LE(bmp, 0);
        PutU32LE(bmp, uint32_t(14 + info.size()));
        const QImage read = QImage::fromData(bmp + info + pixels, "BMP");
        EXPECT_TRUE(SamePixels(Opaque(c.image), Opaque(read)));
    }
    EXPECT_EQ(ErrorOf([] { DibHeader(QImage(), 24); }), QStringLiteral("Failed to retrieve bitmap info"));
    EXPECT_EQ(ErrorOf([] { DibPixels(QImage(4, 4, QImage::Format_RGB32), 16); }),
              QStringLiteral("Failed to retrieve bitmap info"));
}

}  // namespace
