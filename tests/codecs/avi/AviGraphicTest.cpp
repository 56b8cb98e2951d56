// AVI clips that ffmpeg writes here, in several codecs, and a run-length clip built by hand: every frame
// against what ffmpeg decodes, in order and after seeks; the stream header as stored (rate, scale,
// start, frame rectangle) and the frame period it gives; the frame index, stepping and playback; the
// load errors; loading through the format table.

#include "codecs/avi/AviGraphic.h"
#include "codecs/Formats.h"
#include "graphics/FormatDescriptor.h"
#include "graphics/PictureEx.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include "support/GraphicTestSupport.h"
#include "support/RiffTestSupport.h"
#include "support/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <climits>
#include <cstring>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

constexpr int kW = 64, kH = 48, kFrames = 12;

// Packs four characters into one word with the first in the lowest byte, so the value equals the
// little-endian word a RIFF file stores for that code; for example, Tag("vids") compares directly
// with the stream type read from "strh", and Tag("ZZZZ") can be written back into a header with
// PutU32At.
uint32_t Tag(const char* fourcc)
{
    // Each character goes through uint8_t before widening, so a byte of 128 or more is not
    // sign-extended into the higher bytes before the shift.
    return uint32_t(uint8_t(fourcc[0])) | uint32_t(uint8_t(fourcc[1])) << 8 | uint32_t(uint8_t(fourcc[2])) << 16 |
           uint32_t(uint8_t(fourcc[3])) << 24;
}

// Runs ffmpeg with only errors printed and with overwriting allowed, placing the input arguments,
// then the codec arguments, then the output path. It returns the path, so callers can create a
// file and name it in one expression.
QString Ffmpeg(const QString& path, const QStringList& input, const QStringList& codec)
{
    RunTool(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + input + codec + QStringList{path});
    return path;
}

// A clip of testsrc: a picture that moves from frame to frame, so frames in the wrong order differ.
QString TestClip(const QString& name, const QStringList& codec, int frames = kFrames, int width = kW,
                 int height = kH)
{
    // A rate of 10 frames a second is why the clips report a frame period of 100 ms.
    const QString source = QStringLiteral("testsrc=size=%1x%2:rate=10").arg(width).arg(height);
    // The frame limit goes before the codec options. Every file lands in the shared "avi" codec
    // directory, so a later call with the same name replaces the earlier clip.
    return Ffmpeg(CodecDir(QStringLiteral("avi")) + u'/' + name, {"-f", "lavfi", "-i", source},
                  QStringList{"-frames:v", QString::number(frames)} + codec);
}

// Frames come back as RGB32 or Indexed8; converting them to ARGB32 gives every comparison one
// pixel format, and palette frames are compared by their colours rather than their indexes.
QImage Argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Offset of the first "strh" chunk's body.
qsizetype StreamHeaderAt(const QByteArray& avi)
{
    // The body follows the four-byte chunk id and the four-byte size, hence the 8. Only the first
    // "strh" is found, which is the video stream's in every clip made here.
    const qsizetype at = avi.indexOf("strh");
    EXPECT_GE(at, 0);
    return at + 8;
}

// Writes the value little-endian over four existing bytes, lowest byte first; the caller must keep
// at + 3 inside the array.
void PutU32At(QByteArray& data, qsizetype at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = char(value >> (8 * i));
}

// The clip at path with strh fields changed: {byte offset in the header, value}.
QString PatchedClip(const QString& path, const QString& name, const std::vector<std::pair<int, uint32_t>>& fields)
{
    // The original clip is left untouched; the patched copy goes to a new file. Callers reuse one
    // name across cases, so each case overwrites the previous copy.
    QByteArray data = ReadFile(path);
    const qsizetype strh = StreamHeaderAt(data);
    // Each offset is relative to the start of the "strh" body, as in the constants below.
    for (const auto& [offset, value] : fields)
        PutU32At(data, strh + offset, value);
    const QString out = CodecDir(QStringLiteral("avi")) + u'/' + name;
    WriteFile(out, data);
    return out;
}

// strh field offsets.
constexpr int kType = 0, kHandler = 4, kScale = 20, kRate = 24, kStart = 28, kSampleSize = 44;
// The frame rectangle is four 16-bit values, so one 32-bit write sets two of them, the first in
// the low half: 4 | 2 << 16 gives left 4 and top 2. The other offsets follow the strh layout built
// in RleClip: type, handler, flags, priority and language, initial frames, then scale at 20 and
// rate at 24.
constexpr int kRectLeftTop = 48, kRectRightBottom = 52;

// Any exception from LoadFromFile passes straight out, so tests that use Open expect the load to
// succeed.
std::unique_ptr<TAVIGraphic> Open(const QString& path)
{
    auto clip = std::make_unique<TAVIGraphic>();
    clip->LoadFromFile(path);
    return clip;
}

