/*
 * Tests the program's format table and picture registry. It covers the order of registered
 * extension rows and how they group into classes, case-insensitive lookup with a description per
 * extension, and adding, replacing and removing rows. It also covers restoring the table after
 * UnregisterFormats and the byte checks that claim a stream by its content. The table and the
 * registry are process-wide singletons, so the fixture rebuilds both around each test. Helpers
 * build the content-check cases by writing each format's identifying bytes into a zero-filled
 * buffer at fixed offsets, and Claimant runs each case through ClassFromContent.
 */
#include "codecs/ContentChecks.h"
#include "codecs/Formats.h"
#include "graphics/FormatList.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <QBuffer>

using namespace vantoric;

namespace {

// Collects each table row's extension in table order, for comparing against a literal list.
QStringList RegisteredExtensions()
{
    QStringList list;
    for (const TExtensionEntry& e : TFileFormatList::Instance().Extensions())
        list << e.extension;
    return list;
}

class FormatTable : public ::testing::Test {
protected:
    // Both singletons are cleared before RegisterFormats, so each test starts from exactly the
    // registered rows, with nothing left over from an earlier test's additions or replacements.
    void SetUp() override
    {
        TFileFormatList::Instance().Clear();
        PictureRegistry::Instance().Clear();
        RegisterFormats();
    }
    // Rebuilds the full table after each test as well, since tests here replace, remove and
    // unregister rows, and later code in the same process would otherwise see the altered table.
    void TearDown() override
    {
        TFileFormatList::Instance().Clear();
        PictureRegistry::Instance().Clear();
        RegisterFormats();
    }
};

}  // namespace

TEST_F(FormatTable, RegistersTheProgramsRowsInOrder)
{
    const QStringList expected = QStringLiteral(
        "BMP ICO WMF EMF JFIF JIF JPG JPE JPEG PNG TGA VST AFI PCX PCC DCX SCR TIFF TIF GIF IMG MAC UFO PCD DXF "
        "SLD WBMP EPS ANI CIF CUR PTF HGL PLT HG HPG PLO AVI RLE DIB RPF RLA SGI RGBA RGB BW PSD PDD PPM PGM PBM "
        "CEL PIC CUT PSP WEBP AVIF AVIFS HEIC HEIF HIF JXL").split(u' ');
    EXPECT_EQ(RegisteredExtensions(), expected);
    // Checks the literal itself, so a dropped or doubled word in the string shows up here and not
    // only as a list mismatch.
    ASSERT_EQ(expected.size(), 62);

    // Classes holds one entry per graphic class, with the count of table rows that point to it and
    // a description.
    const auto& classes = TFileFormatList::Instance().Classes();
    ASSERT_EQ(classes.size(), 36u);
    EXPECT_EQ(classes.front().cls->name, "TBitmap");
    EXPECT_EQ(classes.front().count, 3);  // BMP, RLE, DIB
    // Index 23 is a class that owns five extension rows.
    EXPECT_EQ(classes[23].cls->name, "THPGL2Graphic");
    EXPECT_EQ(classes[23].count, 5);
    EXPECT_EQ(classes[31].cls->name, "TPSPGraphic");
    EXPECT_EQ(classes[31].description, "Paintshop Pro images");
    EXPECT_EQ(classes.back().cls->name, "TJXLGraphic");
}

TEST_F(FormatTable, PictureRegistryDescriptionsAndCaseInsensitiveLookup)
{
    const PictureRegistry& reg = PictureRegistry::Instance();
    struct Case { const char* ext; const char* cls; const char* description; };
    const Case cases[] = {
        {"tif", "TTiffGraphic", "PC TIF images"},
        {"TIFF", "TTiffGraphic", "Macintosh TIFF"},
        {"Bmp", "TBitmap", "Windows bitmaps"},
        {"dib", "TBitmap", "Device independant Windows bitmaps"},
        {"jpe", "TJpegGraphic", "JPE images"},
        {"rgba", "TSGIGraphic", "SGI true color images with alpha"},
        {"cut", "TCUTGraphic", "Dr. Halo images"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        // Lookup ignores case, so "TIFF" and "Bmp" find their rows. Each extension carries its own
        // description even when two extensions share a class, as tif and TIFF do.
        const PictureRegistryEntry* e = reg.Find(QString::fromLatin1(c.ext));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->cls->name, c.cls);
        EXPECT_EQ(e->description, c.description);
        // Rows are stored in lowercase whatever case the query used.
        EXPECT_EQ(e->extension, QString::fromLatin1(c.ext).toLower());
    }
    // An extension that no class registered gives null rather than throwing.
    EXPECT_EQ(reg.Find(QStringLiteral("xyz")), nullptr);
    // Row indices follow registration order: BMP 0, ICO 1, WMF 2, EMF 3, JFIF 4, JIF 5, JPG 6, JPE
    // 7, JPEG 8, and the lowercase query still matches the uppercase row.
    EXPECT_EQ(TFileFormatList::Instance().IndexOfExtension(QStringLiteral("jpeg")), 8);
}

