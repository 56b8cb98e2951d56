// Saving through the converter: which writer an extension picks, which options reach it, the
// pixel-format rules, containers and thumbnails.

#include "codecs/cif/CifGraphic.h"
#include "codecs/Formats.h"
#include "codecs/gif/GifImage.h"
#include "codecs/PngGraphic.h"
#include "codecs/TiffGraphic.h"
#include "convert/ConvertFmt.h"
#include "convert/Writers.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "graphics/Services.h"
#include "platform/Bitmap.h"
#include "support/GraphicTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sys/resource.h>

namespace vantoric::test {
namespace {

// A picture of the given pixel format: a palette raster of `colours` entries, or true colour.
std::unique_ptr<TDibGraphic> Picture(int width, int height, int bitCount, int colours = 0)
{
    // Pixels cycle through the palette diagonally, index (x + y) % colours; with 16 colours, pixel
    // (3, 14) gets index 1. Palette entries are derived from their own index, so every entry
    // differs.
    Raster r(width, height, bitCount);
    if (bitCount <= 8) {
        for (int i = 0; i < colours; ++i)
            r.Palette().push_back(qRgb(i * 37 % 256, i * 91 % 256, 255 - i));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                r.SetIndex(x, y, (x + y) % colours);
    } else {
        // For more than 8 bits the palette raster is replaced wholesale by a gradient; x * 2 and y
        // * 3 exceed 255 on wide pictures and are then masked by qRgb.
        r = TrueColor(width, height, [](int x, int y) { return qRgb(x * 2, y * 3, (x ^ y) & 0xFF); });
    }
    auto g = std::make_unique<TDibGraphic>();
    g->SetRaster(std::move(r));
    return g;
}

// Formats are registered before loading so the reader is chosen by the file's contents or
// extension. ReleaseGraphic hands the graphic to the caller so it outlives the local TPictureEx.
std::unique_ptr<TGraphic> LoadBack(const QString& file)
{
    RegisterFormats();
    TPictureEx picture;
    picture.LoadFromFile(file);
    return picture.ReleaseGraphic();
}

// Returns an empty string both when SaveGraphic returns true and when it returns false; only an
// Error it throws yields text. Other exception types propagate to the test.
std::string SaveError(const TGraphic& g, const QString& file, const TPictureOption& o = DefaultPictureOption)
{
    try {
        SaveGraphic(&g, file, o, QString(), 0, false);
        return {};
    } catch (const Error& e) {
        return e.what();
    }
}

// Each case saves the same 16 x 8 true-colour picture under one name. A non-empty magic is the
// prefix the written file must start with. An empty one means the name must be refused with the
// error text and leave no file. The cases show that extension matching ignores case ("b.JPG") but
// accepts no longer or alternative spellings.
TEST(SaveGraphic, ExtensionPicksTheWriterExactly)
{
    const auto picture = Picture(16, 8, 24);
    const QString dir = CodecDir(QStringLiteral("ext"));
    struct Case {
        const char* name;
        QByteArray magic;  // empty: refused
    } cases[] = {
        {"a.jpg", QByteArray("\xFF\xD8\xFF", 3)}, {"b.JPG", QByteArray("\xFF\xD8\xFF", 3)},
        {"c.png", QByteArray("\x89PNG", 4)},      {"d.tif", QByteArray("II*\0", 4)},
        {"e.bmp", QByteArray("BM")},              {"f.gif", QByteArray("GIF89a")},
        {"g.jpeg", {}},                           {"h.tiff", {}},
        {"i.jpe", {}},                            {"noext", {}},
    };
    for (const Case& c : cases) {
        const QString file = dir + u'/' + QLatin1String(c.name);
        SCOPED_TRACE(c.name);
        if (c.magic.isEmpty()) {
            EXPECT_EQ(SaveError(*picture, file), "Unknown extension type");
            EXPECT_FALSE(QFileInfo::exists(file));
        } else {
            EXPECT_TRUE(SaveGraphic(picture.get(), file, DefaultPictureOption, QString(), 0, false));
            EXPECT_TRUE(ReadFile(file).startsWith(c.magic));
        }
    }
    // A null graphic is reported by a false return rather than an exception, and nothing is
    // created on disk.
    EXPECT_FALSE(SaveGraphic(nullptr, dir + QStringLiteral("/none.png"), DefaultPictureOption, QString(), 0, false));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/none.png")));
}

TEST(SaveGraphic, OptionKindOfEachTargetExtension)
{
    const struct {
        const char* extension;
        TOptionKind kind;
    } cases[] = {
        {"JPG", okJpeg}, {".jpg", okJpeg}, {"gif", okGif},   {".PNG", okPng}, {"TIF", okTiff},
        {"ICO", okIcon}, {".cif", okCif},  {"AVI", okAvi},   {"JPEG", okNone}, {"TIFF", okNone},
        {"BMP", okNone}, {"", okNone},     {".", okNone},    {"JP", okNone},  {"xJPG", okNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OptionKindForExtension(QString::fromLatin1(c.extension)), c.kind) << c.extension;
}

TEST(SaveGraphic, PixelFormatRulesOfJpegAndTarga)
{
    const QString dir = CodecDir(QStringLiteral("rules"));
    struct Case {
        int bits, colours;
        const char* file;
        int expectedFormat;
    } cases[] = {
        {8, 200, "p256.jpg", pfTrueColor},  // JPEG takes 256 greys or true colour only
        {4, 16, "p16.tga", pfTrueColor},    // TARGA also takes 256 colours
        {8, 200, "p256.tga", pfColor256},
        {4, 16, "p16.bmp", pfColor16},      // the others as assigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto picture = Picture(20, 10, c.bits, c.colours);
        const QString file = dir + u'/' + QLatin1String(c.file);
        ASSERT_TRUE(SaveGraphic(picture.get(), file, DefaultPictureOption, QString(), 0, false));
        const auto back = LoadBack(file);
        // The reader may hand back either a TBitmap or a TDibGraphic, so the pixel format is read
        // in the way each class offers. Any other class fails the case and prints its name.
        if (auto* bmp = dynamic_cast<TBitmap*>(back.get()))
            EXPECT_EQ(PixelFormatOf(bmp->Bitmap()), c.expectedFormat);
        else if (auto* dib = dynamic_cast<TDibGraphic*>(back.get()))
            EXPECT_EQ(dib->PixelFormat(), c.expectedFormat);
        else
            ADD_FAILURE() << back->ClassName().toStdString();
    }
}

// The interlace byte of a PNG's header chunk.
int PngInterlace(const QByteArray& png) { return uint8_t(png.at(8 + 8 + 12)); }
// Looks for the progressive start-of-frame marker anywhere in the file rather than parsing the
// marker sequence.
bool JpegIsProgressive(const QByteArray& jpeg) { return jpeg.contains(QByteArray("\xFF\xC2", 2)); }

TEST(SaveGraphic, OptionsReachOnlyTheWriterKindNames)
{
    const auto picture = Picture(32, 32, 24);
    const QString dir = CodecDir(QStringLiteral("kinds"));
    TPictureOption o = DefaultPictureOption;
    o.PngProgressive = false;   // the PNG writer's own value is interlaced
    o.JpegProgressive = true;   // its own value is baseline
    o.JpegQuality = 20;

    // Both files are saved under every kind. A PNG option or a JPEG option takes effect only when
    // o.Kind names that writer. Otherwise each writer keeps its own default: interlaced PNG (byte
    // 1) and baseline JPEG.
    for (uint8_t kind : {okNone, okJpeg, okPng, okTiff}) {
        SCOPED_TRACE(int(kind));
        o.Kind = kind;
        const QString png = dir + QStringLiteral("/k%1.png").arg(kind);
        const QString jpg = dir + QStringLiteral("/k%1.jpg").arg(kind);
        ASSERT_TRUE(SaveGraphic(picture.get(), png, o, QString(), 0, false));
        ASSERT_TRUE(SaveGraphic(picture.get(), jpg, o, QString(), 0, false));
        EXPECT_EQ(PngInterlace(ReadFile(png)), kind == okPng ? 0 : 1);
        EXPECT_EQ(JpegIsProgressive(ReadFile(jpg)), kind == okJpeg);
    }
    // The JPEG options were really applied together: a low quality makes a smaller file.
    o.Kind = okJpeg;
    // Baseline for both files, so quality is the only difference between them.
    o.JpegProgressive = false;
    ASSERT_TRUE(SaveGraphic(picture.get(), dir + QStringLiteral("/q20.jpg"), o, QString(), 0, false));
    o.JpegQuality = 95;
    ASSERT_TRUE(SaveGraphic(picture.get(), dir + QStringLiteral("/q95.jpg"), o, QString(), 0, false));
    EXPECT_LT(ReadFile(dir + QStringLiteral("/q20.jpg")).size(), ReadFile(dir + QStringLiteral("/q95.jpg")).size());
}

TEST(SaveGraphic, GifCompressionFollowsTheGifOptions)
{
    const auto picture = Picture(64, 40, 8, 7);
    const QString dir = CodecDir(QStringLiteral("gifkind"));
    // Encodes the picture directly with a chosen GIF compression. This gives the reference bytes
    // that the converter's output must match exactly.
    auto direct = [&](int compression) {
        TGIFImage gif;
        gif.SetCompression(compression);
        gif.Assign(picture.get());
        return SaveCodec(gif);
    };
    TPictureOption o = DefaultPictureOption;
    ASSERT_TRUE(SaveGraphic(picture.get(), dir + QStringLiteral("/plain.gif"), o, QString(), 0, false));
    o.Kind = okGif;  // the dialog's only compression is run-length
    ASSERT_TRUE(SaveGraphic(picture.get(), dir + QStringLiteral("/rle.gif"), o, QString(), 0, false));
    // The two references must differ, or the equality checks below would not tell which
    // compression the converter used.
    ASSERT_NE(direct(0), direct(1));
    EXPECT_EQ(ReadFile(dir + QStringLiteral("/plain.gif")), direct(0));
    EXPECT_EQ(ReadFile(dir + QStringLiteral("/rle.gif")), direct(1));

    // The out-of-range reduction depth makes the save fail with this message rather than write a
    // file.
    o.GifReductionBits = 9;
    EXPECT_EQ(SaveError(*Picture(8, 8, 24), dir + QStringLiteral("/bits.gif"), o), "Invalid Bits Per Pixel value");
}

TEST(SaveGraphic, IconFittingTakesTheIconOptions)
{
    // A 100 x 100 picture whose pixel (x, y) is unique enough to locate where the icon came from.
    auto picture = std::make_unique<TDibGraphic>();
    // Red is 2x and green 2y, so the red and green values of any icon pixel give the source column
    // and row it came from.
    picture->SetRaster(TrueColor(100, 100, [](int x, int y) { return qRgb(x * 2, y * 2, 77); }));
    const QString dir = CodecDir(QStringLiteral("icon"));
    struct Case {
        uint8_t kind, method;
        int firstX;  // the source column of the icon's pixel (0, 0)
    } cases[] = {{okNone, 2, 0}, {okIcon, 0, 0}, {okIcon, 2, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstX);
        TPictureOption o = DefaultPictureOption;
        o.Kind = c.kind;
        o.IconRenderMethod = c.method;
        const QString file = dir + QStringLiteral("/i%1%2.ico").arg(c.kind).arg(c.method);
        ASSERT_TRUE(SaveGraphic(picture.get(), file, o, QString(), 0, false));
        // Decoded with ImageMagick, so the check does not rely on the project's own icon reader.
        const QImage icon = DecodeWithImageMagick(file);
        ASSERT_EQ(icon.size(), QSize(32, 32));
        EXPECT_EQ(qRed(icon.pixel(0, 0)), c.firstX * 2);
        EXPECT_EQ(qGreen(icon.pixel(0, 0)), c.firstX * 2);
    }
}

TEST(SaveGraphic, TiffCompressionIsCheckedAgainstThePicturesRealFormat)
{
    const QString dir = CodecDir(QStringLiteral("tiff"));
    TPictureOption o = DefaultPictureOption;
    o.Kind = okTiff;
    o.TiffCompression = 6;  // JPEG
    const auto colour = Picture(24, 16, 24);
    ASSERT_TRUE(SaveGraphic(colour.get(), dir + QStringLiteral("/jpeg.tif"), o, QString(), 0, false));
    // tiffinfo's report must name the JPEG compression, showing that the option reached the TIFF
    // writer for a true-colour picture.
    EXPECT_EQ(RunProcess(QStringLiteral("tiffinfo"), {dir + QStringLiteral("/jpeg.tif")}).out.contains("JPEG"), true);
    // The same option on a 16-colour picture is refused by checking its actual pixel format.
    EXPECT_EQ(SaveError(*Picture(24, 16, 4, 16), dir + QStringLiteral("/p16.tif"), o),
              "JPEG compression not supported with 16 color images");
}

TEST(SaveGraphic, AFailedSaveKeepsTheFileItWouldReplace)
{
    const QString file = CodecDir(QStringLiteral("keep")) + QStringLiteral("/grey.png");
    WriteFile(file, "earlier contents");
    // A 256-entry grey palette with the pixel format declared as pfGray256 is the combination the
    // PNG writer refuses when transparency is requested.
    Raster grey(10, 10, 8);
    grey.Palette() = GreyPalette(256);
    TDibGraphic picture;
    picture.SetRaster(std::move(grey), pfGray256);
    TPictureOption o = DefaultPictureOption;
    o.Kind = okPng;
    o.PngTransparent = true;
    EXPECT_EQ(SaveError(picture, file, o),
              "Gray scale transparent PNG images are not supported.\rUse the ifColor16 or ifColor256 image format instead.");
    // After the refused save, the old contents must be unchanged. The directory must also hold no
    // other file, so nothing partial or temporary was left behind.
    EXPECT_EQ(ReadFile(file), QByteArray("earlier contents"));
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files), QStringList{QStringLiteral("grey.png")});
}

TEST(SaveGraphic, OnlyAnimationsBecomeClips)
{
    const QString dir = CodecDir(QStringLiteral("anim"));
    // "AVI" has its own option kind, but a still picture is still refused under that extension and
    // no file is created.
    EXPECT_EQ(SaveError(*Picture(8, 8, 24), dir + QStringLiteral("/still.avi")), "Unknown extension type");
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/still.avi")));
}

// Runs body with the temporary directory moved to a fresh folder, so what the save leaves there shows.
QStringList TempLeftovers(const std::function<void()>& body)
{
    // The millisecond timestamp gives each call its own empty folder, so the listing shows only
    // what body left there.
    const QString tmp = CodecDir(QStringLiteral("tmp-%1").arg(QDateTime::currentMSecsSinceEpoch()));
    const QByteArray old = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.toUtf8());
    body();
    // The earlier value is restored before listing, so later saves use the usual temporary
    // directory.
    qputenv("TMPDIR", old);
    return QDir(tmp).entryList(QDir::Files);
}

