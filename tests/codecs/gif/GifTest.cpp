// GIF: animations written by ImageMagick and gifsicle read with every frame and extension and composed
// as ImageMagick composes them; everything the program writes read back by giflib, ImageMagick and
// gifsicle with the pixels written; the optimisation passes; damaged files and the error texts.

#include "codecs/Formats.h"
#include "codecs/gif/GifImage.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include "codecs/gif/GifTestSupport.h"
#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <memory>

using namespace vantoric;
using namespace vantoric::test;

namespace {

const QString kGifError = QStringLiteral("Cannot load image. Invalid or unexpected GIF image format.");

QString Dir()
{
    return CodecDir(QStringLiteral("gif"));
}

QString Path(const QString& name)
{
    return Dir() + u'/' + name;
}

// Transparent pixels compare by alpha alone.
::testing::AssertionResult SameComposition(const QImage& expected, const QImage& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "size differs";
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb e = expected.pixel(x, y), a = actual.pixel(x, y);
            const bool et = qAlpha(e) == 0, at = qAlpha(a) == 0;
            if (et != at || (!et && (e & 0xFFFFFF) != (a & 0xFFFFFF)))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << a << ", expected " << e;
        }
    return ::testing::AssertionSuccess();
}

// Frame i as colours on its own rectangle, transparent pixels with alpha 0.
QImage FrameColours(const TGIFImage& gif, int i)
{
    const TGIFFrame& f = gif.Frame(i);
    const GifColorTable& table = gif.ColorTableOf(i);
    QImage image(f.width, f.height, QImage::Format_ARGB32);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int p = f.Pixel(x, y);
            image.setPixel(x, y, p == f.TransparentIndex() ? 0u : table.at(size_t(p)) | 0xFF000000u);
        }
    return image;
}

// Small GIFs made with ImageMagick, used as frames by gifsicle.
struct ToolFrames {
    QString base, small, yellow;
    ToolFrames()
    {
        base = Path("base.gif");
        small = Path("small.gif");
        yellow = Path("yellow.gif");
        RunTool("convert", {"-size", "20x14", "xc:red", "-fill", "blue", "-draw", "rectangle 2,2 8,8", base});
        RunTool("convert", {"-size", "6x5", "xc:green", "-fill", "white", "-draw", "rectangle 0,0 2,1", "-draw",
                         "point 5,4", "-transparent", "white", small});
        RunTool("convert", {"-size", "7x4", "xc:yellow", "-fill", "navy", "-draw", "point 1,1", yellow});
    }
};

// An animation over all disposal methods, with offsets, transparency, a comment and a loop count.
QString DisposalAnimation(const QString& name, const QStringList& extra = {})
{
    static const ToolFrames f;
    const QString out = Path(name);
    QStringList args{"--logical-screen", "20x14", "--loopcount=3", "--comment", "made by gifsicle"};
    args << extra;
    args << "-d" << "10" << "--disposal" << "none" << f.base;
    args << "--disposal" << "previous" << "--position" << "3,2" << f.small;
    args << "--disposal" << "background" << "--position" << "10,6" << f.yellow;
    args << "--disposal" << "background" << "--position" << "9,5" << f.small;
    args << "--disposal" << "asis" << "--position" << "1,1" << f.small;
    args << "-d" << "7" << "--disposal" << "none" << "--position" << "12,1" << f.yellow;
    args << "-o" << out;
    RunTool("gifsicle", args);
    return out;
}

// The frames ImageMagick composes from a GIF (-coalesce).
std::vector<QImage> Coalesced(const QString& gif)
{
    const QString pattern = gif + QStringLiteral("-c%d.pam");
    RunTool("convert", {gif, "-coalesce", pattern});
    std::vector<QImage> frames;
    for (int i = 0;; ++i) {
        const QString name = gif + QStringLiteral("-c%1.pam").arg(i);
        if (!QFile::exists(name))
            break;
        frames.push_back(ParseNetpbm(ReadFile(name)));
        QFile::remove(name);
    }
    return frames;
}

