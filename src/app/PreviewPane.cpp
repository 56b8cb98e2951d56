#include "app/PreviewPane.h"

#include "graphics/PictureEx.h"
#include "platform/Errors.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantoric {

namespace {
constexpr int kPreviewSize = 160;
}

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
    if (!QFileInfo(path).isFile())
        return;
    try {
        TPictureEx picture;
        picture.LoadFromFile(path);
        const TGraphic* graphic = picture.Graphic();
        if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0)
            return;
        QImage own(graphic->Width(), graphic->Height(), QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::transparent);
        {
            QPainter painter(&own);
            graphic->Draw(painter, own.rect());
        }
        const QImage shown = own.width() > kPreviewSize || own.height() > kPreviewSize
            ? own.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : own;
        picture_->setPixmap(QPixmap::fromImage(shown));
        info_->setText(QStringLiteral("%1 x %2").arg(graphic->Width()).arg(graphic->Height()));
    } catch (const std::exception&) {
        LogCurrentException("No preview");
        info_->setText(QStringLiteral("(no preview)"));
    }
}

}  // namespace vantoric
