/*
 * Sets up and tears down the fixture shared by the window tests. SetUp registers the picture
 * formats, empties the user settings store, remembers the working directory and sends every
 * message box into messages_. TearDown deletes the window first, then removes the sink and dialog
 * runner and restores the directory. Test files go into the temporary directory through WriteRaw,
 * which WriteBmp feeds with a bitmap built pixel by pixel, and Open builds a fresh window sized so
 * that its picture area, not the whole window, has the requested size.
 */
#include "MainFormFixture.h"

#include "app/OpenDialog.h"
#include "app/StatusPanels.h"
#include "codecs/Formats.h"
#include "graphics/FormatList.h"
#include "platform/Bitmap.h"

#include <QApplication>
#include <QFile>

namespace vantoric::test {

void MainFormTest::SetUp()
{
    RegisterFormats();
    // Replacing the tree with an empty one keeps settings from earlier tests out of this one.
    RegistryStore::User().Update([](RegistryTree& t) { t = RegistryTree(); });
    savedDir_ = QDir::currentPath();
    SetMessageSink([this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) {
        messages_.push_back({icon, title, text});
    });
    ASSERT_TRUE(dir_.isValid());
}

void MainFormTest::TearDown()
{
    form_.reset();
    SetMessageSink({});
    SetOpenDialogRunner({});
    QDir::setCurrent(savedDir_);
}

QString MainFormTest::WriteBmp(const QString& name, int width, int height, const std::function<QRgb(int, int)>& pixel)
{
    Raster raster(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = raster.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // The raster keeps each 24-bit pixel in blue, green, red byte order.
            const QRgb c = pixel ? pixel(x, y) : qRgb(128, 128, 128);
            row[3 * x] = uint8_t(qBlue(c));
            row[3 * x + 1] = uint8_t(qGreen(c));
            row[3 * x + 2] = uint8_t(qRed(c));
        }
    }
    return WriteRaw(name, WriteBitmapFile(raster));
}

QString MainFormTest::WriteRaw(const QString& name, const QByteArray& bytes)
{
    const QString path = Path(name);
    QFile file(path);
    // EXPECT rather than ASSERT, so the path is still returned and the failure is only recorded.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

TMainForm& MainFormTest::Open(int width, int height, const QStringList& arguments)
{
    form_.reset();
    form_ = std::make_unique<TMainForm>(arguments);
    form_->show();
    QApplication::processEvents();
    // The frame around the picture area is measured after showing and processing events, so the
    // layout has settled; a 640x480 window holding a 600x400 area gives 40x80, so 400x300 becomes
    // 440x380.
    const QSize extra = form_->size() - form_->PictureArea()->size();
    form_->resize(width + extra.width(), height + extra.height());
    QApplication::processEvents();
    EXPECT_EQ(AreaSize(), QSize(width, height));
    return *form_;
}

QString MainFormTest::Panel(int panel) const
{
    return form_->StatusPanels()->PanelText(panel);
}

}  // namespace vantoric::test