// A palette raster of `bits` bits whose pixel (x, y) is index(x, y) into `palette`.
Raster PaletteRaster(int width, int height, int bits, std::vector<QRgb> palette, const std::function<int(int, int)>& index)
{
    Raster r(width, height, bits);
    r.Palette() = std::move(palette);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            r.SetIndex(x, y, index(x, y));
    return r;
}

std::vector<QRgb> RampPalette(int n)
{
    std::vector<QRgb> p;
    for (int i = 0; i < n; ++i)
        p.push_back(qRgb(i * 37 % 256, 255 - i, i * 11 % 256));
    return p;
}


// A 12 x 10 animation for the optimisation passes: a full first frame, then frames that repeat
// much of what is already shown, one with its own table, one restore-to-previous, one that adds
// nothing visible, with delays on all.
std::unique_ptr<TGIFImage> CraftedAnimation()
{
    auto gif = std::make_unique<TGIFImage>();
    gif->GlobalColorTable() = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                               qRgb(255, 255, 0), qRgb(9, 9, 9), qRgb(200, 200, 200), qRgb(1, 2, 3)};
    auto bg = [](int x, int y) { return (x / 3 + y / 2) % 4; };
    TGIFFrame f0 = MakeFrame(0, 0, 12, 10, bg);
    f0.SetDelay(10);
    f0.extensions.insert(f0.extensions.begin(), std::make_unique<TGIFAppExtNSLoop>());
    f0.extensions.push_back(TGIFRawExtension::Comment("first"));
    gif->Add(std::move(f0));
    // Same as the screen except a 2 x 2 block of yellow: merge leaves the block, crop cuts to it.
    TGIFFrame f1 = MakeFrame(0, 0, 12, 10, [&](int x, int y) { return x >= 5 && x < 7 && y >= 4 && y < 6 ? 4 : bg(x, y); });
    f1.SetDelay(20);
    gif->Add(std::move(f1));
    // Its own table, restore to previous, drawn over part of the screen.
    TGIFFrame f2 = MakeFrame(2, 1, 5, 4, [](int x, int y) { return (x + y) % 3; });
    f2.localColorTable = {qRgb(10, 20, 30), qRgb(255, 0, 0), qRgb(40, 50, 60)};
    f2.SetDelay(5);
    f2.SetDisposal(dmPrevious);
    gif->Add(std::move(f2));
    // Transparent everywhere: adds nothing; crop removes it and its delay goes to the frame before.
    TGIFFrame f3 = MakeFrame(3, 3, 4, 4, [](int, int) { return 7; });
    f3.SetDelay(30);
    f3.SetTransparentIndex(7);
    gif->Add(std::move(f3));
    // A transparent frame whose transparent colour is never used, with a comment.
    TGIFFrame f4 = MakeFrame(6, 5, 6, 5, [](int x, int y) { return x == y ? 6 : 5; });
    f4.SetDelay(15);
    f4.SetTransparentIndex(3);
    f4.extensions.push_back(TGIFRawExtension::Comment("fourth"));
    gif->Add(std::move(f4));
    return gif;
}

std::vector<QImage> Compositions(const TGIFImage& gif)
{
    std::vector<QImage> out;
    for (int i = 0; i < gif.FrameCount(); ++i)
        out.push_back(gif.ComposedFrame(i));
    return out;
}

}  // namespace