// Returns an empty string on success and the exception's message on EInvalidGraphic; any other
// exception type still propagates.
QString LoadError(TAVIGraphic& clip, const QString& path)
{
    try {
        clip.LoadFromFile(path);
        return {};
    } catch (const EInvalidGraphic& e) {
        return e.message();
    }
}

// ---------------------------------------------------------------------------------------------------
// A run-length (RLE8) clip built here: 16 colours, a key frame, delta frames that leave pixels as they
// were, one frame left out as an empty chunk, and an empty frame rectangle (as many writers store).

constexpr int kRleW = 20, kRleH = 10;

// Each value is cut to one byte, so callers pass byte values from 0 to 255.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Builds a 40-byte bitmap header: size 40, width, height, one plane, 8 bits, then compression 1
// (RLE8), image size 0, two resolutions of 0, 16 colours used, and 0 important. The header is
// followed by 16 four-byte palette entries, 104 bytes in all. The height is positive, which is why
// rows run from the bottom.
QByteArray RleBitmapFormat()
{
    QByteArray strf = U32s({40, kRleW, kRleH});
    PutU16LE(strf, 1);  // planes
    PutU16LE(strf, 8);  // bits
    strf += U32s({1, 0, 0, 0, 16, 0});  // BI_RLE8, size, resolution, 16 colours used
    // Entry 1 works out to blue 16, green 247, red 37, the qRgb(37, 247, 16) that the RLE test
    // expects for colour 1.
    for (int i = 0; i < 16; ++i)
        strf += Bytes({i * 16, 255 - i * 8, (i * 37) & 0xFF, 0});  // blue, green, red, reserved
    return strf;
}

QByteArray RleClip()
{
    // Rows go from the bottom. Frame 0 paints every row with two runs; frame 1 moves into row 3 with a
    // delta and writes four pixels in absolute mode; frame 2 (stored third) repaints one run at the
    // bottom; the fourth chunk is empty (frame 3 repeats frame 2); frame 4 places two runs by deltas.
    QByteArray key;
    // RLE8 pairs are a count and a colour index: each row is a run of 7 pixels in colour y % 16
    // and 13 pixels in colour (y + 5) % 16, 20 pixels in all, ended by the end-of-line code 0 0.
    for (int y = 0; y < kRleH; ++y)
        key += Bytes({7, y % 16, kRleW - 7, (y + 5) % 16, 0, 0});
    // 0 1 ends the bitmap.
    key += Bytes({0, 1});
    // Frame 1 uses 0 2 4 3 to move 4 right and 3 rows, then 0 4 to copy four literal indexes; its
    // count is even, so no pad byte follows. Frame 4 moves to column 10, row 8, paints 5 pixels of
    // colour 15, drops one row with 0 2 0 1 and paints 3 pixels of colour 14.
    const std::vector<QByteArray> frames = {
        key,
        Bytes({0, 2, 4, 3, 0, 4, 1, 2, 3, 4, 0, 1}),
        Bytes({12, 9, 0, 1}),
        QByteArray(),
        Bytes({0, 2, 10, 8, 5, 15, 0, 2, 0, 1, 3, 14, 0, 1}),
    };
    // Index offsets are counted from the "movi" list's type field, so the first chunk sits 4 bytes
    // in. Each "00dc" entry holds flags, offset and data size.
    QByteArray movi, index;
    qsizetype offset = 4;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Only the first entry has the key-frame flag 0x10, so every later frame builds on the
        // ones before it.
        index += QByteArray("00dc") + U32s({i == 0 ? 0x10u : 0u, uint32_t(offset), uint32_t(frames[i].size())});
        const QByteArray chunk = Chunk("00dc", frames[i]);
        movi += chunk;
        // The offset grows by the whole chunk as Chunk made it, so index entries stay correct even
        // for the empty chunk.
        offset += chunk.size();
    }
    // The empty chunk counts, so both the main header and the stream length say 5 frames.
    const uint32_t count = uint32_t(frames.size());
    // Main header: 100000 microseconds a frame (10 a second), flags 0x10 (has an index), the total
    // frame count, one stream, and the width and height.
    const QByteArray avih = Chunk("avih", U32s({100000, 0, 0, 0x10, count, 0, 1, 0, kRleW, kRleH, 0, 0, 0, 0}));
    // After "vids": handler, flags, priority and language, initial frames, scale 1, rate 10, start
    // 0, length, buffer size, quality 0xFFFFFFFF and sample size 0, which puts scale at offset 20
    // and the rectangle at 48.
    QByteArray strh = QByteArray("vids") + U32s({0, 0, 0, 0, 1, 10, 0, count, 0, UINT32_MAX, 0});
    strh += QByteArray(8, '\0');  // the frame rectangle: empty
    // The stream list holds the stream header and then the format; the main header comes before it
    // inside "hdrl".
    const QByteArray hdrl = List("hdrl", avih + List("strl", Chunk("strh", strh) + Chunk("strf", RleBitmapFormat())));
    // The RIFF form type "AVI " is followed by the headers, the frame data and the index, in that
    // order.
    const QByteArray content = QByteArray("AVI ") + hdrl + List("movi", movi) + Chunk("idx1", index);
    QByteArray out("RIFF");
    // The RIFF size covers everything after the size field itself.
    PutU32LE(out, uint32_t(content.size()));
    return out + content;
}