TEST_F(FormatTable, SecondRegistrationFailsUnlessReplacing)
{
    TFileFormatList& table = TFileFormatList::Instance();
    // Static, so the table's pointer to it stays valid after the test body ends and through
    // TearDown's Clear.
    static const TGraphicClass other{QStringLiteral("TOtherGraphic"), [] { return std::unique_ptr<TGraphic>(); }, {}};
    try {
        // Registering an extension that already has a row, with the replace flag false, throws an
        // Error whose message quotes the extension as it was passed.
        table.AddFormat(QStringLiteral("bmp"), QString(), QString(), 0, false, other);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Attempt to register bmp twice.");
    }

    // Replacing relinks the row; the old class keeps its other two extensions.
    table.AddFormat(QStringLiteral("BMP"), QStringLiteral("Other pictures"), QString(), 0, true, other);
    // Replacement leaves the row where it was, so BMP is still row 0 and only its class pointer
    // changes; TBitmap's count drops from 3 to 2.
    EXPECT_EQ(table.Extensions()[0].cls, &other);
    EXPECT_EQ(table.Classes()[size_t(table.IndexOfClass(TBitmap::StaticClass()))].count, 2);
    EXPECT_EQ(PictureRegistry::Instance().Find(QStringLiteral("bmp"))->cls, &other);  // newest wins

    // Taking the last extension of a class removes the class.
    const TGraphicClass& ico = *PictureRegistry::Instance().Find(QStringLiteral("ico"))->cls;
    // ICO was its class's only row, so relinking it leaves that class with no rows and it drops
    // out of Classes. The other class now owns BMP and ICO, a count of 2.
    table.AddFormat(QStringLiteral("ICO"), QString(), QString(), 0, true, other);
    EXPECT_EQ(table.IndexOfClass(ico), -1);
    EXPECT_EQ(table.Classes()[size_t(table.IndexOfClass(other))].count, 2);

    table.AddFormat(QString(), QStringLiteral("x"), QString(), 0, false, other);  // empty: ignored
    // Replacements only relink rows and the empty extension added none, so the count is still the
    // 62 registered at setup.
    EXPECT_EQ(table.Extensions().size(), 62u);
}

TEST_F(FormatTable, RemoveFormat)
{
    TFileFormatList& table = TFileFormatList::Instance();
    const TGraphicClass& sgi = *PictureRegistry::Instance().Find(QStringLiteral("sgi"))->cls;
    // Removing one extension leaves the class listed while it still owns other rows, such as SGI
    // and BW.
    table.RemoveFormat(QStringLiteral("rgb"), sgi);
    EXPECT_EQ(table.IndexOfExtension(QStringLiteral("RGB")), -1);
    EXPECT_GE(table.IndexOfClass(sgi), 0);
    table.RemoveFormat(QStringLiteral("nope"), sgi);  // not in the table: ignored
    table.RemoveFormat(QString(), sgi);               // every row of the class
    EXPECT_EQ(table.IndexOfClass(sgi), -1);
    // Once the class is gone its remaining rows are gone too, and the registry no longer finds it
    // either.
    EXPECT_EQ(table.IndexOfExtension(QStringLiteral("BW")), -1);
    EXPECT_EQ(PictureRegistry::Instance().Find(QStringLiteral("sgi")), nullptr);

    // UnregisterFormats removes only some classes: afterwards RLE and PSD have no row, while BMP
    // is still row 0.
    UnregisterFormats();
    EXPECT_EQ(table.IndexOfExtension(QStringLiteral("RLE")), -1);
    EXPECT_EQ(table.IndexOfExtension(QStringLiteral("PSD")), -1);
    EXPECT_EQ(table.IndexOfExtension(QStringLiteral("BMP")), 0);
    EXPECT_EQ(table.Classes().size(), 25u);  // 32 less the seven content-checking classes
}

TEST_F(FormatTable, RegisteringAfterShutdownRestoresTheTable)
{
    TFileFormatList& table = TFileFormatList::Instance();
    // Pairs each extension with its class name, so the comparison catches reordering as well as a
    // row bound to a different class.
    const auto rows = [&] {
        QStringList list;
        for (const TExtensionEntry& e : table.Extensions())
            list << e.extension + u' ' + e.cls->name;
        return list;
    };
    const QStringList before = rows();
    UnregisterFormats();
    ASSERT_EQ(table.IndexOfExtension(QStringLiteral("PPM")), -1);
    // Registering again must rebuild the same rows in the same order and repopulate the registry,
    // not just the table.
    RegisterFormats();
    EXPECT_EQ(rows(), before);
    EXPECT_NE(PictureRegistry::Instance().Find(QStringLiteral("ppm")), nullptr);
}

// --- content checks -----------------------------------------------------------------------------