TEST(GifReader, ReadsEveryFrameAndExtensionOfGifsicleFiles)
{
    const QString file = DisposalAnimation("disposal.gif");
    auto gif = LoadGraphicFile<TGIFImage>(file);
    ASSERT_EQ(gif->FrameCount(), 6);
    EXPECT_EQ(gif->Width(), 20);
    EXPECT_EQ(gif->Height(), 14);
    EXPECT_EQ(gif->LoopCount(), 3);
    const int disposals[] = {dmNone, dmPrevious, dmBackground, dmBackground, dmNoDisposal, dmNone};
    const QRect rects[] = {{0, 0, 20, 14}, {3, 2, 6, 5}, {10, 6, 7, 4}, {9, 5, 6, 5}, {1, 1, 6, 5}, {12, 1, 7, 4}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gif->Frame(i).Disposal(), disposals[i]);
        EXPECT_EQ(gif->Frame(i).Rect(), rects[i]);
        EXPECT_EQ(gif->Frame(i).Delay(), i == 5 ? 7 : 10);
    }
    EXPECT_GE(gif->Frame(1).TransparentIndex(), 0);
    EXPECT_LT(gif->Frame(0).TransparentIndex(), 0);
    bool comment = false;
    for (const auto& e : gif->Frame(0).extensions)
        if (e->Kind() == TGIFExtensionKind::Comment)
            comment = static_cast<const TGIFRawExtension&>(*e).Data() == "made by gifsicle";
    EXPECT_TRUE(comment);
}

TEST(GifReader, ComposedFramesEqualImageMagickCoalesce)
{
    // gifsicle plain and interlaced; ImageMagick with a local colour table on every frame but the first.
    const ToolFrames f;
    const QString gradient = Path("gradient.gif");
    RunTool("convert", {"-size", "5x4", "gradient:green-yellow", gradient});
    const QString local = Path("compose-local.gif");
    RunTool("convert", {"-dispose", "none", "-delay", "10", f.base, "-dispose", "previous", "-page", "+3+2", f.small,
                     "-dispose", "background", "-page", "+10+6", gradient, "-dispose", "none", "-page", "+1+1",
                     f.small, "-page", "+12+1", f.yellow, local});
    const QString files[] = {
        DisposalAnimation("compose.gif"),
        DisposalAnimation("compose-interlaced.gif", {"--interlace"}),
        local,
    };
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        auto gif = LoadGraphicFile<TGIFImage>(file);
        const std::vector<QImage> expected = Coalesced(file);
        ASSERT_EQ(int(expected.size()), gif->FrameCount());
        for (int i = 0; i < gif->FrameCount(); ++i)
            EXPECT_TRUE(SameComposition(expected[size_t(i)], gif->ComposedFrame(i))) << "frame " << i;
    }
    auto interlaced = LoadGraphicFile<TGIFImage>(files[1]);
    EXPECT_TRUE(interlaced->Frame(0).interlaced);
    auto withTables = LoadGraphicFile<TGIFImage>(files[2]);
    EXPECT_GT(withTables->Frame(1).LocalColorTableSize(), 0);
}

TEST(GifReader, ImageMagickAnimationWithLocalTablesAndDelays)
{
    const QString file = Path("im-anim.gif");
    RunTool("convert", {"-delay", "25", "-size", "9x7", "gradient:red-blue", "-delay", "40", "-size", "9x7",
                     "gradient:green-yellow", "-loop", "0", "-comment", "by convert", file});
    auto gif = LoadGraphicFile<TGIFImage>(file);
    ASSERT_EQ(gif->FrameCount(), 2);
    EXPECT_EQ(gif->LoopCount(), 0);
    EXPECT_EQ(gif->Frame(0).Delay(), 25);
    EXPECT_EQ(gif->Frame(1).Delay(), 40);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(SamePixels(DecodeWithImageMagick(file + QStringLiteral("[%1]").arg(i)), FrameColours(*gif, i)));
}

TEST(GifReader, LoadsThroughThePictureByExtension)
{
    RegisterFormats();
    const QString file = DisposalAnimation("picture.gif");
    TPictureEx picture;
    ProgressLog log;
    picture.SetOnProgress([&](TPicture&, ProgressStage s, int p, const QRect&) { log.events << QStringLiteral("%1:%2").arg(int(s)).arg(p); });
    picture.LoadFromFile(file);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TGIFImage");
    EXPECT_EQ(picture.Graphic()->FrameCount(), 6);
    EXPECT_TRUE(log.Complete());
}