// Shares one mpeg4 clip, with a key frame every 5 frames and no B-frames, together with ffmpeg's
// decoding of it, across the suite. Both are made once before the suite's first test.
class AviClip : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mpeg4_ = TestClip(QStringLiteral("mpeg4.avi"), {"-c:v", "mpeg4", "-g", "5", "-bf", "0"});
        mpeg4Frames_ = FfmpegFrames(mpeg4_, kW, kH);
        // Later tests index mpeg4Frames_ up to 11, so the suite needs exactly twelve decoded
        // frames.
        ASSERT_EQ(mpeg4Frames_.size(), size_t(kFrames));
    }

    static QString mpeg4_;
    static std::vector<QImage> mpeg4Frames_;
};

QString AviClip::mpeg4_;
std::vector<QImage> AviClip::mpeg4Frames_;

}  // namespace

// ---------------------------------------------------------------------------------------------------

TEST_F(AviClip, EveryCodecGivesEveryFrameAsFfmpegDecodesIt)
{
    // format is the QImage format Frame is expected to return: Indexed8 for the palette codec and
    // RGB32 for every other codec here.
    struct Case {
        const char* name;
        QStringList codec;
        QImage::Format format;
    };
    const Case cases[] = {
        {"raw24.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, QImage::Format_RGB32},
        {"raw32.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgra"}, QImage::Format_RGB32},
        {"raw16.avi", {"-c:v", "rawvideo", "-pix_fmt", "rgb555le"}, QImage::Format_RGB32},
        {"raw8.avi", {"-c:v", "rawvideo", "-pix_fmt", "pal8"}, QImage::Format_Indexed8},
        {"mjpeg.avi", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}, QImage::Format_RGB32},
        {"mpeg4.avi", {"-c:v", "mpeg4", "-g", "5", "-bf", "0"}, QImage::Format_RGB32},
        {"cinepak.avi", {"-c:v", "cinepak"}, QImage::Format_RGB32},
        {"msvideo1.avi", {"-c:v", "msvideo1"}, QImage::Format_RGB32},
        // Frames stored out of display order, and a colour matrix other than the default.
        {"h264.avi", {"-c:v", "libx264", "-g", "5", "-bf", "2", "-colorspace", "bt709"}, QImage::Format_RGB32},
    };
    // In order, then jumping back and forth: onto key frames, onto frames between them, and repeated.
    const std::vector<int> jumps = {7, 3, 11, 0, 6, 6, 5, 9, 1, 10, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TestClip(QLatin1String(c.name), c.codec);
        const std::vector<QImage> expected = FfmpegFrames(path, kW, kH);
        ASSERT_EQ(expected.size(), size_t(kFrames));
        const auto clip = Open(path);
        EXPECT_TRUE(clip->Loaded());
        EXPECT_EQ(clip->FrameCount(), kFrames);
        EXPECT_EQ(clip->Width(), kW);
        EXPECT_EQ(clip->Height(), kH);
        EXPECT_EQ(clip->FramePeriod(), 100u);
        EXPECT_EQ(clip->Index(), 0);
        // Every frame in order first, then the jump list, so each codec is read both sequentially
        // and with seeks.
        std::vector<int> order(kFrames);
        for (int n = 0; n < kFrames; ++n)
            order[size_t(n)] = n;
        order.insert(order.end(), jumps.begin(), jumps.end());
        for (int n : order) {
            const QImage frame = clip->Frame(n);
            EXPECT_EQ(frame.format(), c.format) << "frame " << n;
            EXPECT_TRUE(SamePixels(expected[size_t(n)], Argb(frame))) << "frame " << n;
        }
        // Frame(n) decodes on demand and leaves the clip's current index at 0.
        EXPECT_EQ(clip->Index(), 0);  // looking at frames does not move the clip
        // Numbers outside 0 to 11 give a null image on either side.
        EXPECT_TRUE(clip->Frame(kFrames).isNull());
        EXPECT_TRUE(clip->Frame(-1).isNull());
    }
}