TEST(SaveGraphic, ContainerEmbedsTheSourceFileOrAFrameBitmap)
{
    const QString dir = CodecDir(QStringLiteral("cif"));
    THeadlessServices services;
    // The same password is given to the installed services and to the option below, so reloading
    // the container can supply the password it was saved with.
    services.Password = QStringLiteral("Sesame");
    TInstallServices install(services);
    TPictureOption o = DefaultPictureOption;
    o.Kind = okCif;
    o.CifPassword = QStringLiteral("Sesame");

    // A still picture: the container holds the bytes of the file it came from.
    const QString jpeg = dir + QStringLiteral("/src.jpg");
    const auto still = Picture(30, 20, 24);
    ASSERT_TRUE(SaveGraphic(still.get(), jpeg, DefaultPictureOption, QString(), 0, false));
    // The fourth argument names the source file. For a still picture the container is expected to
    // embed that file's bytes, so the inner graphic reloads as the source's JPEG class.
    ASSERT_TRUE(SaveGraphic(still.get(), dir + QStringLiteral("/still.cif"), o, jpeg, 0, false));
    auto back = LoadBack(dir + QStringLiteral("/still.cif"));
    auto* cif = dynamic_cast<TCIFGraphic*>(back.get());
    ASSERT_NE(cif, nullptr);
    ASSERT_NE(cif->InnerGraphic(), nullptr);
    EXPECT_EQ(cif->InnerGraphic()->ClassName(), QStringLiteral("TJpegGraphic"));

    // An animation: a temporary bitmap of the frame on show, removed afterwards.
    TGIFImage gif;
    // Three frames whose palettes have 4, 3 and 2 colours make this an animation, which takes the
    // frame-bitmap path.
    gif.Assign(Picture(8, 6, 8, 4).get());
    gif.Add(Picture(8, 6, 8, 3).get());
    gif.Add(Picture(8, 6, 8, 2).get());
    const QString gifFile = dir + QStringLiteral("/anim.gif");
    gif.SaveToFile(gifFile);
    // With TMPDIR redirected, an empty listing shows that the temporary frame bitmap was removed
    // after being embedded.
    const QStringList left = TempLeftovers([&] { ASSERT_TRUE(SaveGraphic(&gif, dir + QStringLiteral("/anim.cif"), o, gifFile, 0, false)); });
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    back = LoadBack(dir + QStringLiteral("/anim.cif"));
    cif = dynamic_cast<TCIFGraphic*>(back.get());
    ASSERT_NE(cif, nullptr);
    EXPECT_EQ(cif->InnerGraphic()->ClassName(), QStringLiteral("TBitmap"));

    // The source is gone: nothing is written.
    QFile::remove(jpeg);
    // Once the source file is deleted, the still-picture path has nothing to embed. It returns
    // false and creates no container.
    EXPECT_FALSE(SaveGraphic(still.get(), dir + QStringLiteral("/gone.cif"), o, jpeg, 0, false));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/gone.cif")));
}