TEST(GifReader, DrawShowsTheCurrentComposedFrame)
{
    const QString file = DisposalAnimation("draw.gif");
    auto gif = LoadGraphicFile<TGIFImage>(file);
    gif->SetFrameIndex(3);
    QImage canvas(20, 14, QImage::Format_ARGB32);
    canvas.fill(qRgb(1, 2, 3));
    {
        QPainter painter(&canvas);
        gif->Draw(painter, canvas.rect());
    }
    const QImage composed = gif->ComposedFrame(3);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x) {
            const QRgb expected = qAlpha(composed.pixel(x, y)) ? composed.pixel(x, y) : qRgb(1, 2, 3);
            ASSERT_EQ(canvas.pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF) << x << "," << y;
        }
    EXPECT_EQ(ErrorOf([&] { gif->SetFrameIndex(6); }).isEmpty(), false);
}

TEST(GifReader, RefusesDamagedFilesWithTheFormatError)
{
    const QByteArray good = ReadFile(DisposalAnimation("damage.gif"));
    QByteArray badCode = good;
    // The first image's minimum code size: find the first image descriptor after the global table.
    const qsizetype descriptor = good.indexOf(char(0x2C), 13 + 3 * 8);
    ASSERT_GT(descriptor, 0);
    badCode[descriptor + 10] = char(12);
    QByteArray huge = good;  // a first frame of 65535 x 65535 behind a few bytes of data
    for (int i = 5; i <= 8; ++i)
        huge[descriptor + i] = char(0xFF);
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("GIF89a"),
        QByteArray("PNG89a and more bytes here"),
        good.left(13),                     // header only
        badCode,
    };
    for (const QByteArray& data : cases)
        EXPECT_EQ(LoadGraphicError<TGIFImage>(data), kGifError) << data.size();
    // A first image cut short keeps the rows it has and is marked damaged.
    EXPECT_TRUE(LoadGraphic<TGIFImage>(good.left(descriptor + 14))->Damaged());
    EXPECT_FALSE(LoadGraphicError<TGIFImage>(huge).isEmpty());

    // Cut after complete frames (no trailer): those frames load.
    auto partial = LoadGraphic<TGIFImage>(good.left(good.size() - 1));
    EXPECT_EQ(partial->FrameCount(), 6);
}

TEST(GifReader, FramesBeyondTheScreenAreClippedAndAZeroScreenTakesTheFrames)
{
    TGIFImage gif;
    gif.GlobalColorTable() = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    gif.Add(MakeFrame(0, 0, 4, 4, [](int x, int y) { return (x + y) & 1; }));
    gif.Add(MakeFrame(2, 2, 6, 6, [](int, int) { return 1; }));
    QByteArray data = gif.EncodeGif();
    // Screen 5 x 5 (the second frame reaches 8 x 8), then 0 x 0.
    data[6] = 5, data[7] = 0, data[8] = 5, data[9] = 0;
    auto clipped = LoadGraphic<TGIFImage>(data);
    EXPECT_EQ(clipped->Width(), 5);
    const QImage last = clipped->ComposedFrame(1);
    EXPECT_EQ(last.size(), QSize(5, 5));
    EXPECT_EQ(last.pixel(4, 4), qRgb(255, 255, 255));
    data[6] = data[7] = data[8] = data[9] = 0;
    auto grown = LoadGraphic<TGIFImage>(data);
    EXPECT_EQ(grown->Width(), 8);
    EXPECT_EQ(grown->Height(), 8);
}