TEST(AviRaw, ThirtyTwoBitFramesAreOpaqueWhateverTheirFourthByte)
{
    // The channel mixer sets alpha to 0, so every stored fourth byte is 0.
    const QString path = TestClip(QStringLiteral("alpha0.avi"), {"-vf", "format=rgba,colorchannelmixer=aa=0", "-c:v",
                                                                 "rawvideo", "-pix_fmt", "bgra"}, 3);
    std::vector<QImage> expected = FfmpegFrames(path, kW, kH);
    ASSERT_EQ(expected.size(), 3u);
    const auto clip = Open(path);
    for (int n = 0; n < 3; ++n) {
        QImage& e = expected[size_t(n)];
        ASSERT_EQ(qAlpha(e.pixel(20, 20)), 0);  // the fourth byte as stored
        // InvertRgba flips all four channels and InvertRgb flips the colour back, leaving only
        // alpha changed from 0 to 255. The expected frame is therefore opaque with unchanged
        // colours.
        e.invertPixels(QImage::InvertRgba);
        e.invertPixels(QImage::InvertRgb);  // only the alpha channel inverted: 0 becomes 255
        const QImage frame = clip->Frame(n);
        ASSERT_EQ(frame.format(), QImage::Format_RGB32);
        // The bytes as they are, alpha included.
        const QImage bytes(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(),
                           QImage::Format_ARGB32);
        EXPECT_TRUE(SamePixels(e, bytes)) << "frame " << n;
    }
}

TEST_F(AviClip, StreamHeaderAndFormatAreReportedAsStored)
{
    const auto clip = Open(mpeg4_);
    const TAviStreamInfo& info = clip->StreamInfo();
    // The handler FMP4 is the tag ffmpeg stores for its mpeg4 encoder.
    EXPECT_EQ(info.type, Tag("vids"));
    EXPECT_EQ(info.handler, Tag("FMP4"));
    EXPECT_EQ(info.scale, 1u);
    EXPECT_EQ(info.rate, 10u);
    EXPECT_EQ(info.start, 0u);
    EXPECT_EQ(info.length, uint32_t(kFrames));
    EXPECT_EQ(info.sampleSize, 0u);
    EXPECT_EQ(info.frame.left(), 0);
    EXPECT_EQ(info.frame.top(), 0);
    // The rectangle's right and bottom equal the frame width and height, 64 and 48.
    EXPECT_EQ(info.frame.right(), kW);
    EXPECT_EQ(info.frame.bottom(), kH);
    const QByteArray format = clip->StreamFormat();
    ASSERT_GE(format.size(), 40);
    const ByteView v(format, QStringLiteral("AVI"));
    // The format is the raw bitmap header: size at 0, width at 4, height at 8, and the compression
    // code at 16.
    EXPECT_EQ(v.U32LE(0), 40u);
    EXPECT_EQ(v.I32LE(4), kW);
    EXPECT_EQ(v.I32LE(8), kH);
    EXPECT_EQ(v.U32LE(16), Tag("FMP4"));
}

TEST_F(AviClip, StartOfTheStreamBecomesTheIndexAndFramesCountFromTheFirst)
{
    // FFmpeg times the frames from the start, or from 0 when the start is more than an hour in; a
    // sample size multiplies the start.
    struct Case {
        uint32_t start, sampleSize;
    };
    // 40000 frames at 10 a second is 4000 seconds, past one hour. The last case uses values near
    // the 32-bit maximum, so their product overflows.
    const Case cases[] = {{3, 0}, {3, 5}, {40000, 0}, {UINT32_MAX - 37, UINT32_MAX - 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.sampleSize);
        const auto clip =
            Open(PatchedClip(mpeg4_, QStringLiteral("start.avi"), {{kStart, c.start}, {kSampleSize, c.sampleSize}}));
        EXPECT_EQ(clip->StreamInfo().start, c.start);
        // The start becomes the current index, capped at INT_MAX: a start of 3 gives index 3,
        // while UINT32_MAX - 37 gives INT_MAX.
        EXPECT_EQ(clip->Index(), int(std::min<uint32_t>(c.start, INT_MAX)));
        EXPECT_EQ(clip->FrameCount(), kFrames);
        // Frame numbers count from the clip's first frame, whatever the stored start.
        for (int n : {0, 3, 11, 2})
            EXPECT_TRUE(SamePixels(mpeg4Frames_[size_t(n)], Argb(clip->Frame(n)))) << "frame " << n;
    }
}

