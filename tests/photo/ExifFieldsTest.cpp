// The EXIF fields of a photograph against exiv2's reading of the same file (photo-exif.exiv2.txt,
// made by `exiv2 -pt`), and what vantoric-cli makes of photographs.
#include "codecs/JpegGraphic.h"
#include "codecs/TiffGraphic.h"
#include "photo/ExifFields.h"
#include "photo/Orientation.h"
#include "photo/PhotoAdjust.h"
#include "photo/TiffExif.h"

#include "support/GraphicTestSupport.h"

#include <QBuffer>
#include <QRegularExpression>

#include <algorithm>
#include <map>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QString Photo(const QString& name)
{
    // Every fixture of these tests lies under the photo directory.
    return FixturePath(QStringLiteral("photo/") + name);
}

// exiv2 -pt: key, type, count, then the interpreted value.
std::map<QString, QString> Exiv2Values(const QString& listing)
{
    std::map<QString, QString> values;
    const QStringList lines = QString::fromUtf8(ReadFile(Photo(listing))).split(u'\n');
    // Captures the key and, after the type and the decimal count, the rest of the line; blank or
    // other lines are skipped, and a repeated key keeps its last value.
    static const QRegularExpression line(QStringLiteral("^(\\S+)\\s+\\S+\\s+\\d+\\s+(.*)$"));
    for (const QString& l : lines)
        if (const auto m = line.match(l); m.hasMatch())
            values[m.captured(1)] = m.captured(2).trimmed();
    return values;
}

std::map<QString, QString> OurValues(const QByteArray& exif)
{
    std::map<QString, QString> values;
    // A repeated key keeps the last value given.
    for (const TExifField& f : ExifFields(exif))
        values[f.key] = f.value;
    return values;
}

// exiv2's 48deg 51' 30" with its reference as decimal degrees, negative south and west.
double Exiv2Degrees(const QString& text, const QString& ref)
{
    static const QRegularExpression dms(QStringLiteral("(\\d+)deg (\\d+)' ([\\d.]+)\""));
    const auto m = dms.match(text);
    // EXPECT rather than ASSERT because the function returns a value; on no match the captures are
    // empty and read as 0.
    EXPECT_TRUE(m.hasMatch()) << text.toStdString();
    // E.g. 48deg 51' 30" gives 48 + 51/60 + 30/3600 = 48.858333.
    const double v = m.captured(1).toDouble() + m.captured(2).toDouble() / 60 + m.captured(3).toDouble() / 3600;
    return ref == QLatin1String("South") || ref == QLatin1String("West") ? -v : v;
}

// Ours: 48.858222° N
double OurDegrees(const QString& text)
{
    // Splits on the degree sign and a space: "48.858222° N" gives "48.858222" and "N".
    const QStringList parts = text.split(QStringLiteral("\u00B0 "));
    EXPECT_EQ(parts.size(), 2) << text.toStdString();
    const double v = parts.value(0).toDouble();
    return parts.value(1) == QLatin1String("S") || parts.value(1) == QLatin1String("W") ? -v : v;
}

template <class T>
QByteArray ExifOf(const QString& name)
{
    return LoadGraphicFile<T>(Photo(name))->PhotoMetadata().exif;
}

}  // namespace

