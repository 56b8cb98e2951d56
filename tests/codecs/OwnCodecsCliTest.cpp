// vantoric-cli over the formats of the own raster codecs: each extension reaches its class, and what
// it loads renders to another format.

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

TEST(OwnCodecsCli, InfoAndRenderCoverEveryExtension)
{
    const QString dir = CodecDir(QStringLiteral("own-cli"));
    QByteArray cel(32, '\0');
    // A 32-byte header, then 768 bytes of 0x20 and six pixel bytes, one for each pixel of the 3 by
    // 2 picture that the .cel and .pic cases expect.
    cel[0] = char(0x19), cel[1] = char(0x91), cel[2] = 3, cel[4] = 2, cel[10] = 8;
    cel += QByteArray(768, '\x20') + QByteArray(6, '\x01');
    // The MacPaint white file: a 512-byte header, then 720 rows, each packed as the run "b9 00",
    // which gives 576 by 720 white pixels.
    const QByteArray mac = QByteArray(512, '\0') + QByteArray::fromHex("b900").repeated(720);
    const QByteArray img = QByteArray::fromHex("0001 0008 0001 0001 0055 0055 0010 0002 82 8002ffff");
    const QByteArray cut = QByteArray::fromHex("0300 0100 0000 0300 8305 00");
    struct Case {
        const char* name;
        QByteArray data;
        const char* info;
    };
    // The .pcd data is 0x30000 + 768 * 768 bytes, which is exactly 768 * 512 * 3 / 2 past the Base
    // offset, so the full-size picture can be read without a --photo-size option.
    const Case cases[] = {
        {"a.pcd", QByteArray(0x30000 + 768 * 768, '\x80'), "class: TPCDImage\nwidth: 768\nheight: 512\n"},
        {"a.wbmp", QByteArray::fromHex("00000a02 ffc0 0000"), "class: TWBitmap\nwidth: 10\nheight: 2\n"},
        {"a.mac", mac, "class: TMACImage\nwidth: 576\nheight: 720\n"},
        {"a.img", img, "class: TImgImage\nwidth: 16\nheight: 2\n"},
        {"a.ppm", "P6\n1 2\n255\n\x01\x02\x03\x04\x05\x06", "class: TPPMGraphic\nwidth: 1\nheight: 2\npixel-format: 5\n"},
        {"a.pgm", "P2\n2 1\n255\n1 2\n", "class: TPPMGraphic\nwidth: 2\nheight: 1\npixel-format: 2\n"},
        {"a.pbm", "P1\n3 1\n101\n\n", "class: TPPMGraphic\nwidth: 3\nheight: 1\npixel-format: 0\n"},
        {"a.cel", cel, "class: TAutodeskGraphic\nwidth: 3\nheight: 2\n"},
        {"a.pic", cel, "class: TAutodeskGraphic\nwidth: 3\nheight: 2\n"},
        {"a.cut", cut, "class: TCUTGraphic\nwidth: 3\nheight: 1\npixel-format: 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir + u'/' + QLatin1String(c.name);
        WriteFile(file, c.data);
        const ProcessResult info = Cli({QStringLiteral("info"), file});
        ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
        // The prefix check lets info print further lines after the ones given.
        EXPECT_TRUE(info.out.startsWith(c.info)) << info.out.toStdString();
        for (const char* ext : {".bmp", ".wbmp"}) {
            const QString out = file + QLatin1String(ext);
            const ProcessResult render = Cli({QStringLiteral("render"), file, out});
            ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
            const QImage back = DecodeWithImageMagick(out);
            const QList<QByteArray> lines = info.out.split('\n');
            EXPECT_EQ(back.width(), lines[1].mid(7).toInt());
            EXPECT_EQ(back.height(), lines[2].mid(8).toInt());
        }
    }
}