TEST_F(AviClip, SteppingOnReadsWithoutSeekingAndJumpsSeekOnlyWhenAKeyFrameIsCloser)
{
    // Key frames every 5: 0, 5, 10.
    const auto clip = Open(mpeg4_);
    // seeks is a running total of DecoderSeeks, so each step checks how many seeks it added.
    struct Step {
        int frame;
        int seeks;  // in total after the step
    };
    // From 6 to 8 the decoder reads on, since the next key frame is 10. Going back from 8 to 3
    // seeks to key frame 0. From 3 to 9 it passes key frame 5 and seeks there. From 11 back to 7
    // it seeks to key frame 5.
    const Step steps[] = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0},  // played in order from the start
        {8, 0},                                                  // ahead with no key frame between
        {3, 1},                                                  // back: from key frame 0
        {9, 2},                                                  // past key frame 5: seek to it
        {10, 2}, {11, 2},                                        // onto a key frame next in line
        {11, 2},                                                 // the same frame again
        {7, 3},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(SamePixels(mpeg4Frames_[size_t(s.frame)], Argb(clip->Frame(s.frame)))) << "frame " << s.frame;
        EXPECT_EQ(clip->DecoderSeeks(), s.seeks) << "frame " << s.frame;
    }
}

TEST(AviRle, HandBuiltRunLengthClipIsIndexedRepeatsTheEmptyFrameAndTakesTheDecodersSize)
{
    const QString path = CodecDir(QStringLiteral("avi")) + QStringLiteral("/rle8.avi");
    WriteFile(path, RleClip());
    const std::vector<QImage> decoded = FfmpegFrames(path, kRleW, kRleH);
    // ffmpeg skips the empty chunk, so four pictures stand for five index entries.
    ASSERT_EQ(decoded.size(), 4u);  // the empty chunk gives no frame
    // Entry 3 is the empty chunk, so it expects frame 2's picture again.
    const std::vector<QImage> expected = {decoded[0], decoded[1], decoded[2], decoded[2], decoded[3]};
    // Frames 1 and 2 must differ; otherwise repeating frame 1 instead of frame 2 for the empty
    // chunk would pass unnoticed.
    EXPECT_FALSE(SamePixels(decoded[1], decoded[2]));

    const auto clip = Open(path);
    EXPECT_EQ(clip->FrameCount(), 5);
    // The stored rectangle is empty, so the clip's size comes from the format's 20 x 10.
    EXPECT_EQ(clip->StreamInfo().frame, QRect(QPoint(0, 0), QPoint(0, 0)));
    EXPECT_EQ(clip->ClipWidth(), kRleW);
    EXPECT_EQ(clip->ClipHeight(), kRleH);
    // The stream format is returned byte for byte, palette included.
    EXPECT_EQ(clip->StreamFormat(), RleBitmapFormat());
    // Jumps back and forth reach delta frames whose pictures depend on earlier chunks, with only
    // frame 0 marked as a key frame.
    for (int n : {0, 1, 2, 3, 4, 3, 1, 4, 0, 2}) {
        const QImage frame = clip->Frame(n);
        ASSERT_EQ(frame.format(), QImage::Format_Indexed8) << "frame " << n;
        EXPECT_EQ(frame.colorCount(), 16) << "frame " << n;
        EXPECT_EQ(frame.color(1), qRgb(37, 247, 16));
        EXPECT_TRUE(SamePixels(expected[size_t(n)], Argb(frame))) << "frame " << n;
    }
}

// ---------------------------------------------------------------------------------------------------