TEST(SaveThumbnail, KeepsTheAspectAndReportsTheSizeUsed)
{
    const QString dir = CodecDir(QStringLiteral("thumb"));
    // 400 x 300 has aspect 4:3, so each expected size below follows from scaling to fit the
    // requested box.
    const auto picture = Picture(400, 300, 24);
    struct Case {
        const char* file;
        int flags;
        QSize asked, used;
    } cases[] = {
        {"a.jpg", kThumbnailKeepAspect | 5, {100, 100}, {100, 75}},
        {"b.jpg", 0, {100, 100}, {100, 100}},
        {"c.gif", kThumbnailKeepAspect, {600, 600}, {600, 450}},  // a smaller picture is enlarged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QSize size = c.asked;
        const QString file = dir + u'/' + QLatin1String(c.file);
        // The size is passed in as the request and written back as the size actually used, which
        // the reloaded file must also have.
        ASSERT_TRUE(SaveThumbnail(picture.get(), file, DefaultPictureOption, 0, c.flags, size));
        EXPECT_EQ(size, c.used);
        const auto back = LoadBack(file);
        EXPECT_EQ(QSize(back->Width(), back->Height()), c.used);
    }
    QSize size(10, 10);
    // This request is expected to throw EInvalidGraphic rather than return false. A null graphic,
    // in contrast, gives false.
    EXPECT_THROW(SaveThumbnail(picture.get(), dir + QStringLiteral("/d.png"), DefaultPictureOption, 0, 0, size), EInvalidGraphic);
    EXPECT_FALSE(SaveThumbnail(nullptr, dir + QStringLiteral("/e.jpg"), DefaultPictureOption, 0, 0, size));
}

}  // namespace
}  // namespace vantoric::test

