// vantoric-cli effect: the caller's contract (one fill, progress 0, S, 2S, ... up to P, a frame after
// every call), the seed, and the command's errors.

#include "platform/Bitmap.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// The folder this file's inputs and outputs are written to.
QString Dir()
{
    return CodecDir(QStringLiteral("effect-cli"));
}

// Loads a BMP the command wrote into a Raster for exact comparison.
Raster ReadBmp(const QString& path)
{
    const QByteArray data = ReadFile(path);
    return ReadBitmapFile(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
}

// Saves raster as a BMP in the test folder under name and returns its path.
QString WriteBmp(const QString& name, const Raster& raster)
{
    const QString path = QDir(Dir()).filePath(name);
    TBitmap(raster).SaveToFile(path);
    return path;
}

const Raster& NewPicture()
{
    // The picture is built once and returned by reference, so every case compares against the same
    // 40 x 24 picture, each of whose channels varies with position.
    static const Raster picture =
        TrueColor(40, 24, [](int x, int y) { return qRgb(10 + x * 6, 20 + y * 9, (x * y) % 200 + 30); });
    return picture;
}

// Every pixel of r equal to colour.
bool AllOf(const Raster& r, QRgb colour)
{
    // Pixels are compared as opaque colours: colour gets alpha 0xFF before each comparison.
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            if (r.Pixel(x, y) != (colour | 0xFF000000u))
                return false;
    return true;
}

}  // namespace

TEST(EffectCommandLine, FillsOnceCallsEveryStepAndWritesAFrameAfterEach)
{
    // The new picture the effect moves towards, and a start picture of the same 40 x 24 size for
    // --start.
    const QString fresh = WriteBmp(QStringLiteral("new.bmp"), NewPicture());
    const QString start =
        WriteBmp(QStringLiteral("start.bmp"), TrueColor(40, 24, [](int x, int) { return qRgb(x, 200, 100); }));
    struct Case {
        const char* name;
        QStringList options;
        int frames;
        std::function<bool(const Raster&)> result;
    };
    // frames counts the calls made. With --step 7 and --progress 50 they come at 0, 7, 14, 21, 28,
    // 35, 42 and 49, eight in all, because the next step would pass 50.
    const Case cases[] = {
        // Code 139 draws nothing: what the buffer was filled with is the result, after 26 calls.
        {"start picture kept", {"--code", "139", "--start", start}, 26,
         [&](const Raster& r) { return r == ReadBmp(start); }},
        {"background and step", {"--code", "139", "--background", "#102030", "--step", "7", "--progress", "50"}, 8,
         [](const Raster& r) { return AllOf(r, 0x102030); }},
        {"black by default", {"--code", "200", "--progress", "3"}, 1, [](const Raster& r) { return AllOf(r, 0); }},
        // Code 0 shows the new picture at once, even at progress 0.
        {"code 0 at once", {"--code", "0", "--progress", "0"}, 1, [](const Raster& r) { return r == NewPicture(); }},
        {"whole transition ends on the picture", {"--code", "60", "--background", "#FFFFFF"}, 26,
         [](const Raster& r) { return r == NewPicture(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own frames folder, named by its index in cases and emptied first, so
        // files left from an earlier run cannot change the count.
        const QString frames = QDir(Dir()).filePath(QStringLiteral("frames-%1").arg(&c - cases));
        QDir(frames).removeRecursively();
        const QString out = QDir(Dir()).filePath(QStringLiteral("out.bmp"));
        const ProcessResult run = Cli(QStringList{"effect", fresh, out, "--frames", frames} + c.options);
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_TRUE(c.result(ReadBmp(out)));
        const QStringList written = QDir(frames).entryList(QDir::Files, QDir::Name);
        // One frame file is written per call.
        ASSERT_EQ(written.size(), c.frames);
        EXPECT_EQ(written.front(), QStringLiteral("step-000.png"));
        // Names are zero-padded to three digits, so 26 frames end at step-025.png.
        EXPECT_EQ(written.back(), QStringLiteral("step-%1.png").arg(c.frames - 1, 3, 10, QLatin1Char('0')));
    }
}

TEST(EffectCommandLine, RevealStopsWhereTheProgressSays)
{
    // "Reveal from left" at progress 50 over a red background: the left half is the new picture.
    const QString fresh = WriteBmp(QStringLiteral("new.bmp"), NewPicture());
    const QString out = QDir(Dir()).filePath(QStringLiteral("reveal.bmp"));
    const ProcessResult run =
        Cli({"effect", fresh, out, "--code", "5", "--progress", "50", "--step", "10", "--background", "#FF0000"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const Raster r = ReadBmp(out);
    // At progress 50 over a 40-pixel width, columns 0 to 19 show the new picture and columns 20 to
    // 39 the red background.
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            ASSERT_EQ(r.Pixel(x, y), x < 20 ? NewPicture().Pixel(x, y) : qRgb(255, 0, 0)) << x << ',' << y;
}

TEST(EffectCommandLine, OneSeedGivesOneResult)
{
    const QString fresh = WriteBmp(QStringLiteral("new.bmp"), NewPicture());
    auto run = [&](const char* seed) {
        const QString out = QDir(Dir()).filePath(QStringLiteral("squares-%1.bmp").arg(QLatin1String(seed)));
        // "Random squares appear", stopped half way.
        const ProcessResult result = Cli({"effect", fresh, out, "--code", "127", "--progress", "40", "--seed", seed});
        EXPECT_EQ(result.exitCode, 0) << result.err.constData();
        return ReadBmp(out);
    };
    // The same seed must give the same picture, and another seed a different one.
    const Raster first = run("7");
    EXPECT_EQ(first, run("7"));
    EXPECT_FALSE(first == run("8"));
    // Stopped at 40, the picture is not yet fully shown.
    EXPECT_FALSE(first == NewPicture());
}

TEST(EffectCommandLine, RefusesWhatItCannotRun)
{
    const QString fresh = WriteBmp(QStringLiteral("new.bmp"), NewPicture());
    // An 8 x 8 start picture, unlike the 40 x 24 new picture, must be refused.
    const QString small = WriteBmp(QStringLiteral("small.bmp"), TrueColor(8, 8, [](int, int) { return 0; }));
    const QString out = QDir(Dir()).filePath(QStringLiteral("refused.bmp"));
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // Exit code 2 marks an option refused before any work, and 1 a failure while running. The
    // empty message for the missing source matches any error text, so only its exit code is
    // checked.
    const Case cases[] = {
        {{"effect", fresh, out}, 2, "needs --code"},
        {{"effect", fresh, out, "--code", "256"}, 2, "--code takes 0 to 255"},
        {{"effect", fresh, out, "--code", "5", "--step", "0"}, 2, "--step takes 1 to 100"},
        {{"effect", fresh, out, "--code", "5", "--progress", "101"}, 2, "--progress takes 0 to 100"},
        {{"effect", fresh, out, "--code", "5", "--background", "red"}, 2, "#RRGGBB"},
        {{"effect", fresh, out, "--code", "5", "--seed", "-1"}, 2, "--seed needs a whole number"},
        {{"effect", fresh, out, "--code", "5", "--start", small}, 1, "The start picture is 8 x 8 pixels"},
        {{"effect", fresh + ".missing", out, "--code", "5"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // The output is removed before each run, so the check below shows that a refused run
        // writes no file.
        QFile::remove(out);
        const ProcessResult run = Cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
        EXPECT_FALSE(QFile::exists(out));
    }
}