TEST(AviPeriod, RoundsScaleOverRateAndTakesATenthOfTheScaleWithoutARate)
{
    struct Case {
        uint32_t scale, rate, period;
    };
    // Period is 1000 * scale / rate, rounded: 1/15 gives 66.7, then 67; 1/2000 gives 0.5, then 1;
    // 1/2001 gives 0. With rate 0 it is scale / 10 cut down, so 400 gives 40 and 9 gives 0. 1000 *
    // UINT32_MAX would overflow 32 bits, yet the result is UINT32_MAX.
    const Case cases[] = {
        {1, 25, 40},   {1, 15, 67},        {400, 0, 40},          {1, 30, 33}, {1001, 30000, 33},
        {2, 3, 667},   {1, 2000, 1},       {1, 2001, 0},          {0, 0, 0},   {9, 0, 0},
        {0, 25, 0},    {UINT32_MAX, 1, UINT32_MAX}, {UINT32_MAX, 0, UINT32_MAX / 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AviFramePeriod(c.scale, c.rate), c.period) << c.scale << "/" << c.rate;
}

TEST(AviPeriod, NextIntervalKeepsTheRateWithTheStepsTimeIncluded)
{
    struct Case {
        uint32_t period;
        int64_t elapsed;
        int current, next;
    };
    // With a nonzero period, the next interval is the period minus the time the step took: 40 - 15
    // = 25, and 40 - 39 = 1. Once the step took the whole period or more, the full period comes
    // back. A zero period returns the current interval, and a huge period stops at INT_MAX.
    const Case cases[] = {
        {40, 0, 100, 40}, {40, 15, 100, 25}, {40, 39, 7, 1},    {40, 40, 100, 40},
        {40, 90, 3, 40},  {0, 0, 100, 100},  {0, 12, 55, 55},   {UINT32_MAX, 0, 100, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AviNextInterval(c.period, c.elapsed, c.current), c.next)
            << c.period << " " << c.elapsed << " " << c.current;
}

TEST_F(AviClip, PeriodComesFromTheStoredRateAndScaleAndSetsTheTimer)
{
    struct Case {
        uint32_t scale, rate, period;
        int interval;
    };
    const Case cases[] = {
        {1, 25, 40, 40}, {1, 15, 67, 67}, {400, 0, 40, 40}, {5, 0, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << "/" << c.rate);
        // Each case rewrites "rate.avi" from the unchanged mpeg4 clip, so only that case's scale
        // and rate differ.
        const QString path = PatchedClip(mpeg4_, QStringLiteral("rate.avi"), {{kScale, c.scale}, {kRate, c.rate}});
        const auto clip = Open(path);
        EXPECT_EQ(clip->StreamInfo().scale, c.scale);
        EXPECT_EQ(clip->StreamInfo().rate, c.rate);
        EXPECT_EQ(clip->FramePeriod(), c.period);
        EXPECT_EQ(clip->TimerInterval(), c.interval);
        // FFmpeg times such a stream by its own guess; the frames stay the same.
        EXPECT_TRUE(SamePixels(mpeg4Frames_[7], Argb(clip->Frame(7))));
    }
}

// ---------------------------------------------------------------------------------------------------

TEST(AviIndex, IsClampedWhileLoadedAndKeptButNotClampedWhileClosed)
{
    // 250 frames with a key frame every 50, small enough to build quickly, but with an index range
    // worth clamping.
    const QString path = TestClip(QStringLiteral("long.avi"), {"-c:v", "mpeg4", "-g", "50"}, 250, 16, 16);
    const auto clip = Open(path);
    ASSERT_EQ(clip->FrameCount(), 250);
    int changes = 0;
    clip->SetOnChange([&](TGraphic&) { ++changes; });
    struct Case {
        int set, index, changes;
    };
    // 1000 is clamped to 249 and fires a change. Setting 1000 again, or 0 after -5 was clamped to
    // 0, leaves the index where it is and fires nothing, so a change only comes when the clamped
    // index moves.
    const Case cases[] = {{1000, 249, 1}, {1000, 249, 1}, {-5, 0, 2}, {0, 0, 2}, {120, 120, 3}, {249, 249, 4}};
    for (const Case& c : cases) {
        clip->SetIndex(c.set);
        EXPECT_EQ(clip->Index(), c.index) << c.set;
        EXPECT_EQ(clip->FrameIndex(), c.index) << c.set;
        EXPECT_EQ(changes, c.changes) << c.set;
    }

    // What Draw shows is frame Index, stretched into the rectangle.
    QImage canvas(32, 32, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        clip->Draw(painter, canvas.rect());
    }
    QImage expected(32, 32, QImage::Format_RGB32);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The expected picture is the current frame, drawn with smooth scaling into the same 32 x
        // 32 rectangle.
        painter.drawImage(expected.rect(), clip->Frame(249));
    }
    EXPECT_TRUE(SamePixels(Argb(expected), Argb(canvas)));
    // The canvas must also differ from frame 0, so drawing the first frame cannot pass.
    EXPECT_FALSE(SamePixels(Argb(clip->Frame(0)).scaled(32, 32), Argb(canvas), 8));

    // Closing empties the clip but keeps the index, and later SetIndex calls store values as
    // given, 1000 and -5 included.
    clip->CloseClip();
    EXPECT_FALSE(clip->Loaded());
    EXPECT_TRUE(clip->Empty());
    EXPECT_EQ(clip->FrameCount(), 0);
    EXPECT_EQ(clip->Width(), 0);
    EXPECT_EQ(clip->Height(), 0);
    EXPECT_EQ(clip->Index(), 249);
    EXPECT_TRUE(clip->Frame(0).isNull());
    clip->SetIndex(1000);
    EXPECT_EQ(clip->Index(), 1000);
    clip->SetIndex(-5);
    EXPECT_EQ(clip->Index(), -5);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        clip->Draw(painter, canvas.rect());
    }
    // With no clip loaded, Draw paints nothing and the canvas stays black.
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(20, 20), qRgb(0, 0, 0));
}