TEST(ExifFields, ListTheValuesExiv2Reads)
{
    // A JPEG keeps the fields in its EXIF segment; a TIFF in its own directories, in either byte order.
    struct Case {
        const char* file;
        const char* listing;
        // Picks the decoder that loads each fixture, JPEG or TIFF.
        QByteArray (*exif)(const QString&);
    };
    const Case cases[] = {
        {"photo-exif.jpg", "photo-exif.exiv2.txt", &ExifOf<TJpegGraphic>},
        {"photo-exif.tif", "photo-exif-tif.exiv2.txt", &ExifOf<TTiffGraphic>},
        {"photo-exif-mm.tif", "photo-exif-mm-tif.exiv2.txt", &ExifOf<TTiffGraphic>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto ours = OurValues(c.exif(QString::fromLatin1(c.file)));
        auto theirs = Exiv2Values(c.listing);
        // operator[] yields an empty string for a key exiv2 did not list, so a missing field
        // compares as empty.
        auto exiv2 = [&](const char* key) { return theirs[QString::fromLatin1(key)]; };
        // Guards against a listing that failed to parse, where every comparison of empty strings
        // would pass.
        ASSERT_FALSE(exiv2("Exif.Image.Make").isEmpty());

        EXPECT_EQ(ours["make"], exiv2("Exif.Image.Make"));
        EXPECT_EQ(ours["model"], exiv2("Exif.Image.Model"));
        EXPECT_EQ(ours["lens"], exiv2("Exif.Photo.LensModel"));
        // Dates as year, month, day.
        EXPECT_EQ(ours["date-taken"], exiv2("Exif.Photo.DateTimeOriginal").replace(4, 1, u'-').replace(7, 1, u'-'));
        EXPECT_EQ(ours["exposure-time"], exiv2("Exif.Photo.ExposureTime"));
        // E.g. exiv2's "F2.8" becomes "f/2.8".
        EXPECT_EQ(ours["aperture"], exiv2("Exif.Photo.FNumber").replace(QStringLiteral("F"), QStringLiteral("f/")));
        EXPECT_EQ(ours["iso"], exiv2("Exif.Photo.ISOSpeedRatings"));
        // Compared as numbers after dropping the unit, so a different number of decimals does not
        // count.
        EXPECT_EQ(ours["focal-length"].remove(QStringLiteral(" mm")).toDouble(),
                  exiv2("Exif.Photo.FocalLength").remove(QStringLiteral(" mm")).toDouble());
        EXPECT_EQ(ours["size"], exiv2("Exif.Photo.PixelXDimension") + " x " + exiv2("Exif.Photo.PixelYDimension"));
        EXPECT_EQ(ours["orientation"], QStringLiteral("1 (Normal)"));

        // exiv2 shows whole seconds of arc; ours are decimal degrees to six places.
        const QStringList position = ours["gps-position"].split(QStringLiteral(", "));
        ASSERT_EQ(position.size(), 2) << ours["gps-position"].toStdString();
        EXPECT_NEAR(OurDegrees(position[0]),
                    Exiv2Degrees(exiv2("Exif.GPSInfo.GPSLatitude"), exiv2("Exif.GPSInfo.GPSLatitudeRef")), 0.5 / 3600);
        EXPECT_NEAR(OurDegrees(position[1]),
                    Exiv2Degrees(exiv2("Exif.GPSInfo.GPSLongitude"), exiv2("Exif.GPSInfo.GPSLongitudeRef")), 0.5 / 3600);
        EXPECT_LT(OurDegrees(position[1]), 0);  // west
    }
}

TEST(ExifFields, TiffPageWithoutExifDirectoriesGivesItsOwnFields)
{
    // orient-7.tif has the orientation and the size in its page's directory and no EXIF or GPS one.
    const QByteArray exif = ExifOf<TTiffGraphic>(QStringLiteral("orient-7.tif"));
    EXPECT_EQ(ExifOrientation(exif), 7);
    const auto ours = OurValues(exif);
    // Exactly the two fields the page directory carries: size and orientation.
    EXPECT_EQ(ours.size(), 2u);
    // count() guards at(), which would throw on a missing key.
    EXPECT_EQ(ours.count("size") ? ours.at("size") : QString(), QStringLiteral("24 x 16"));
    EXPECT_EQ(ours.count("orientation") ? ours.at("orientation") : QString(),
              QStringLiteral("7 (Mirror horizontal and rotate 90 CW)"));
}

TEST(ExifFields, TiffBlockOfBrokenFilesStaysInsideAndKeepsThePosition)
{
    const QByteArray file = ReadFile(Photo("photo-exif.tif"));
    ASSERT_TRUE(file.startsWith("II*"));
    // The offset of the first directory, read little-endian from bytes 4 to 7 after the "II*"
    // header.
    const uint32_t first = uint8_t(file[4]) | uint8_t(file[5]) << 8 | uint8_t(file[6]) << 16 | uint32_t(uint8_t(file[7])) << 24;
    auto blockOf = [](QByteArray bytes, qint64 base, uint64_t directory) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // Starts at 3, or at the end of shorter data, so the test can check that TiffExifBlock
        // puts the device position back.
        const qint64 position = std::min<qint64>(3, bytes.size());
        buffer.seek(position);
        const QByteArray block = TiffExifBlock(buffer, base, directory);
        EXPECT_EQ(buffer.pos(), position);
        return block;
    };
    // The same file after other bytes (a TIFF inside a container) reads the same.
    const QByteArray whole = blockOf(file, 0, first);
    // With 100 bytes in front and a base of 100, offsets count from the base and the block comes
    // out the same.
    EXPECT_EQ(blockOf(QByteArray(100, 'x') + file, 100, first), whole);
    EXPECT_EQ(OurValues(whole)["make"], QStringLiteral("Korvex"));

    // Cut anywhere, or pointed past its end, it gives what it can read and never reads outside.
    for (qsizetype cut = 0; cut < file.size(); cut += 7)
        OurValues(blockOf(file.left(cut), 0, first));
    EXPECT_TRUE(blockOf(file, 0, uint64_t(file.size()) + 10).isEmpty());
    // An offset near the top of uint64_t must also give nothing.
    EXPECT_TRUE(blockOf(file, 0, ~uint64_t(0) - 1).isEmpty());
    EXPECT_TRUE(blockOf(QByteArray("II+\0\x08\0\0\0", 8) + file.mid(8), 0, 8).isEmpty());  // BigTIFF
}