TEST(GifReader, RefusesPicturesAboveThePixelLimit)
{
    TGIFImage gif;
    gif.Add(PaletteRaster(300, 200, 8, RampPalette(4), [](int x, int) { return x & 3; }));
    const QByteArray data = gif.EncodeGif();
    SetMaxPixels(50000);
    const QString error = LoadGraphicError<TGIFImage>(data);
    SetMaxPixels(0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(LoadGraphicError<TGIFImage>(data).isEmpty());
}

TEST(GifWriter, ToolsReadWhatEitherCompressionWrites)
{
    struct Case {
        const char* name;
        Raster raster;
    };
    std::vector<Case> cases;
    cases.push_back({"bilevel", PaletteRaster(37, 23, 1, {qRgb(10, 20, 30), qRgb(250, 240, 230)}, [](int x, int y) { return (x / 5 + y / 3) & 1; })});
    cases.push_back({"sixteen", PaletteRaster(31, 17, 4, RampPalette(16), [](int x, int y) { return (x * y + x / 4) % 16; })});
    cases.push_back({"five-colours", PaletteRaster(13, 9, 8, RampPalette(5), [](int x, int y) { return (x + 2 * y) % 5; })});
    // Noise over 256 colours and long runs, large enough for many table clears.
    uint32_t seed = 12345;
    cases.push_back({"noise", PaletteRaster(301, 203, 8, RampPalette(256), [&](int, int) {
                         seed = seed * 1103515245u + 12345u;
                         return int(seed >> 16) & 255;
                     })});
    cases.push_back({"runs", PaletteRaster(640, 480, 8, RampPalette(256), [](int x, int y) { return (x / 97 + y / 13) % 256; })});
    cases.push_back({"one-colour", PaletteRaster(500, 400, 8, RampPalette(3), [](int, int) { return 2; })});
    cases.push_back({"mixed", PaletteRaster(257, 61, 8, RampPalette(200), [](int x, int y) { return x < 128 ? (x * 7 + y * 13) % 200 : (y / 4) % 200; })});

    for (int compression : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " compression " + std::to_string(compression));
            TGIFImage gif;
            gif.SetCompression(compression);
            gif.Add(c.raster);
            const QString file = Path(QStringLiteral("written-%1-%2.gif").arg(QLatin1String(c.name)).arg(compression));
            gif.SaveToFile(file);
            // giflib (our reader), ImageMagick and gifsicle (which must decode to unoptimise).
            auto back = LoadGraphicFile<TGIFImage>(file);
            ASSERT_EQ(back->FrameCount(), 1);
            EXPECT_EQ(back->Frame(0).pixels, gif.Frame(0).pixels);
            EXPECT_TRUE(SamePixels(FrameColours(gif, 0), DecodeWithImageMagick(file)));
            const QString unoptimised = file + QStringLiteral(".u.gif");
            RunTool("gifsicle", {"--unoptimize", "--no-warnings", file, "-o", unoptimised});
            EXPECT_TRUE(SamePixels(FrameColours(gif, 0), FrameColours(*LoadGraphicFile<TGIFImage>(unoptimised), 0)));
            const ProcessResult info = RunProcess("gifsicle", {"--info", file});
            EXPECT_EQ(info.exitCode, 0);
            EXPECT_TRUE(info.err.isEmpty()) << info.err.toStdString();
        }
    }
}

TEST(GifWriter, AnimationRoundTripsWithFramesTablesAndExtensions)
{
    auto gif = CraftedAnimation();
    gif->Frame(1).interlaced = true;
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        gif->SetCompression(compression);
        const QString file = Path(QStringLiteral("anim-%1.gif").arg(compression));
        gif->SaveToFile(file);
        EXPECT_TRUE(ReadFile(file).startsWith("GIF89a"));
        auto back = LoadGraphicFile<TGIFImage>(file);
        ASSERT_EQ(back->FrameCount(), gif->FrameCount());
        EXPECT_EQ(back->LoopCount(), 0);
        for (int i = 0; i < gif->FrameCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(back->Frame(i).Rect(), gif->Frame(i).Rect());
            EXPECT_EQ(back->Frame(i).pixels, gif->Frame(i).pixels);
            EXPECT_EQ(back->Frame(i).Delay(), gif->Frame(i).Delay());
            EXPECT_EQ(back->Frame(i).Disposal(), gif->Frame(i).Disposal());
            EXPECT_EQ(back->Frame(i).TransparentIndex(), gif->Frame(i).TransparentIndex());
            EXPECT_EQ(back->Frame(i).interlaced, gif->Frame(i).interlaced);
            // Tables are written padded to a power of two.
            const GifColorTable& table = gif->ColorTableOf(i);
            ASSERT_GE(back->ColorTableOf(i).size(), table.size());
            EXPECT_TRUE(std::equal(table.begin(), table.end(), back->ColorTableOf(i).begin()));
            EXPECT_EQ(back->Frame(i).extensions.size(), gif->Frame(i).extensions.size());
            EXPECT_TRUE(SameComposition(DecodeWithImageMagick(file + QStringLiteral("[%1]").arg(i)), FrameColours(*gif, i)));
        }
        const std::vector<QImage> expected = Coalesced(file);
        ASSERT_EQ(int(expected.size()), gif->FrameCount());
        for (int i = 0; i < gif->FrameCount(); ++i)
            EXPECT_TRUE(SameComposition(expected[size_t(i)], gif->ComposedFrame(i))) << "frame " << i;
        const ProcessResult info = RunProcess("gifsicle", {"--info", file});
        EXPECT_TRUE(info.out.contains("5 images")) << info.out.toStdString();
        EXPECT_TRUE(info.out.contains("loop forever")) << info.out.toStdString();
    }
}

