/*
 * Lets the user pick the album's five page colours on swatches and shows them on a small mock
 * page. The constructor builds one swatch, one read-only hex text box and one caption per colour,
 * with a preview label for every colour but the first, and ShowColor keeps the text and preview in
 * step with each swatch. Colors() reads the swatches back in album order, and Edit() runs the
 * whole dialog modally, overwriting the caller's array only on OK.
 */
#include "app/PageColorForm.h"

#include "app/Controls.h"
#include "batch/AlbumRun.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantoric {

namespace {

// The album keeps colours as 0xRRGGBB, the swatches as 0x00BBGGRR.
uint32_t SwapRedBlue(uint32_t color)
{
    // Swaps the lowest and third bytes and drops the top byte, so 0x112233 becomes 0x332211 and a
    // second call restores 0x112233.
    return (color & 0xFFu) << 16 | (color & 0xFF00u) | (color >> 16 & 0xFFu);
}

QString ColorText(QRgb color)
{
    // Keeps only the low 24 bits and pads to six upper-case hex digits, so 0xFF00A0B0 shows as
    // "#00A0B0".
    return QStringLiteral("#%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

constexpr int kPreviewSize = 130;

}  // namespace

TPageColorForm::TPageColorForm(QWidget* owner, const std::array<QRgb, 5>& colors)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("PageColorForm"));
    setWindowTitle(QStringLiteral("Page color scheme"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    preview_ = new QFrame(this);
    preview_->setObjectName(QStringLiteral("pnlPreview"));
    preview_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    preview_->setFixedSize(kPreviewSize, kPreviewSize);
    preview_->setAutoFillBackground(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(11);
    const auto& names = AlbumColorNames();
    for (int j = 0; j < 5; ++j) {
        auto* swatch = new TColorSwatch(this);
        swatch->setObjectName(QStringLiteral("palColor%1").arg(j));
        swatch->setFixedSize(18, 18);
        swatch->SetColor(SwapRedBlue(colors[size_t(j)]));
        auto* text = new QLineEdit(this);
        text->setObjectName(QStringLiteral("txtColor%1").arg(j));
        text->setEnabled(false);
        // At least 51 pixels wide, or wider where the font makes "#DDDDDD" plus 14 pixels of
        // margin need more.
        text->setFixedSize(std::max(51, text->fontMetrics().horizontalAdvance(QStringLiteral("#DDDDDD")) + 14), 21);
        // The leading "&" makes the caption's first letter a mnemonic, and the buddy sends that
        // shortcut to the swatch.
        auto* caption = new QLabel(QStringLiteral("&") + names[size_t(j)] + u':', this);
        caption->setBuddy(swatch);
        grid->addWidget(caption, j, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(swatch, j, 1, Qt::AlignVCenter);
        grid->addWidget(text, j, 2, Qt::AlignVCenter);
        swatches_[size_t(j)] = swatch;
        texts_[size_t(j)] = text;
        if (j > 0) {
            // The page's text and link colours as they would look: text bold, links bold and underlined.
            auto* sample = new QLabel(names[size_t(j)], preview_);
            sample->setObjectName(QStringLiteral("labPreview%1").arg(j));
            QFont font = sample->font();
            font.setPointSize(12);
            font.setBold(true);
            font.setUnderline(j > 1);
            sample->setFont(font);
            sample->adjustSize();
            // Rows sit 31 pixels apart from y = 6: j = 1 gives 6, j = 2 gives 37, j = 3 gives 68
            // and j = 4 gives 99.
            sample->move(13, (j + 1) * 31 - 56);
            samples_[size_t(j)] = sample;
        }
        // j is captured by value, so each swatch refreshes only its own row.
        connect(swatch, &TColorSwatch::ColorChanged, this, [this, j] { ShowColor(j); });
    }
    // Fills every text box and the preview from the starting colours before the dialog is shown.
    for (int j = 0; j < 5; ++j)
        ShowColor(j);
    // The panel is wide enough for its longest label in the font the system gives.
    int width = kPreviewSize;
    for (const QLabel* sample : samples_)
        if (sample)
            width = std::max(width, sample->geometry().right() + 6);
    preview_->setFixedWidth(width);

    auto* previewBox = new QVBoxLayout;
    previewBox->setSpacing(2);
    previewBox->addWidget(new QLabel(QStringLiteral("Preview:"), this));
    previewBox->addWidget(preview_);
    previewBox->addStretch(1);

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* top = new QHBoxLayout;
    top->addLayout(grid);
    top->addSpacing(16);
    top->addLayout(previewBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The dialog is held at its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::array<QRgb, 5> TPageColorForm::Colors() const
{
    std::array<QRgb, 5> colors{};
    for (size_t j = 0; j < colors.size(); ++j)
        colors[j] = SwapRedBlue(swatches_[j]->Color() & 0xFFFFFFu);
    return colors;
}

void TPageColorForm::ShowColor(int index)
{
    const QColor shown = swatches_[size_t(index)]->ShownColor();
    texts_[size_t(index)]->setText(ColorText(shown.rgb()));
    // Index 0 is the background: it paints the auto-filled preview frame. The others colour their
    // sample label's text.
    QWidget* target = index == 0 ? static_cast<QWidget*>(preview_) : samples_[size_t(index)];
    QPalette palette = target->palette();
    palette.setColor(index == 0 ? QPalette::Window : QPalette::WindowText, shown);
    target->setPalette(palette);
}

bool TPageColorForm::Edit(QWidget* owner, std::array<QRgb, 5>& colors)
{
    // Lives on the stack; colors is written only when the dialog ends with OK.
    TPageColorForm form(owner, colors);
    if (form.exec() != QDialog::Accepted)
        return false;
    colors = form.Colors();
    return true;
}

}  // namespace vantoric