TEST(AviPlayback, StepFrameWrapsAndTheTimerPlaysTheFramesInOrder)
{
    const QString path = TestClip(QStringLiteral("three.avi"), {"-c:v", "mjpeg"}, 3, 16, 16);
    const auto clip = Open(path);
    ASSERT_EQ(clip->FrameCount(), 3);
    std::vector<int> shown;
    clip->SetOnChange([&](TGraphic& g) { shown.push_back(g.FrameIndex()); });
    // Four steps from 0 go 1, 2, then wrap to 0, then 1.
    for (int i = 0; i < 4; ++i)
        clip->StepFrame();
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_FALSE(clip->Animated());  // a step outside playback starts nothing

    // Going back to 0 first makes playback show 1, 2, 0, 1, 2.
    clip->SetIndex(0);
    shown.clear();
    QEventLoop loop;
    clip->SetOnChange([&](TGraphic& g) {
        shown.push_back(g.FrameIndex());
        // Quitting after five changes ends the wait as soon as enough frames have played.
        if (shown.size() == 5)
            loop.quit();
    });
    clip->StartPlayback();
    EXPECT_TRUE(clip->Animated());
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a guard, not a measurement
    loop.exec();
    // Playback is still running when the loop ends, so only StopPlayback ends it.
    EXPECT_TRUE(clip->Animated());
    clip->StopPlayback();
    EXPECT_FALSE(clip->Animated());
    // Fewer than five entries means the guard timer ended the loop first.
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 5), (std::vector<int>{1, 2, 0, 1, 2}));
}

TEST(AviPlayback, ClosingTheClipFromTheChangeHandlerStopsThePlayback)
{
    const QString path = TestClip(QStringLiteral("three.avi"), {"-c:v", "mjpeg"}, 3, 16, 16);
    const auto clip = Open(path);
    clip->StartPlayback();
    clip->SetOnChange([&](TGraphic&) { clip->CloseClip(); });
    // The step moves to frame 1 and calls the handler, which closes the clip while playback runs.
    clip->StepFrame();
    EXPECT_FALSE(clip->Loaded());
    EXPECT_FALSE(clip->Animated());
    EXPECT_EQ(clip->Index(), 1);
    // A closed clip has no frames, so starting playback changes nothing.
    clip->StartPlayback();  // nothing to play
    EXPECT_FALSE(clip->Animated());
}

TEST_F(AviClip, SecondLoadClosesTheFirstClipAndStopsItsPlayback)
{
    const QString three = TestClip(QStringLiteral("three.avi"), {"-c:v", "mjpeg"}, 3, 16, 16);
    TAVIGraphic clip;
    clip.LoadFromFile(mpeg4_);
    clip.SetIndex(8);
    clip.StartPlayback();
    ASSERT_TRUE(clip.Animated());
    int changes = 0;
    clip.SetOnChange([&](TGraphic&) { ++changes; });
    // Loading stops the running playback, resets the index from 8 to 0, and fires one change.
    clip.LoadFromFile(three);
    EXPECT_FALSE(clip.Animated());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(clip.FrameCount(), 3);
    EXPECT_EQ(clip.Width(), 16);
    EXPECT_EQ(clip.Index(), 0);
    EXPECT_TRUE(SamePixels(FfmpegFrames(three, 16, 16)[0], Argb(clip.Frame(0))));
}

// ---------------------------------------------------------------------------------------------------

TEST_F(AviClip, LoadErrorsLeaveTheClipClosed)
{
    const QString dir = CodecDir(QStringLiteral("avi"));
    const QString garbage = dir + QStringLiteral("/garbage.avi");
    WriteFile(garbage, QByteArray("This is no clip at all, only some text.\n").repeated(20));
    const QString wave = Ffmpeg(dir + QStringLiteral("/sound.wav"), {"-f", "lavfi", "-i", "sine=d=0.2"}, {});
    const QString soundOnly = Ffmpeg(dir + QStringLiteral("/sound.avi"), {"-f", "lavfi", "-i", "sine=d=0.2"},
                                     {"-c:a", "pcm_s16le"});
    const QString missing = dir + QStringLiteral("/missing.avi");
    // 200 bytes leaves the file cut off inside its headers.
    QByteArray truncated = ReadFile(mpeg4_).left(200);
    const QString cut = dir + QStringLiteral("/cut.avi");
    WriteFile(cut, truncated);
    QByteArray unknown = ReadFile(mpeg4_);
    // 16 bytes into the format body is the compression code. Replacing it and the stream handler
    // with the same unknown tag leaves the file well formed but with no decoder for it.
    const qsizetype strf = unknown.indexOf("strf") + 8;
    PutU32At(unknown, strf + 16, Tag("ZZZZ"));
    PutU32At(unknown, StreamHeaderAt(unknown) + kHandler, Tag("ZZZZ"));
    const QString noDecoder = dir + QStringLiteral("/unknown-codec.avi");
    WriteFile(noDecoder, unknown);
    // A DV stream of the first kind ("iavs"): FFmpeg finds video in it, but there is no video stream header.
    const QString interleavedDv =
        PatchedClip(mpeg4_, QStringLiteral("iavs.avi"), {{kType, Tag("iavs")}, {kHandler, Tag("dvsd")}});

    struct Case {
        QString path;
        QString message;
    };
    // Each failure reports the problem it meets first. A WAVE file, text and a cut file do not
    // open at all; a sound-only clip has no video stream; an unknown codec fails at the first
    // frame; and "iavs" has no video stream header.
    const Case cases[] = {
        {QString(), QStringLiteral("Empty image file name.")},
        {missing, QStringLiteral("Cannot open AVI file %1.").arg(missing)},
        {garbage, QStringLiteral("Cannot open AVI file %1.").arg(garbage)},
        {wave, QStringLiteral("Cannot open AVI file %1.").arg(wave)},
        {cut, QStringLiteral("Cannot open AVI file %1.").arg(cut)},
        {soundOnly, QStringLiteral("Cannot get AVI file stream.")},
        {noDecoder, QStringLiteral("Cannot open AVI frame.")},
        {interleavedDv, QStringLiteral("Cannot get AVI stream info")},
    };
    // One object is reused, and each case first loads the good clip and starts playback, so every
    // failure is shown to close a clip that was loaded and playing.
    TAVIGraphic clip;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        clip.LoadFromFile(mpeg4_);
        clip.StartPlayback();
        EXPECT_EQ(LoadError(clip, c.path), c.message);
        EXPECT_FALSE(clip.Loaded());
        EXPECT_FALSE(clip.Animated());
        EXPECT_TRUE(clip.Empty());
        EXPECT_EQ(clip.FrameCount(), 0);
        EXPECT_TRUE(clip.Frame(0).isNull());
    }
    // The same message appears when the bytes come from memory instead of a file.
    EXPECT_EQ(LoadGraphicError<TAVIGraphic>(ReadFile(soundOnly)), QStringLiteral("Cannot get AVI file stream."));
}