TEST(GifWriter, RunLengthCodesShrinkRunsAndLzwShrinksPatterns)
{
    TGIFImage uniform;
    uniform.Add(PaletteRaster(1000, 1000, 8, RampPalette(256), [](int, int) { return 9; }));
    uniform.SetCompression(1);
    // A million equal pixels: literal codes would need over a megabyte; runs need a few kilobytes.
    EXPECT_LT(uniform.EncodeGif().size(), 8000);

    TGIFImage stripes;
    stripes.Add(PaletteRaster(400, 300, 8, RampPalette(256), [](int x, int) { return x % 17; }));
    stripes.SetCompression(0);
    const qsizetype lzw = stripes.EncodeGif().size();
    stripes.SetCompression(1);
    const qsizetype rle = stripes.EncodeGif().size();
    EXPECT_LT(lzw * 10, rle);  // a repeated pattern without runs: only LZW finds it
    EXPECT_LT(rle, 400 * 300 * 10 / 8);  // but runs never cost more than 9-bit literals plus clears
}

TEST(GifWriter, PalettePicturesKeepTheirPaletteAndTrueColourIsReduced)
{
    const Raster eight = PaletteRaster(5, 3, 8, RampPalette(7), [](int x, int y) { return (x + y) % 7; });
    TGIFImage kept;
    kept.Add(eight);
    EXPECT_EQ(kept.GlobalColorTable(), eight.Palette());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(kept.Frame(0).Pixel(x, y), eight.Index(x, y));

    // The writer's own reduction: the 216-colour cube without dithering.
    const Raster tc = TrueColor(4, 2, [](int x, int y) { return qRgb(x * 60, y * 200, 255 - x * 51); });
    TGIFImage reduced;
    reduced.Assign(nullptr);
    auto dib = std::make_unique<TDibGraphic>();
    dib->SetRaster(tc);
    reduced.Assign(dib.get());
    ASSERT_EQ(reduced.FrameCount(), 1);
    EXPECT_EQ(reduced.GlobalColorTable().size(), 216u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const QRgb c = tc.Pixel(x, y);
            const int cube = 36 * ((qRed(c) + 3) / 51) + 6 * ((qGreen(c) + 3) / 51) + (qBlue(c) + 3) / 51;
            EXPECT_EQ(reduced.Frame(0).Pixel(x, y), cube) << x << "," << y;
        }
    // Another method through the settings: 256 greys.
    TGIFImage grey;
    grey.SetColorReduction(5);
    grey.Add(tc);
    EXPECT_EQ(grey.GlobalColorTable().size(), 256u);
}