namespace vantoric::test {
namespace {

// The file the whole load and SaveGraphic write for source, as the converter did before it streamed.
QByteArray SavedWhole(const QString& source, const QString& target, const TPictureOption& options, bool* damaged)
{
    TPictureEx picture;
    RegisterFormats();
    picture.LoadFromFile(source);
    *damaged = picture.Graphic()->Damaged();
    // The source path and a black colour are passed as the whole-load converter would pass them.
    // The bytes it writes are the reference the streamed output must equal.
    EXPECT_TRUE(SaveGraphic(picture.Graphic(), target, options, source, qRgb(0, 0, 0), false));
    return ReadFile(target);
}

}  // namespace

TEST(StreamingConversion, RawMapsBecomeTheJpegTheWholeSaveWrites)
{
    const QString dir = CodecDir(QStringLiteral("stream-convert"));
    const QByteArray colour = ColourfulPpm(150, 97);
    // The header "P5\n150 97\n255\n" is 14 bytes long. The samples i * 7 % 251 stay within 0..250.
    QByteArray grey = "P5\n150 97\n255\n";
    for (int i = 0; i < 150 * 97; ++i)
        grey.append(char(i * 7 % 251));
    TPictureOption progressive = DefaultPictureOption;
    progressive.Kind = okJpeg;
    progressive.JpegQuality = 40;
    progressive.JpegProgressive = true;
    TPictureOption huffman = DefaultPictureOption;
    huffman.Kind = okJpeg;
    huffman.JpegOptimizeHuffman = true;
    const struct {
        const char* name;
        QByteArray data;
        TPictureOption options;
        bool damaged;
    } cases[] = {
        {"colour.ppm", colour, DefaultPictureOption, false},
        {"options.ppm", colour, progressive, false},
        {"grey.pgm", grey, huffman, false},
        {"cut.ppm", colour.left(colour.size() * 2 / 3), DefaultPictureOption, true},
        {"cut-in-second-row.pgm", grey.left(14 + 150 + 40), DefaultPictureOption, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir + u'/' + QLatin1String(c.name);
        WriteFile(source, c.data);
        bool streamedDamaged = false, wholeDamaged = false;
        // Streaming must produce the same bytes as the whole load and save, and report truncation
        // in the same way, for default, progressive and Huffman-optimised options alike.
        ASSERT_TRUE(ConvertStreaming(source, dir + QStringLiteral("/streamed.jpg"), c.options, &streamedDamaged));
        const QByteArray whole = SavedWhole(source, dir + QStringLiteral("/whole.jpg"), c.options, &wholeDamaged);
        EXPECT_TRUE(ReadFile(dir + QStringLiteral("/streamed.jpg")) == whole);
        EXPECT_EQ(streamedDamaged, c.damaged);
        EXPECT_EQ(wholeDamaged, c.damaged);
    }
}

TEST(StreamingConversion, OtherPairsAndRefusedHeadersAreLeftToTheWholeLoad)
{
    const QString dir = CodecDir(QStringLiteral("stream-convert-other"));
    const QString target = dir + QStringLiteral("/out.jpg");
    const struct {
        const char* name;
        QByteArray data;
        const char* target;
    } cases[] = {
        {"plain.ppm", "P3\n2 1\n255\n1 2 3 4 5 6\n", "out.jpg"},
        {"wide.ppm", "P6\n1 1\n65535\n" + QByteArray(6, '\x10'), "out.jpg"},
        {"bitmap.pbm", "P4\n8 1\n\xAA", "out.jpg"},
        {"colour.ppm", ColourfulPpm(), "out.png"},
        {"empty.ppm", "P6\n0 0\n255\n", "out.jpg"},
        {"nothing.ppm", "", "out.jpg"},
        {"not-a-map.ppm", "GIF89a", "out.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir + u'/' + QLatin1String(c.name);
        WriteFile(source, c.data);
        const QString out = dir + u'/' + QLatin1String(c.target);
        bool damaged = false;
        // ASCII maps, 16-bit samples, one-bit maps, non-JPEG targets, zero sizes, empty files and
        // non-map data all make ConvertStreaming decline. It returns false without creating the
        // target, leaving the file to the whole load.
        EXPECT_FALSE(ConvertStreaming(source, out, DefaultPictureOption, &damaged));
        EXPECT_FALSE(QFile::exists(out));
    }
    bool damaged = false;
    // A missing source is declined in the same way.
    EXPECT_FALSE(ConvertStreaming(dir + QStringLiteral("/missing.ppm"), target, DefaultPictureOption, &damaged));
}

TEST(StreamingConversion, AnyMapSizeConvertsInAFewMegabytes)
{
    // 4000 x 3000 pixels, 36 MB of samples, written a row at a time so that the test itself never holds them.
    const QString dir = CodecDir(QStringLiteral("stream-convert-large"));
    const QString source = dir + QStringLiteral("/large.ppm");
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 4000 x 3000 x 3 bytes is 36,000,000 bytes of samples. Only one 12,000-byte row is held
        // at a time.
        file.write("P6\n4000 3000\n255\n");
        QByteArray row(4000 * 3, '\0');
        for (int y = 0; y < 3000; ++y) {
            for (int x = 0; x < row.size(); ++x)
                row[x] = char((x * 3 + y) & 0xFF);
            ASSERT_EQ(file.write(row), row.size());
        }
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    // Starting from true means the call itself must clear the flag for an intact file.
    bool damaged = true;
    ASSERT_TRUE(ConvertStreaming(source, dir + QStringLiteral("/large.jpg"), DefaultPictureOption, &damaged));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_FALSE(damaged);
    // ru_maxrss is the process's peak resident size in kilobytes, so the difference is how far the
    // conversion raised that peak; 8 x 1024 KB allows 8 MB against 36 MB of samples.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 8L * 1024) << "peak grew by " << after.ru_maxrss - before.ru_maxrss << " KB";
    // ImageMagick confirms that the written JPEG keeps the full 4000 x 3000 size.
    const ProcessResult id = RunProcess(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"),
                                                                     dir + QStringLiteral("/large.jpg")});
    EXPECT_EQ(id.out, "4000 3000");
}

}  // namespace vantoric::test
