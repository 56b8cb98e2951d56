// The open and save dialogs' shared parts: the type icons and names, the readable columns, and the
// preview of a large picture, reduced once and kept.

#include "MainFormFixture.h"

#include "app/PictureFileDialog.h"
#include "app/PreviewPane.h"
#include "app/SaveDialog.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

using namespace vantoric;
using namespace vantoric::test;

TEST_F(MainFormTest, FileDialogsNameAndMarkPictureTypes)
{
    const QString bmp = WriteBmp("p.bmp", 4, 4);
    const QString jpg = WriteRaw("q.JPG", "x");
    const QString txt = WriteRaw("notes.txt", "x");
    TPictureIconProvider provider;
    EXPECT_EQ(provider.type(QFileInfo(jpg)), "JPEG images");
    EXPECT_EQ(provider.type(QFileInfo(bmp)), provider.type(QFileInfo(WriteRaw("other.BMP", "x"))));
    EXPECT_NE(provider.type(QFileInfo(txt)), provider.type(QFileInfo(jpg)));
    EXPECT_FALSE(provider.icon(QFileInfo(bmp)).isNull());
    EXPECT_FALSE(provider.icon(QFileInfo(bmp)).pixmap(16, 16).isNull());

    // The save dialog (the open dialog is set up by the same call) lists in detail, every column readable.
    TSaveDialog dialog(nullptr, 0);
    EXPECT_EQ(dialog.iconProvider()->type(QFileInfo(jpg)), "JPEG images");
    EXPECT_EQ(dialog.viewMode(), QFileDialog::Detail);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->header()->sectionResizeMode(0), QHeaderView::Stretch);
    for (int column = 1; column < view->header()->count(); ++column)
        EXPECT_EQ(view->header()->sectionResizeMode(column), QHeaderView::ResizeToContents) << column;
}

TEST_F(MainFormTest, PreviewReducesALargePictureOnceAndKeepsIt)
{
    const QString path = WriteBmp("large.bmp", 2400, 1200, [](int x, int) { return x < 1200 ? qRgb(250, 0, 0) : qRgb(0, 0, 250); });
    TPreviewPane pane(nullptr);
    pane.Show(path);
    EXPECT_EQ(pane.InfoLabel()->text(), "2400 x 1200");
    const QImage shown = pane.PictureLabel()->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(160, 80));
    EXPECT_EQ(QColor(shown.pixel(20, 40)).red(), 250);
    EXPECT_EQ(QColor(shown.pixel(140, 40)).blue(), 250);

    // The same file again (same size, same time) is not read again: a file damaged behind the pane's
    // back still shows the kept reduction. A changed time reads it afresh.
    const QDateTime modified = QFileInfo(path).lastModified();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(64, '\0'));
        file.flush();
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    pane.Show(path);
    EXPECT_EQ(pane.InfoLabel()->text(), "2400 x 1200");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(modified.addSecs(10), QFileDevice::FileModificationTime);
    }
    pane.Show(path);
    EXPECT_EQ(pane.InfoLabel()->text(), "(no preview)");
}