TEST(ExifFields, BlocksWithoutFieldsOrBrokenGiveNone)
{
    EXPECT_TRUE(ExifFields(QByteArray()).empty());
    // A header pointing at a directory of zero entries gives no fields.
    EXPECT_TRUE(ExifFields(QByteArray("II*\0\x08\0\0\0\0\0\0\0\0\0", 14)).empty());
    const QByteArray exif = LoadGraphicFile<TJpegGraphic>(Photo("photo-exif.jpg"))->PhotoMetadata().exif;
    ASSERT_GT(exif.size(), 100);
    for (const qsizetype cut : {qsizetype(9), qsizetype(40), exif.size() / 2, exif.size() - 1})
        ExifFields(exif.left(cut));  // no crash nor endless loop on a cut block
    // The "Exif" prefix and its two zero bytes are dropped, leaving the TIFF data after them; an
    // APP1 with another prefix gives nothing.
    EXPECT_EQ(ExifOfApp1(QByteArray("Exif\0\0MM", 8)), QByteArray("MM"));
    EXPECT_TRUE(ExifOfApp1(QByteArray("http://ns.adobe.com/xap/1.0/\0<x>", 33)).isEmpty());
}

TEST(PhotoCli, InfoListsTheFieldsAndTheProfile)
{
    const ProcessResult r = Cli({QStringLiteral("info"), Photo("photo-exif.jpg"), QStringLiteral("--exif")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    // Each field is printed as "exif-" plus its key, one per line.
    for (const char* line : {"exif-make: Korvex\n", "exif-model: KX-7 Test\n", "exif-date-taken: 2023-07-14 16:45:09\n",
                             "exif-exposure-time: 1/250 s\n", "exif-aperture: f/2.8\n", "exif-iso: 400\n"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(line))) << line << out.toStdString();

    const ProcessResult icc = Cli({QStringLiteral("info"), Photo("icc-wide.jpg"), QStringLiteral("--exif")});
    EXPECT_TRUE(QString::fromUtf8(icc.out).contains("color-profile: Test wide RGB (Adobe primaries)\n")) << icc.out.toStdString();
    const ProcessResult none = Cli({QStringLiteral("info"), Photo("icc-wide.png"), QStringLiteral("--exif")});
    // A PNG without an EXIF block reports "exif: none".
    EXPECT_TRUE(QString::fromUtf8(none.out).contains("exif: none\n")) << none.out.toStdString();
}

TEST(PhotoCli, ConvertWritesUprightOnceAndTheSwitchKeepsTheStoredPicture)
{
    const QString dir = CodecDir(QStringLiteral("photo-cli"));
    const QString png = dir + "/upright.png", jpg = dir + "/upright.jpg", stored = dir + "/stored.png";
    ASSERT_EQ(Cli({QStringLiteral("convert"), Photo("orient-6.jpg"), png}).exitCode, 0);
    // The converted PNG is compared with the upright reference after both are brought to ARGB32.
    EXPECT_TRUE(SamePixels(QImage(Photo("orient-6-upright.png")).convertToFormat(QImage::Format_ARGB32),
                           QImage(png).convertToFormat(QImage::Format_ARGB32)));

    // A written JPEG carries no orientation: read again it stays upright, not turned a second time.
    ASSERT_EQ(Cli({QStringLiteral("convert"), Photo("orient-6.jpg"), jpg}).exitCode, 0);
    const auto again = LoadGraphicFile<TJpegGraphic>(jpg);
    // The rewritten JPEG records no orientation, so a reader has nothing left to turn it by.
    EXPECT_EQ(OrientationOf(again->PhotoMetadata()), 0);
    // 16 x 24 is the upright shape; the stored picture is 24 x 16, as the info check below shows.
    EXPECT_EQ(again->Width(), 16);
    EXPECT_EQ(again->Height(), 24);

    // The switch comes before the subcommand and makes convert write the stored pixels unturned.
    const ProcessResult off = Cli({QStringLiteral("--no-auto-orient"), QStringLiteral("convert"), Photo("orient-6.jpg"), stored});
    ASSERT_EQ(off.exitCode, 0) << off.err.toStdString();
    EXPECT_TRUE(SamePixels(QImage(Photo("orient-1-upright.png")).convertToFormat(QImage::Format_ARGB32),
                           QImage(stored).convertToFormat(QImage::Format_ARGB32)));
    const ProcessResult info = Cli({QStringLiteral("--no-color-manage"), QStringLiteral("--no-auto-orient"),
                                    QStringLiteral("info"), Photo("orient-6.jpg")});
    // With both switches, info reports the stored 24 x 16.
    EXPECT_TRUE(QString::fromUtf8(info.out).contains("width: 24\nheight: 16\n")) << info.out.toStdString();
}