namespace {

// Pads head with zero bytes up to size, or cuts it down to size if it is longer.
QByteArray Sized(QByteArray head, int size)
{
    head.resize(size, '\0');
    return head;
}

// Writes the revision big-endian at bytes 26 and 27 and the channel text from byte 580 on; 0xFFFE
// gives 0xFF then 0xFE. The default size of 741 is the smallest length the cases accept, as the
// 740-byte case shows.
QByteArray Rla(const char* channels, uint16_t revision = 0xFFFE, int size = 741)
{
    QByteArray d(size, '\0');
    d[26] = char(revision >> 8);
    d[27] = char(revision & 0xFF);
    const QByteArray chan(channels);
    d.replace(580, chan.size(), chan);
    return d;
}

// The bytes-per-channel value goes to byte 3 and the dimension to byte 5. The cases accept 1 or 2
// bytes per channel and refuse dimension 4 or a 512-byte buffer.
QByteArray Sgi(int bpc, int dimension, int size = 513)
{
    QByteArray d(size, '\0');
    d[0] = 0x01; d[1] = char(0xDA);  // 474
    d[3] = char(bpc);
    d[5] = char(dimension);
    return d;
}

// The bit depth goes to byte 10 and the compression value to byte 11; only 8 bits with compression
// 0 is claimed.
QByteArray Autodesk(int bits, int compression, int size = 33)
{
    QByteArray d(size, '\0');
    d[0] = 0x19; d[1] = char(0x91);
    d[10] = char(bits);
    d[11] = char(compression);
    return d;
}

// Copies the text from byte 0 and puts the major version at byte 32; versions 3 and 5 pass, and 2
// does not.
QByteArray Psp(const char* text, int major, int size = 37)
{
    QByteArray d(size, '\0');
    const QByteArray t(text);
    d.replace(0, t.size(), t);
    d[32] = char(major);
    return d;
}

// Puts prefix filler bytes before the data and seeks past them, so a check that read from the
// start of the device instead of its current position would give the wrong class. It also requires
// that the position be put back afterwards.
const char* Claimant(const QByteArray& data, qint64 prefix = 0)
{
    QByteArray bytes = QByteArray(prefix, 'x') + data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(prefix);
    const TGraphicClass* cls = TFileFormatList::Instance().ClassFromContent(buffer);
    EXPECT_EQ(buffer.pos(), prefix) << "position not restored";
    // The name lives in a static buffer, so the returned pointer is valid only until the next
    // call, and each caller compares it at once.
    static QByteArray name;
    name = cls ? cls->name.toLatin1() : QByteArray("none");
    return name.constData();
}

}  // namespace

TEST_F(FormatTable, ContentChecks)
{
    // Each case pairs bytes with the class ClassFromContent should report, or "none". The
    // near-miss cases pin the minimum sizes and field values. The lower-case PSD and upper-case
    // PSP cases show that signatures are compared without regard to case, and an empty stream
    // claims nothing.
    struct Case { const char* what; QByteArray data; const char* expected; };
    const Case cases[] = {
        {"rla rgb", Rla("rgb"), "TRLAGraphic"},
        {"rla XYZ any case", Rla("XyZ"), "TRLAGraphic"},
        {"rla other channels", Rla("rgba"), "none"},
        {"rla wrong revision", Rla("rgb", 0xFFFD), "none"},
        {"rla 740 bytes", Rla("rgb", 0xFFFE, 740), "none"},
        {"sgi 8 bit", Sgi(1, 3), "TSGIGraphic"},
        {"sgi 16 bit 1 dim", Sgi(2, 1), "TSGIGraphic"},
        {"sgi 3 bytes per channel", Sgi(3, 3), "none"},
        {"sgi dimension 4", Sgi(1, 4), "none"},
        {"sgi 512 bytes", Sgi(1, 3, 512), "none"},
        {"psd", Sized(QByteArray("8BPS\0\1", 6), 27), "TPSDGraphic"},
        {"psd lower case", Sized(QByteArray("8bps\0\1", 6), 27), "TPSDGraphic"},
        {"psd version 2", Sized(QByteArray("8BPS\0\2", 6), 27), "none"},
        {"psd 26 bytes", Sized(QByteArray("8BPS\0\1", 6), 26), "none"},
        {"pbm P1", Sized("P1 4 4", 11), "TPPMGraphic"},
        {"ppm P6", Sized("P6 4 4", 11), "TPPMGraphic"},
        {"P7 is not netpbm here", Sized("P7 4 4", 11), "none"},
        {"P6 in 10 bytes", Sized("P6 4 4", 10), "none"},
        {"autodesk", Autodesk(8, 0), "TAutodeskGraphic"},
        {"autodesk compressed", Autodesk(8, 1), "none"},
        {"autodesk 4 bit", Autodesk(4, 0), "none"},
        {"autodesk 32 bytes", Autodesk(8, 0, 32), "none"},
        {"psp v3", Psp("Paint Shop Pro Image File\n\x1a", 3), "TPSPGraphic"},
        {"psp upper case v5", Psp("PAINT SHOP PRO IMAGE FILE", 5), "TPSPGraphic"},
        {"psp v2", Psp("Paint Shop Pro Image File\n\x1a", 2), "none"},
        {"psp 36 bytes", Psp("Paint Shop Pro Image File\n\x1a", 3, 36), "none"},
        {"empty", QByteArray(), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(Claimant(c.data), c.expected);
        EXPECT_STREQ(Claimant(c.data, 100), c.expected);  // checks run from the stream's position
    }
}
