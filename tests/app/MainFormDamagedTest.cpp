// The window with a damaged file: the picture shows what decoded, the status bar says the file is
// damaged; a file that does not load at all still gets the fixed message, and its reason goes to the log.

#include "MainFormFixture.h"

#include "codecs/PngGraphic.h"

#include <QBuffer>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QByteArray NoisyPng()
{
    Raster r(64, 48, 24);
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width() * 3; ++x)
            r.ScanLine(y)[x] = uint8_t((x * 7919 + y * 104729) >> 3 ^ (x * y));
    TPngGraphic png;
    png.SetRaster(std::move(r));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    png.SaveToStream(buffer);
    return buffer.data();
}

QStringList g_log;

void Record(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_log << text;
}

}  // namespace

TEST_F(MainFormTest, DamagedFileShowsItsTopAndSaysSoInTheStatusBar)
{
    const QByteArray png = NoisyPng();
    const QString whole = WriteRaw("whole.png", png);
    const QString cut = WriteRaw("cut.png", png.left(png.size() * 2 / 3));
    TMainForm& form = Open(400, 300, {whole});
    ASSERT_NE(form.Picture.Graphic(), nullptr);
    EXPECT_EQ(Panel(6), "64x48");

    form.LoadFile(cut);
    ASSERT_NE(form.Picture.Graphic(), nullptr);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(form.Picture.Graphic()->Damaged());
    EXPECT_EQ(Panel(6), "64x48, damaged file");

    form.LoadFile(whole);
    EXPECT_EQ(Panel(6), "64x48");
}

TEST_F(MainFormTest, FailedLoadLogsTheReasonBehindTheFixedMessage)
{
    const QString bad = WriteRaw("bad.png", QByteArray("\x89PNG\r\n\x1a\n but nothing after"));
    TMainForm& form = Open(400, 300);
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Record);
    form.LoadFile(bad);
    qInstallMessageHandler(previous);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text,
              QStringLiteral("Cannot open file '%1'\nThe file is damaged or is not a PNG picture.").arg(bad));
    ASSERT_EQ(g_log.size(), 1);
    EXPECT_EQ(g_log[0], QStringLiteral("Cannot open file '%1': Cannot load image. Invalid or unexpected PNG image format.")
                            .arg(bad));
}
