#include "app/PreviewPane.h"

#include "graphics/LoadHint.h"
#include "graphics/PictureEx.h"
#include "graphics/PictureHeader.h"
#include "graphics/Services.h"
#include "platform/Errors.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <memory>

namespace vantoric {

namespace {

constexpr int kPreviewSize = 160;

// Hands the readers the services of the program around, except that nobody is asked for a password:
// only a remembered one is tried, and a request to ask is noted and declined.
class TQuietServices : public TViewerServices {
public:
    explicit TQuietServices(TViewerServices& outer) : outer_(outer) {}
    bool passwordWanted = false;

    int32_t GetPhotoSize() const override { return outer_.GetPhotoSize(); }
    uint32_t GetDxfOptions() const override { return outer_.GetDxfOptions(); }
    QRgb GetBackgroundColor() const override { return outer_.GetBackgroundColor(); }
    bool RequestPassword(QString& password, bool ask, const QString& prompt) override
    {
        if (!ask)
            return outer_.RequestPassword(password, false, prompt);
        password.clear();
        passwordWanted = true;
        return false;
    }
    bool ChooseAviCodec(QString& codec) override
    {
        codec.clear();
        return false;
    }

private:
    TViewerServices& outer_;
};

// A closed padlock, drawn in the pane's text colour.
QPixmap LockSymbol(const QColor& color)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 6, Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(QRectF(18, 6, 28, 32), 0, 180 * 16);
    painter.drawLine(QPointF(18, 22), QPointF(18, 30));
    painter.drawLine(QPointF(46, 22), QPointF(46, 30));
    QPainterPath body;
    body.addRoundedRect(QRectF(10, 28, 44, 32), 5, 5);
    painter.fillPath(body, color);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.drawEllipse(QPointF(32, 41), 4, 4);
    painter.drawRect(QRectF(30.5, 42, 3, 10));
    return pixmap;
}

struct PreviewEntry {
    QImage picture;  // null: the file shows no picture
    QString info;
    bool encrypted = false;
};

// Reductions already made, by path, size and time of change; some dozens of small pictures.
QCache<QString, PreviewEntry>& PreviewCache()
{
    static QCache<QString, PreviewEntry> cache(200);
    return cache;
}

PreviewEntry MakePreview(const QString& path)
{
    PreviewEntry entry;
    TQuietServices quiet(ViewerServices());
    const TInstallServices installed(quiet);
    try {
        // The size shown comes from the header where the format has one; the picture is then loaded
        // only as large as the pane needs (a JPEG decodes at a fraction of its size), so a large photo
        // does not stall the dialog. Other formats are loaded whole once, by the header read itself.
        std::unique_ptr<TPictureEx> picture;
        const TPictureHeader header = ReadPictureHeader(path, &picture);
        if (!picture) {
            const TScopedLoadSizeHint hint(QSize(kPreviewSize, kPreviewSize));
            picture = std::make_unique<TPictureEx>();
            picture->LoadFromFile(path);
        }
        const TGraphic* graphic = picture->Graphic();
        if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0)
            return entry;
        // A large picture is drawn at four times the pane at most, never at its own size, and then reduced
        // smoothly: the step costs little, and the averaging of the last one keeps fine detail calm.
        const QSize own(graphic->Width(), graphic->Height());
        const QSize pane(kPreviewSize, kPreviewSize);
        const QSize drawn = own.boundedTo(4 * pane) == own ? own : own.scaled(4 * pane, Qt::KeepAspectRatio);
        QImage work(drawn.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        work.fill(Qt::transparent);
        {
            QPainter painter(&work);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            graphic->Draw(painter, work.rect());
        }
        const QImage shown = work.width() > kPreviewSize || work.height() > kPreviewSize
            ? work.scaled(pane, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : work;
        entry.picture = shown;
        entry.info = QStringLiteral("%1 x %2").arg(header.width).arg(header.height);
    } catch (const std::exception&) {
        entry.encrypted = quiet.passwordWanted;
        if (!entry.encrypted)
            LogCurrentException("No preview");
        entry.info = entry.encrypted ? QStringLiteral("Encrypted picture") : QStringLiteral("(no preview)");
    }
    return entry;
}

}  // namespace

TPreviewPane::TPreviewPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlPreview"));
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("imgPreview"));
    picture_->setFixedSize(kPreviewSize, kPreviewSize);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setFrameShape(QFrame::StyledPanel);
    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("lblPreviewSize"));
    info_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(picture_);
    layout->addWidget(info_);
    layout->addStretch();
}

void TPreviewPane::Show(const QString& path)
{
    picture_->clear();
    info_->clear();
    const QFileInfo file(path);
    if (!file.isFile())
        return;
    const QString key = QStringLiteral("%1|%2|%3").arg(file.absoluteFilePath()).arg(file.size())
                            .arg(file.lastModified().toMSecsSinceEpoch());
    PreviewEntry* entry = PreviewCache().object(key);
    if (!entry) {
        entry = new PreviewEntry(MakePreview(path));
        // An encrypted file is tried again next time: the window may have learnt its password meanwhile.
        if (entry->encrypted) {
            std::unique_ptr<PreviewEntry> once(entry);
            picture_->setPixmap(LockSymbol(palette().color(QPalette::WindowText)));
            info_->setText(entry->info);
            return;
        }
        PreviewCache().insert(key, entry);
    }
    if (!entry->picture.isNull())
        picture_->setPixmap(QPixmap::fromImage(entry->picture));
    info_->setText(entry->info);
}

}  // namespace vantoric
