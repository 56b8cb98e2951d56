// Animated cursors built here from RIFF chunks around cursors that ImageMagick writes: frames,
// timing, the header and info entries, damaged files, and rendering a chosen frame from the command
// line.

#include "codecs/AniGraphic.h"
#include "codecs/CursorGraphic.h"
#include "codecs/Formats.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include "codecs/CursorTestSupport.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPainter>
#include <QTimer>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Every refused animated cursor gives this one message, whatever the damage, so the damaged-file
// cases and the broken-first-frame check compare against it exactly.
const QString kAniError = QStringLiteral("Animated icon image is not valid");

// The three frame cursors are made once for the whole suite and shared through the static
// cursors_. The index in cursors_ is the frame number the tests expect to see.
class AnimatedCursor : public ::testing::Test {
protected:
    // Runs once before the first test. Each frame is a 32 x 32 transparent cursor with a rectangle
    // whose x range moves 8 pixels per frame: frame 0 covers x 2..9, frame 1 covers 10..17 and
    // frame 2 covers 18..25, all at y 2..29. The frames differ in both colour and place, so a
    // pixel comparison shows which frame was drawn.
    static void SetUpTestSuite()
    {
        const QString dir = CodecDir(QStringLiteral("ani"));
        const char* colours[] = {"red", "lime", "blue"};
        for (int i = 0; i < 3; ++i) {
            const QString path = dir + QStringLiteral("/frame%1.cur").arg(i);
            cursors_.push_back(ImageMagickCursor(
                path, {QStringLiteral("-size"), QStringLiteral("32x32"), QStringLiteral("xc:none"), QStringLiteral("-fill"),
                       QLatin1String(colours[i]), QStringLiteral("-draw"), QStringLiteral("rectangle %1,2 %2,29").arg(2 + i * 8).arg(9 + i * 8)}));
        }
    }

    // Builds a header of three frames and three steps with width and height 0, so the size comes
    // from the first frame, and the given display rate. The extra chunks in `more`, such as a rate
    // or seq chunk, sit between the header and the frame list.
    static QByteArray ThreeFrames(const QByteArray& more = {}, uint32_t rate = 10)
    {
        return Riff(Anih(3, 3, 0, 0, rate) + more + Frames(cursors_));
    }

    // What Draw shows of the current frame on a canvas of the given size and colour.
    static QImage Drawn(const TAniGraphic& ani, QSize size = {32, 32}, QRect rect = {0, 0, 32, 32}, QRgb ground = qRgb(90, 90, 90))
    {
        // The canvas is filled with the ground colour first, so any pixel Draw leaves alone reads
        // back as exactly that colour.
        QImage canvas(size, QImage::Format_ARGB32);
        canvas.fill(ground);
        // The painter is ended before the canvas is returned, so the image handed back is not one
        // still being painted on.
        QPainter painter(&canvas);
        ani.Draw(painter, rect);
        painter.end();
        return canvas;
    }

    // The reference picture for a frame is what TCursorGraphic alone makes of that frame's cursor
    // file. Each animated frame must match it pixel for pixel.
    static QImage CursorShown(int frame) { return ImageOf(LoadGraphic<TCursorGraphic>(cursors_[size_t(frame)])->Bitmap()); }

    static inline std::vector<QByteArray> cursors_;
};

}  // namespace

TEST_F(AnimatedCursor, ShowsEachFrameAsTheCursorItHolds)
{
    auto ani = LoadGraphic<TAniGraphic>(ThreeFrames());
    EXPECT_FALSE(ani->Empty());
    EXPECT_EQ(ani->FrameCount(), 3);
    // After loading, the first frame is already the current one. Animation stays off until
    // SetAnimated(true).
    EXPECT_EQ(ani->FrameIndex(), 0);
    EXPECT_FALSE(ani->Animated());
    // The header gives no size: the first frame's directory does.
    EXPECT_EQ(ani->Width(), 32);
    EXPECT_EQ(ani->Height(), 32);
    // The order 0, 2, 1 jumps backwards and forwards, so the test checks random access and not
    // only stepping ahead.
    for (int frame : {0, 2, 1}) {
        SCOPED_TRACE(frame);
        ani->SetFrameIndex(frame);
        EXPECT_EQ(ani->FrameIndex(), frame);
        EXPECT_TRUE(SamePixels(CursorShown(frame), Drawn(*ani)));
    }
    // The counter is attached only after the loop, so it counts just the calls below. The -1 and 3
    // are out of range and are ignored, and 1 is already current, so none of them may fire a
    // change.
    int changes = 0;
    ani->SetOnChange([&changes](TGraphic&) { ++changes; });
    for (int index : {-1, 3, 1})  // outside the frames, or already shown
        ani->SetFrameIndex(index);
    EXPECT_EQ(ani->FrameIndex(), 1);
    EXPECT_EQ(changes, 0);
}