TEST_F(AviClip, SizeIsCheckedAgainstThePixelLimitBeforeDecoding)
{
    // The limit is one pixel below 64 x 48 = 3072; it is set back to 0 right after each load.
    SetMaxPixels(kW * kH - 1);
    TAVIGraphic clip;
    const QString message = LoadError(clip, mpeg4_);
    SetMaxPixels(0);
    EXPECT_NE(message.indexOf(QStringLiteral("more than the limit")), -1) << message.toStdString();
    EXPECT_FALSE(clip.Loaded());
    // A frame rectangle larger than the frames counts, as the clip's size.
    const QString wide = PatchedClip(mpeg4_, QStringLiteral("wide.avi"), {{kRectRightBottom, 30000 | 30000u << 16}});
    SetMaxPixels(100'000'000);
    const QString wideMessage = LoadError(clip, wide);
    SetMaxPixels(0);
    EXPECT_NE(wideMessage.indexOf(QStringLiteral("30000 x 30000")), -1) << wideMessage.toStdString();
    // A rectangle that does not start at 0 gives its own width and height.
    const auto moved = Open(PatchedClip(mpeg4_, QStringLiteral("moved.avi"),
                                        {{kRectLeftTop, 4 | 2u << 16}, {kRectRightBottom, 36 | 26u << 16}}));
    EXPECT_EQ(moved->ClipWidth(), 32);
    EXPECT_EQ(moved->ClipHeight(), 24);
    EXPECT_EQ(moved->Frame(0).size(), QSize(kW, kH));
}

TEST_F(AviClip, LoadsThroughTheFormatTableFromAFileOrAStreamPosition)
{
    const FormatDescriptor* format = FormatOfExtension(QStringLiteral("avi"));
    ASSERT_NE(format, nullptr);
    // The table's reader for ".avi" is this class itself; the check compares addresses, not names.
    EXPECT_EQ(&format->readerClass, &TAVIGraphic::StaticClass());
    EXPECT_FALSE(format->inContainer);
    EXPECT_EQ(format->readerClass.create()->Kind(), TGraphicKind::Clip);

    // The formats are registered before TPictureEx loads, so the picture finds the AVI reader by
    // the file's extension.
    RegisterFormats();
    TPictureEx picture;
    picture.LoadFromFile(mpeg4_);
    auto* clip = dynamic_cast<TAVIGraphic*>(picture.Graphic());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->FrameCount(), kFrames);
    EXPECT_TRUE(SamePixels(mpeg4Frames_[4], Argb(clip->Frame(4))));

    // From the middle of a stream: the clip is the rest of it.
    const QByteArray before("Bytes of whatever comes before the clip.\n");
    QBuffer buffer;
    buffer.setData(before + ReadFile(mpeg4_));
    buffer.open(QIODevice::ReadOnly);
    // Reading starts at the stream's current position, so the prefix is skipped and the clip
    // begins with the RIFF header.
    buffer.seek(before.size());
    TAVIGraphic streamed;
    streamed.LoadFromStream(buffer);
    EXPECT_EQ(streamed.FrameCount(), kFrames);
    for (int n : {11, 2})
        EXPECT_TRUE(SamePixels(mpeg4Frames_[size_t(n)], Argb(streamed.Frame(n)))) << "frame " << n;
}
