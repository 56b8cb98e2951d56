#include "app/OpenDialog.h"

#include "app/FileFilters.h"
#include "formats/PictureEx.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantoric {

namespace {

std::function<QString(QWidget*)>& Runner()
{
    static std::function<QString(QWidget*)> runner;
    return runner;
}

constexpr int kPreviewSize = 160;

// The preview pane: the picture fitted into a square, its size below.
class TPreviewPane : public QWidget {
public:
    explicit TPreviewPane(QWidget* parent)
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

    void Show(const QString& path)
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
            info_->setText(QStringLiteral("(no preview)"));
        }
    }

private:
    QLabel* picture_;
    QLabel* info_;
};

}  // namespace

QStringList OpenDialogNameFilters()
{
    QStringList filters;
    for (const FileFilter& filter : OpenDialogFilters())
        filters << QStringLiteral("%1 (%2)").arg(filter.text, filter.patterns.join(QLatin1Char(' ')));
    return filters;
}

void SetOpenDialogRunner(std::function<QString(QWidget*)> runner)
{
    Runner() = std::move(runner);
}

QString RunOpenPictureDialog(QWidget* parent)
{
    if (Runner())
        return Runner()(parent);

    QFileDialog dialog(parent, QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("OpenPictureDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(OpenDialogNameFilters());
    dialog.setDirectory(QDir::currentPath());
    dialog.resize(840, 480);

    auto* preview = new TPreviewPane(&dialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) { preview->Show(path); });

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

}  // namespace vantoric
