// The list of format descriptors and what is built from it: the save types in the save dialog's
// order with its texts, the formats an encrypted container may hold, and the lookups by extension;
// and every reader, through the sample files of the fuzz corpus, reading from where its stream stands.

#include "codecs/BitmapGraphic.h"
#include "codecs/Formats.h"
#include "convert/Writers.h"
#include "graphics/Services.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <memory>

using namespace vantoric;
using namespace vantoric::test;

TEST(Formats, SaveTypesInTheSaveDialogsOrderWithItsTexts)
{
    QStringList filter;
    QList<int> kinds;
    for (const WriterInfo* w : SaveTypes()) {
        filter << QLatin1String(w->description) + QStringLiteral("(*.") + QLatin1String(w->extension) + u')'
               << QStringLiteral("*.") + QLatin1String(w->extension);
        kinds << w->optionKind;
        EXPECT_TRUE(w->create) << w->extension;
    }
    EXPECT_EQ(filter.join(u'|'),
              "JPEG images(*.JPG)|*.JPG|CompuServe (87a, 89a)(*.GIF)|*.GIF|Portable network graphic(*.PNG)|*.PNG|"
              "Tagged image file format(*.TIF)|*.TIF|Windows icons(*.ICO)|*.ICO|Crypted image file(*.CIF)|*.CIF|"
              "Windows bitmaps(*.BMP)|*.BMP|Wireless Bitmap(*.WBMP)|*.WBMP|Windows enhanced metafiles(*.EMF)|*.EMF|"
              "ZSoft Paintbrush(*.PCX)|*.PCX|Word 5.x screen capture images(*.SCR)|*.SCR|Truevision TARGA(*.TGA)|*.TGA|"
              "Plain Text File(*.PTF)|*.PTF|WebP images(*.WEBP)|*.WEBP|AVIF images(*.AVIF)|*.AVIF");
    // The first six places are numbered as the option kinds of their writers.
    // The web formats come last, with option kinds of their own.
    EXPECT_EQ(kinds, (QList<int>{okJpeg, okGif, okPng, okTiff, okIcon, okCif, 0, 0, 0, 0, 0, 0, 0, okWebp, okAvif}));
}

TEST(Formats, EveryFormatButAnimationsAndPlotsMayBeInsideAContainer)
{
    QStringList outside;
    int extensions = 0;
    for (const FormatDescriptor* format : AllFormats()) {
        for (const ExtensionInfo& e : format->extensions) {
            ++extensions;
            if (!format->inContainer)
                outside << QLatin1String(e.name);
        }
    }
    EXPECT_EQ(extensions, 62);
    EXPECT_EQ(outside, QStringList({"ANI", "HGL", "PLT", "HG", "HPG", "PLO", "AVI"}));
}

TEST(Formats, LookupsByExtension)
{
    struct Case {
        const char* extension;
        const char* readerClass;  // "" for none
        const char* writer;       // "" for none
    };
    const Case cases[] = {
        {"jpg", "TJpegGraphic", "JPG"}, {".JPEG", "TJpegGraphic", ""}, {"Tif", "TTiffGraphic", "TIF"},
        {"TIFF", "TTiffGraphic", ""},   {"emf", "TMetafile", "EMF"},  {"WMF", "TMetafile", ""},
        {"bmp", "TBitmap", "BMP"},      {"ico", "TIcon", "ICO"},      {"cif", "TCIFGraphic", "CIF"},
        {"avi", "TAVIGraphic", "AVI"},  {"psp", "TPSPGraphic", ""},   {"jp", "", ""},
        {"webp", "TWebPGraphic", "WEBP"}, {"AVIF", "TAVIFGraphic", "AVIF"}, {"avifs", "TAVIFGraphic", ""},
        {"heic", "THEIFGraphic", ""},   {"hif", "THEIFGraphic", ""},  {"jxl", "TJXLGraphic", ""},
        {"", "", ""},                   {".", "", ""},                {"xjpg", "", ""},
    };
    for (const Case& c : cases) {
        const FormatDescriptor* format = FormatOfExtension(QLatin1String(c.extension));
        EXPECT_EQ(format ? format->readerClass.name : QString(), QLatin1String(c.readerClass)) << c.extension;
        const WriterInfo* writer = WriterOfExtension(QLatin1String(c.extension));
        EXPECT_EQ(writer ? QLatin1String(writer->extension) : QLatin1String(""), QLatin1String(c.writer)) << c.extension;
    }
    // The clip is a target of the animation export only, with no writer of stills.
    EXPECT_EQ(WriterOfExtension(QStringLiteral("AVI"))->saveIndex, 0);
    EXPECT_FALSE(WriterOfExtension(QStringLiteral("AVI"))->create);
}

namespace {

// The picture as a reader loads it from data at the stream's position; a null image when it refuses.
QImage LoadAt(const TGraphicClass& cls, const QByteArray& data, qint64 position)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(position);
    const std::unique_ptr<TGraphic> g = cls.create();
    try {
        g->LoadFromStream(buffer);
    } catch (const Error&) {
        return {};
    }
    QImage image(std::max(1, g->Width()), std::max(1, g->Height()), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    g->Draw(painter, image.rect());
    return image;
}

}  // namespace

// A picture inside a container or a larger file starts where the stream stands, not at 0.
TEST(Formats, EveryReaderReadsFromTheStreamsPosition)
{
    RegisterFormats();  // a container's inner picture is read by the class of its extension
    THeadlessServices services;
    services.Password = QStringLiteral("fuzz");  // the corpus's containers
    services.PhotoSize = 0;                      // the corpus's Photo CD holds the smallest image only
    const TInstallServices installed(services);
    const QByteArray before("Bytes of whatever comes before the picture.\n");
    QSet<QString> readers;
    // JPEG, PNG and TIFF files of our own writers besides the corpus's few.
    const QString dir = TempDir();
    const Raster sample = TrueColor(7, 5, [](int x, int y) { return qRgb(30 * x, 40 * y, 90); });
    TBitmapGraphic picture;
    picture.SetRaster(sample);
    for (const char* name : {"sample.jpg", "sample.png", "sample.tif"})
        WriteByExtension(picture, dir + u'/' + QLatin1String(name));
    // A Photo CD pack of the smallest image (192 x 128 at 0x2000) only: the corpus's is cut short.
    QByteArray pcd(0x2000, '\0');
    for (int i = 0; i < 192 * 128 * 3 / 2; ++i)
        pcd.append(char(i * 7));
    WriteFile(dir + QStringLiteral("/sample.pcd"), pcd);
    QFileInfoList files = QDir(dir).entryInfoList(QDir::Files);
    const QDir corpus(QStringLiteral(VANTORIC_FUZZ_CORPUS));
    for (const QString& folder : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files += QDir(corpus.filePath(folder)).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files) {
        const FormatDescriptor* format = FormatOfExtension(file.suffix());
        if (!format)
            continue;
        const QByteArray data = ReadFile(file.filePath());
        const QImage alone = LoadAt(format->readerClass, data, 0);
        if (alone.isNull())
            continue;  // a seed that shows damage
        const QImage inside = LoadAt(format->readerClass, before + data, before.size());
        EXPECT_EQ(inside, alone) << file.filePath().toStdString();
        readers.insert(format->readerClass.name);
    }
    // Every reader.
    EXPECT_EQ(readers.size(), 36) << QStringList(readers.begin(), readers.end()).join(u' ').toStdString();
}
