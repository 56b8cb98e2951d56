#pragma once
// What the window tests share: a clean settings store, a directory of bitmap files written for the
// test, message boxes recorded instead of shown, and a window whose picture area has a chosen size.

#include "app/MainForm.h"
#include "app/Messages.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace vantoric::test {

struct RecordedMessage {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Receives the URLs the program hands to the desktop (QDesktopServices::setUrlHandler).
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A 24-bit bitmap file in the test directory; pixel(x, y) gives each colour (solid grey by default).
    QString WriteBmp(const QString& name, int width, int height,
                     const std::function<QRgb(int, int)>& pixel = {});
    // A file with the given bytes in the test directory.
    QString WriteRaw(const QString& name, const QByteArray& bytes);
    QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    QString Dir() const { return QDir::cleanPath(dir_.path()); }

    // A new window, shown, with a picture area of width x height.
    TMainForm& Open(int width = 400, int height = 300, const QStringList& arguments = {});
    // Deletes the current window (storing its recent files) without closing it.
    void Destroy() { form_.reset(); }
    TMainForm& Form() { return *form_; }
    QSize AreaSize() const { return form_->PictureArea()->size(); }
    QImage GrabArea() const { return form_->PictureArea()->grab().toImage(); }
    QString Panel(int panel) const;

    std::vector<RecordedMessage> messages_;

private:
    QTemporaryDir dir_;
    QString savedDir_;
    std::unique_ptr<TMainForm> form_;
};

}  // namespace vantoric::test