TEST(GifWriter, ErrorTexts)
{
    TGIFImage gif;
    EXPECT_EQ(ErrorOf([&] { gif.SetReductionBits(2); }), "Invalid Bits Per Pixel value");
    EXPECT_EQ(ErrorOf([&] { gif.SetReductionBits(9); }), "Invalid Bits Per Pixel value");
    EXPECT_EQ(ErrorOf([&] { gif.SetReductionBits(3); }), "");
    EXPECT_EQ(ErrorOf([&] { gif.Add(static_cast<const TGraphic*>(nullptr)); }), "Object type not supported for operation");
    EXPECT_EQ(ErrorOf([&] { TDibGraphic empty; gif.Add(&empty); }), "Object type not supported for operation");

    gif.Add(PaletteRaster(3, 3, 8, RampPalette(4), [](int x, int) { return x; }));
    gif.Frame(0).SetPixel(2, 2, 4);  // the table has four entries
    EXPECT_EQ(SaveCodecError(gif), "Color not in color table");
    gif.Frame(0).localColorTable = RampPalette(5);
    EXPECT_EQ(SaveCodecError(gif), "");

    EXPECT_EQ(ErrorOf([&] { gif.Optimize(TGIFImage::ooReduceColors, 10); }), "Invalid reduction method");
    TGIFImage badMethod;
    badMethod.SetColorReduction(10);
    EXPECT_EQ(ErrorOf([&] { badMethod.Add(TrueColor(2, 2, [](int, int) { return qRgb(1, 2, 3); })); }),
              "Invalid reduction method");
}

TEST(GifOptimize, PassesKeepWhatEveryFrameShows)
{
    // Each pass alone and all together leave every composed frame as it was (crop may remove the
    // empty frame: then the others are compared).
    const unsigned passes[] = {TGIFImage::ooColorMap, TGIFImage::ooCleanup, TGIFImage::ooMerge, TGIFImage::ooCrop,
                               TGIFImage::ooCrop | TGIFImage::ooMerge | TGIFImage::ooCleanup | TGIFImage::ooColorMap};
    for (unsigned options : passes) {
        SCOPED_TRACE(options);
        auto gif = CraftedAnimation();
        const std::vector<QImage> before = Compositions(*gif);
        gif->Optimize(options);
        const bool cropped = options & TGIFImage::ooCrop;
        ASSERT_EQ(gif->FrameCount(), cropped ? 4 : 5);
        const int kept[] = {0, 1, 2, 4};
        for (int i = 0; i < gif->FrameCount(); ++i) {
            const int original = cropped ? kept[i] : i;
            EXPECT_TRUE(SameComposition(before[size_t(original)], gif->ComposedFrame(i))) << "frame " << i;
        }
        EXPECT_TRUE(gif->EncodeGif().size() > 0);
    }
}

TEST(GifOptimize, EachPassDoesItsJob)
{
    {
        // Colour map: the table by use, most used first, unused colours gone.
        TGIFImage few;
        few.GlobalColorTable() = RampPalette(6);
        few.Add(MakeFrame(0, 0, 4, 1, [](int x, int) { return x == 0 ? 5 : 2; }));
        few.OptimizeColorMap();
        EXPECT_EQ(few.GlobalColorTable(), (GifColorTable{RampPalette(6)[2], RampPalette(6)[5]}));
        EXPECT_EQ(few.Frame(0).pixels, (std::vector<uint8_t>{1, 0, 0, 0}));
    }
    {
        // Clean-up: an unused transparent colour is switched off; restore-to-background under an
        // opaque frame that covers it becomes "none", under a transparent one it stays; the control
        // extension that is left with nothing goes, comments go, the loop stays on the first frame.
        TGIFImage gif;
        gif.GlobalColorTable() = RampPalette(4);
        TGIFFrame a = MakeFrame(1, 1, 3, 3, [](int, int) { return 1; });
        a.SetDisposal(dmBackground);
        a.SetTransparentIndex(2);
        a.extensions.push_back(std::make_unique<TGIFAppExtNSLoop>());
        a.extensions.push_back(TGIFRawExtension::Comment("note"));
        gif.Add(std::move(a));
        TGIFFrame b = MakeFrame(0, 0, 5, 5, [](int, int) { return 0; });
        b.SetDisposal(dmPrevious);
        b.extensions.push_back(std::make_unique<TGIFAppExtNSLoop>());
        gif.Add(std::move(b));
        TGIFFrame c = MakeFrame(0, 0, 5, 5, [](int x, int) { return x == 0 ? 3 : 1; });
        c.SetTransparentIndex(3);
        gif.Add(std::move(c));
        gif.Optimize(TGIFImage::ooCleanup);
        ASSERT_EQ(gif.FrameCount(), 3);
        EXPECT_EQ(gif.Frame(0).GraphicControl(), nullptr);
        EXPECT_EQ(gif.Frame(0).extensions.size(), 1u);
        EXPECT_EQ(gif.LoopCount(), 0);
        EXPECT_EQ(gif.Frame(1).Disposal(), dmPrevious);
        EXPECT_EQ(gif.Frame(1).extensions.size(), 1u);
        EXPECT_EQ(gif.Frame(2).TransparentIndex(), 3);
    }
    {
        // Merge and crop: frame 1 shrinks to its 2 x 2 yellow block; the empty frame 3 goes and its
        // 30 hundredths move to frame 2.
        auto gif = CraftedAnimation();
        gif->Optimize(TGIFImage::ooMerge | TGIFImage::ooCrop);
        ASSERT_EQ(gif->FrameCount(), 4);
        EXPECT_EQ(gif->Frame(1).Rect(), QRect(5, 4, 2, 2));
        EXPECT_GE(gif->Frame(1).TransparentIndex(), 0);
        EXPECT_EQ(gif->Frame(2).Delay(), 35);
    }
}