TEST_F(AnimatedCursor, ReadsHeaderListsAndInfoEntries)
{
    // An over-long header is read up to its nine fields; odd-sized text entries carry a pad byte.
    const QByteArray longHeader = Chunk("anih", U32s({44, 3, 3, 32, 32, 0, 1, 7, 1, 0xDEAD, 0xBEEF}));
    // Both entries have odd sizes, five and nine bytes with their NULs, so each is followed by a
    // pad byte. Title and Artist come back without the trailing NUL.
    const QByteArray info = List("INFO", Chunk("INAM", QByteArray("Spin\0", 5)) + Chunk("IART", QByteArray("A. Artist\0", 10)));
    // The INFO list comes before the header, and an unknown three-byte junk chunk sits among the
    // known ones. The reader has to skip both by their sizes and stay aligned on the pad byte.
    const QByteArray file = Riff(info + longHeader + Chunk("rate", U32s({5, 10, 20})) + Chunk("seq ", U32s({2, 0, 1})) +
                                 Chunk("junk", QByteArray(3, 'x')) + Frames(cursors_));
    const auto ani = LoadGraphic<TAniGraphic>(file);
    EXPECT_EQ(ani->Title(), "Spin");
    EXPECT_EQ(ani->Artist(), "A. Artist");
    // Fields are read in order after the size word: frames 3, steps 3, width 32, height 32, bit
    // count 0, planes 1, display rate 7, flags 1. The two extra words after these are ignored.
    EXPECT_EQ(ani->Header().frameCount, 3u);
    EXPECT_EQ(ani->Header().displayRate, 7u);
    EXPECT_EQ(ani->Header().flags, 1u);
    EXPECT_EQ(ani->Rates(), (std::vector<uint32_t>{5, 10, 20}));
    EXPECT_EQ(ani->Sequence(), (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(ani->FrameCount(), 3);
    // Saving writes back exactly the bytes that were loaded, including the over-long header, the
    // junk chunk and the chunk order.
    EXPECT_EQ(SaveCodec(*ani), file);
}

TEST_F(AnimatedCursor, EachFrameStaysForItsRate)
{
    // Rates are in jiffies of 16 ms each: 10 gives 160, and the rate chunk's 5, 10, 20 give 80,
    // 160, 320. A display rate of 0 gives 100 ms per frame. A 0 entry in the rate chunk falls back
    // to the display rate: with display rate 2 and entries 0, 3, 0 the delays are 32, 48, 32.
    const struct {
        const char* name;
        QByteArray rate;
        uint32_t displayRate;
        std::vector<int> delays;
    } cases[] = {
        {"display rate 10", {}, 10, {160, 160, 160}},
        {"display rate 0", {}, 0, {100, 100, 100}},
        {"rate chunk", Chunk("rate", U32s({5, 10, 20})), 10, {80, 160, 320}},
        {"rate of 0 falls back", Chunk("rate", U32s({0, 3, 0})), 2, {32, 48, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ani = LoadGraphic<TAniGraphic>(ThreeFrames(c.rate, c.displayRate));
        for (int frame : {0, 1, 2}) {
            ani->SetFrameIndex(frame);
            // FrameDelay answers for any frame, while Interval answers for the current one.
            // Setting each frame first checks that the two agree.
            EXPECT_EQ(ani->FrameDelay(frame), c.delays[size_t(frame)]);
            EXPECT_EQ(ani->Interval(), c.delays[size_t(frame)]) << "frame " << frame;
        }
    }
}

TEST_F(AnimatedCursor, TimerStepsThroughTheFramesInFileOrder)
{
    // One jiffy per frame means a 16 ms delay, so the four changes arrive long before the 10 s
    // guard.
    auto ani = LoadGraphic<TAniGraphic>(ThreeFrames(Chunk("rate", U32s({1, 1, 1}))));
    std::vector<int> shown;
    QEventLoop loop;
    // The callback records the index after each change and stops the loop at the fourth. This
    // gives the order in which the timer moved through the frames.
    ani->SetOnChange([&](TGraphic& g) {
        shown.push_back(g.FrameIndex());
        if (shown.size() == 4)
            loop.quit();
    });
    ani->SetAnimated(true);
    EXPECT_TRUE(ani->Animated());
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a guard, not a measurement
    loop.exec();
    ani->SetAnimated(false);
    EXPECT_FALSE(ani->Animated());
    // This is an ASSERT, so the slice below never reads past a vector left short when the guard
    // timer ended the loop.
    ASSERT_GE(shown.size(), 4u);
    // With no seq chunk the steps follow file order. Starting from frame 0, the changes go 1, 2,
    // then wrap to 0 and come back to 1.
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 4), (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(AnimatedCursor, AssignCopiesThePictureAndWhetherItPlays)
{
    auto source = LoadGraphic<TAniGraphic>(ThreeFrames());
    source->SetFrameIndex(2);
    source->SetAnimated(true);
    TAniGraphic copy;
    // Assign copies the file and whether it plays, but not the current frame. The copy starts at 0
    // even though the source shows frame 2.
    copy.Assign(source.get());
    EXPECT_TRUE(copy.Animated());
    EXPECT_EQ(copy.FrameCount(), 3);
    EXPECT_EQ(copy.FrameIndex(), 0);
    EXPECT_EQ(SaveCodec(copy), SaveCodec(*source));

    source->SetAnimated(false);
    TAniGraphic still;
    still.Assign(source.get());
    EXPECT_FALSE(still.Animated());

    // Assigning nothing empties the graphic. The frame index becomes -1, saving fails, and setting
    // a size throws.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.FrameIndex(), -1);
    EXPECT_EQ(SaveCodecError(copy), "Invalid stream format");
    EXPECT_THROW(copy.SetWidth(16), EInvalidGraphicOperation);
    EXPECT_THROW(copy.SetHeight(16), EInvalidGraphicOperation);
}

TEST_F(AnimatedCursor, DrawsOnceUnscaledAtTheTopLeftOfTheRectangle)
{
    auto ani = LoadGraphic<TAniGraphic>(ThreeFrames());
    const QRgb ground = qRgb(90, 90, 90);
    // The rectangle is 64 x 50 at (10, 20). The frame must appear once at its own 32 x 32 size at
    // that corner, neither stretched nor tiled.
    const QImage canvas = Drawn(*ani, {80, 80}, {10, 20, 64, 50}, ground);
    const QImage frame = CursorShown(0);
    EXPECT_TRUE(SamePixels(frame, canvas.copy(10, 20, 32, 32)));
    // (9, 20) is just left of the frame and (42, 20) is just right of it, at 10 + 32. (10, 52) is
    // just below it, and (73, 69) is inside the rectangle but beyond the cursor, so that part of
    // the rectangle stays untouched.
    for (QPoint outside : {QPoint(9, 20), QPoint(42, 20), QPoint(10, 52), QPoint(73, 69)})
        EXPECT_EQ(canvas.pixel(outside), ground) << outside.x() << "," << outside.y();

    // Transparent: the white around the cursor lets the canvas show.
    ani->SetTransparent(true);
    const QImage transparent = Drawn(*ani, {32, 32}, {0, 0, 32, 32}, ground);
    // (0, 0) is white around frame 0's rectangle, so it turns into the ground colour. (5, 10) is
    // inside the rectangle and keeps its colour. The last check makes sure that pixel is not
    // white, which would make the test prove nothing.
    EXPECT_EQ(transparent.pixel(0, 0), ground);
    EXPECT_EQ(transparent.pixel(5, 10), frame.pixel(5, 10));
    EXPECT_NE(frame.pixel(5, 10), qRgb(255, 255, 255));
}

TEST_F(AnimatedCursor, RefusesDamagedFiles)
{
    const QByteArray icon = Chunk("icon", cursors_[0]);
    // The cut offsets count a 12-byte RIFF header and a 44-byte anih chunk (8 + 36). Keeping 20
    // bytes of the frame list leaves its 8-byte header, "fram" and the icon chunk's 8-byte header,
    // which claims a whole cursor that is not there. 12 + 8 + 10 stops 10 bytes into the header's
    // 36.
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"rate of 8 bytes for 4 steps", Riff(Anih(4, 4) + Chunk("rate", U32s({1, 2})) + Frames({cursors_[0], cursors_[0], cursors_[0], cursors_[0]}))},
        {"sequence longer than the steps", Riff(Anih(1, 1) + Chunk("seq ", U32s({0, 0})) + Frames({cursors_[0]}))},
        {"no RIFF", QByteArray("RIFX") + ThreeFrames().mid(4)},
        {"no ACON", ThreeFrames().replace(8, 4, "AVI ")},
        {"empty", QByteArray()},
        {"frame not tagged icon", Riff(Anih(1, 1) + List("fram", Chunk("ICON", cursors_[0])))},
        {"fewer frames than the header says", Riff(Anih(4, 4) + Frames(cursors_))},
        {"no frame list", Riff(Anih(1, 1))},
        {"no header", Riff(Frames(cursors_))},
        {"frame size past the data", Riff(Anih(1, 1) + Chunk("LIST", "fram" + icon.left(8))).left(12 + 44 + 20)},
        {"frame cut short", Riff(Anih(1, 1) + List("fram", icon.left(icon.size() - 100)))},
        {"frame that is no icon", Riff(Anih(1, 1) + Frames({QByteArray(300, 'z')}))},
        {"header past the data", Riff(Anih(1, 1)).left(12 + 8 + 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadGraphicError<TAniGraphic>(c.data), kAniError);
    }
}

TEST_F(AnimatedCursor, RendersTheChosenFrameFromTheCommandLine)
{
    // Formats must be registered before TPictureEx can pick the class from the .ani extension.
    RegisterFormats();
    const QString dir = CodecDir(QStringLiteral("ani"));
    const QString file = dir + QStringLiteral("/three.ani");
    WriteFile(file, ThreeFrames());

    TPictureEx picture;
    picture.LoadFromFile(file);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TAniGraphic");

    const ProcessResult info = Cli({QStringLiteral("info"), file});
    EXPECT_NE(info.out.indexOf("frames: 3\n"), -1) << info.out.toStdString();
    // --frame counts from 1, so frame 1 must show cursor 0 and frame 3 must show cursor 2, the
    // last one.
    for (int frame : {1, 3}) {
        SCOPED_TRACE(frame);
        const QString out = dir + QStringLiteral("/frame%1.bmp").arg(frame);
        const ProcessResult r = Cli({QStringLiteral("render"), file, out, QStringLiteral("--frame"), QString::number(frame)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray bmp = ReadFile(out);
        const Raster written = ReadBitmapFile(reinterpret_cast<const uint8_t*>(bmp.constData()), size_t(bmp.size()));
        EXPECT_TRUE(SamePixels(CursorShown(frame - 1), ImageOf(written)));
    }
}

// Header sizes bigger and smaller than the 32 x 32 frames. The rectangle's size is ignored and the
// header size is drawn at the rectangle's corner. With 48 x 40, canvas pixel (40, 14) is at (36,
// 10) past the cursor, so it is white, or ground when transparent. With 20 x 24 the cursor is cut
// off at 20 columns.
TEST_F(AnimatedCursor, HeaderSizeFramesTheCursorOnWhite)
{
    const QRgb ground = qRgb(90, 90, 90), white = qRgb(255, 255, 255);
    const QImage frame = CursorShown(0);
    for (QSize size : {QSize(48, 40), QSize(20, 24)}) {
        for (bool transparent : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(transparent).toStdString());
            auto ani = LoadGraphic<TAniGraphic>(Riff(Anih(3, 3, uint32_t(size.width()), uint32_t(size.height())) + Frames(cursors_)));
            ASSERT_EQ(QSize(ani->Width(), ani->Height()), size);
            ani->SetTransparent(transparent);
            const QImage canvas = Drawn(*ani, {64, 64}, {4, 4, 10, 10}, ground);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const int px = x - 4, py = y - 4;
                    QRgb expected = ground;
                    if (px >= 0 && py >= 0 && px < size.width() && py < size.height())
                        expected = px < 32 && py < 32 ? frame.pixel(px, py) : white;
                    if (transparent && expected == white)
                        expected = ground;
                    ASSERT_EQ(canvas.pixel(x, y), expected) << x << "," << y;
                }
        }
    }
}

TEST_F(AnimatedCursor, DecodesFramesWhenShownAndShowsNothingForABrokenOne)
{
    // The third frame's image header is sound but its pixels are missing.
    const QByteArray broken = cursors_[2].left(22 + 40 + 100);
    auto ani = LoadGraphic<TAniGraphic>(Riff(Anih(3, 3) + Frames({cursors_[0], cursors_[1], broken})));
    // Loading decodes only the first frame, so a broken third frame still loads. Selecting it
    // decodes it, gives an empty icon and draws nothing.
    ani->SetFrameIndex(2);
    EXPECT_EQ(ani->FrameIndex(), 2);
    EXPECT_TRUE(ani->Icon().IsEmpty());
    const QRgb ground = qRgb(90, 90, 90);
    EXPECT_EQ(Drawn(*ani, {32, 32}, {0, 0, 32, 32}, ground).pixel(16, 16), ground);
    // A good frame shown after the broken one still decodes and draws correctly.
    ani->SetFrameIndex(1);
    EXPECT_TRUE(SamePixels(CursorShown(1), Drawn(*ani)));
    // The first frame is shown by the load itself, so a broken one refuses the file.
    EXPECT_EQ(LoadGraphicError<TAniGraphic>(Riff(Anih(2, 2) + Frames({broken, cursors_[0]}))), kAniError);
}