TEST(GifOptimize, PaletteOptimisationBuildsOneGlobalTable)
{
    // Two frames with own tables sharing red; one transparent frame.
    TGIFImage gif;
    TGIFFrame a = MakeFrame(0, 0, 4, 1, [](int x, int) { return x < 3 ? 0 : 1; });
    a.localColorTable = {qRgb(255, 0, 0), qRgb(0, 0, 255)};
    gif.Add(std::move(a));
    TGIFFrame b = MakeFrame(0, 0, 4, 1, [](int x, int) { return x; });
    b.localColorTable = {qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(9, 9, 9), qRgb(7, 7, 7)};
    b.SetTransparentIndex(3);
    gif.Add(std::move(b));
    const std::vector<QImage> before = Compositions(gif);
    gif.OptimizePalette();
    // red 4, blue 1, green 1, grey 1, then the transparent black.
    EXPECT_EQ(gif.GlobalColorTable(),
              (GifColorTable{qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(9, 9, 9), qRgb(0, 0, 0)}));
    EXPECT_EQ(gif.Frame(0).LocalColorTableSize(), 0);
    EXPECT_EQ(gif.Frame(1).LocalColorTableSize(), 0);
    EXPECT_EQ(gif.Frame(1).TransparentIndex(), 4);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(SameComposition(before[size_t(i)], gif.ComposedFrame(i)));

    // More than 256 colours: the rarest map to the kept colour nearest by the sum of red, green, blue.
    TGIFImage many;
    for (int f = 0; f < 2; ++f) {
        TGIFFrame frame = MakeFrame(0, 0, 256, 2, [&](int x, int y) { return y == 0 || x < 200 ? x : 0; });
        for (int i = 0; i < 256; ++i)
            frame.localColorTable.push_back(qRgb(i, f * 100 + 1, 0));
        many.Add(std::move(frame));
    }
    many.OptimizePalette();
    ASSERT_EQ(many.GlobalColorTable().size(), 256u);
    // Kept: both tables' entry 0 (58 uses each), then the colours used twice in list order: frame 0's
    // 1 to 199 and frame 1's 1 to 55. Frame 1's (255, 101, 0) is not kept: the kept colour nearest
    // by the sum of its channels is (199, 1, 0).
    const GifColorTable& table = many.GlobalColorTable();
    EXPECT_EQ(table[0], qRgb(0, 1, 0));
    EXPECT_EQ(table[1], qRgb(0, 101, 0));
    EXPECT_EQ(table[many.Frame(1).Pixel(55, 0)], qRgb(55, 101, 0));
    EXPECT_EQ(table[many.Frame(1).Pixel(255, 0)], qRgb(199, 1, 0));
    EXPECT_EQ(table[many.Frame(0).Pixel(150, 1)], qRgb(150, 1, 0));
}
