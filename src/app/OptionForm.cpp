/*
 * Edits one picture-option record in a modal dialog that shows only the tab for the record's Kind.
 * The constructor builds every tab, then FillControls puts each list at its default item and
 * copies the fields for that Kind into the controls. Nothing reaches the record until OK: accept
 * checks the passwords for the cipher kind, then WriteBack copies the controls back for that Kind
 * alone. Paired controls follow each other through signals, and syncing_ stops a track from
 * rewriting an edit while the user types in it.
 */
#include "app/OptionForm.h"

#include "app/Controls.h"
#include "app/Messages.h"
#include "platform/Colors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantoric {

namespace {

// The record keeps colours as 0x00RRGGBB, the swatches as 0x00BBGGRR.
uint32_t SwapRedBlue(uint32_t color)
{
    // The low and high bytes trade places and the middle byte stays, so 0x123456 becomes 0x563412.
    // The top byte is dropped, and the same call converts in either direction.
    return (color & 0xFFu) << 16 | (color & 0xFF00u) | (color >> 16 & 0xFFu);
}

// The quality edit takes digits and control characters; any other key beeps and is dropped.
class TDigitsOnly : public QObject {
public:
    using QObject::QObject;

protected:
    // Only key presses are checked. Keys whose text is empty (arrows, Home) or starts below 32
    // (Backspace, Enter) reach the edit, and so do digits; anything else, such as a minus sign or
    // a letter, beeps, and returning true keeps it from the edit.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (!text.isEmpty() && text[0].unicode() >= 32 && !(text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'))) {
                QApplication::beep();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The object name is set from name, so the box can be found by it.
QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(hint);
    return box;
}

// An item's index is its position in items; QComboBox selects the first item as soon as it is
// added.
QComboBox* MakeList(QWidget* parent, const char* name, const std::vector<QString>& items, const QString& hint)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    for (const QString& item : items)
        list->addItem(item);
    list->setToolTip(hint);
    return list;
}

// The buddy takes the focus when the label's & shortcut is pressed.
QLabel* MakeLabel(QWidget* parent, const QString& caption, QWidget* buddy)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

// ticks is both the tick spacing and the page step, so Page Up and Page Down move by one tick; for
// JPEG quality that step is 5.
QSlider* MakeTrack(QWidget* parent, const char* name, int minimum, int maximum, int position, int ticks,
                   const QString& hint)
{
    auto* track = new QSlider(Qt::Horizontal, parent);
    track->setObjectName(QLatin1String(name));
    track->setRange(minimum, maximum);
    track->setValue(position);
    track->setTickInterval(ticks);
    track->setTickPosition(QSlider::TicksBelow);
    track->setPageStep(ticks);
    track->setToolTip(hint);
    return track;
}

// Track positions are hundredths of the gamma: 50 reads "0.5", 150 reads "1.5" and 500 reads "5",
// since the shortest form drops trailing zeros.
QString GammaText(int position)
{
    return QString::number(position / 100.0, 'g', QLocale::FloatingPointShortest);
}

// An edit just wide enough for a few characters.
void SetEditChars(QLineEdit* edit, int chars)
{
    // The width of chars zero digits plus 16 pixels; 4 leaves room for "100" with a margin.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 16);
}

}  // namespace

// options is held by reference, and the form writes into the caller's record on OK and at no other
// time.
TOptionForm::TOptionForm(QWidget* owner, TPictureOption& options)
    : QDialog(owner)
    , options_(options)
{
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QStringLiteral("Option"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pgcOption"));
    // Only one tab is ever shown, so the focus starts on its first control rather than the tab.
    pages_->tabBar()->setFocusPolicy(Qt::NoFocus);
    // Tab index = Kind - 1.
    QWidget* built[] = {BuildJpegTab(), BuildGifTab(), BuildPngTab(), BuildTiffTab(),
                        BuildIconTab(), BuildCifTab(), BuildAviTab(),
                        BuildWebTab("WebP", trkWebPQuality_, spnWebPQuality_, chkWebPLossless_),
                        BuildWebTab("AVIF", trkAVIFQuality_, spnAVIFQuality_, chkAVIFLossless_)};
    // OptionKinds is indexed by Kind, so entry i + 1 names tab i and entry 0 gets no tab. The
    // order of built must match the order of the kinds, because FillControls shows the tab at Kind
    // - 1.
    for (int i = 0; i < int(std::size(built)); ++i)
        pages_->addTab(built[i], QLatin1String(OptionKinds()[size_t(i + 1)].Tab));

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    // Enter presses OK, which runs accept.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TOptionForm::accept);
    connect(cancel, &QPushButton::clicked, this, &TOptionForm::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);
    // The dialog is fixed at its layout's size, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Runs last, once every control exists, because it reads and writes controls on all tabs.
    FillControls();
}

// The quality appears in three controls that must agree: the track holds the value, and the edit
// and the up-down mirror it. All three start at 80 within 1 to 100.
QWidget* TOptionForm::BuildJpegTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabJPEG"));
    chkJPEGHuffman_ = MakeCheck(page, "chkJPEGHuffman", QStringLiteral("Optimize &Huffman codes"),
                                QStringLiteral("this option will cause a two-pass compression and a slightly better compression ratio"));
    chkJPEGProgress_ = MakeCheck(page, "chkJPEGProgress", QStringLiteral("&Progressive"),
                                 QStringLiteral("Save jpeg in progressive mode, useful on the Internet."));
    txtJPEGRadio_ = new QLineEdit(page);
    txtJPEGRadio_->setObjectName(QStringLiteral("txtJPEGRadio"));
    // The filter is a child of the edit and is destroyed with it.
    txtJPEGRadio_->installEventFilter(new TDigitsOnly(txtJPEGRadio_));
    SetEditChars(txtJPEGRadio_, 4);
    udJPEGRadio_ = new TUpDown(page);
    udJPEGRadio_->setObjectName(QStringLiteral("udJPEGRadio"));
    udJPEGRadio_->SetRange(1, 100);
    udJPEGRadio_->SetPosition(80);
    udJPEGRadio_->SetAssociate(txtJPEGRadio_);
    trkJPEGRadio_ = MakeTrack(page, "trkJPEGRadio", 1, 100, 80, 5,
                              QStringLiteral("Higher compression ratio will lead to lower quality"));

    // When the user moves the track, this rewrites the edit and the up-down; while JpegTextEdited
    // sets the track, syncing_ skips this so the text being typed is not replaced.
    connect(trkJPEGRadio_, &QSlider::valueChanged, this, [this](int position) {
        if (syncing_)
            return;
        txtJPEGRadio_->setText(QString::number(position));
        udJPEGRadio_->SetPosition(position);
    });
    // textEdited fires only when the user types, not on setText, so the track's own writes to the
    // edit never come back here.
    connect(txtJPEGRadio_, &QLineEdit::textEdited, this, &TOptionForm::JpegTextEdited);
    // The up-down writes the edit itself; the track follows.
    connect(udJPEGRadio_, &TUpDown::Stepped, this, [this](int position) { JpegTextEdited(QString::number(position)); });
    // Once the user leaves the edit it shows the quality the track holds.
    connect(txtJPEGRadio_, &QLineEdit::editingFinished, this,
            [this] { txtJPEGRadio_->setText(QString::number(trkJPEGRadio_->value())); });

    auto* spin = new QHBoxLayout;
    spin->setSpacing(0);
    spin->addWidget(txtJPEGRadio_);
    spin->addWidget(udJPEGRadio_);
    spin->addStretch(1);

    auto* grid = new QGridLayout(page);
    grid->addWidget(chkJPEGHuffman_, 0, 0, 1, 2);
    grid->addWidget(chkJPEGProgress_, 1, 0, 1, 2);
    grid->addWidget(MakeLabel(page, QStringLiteral("Compress &Ratio"), txtJPEGRadio_), 2, 0);
    grid->addLayout(spin, 2, 1);
    grid->addWidget(trkJPEGRadio_, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // The empty last row takes the spare height, so the controls sit at the top of the page.
    grid->setRowStretch(4, 1);
    return page;
}

QWidget* TOptionForm::BuildGifTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabGIF"));
    // RLE is the only item. FillControls deselects it and selects it again only for a record whose
    // GifCompression is 1.
    GifCompressCombo_ = MakeList(page, "GifCompressCombo", {QStringLiteral("RLE")},
                                 QStringLiteral("compression method used when saving GIF"));
    GifColorReductionCombo_ = MakeList(page, "GifColorReductionCombo", GifColorReductionNames(),
                                       QStringLiteral("Color reduction method used when importing images with more than 256 colors"));
    GifReductionBitsEdit_ = new QLineEdit(page);
    GifReductionBitsEdit_->setObjectName(QStringLiteral("GifReductionBitsEdit"));
    // Read-only, so the bits change only through the up-down, which wraps within 3 to 8: a step up
    // from 8 gives 3.
    GifReductionBitsEdit_->setReadOnly(true);
    SetEditChars(GifReductionBitsEdit_, 2);
    const QString bitsHint =
        QStringLiteral("Palette size when importing images with more than 256 colors using the Quantization method");
    GifReductionBitsEdit_->setToolTip(bitsHint);
    GifReductionBitsUpDown_ = new TUpDown(page);
    GifReductionBitsUpDown_->setObjectName(QStringLiteral("GifReductionBitsUpDown"));
    GifReductionBitsUpDown_->SetRange(3, 8);
    GifReductionBitsUpDown_->SetPosition(3);
    GifReductionBitsUpDown_->SetWrap(true);
    GifReductionBitsUpDown_->SetAssociate(GifReductionBitsEdit_);
    GifReductionBitsUpDown_->setToolTip(bitsHint);
    GifDitherCombo_ = MakeList(page, "GifDitherCombo", GifDitherModeNames(),
                               QStringLiteral("Dithering method used when importing images with more than 256 colors"));
    chkGifTransparent_ = MakeCheck(page, "chkGifTransparent", QStringLiteral("&Transparent"),
                                   QStringLiteral("Indicate whether the animated gif is transparent or not"));
    chkGifOptimizePalette_ =
        MakeCheck(page, "chkGifOptimizePalette", QStringLiteral("Optimize &Palette"),
                  QStringLiteral("Indicate whether the palette of the animated gif should be optimized to shrink its size"));

    // The bits controls are enabled only while the list shows the optimal reduction.
    connect(GifColorReductionCombo_, &QComboBox::currentIndexChanged, this, &TOptionForm::ColorReductionChanged);

    auto* spin = new QHBoxLayout;
    spin->setSpacing(0);
    spin->addWidget(GifReductionBitsEdit_);
    spin->addWidget(GifReductionBitsUpDown_);
    spin->addStretch(1);

    auto* grid = new QGridLayout(page);
    grid->addWidget(MakeLabel(page, QStringLiteral("Com&pression"), GifCompressCombo_), 0, 0);
    grid->addWidget(GifCompressCombo_, 0, 1);
    grid->addWidget(MakeLabel(page, QStringLiteral("Co&lor reduction"), GifColorReductionCombo_), 1, 0);
    grid->addWidget(GifColorReductionCombo_, 1, 1);
    grid->addWidget(MakeLabel(page, QStringLiteral("&Bit reduction"), GifReductionBitsEdit_), 2, 0);
    grid->addLayout(spin, 2, 1);
    grid->addWidget(MakeLabel(page, QStringLiteral("&Dither Mode"), GifDitherCombo_), 3, 0);
    grid->addWidget(GifDitherCombo_, 3, 1);
    grid->addWidget(chkGifTransparent_, 4, 0, 1, 2);
    grid->addWidget(chkGifOptimizePalette_, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(6, 1);
    return page;
}

QWidget* TOptionForm::BuildPngTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabPNG"));
    const std::vector<QString>& byValue = PngCompressionNames();
    // The names are reversed because FillControls and WriteBack map the item as 2 minus the
    // compression value: value 2 is the first item.
    cmbPNGCompress_ = MakeList(page, "cmbPNGCompress", std::vector<QString>(byValue.rbegin(), byValue.rend()),
                               QStringLiteral("Compression level when saving"));
    chkPNGProgress_ = MakeCheck(page, "chkPNGProgress", QStringLiteral("&Progressive"),
                                QStringLiteral("Save png in progressive mode, which is useful on the Internet."));
    // The edit starts at "0.5" to match the track's 50.
    txtPNGGamma_ = new QLineEdit(GammaText(50), page);
    txtPNGGamma_->setObjectName(QStringLiteral("txtPNGGamma"));
    SetEditChars(txtPNGGamma_, 5);
    trkPNGGamma_ = MakeTrack(page, "trkPNGGamma", 20, 500, 50, 10,
                             QStringLiteral("Gamma adjustment for displaying on different monitors"));
    chkPNGTransparent_ = MakeCheck(page, "chkPNGTransparent", QStringLiteral("Save &Transparent"),
                                   QStringLiteral("Save as a transparent png"));
    palPNGTransparentColor_ = new TColorSwatch(page);
    palPNGTransparentColor_->setObjectName(QStringLiteral("palPNGTransparentColor"));
    palPNGTransparentColor_->setToolTip(QStringLiteral("Specify the transparent color by clicking the color block"));
    chkPNGBackground_ = MakeCheck(page, "chkPNGBackground", QStringLiteral("Save with &background color"),
                                  QStringLiteral("Save with a background color"));
    palPNGBackgroundColor_ = new TColorSwatch(page);
    palPNGBackgroundColor_->setObjectName(QStringLiteral("palPNGBackgroundColor"));
    palPNGBackgroundColor_->setToolTip(QStringLiteral("Specify the background color by clicking the color block"));
    for (TColorSwatch* swatch : {palPNGTransparentColor_, palPNGBackgroundColor_})
        swatch->setFixedSize(48, txtPNGGamma_->sizeHint().height());

    // Same guard as the JPEG track: while GammaTextEdited moves the track, the text being typed
    // stays as it is.
    connect(trkPNGGamma_, &QSlider::valueChanged, this, [this](int position) {
        if (!syncing_)
            txtPNGGamma_->setText(GammaText(position));
    });
    connect(txtPNGGamma_, &QLineEdit::textEdited, this, &TOptionForm::GammaTextEdited);
    // Leaving the edit shows the track's value again, so "abc" ends as "0.2" and "9" ends as "5".
    connect(txtPNGGamma_, &QLineEdit::editingFinished, this,
            [this] { txtPNGGamma_->setText(GammaText(trkPNGGamma_->value())); });
    // Each swatch is usable only while its box is ticked.
    connect(chkPNGTransparent_, &QCheckBox::toggled, palPNGTransparentColor_, &QWidget::setEnabled);
    connect(chkPNGBackground_, &QCheckBox::toggled, palPNGBackgroundColor_, &QWidget::setEnabled);

    auto* grid = new QGridLayout(page);
    grid->addWidget(MakeLabel(page, QStringLiteral("&Compression"), cmbPNGCompress_), 0, 0);
    grid->addWidget(cmbPNGCompress_, 0, 1, Qt::AlignLeft);
    grid->addWidget(chkPNGProgress_, 1, 0, 1, 2);
    grid->addWidget(MakeLabel(page, QStringLiteral("&Gamma adjustment"), txtPNGGamma_), 2, 0);
    grid->addWidget(txtPNGGamma_, 2, 1, Qt::AlignLeft);
    grid->addWidget(trkPNGGamma_, 3, 0, 1, 2);
    grid->addWidget(chkPNGTransparent_, 4, 0, 1, 2);
    grid->addWidget(MakeLabel(page, QStringLiteral("T&ransparent color:"), palPNGTransparentColor_), 5, 0);
    grid->addWidget(palPNGTransparentColor_, 5, 1, Qt::AlignLeft);
    grid->addWidget(chkPNGBackground_, 6, 0, 1, 2);
    grid->addWidget(MakeLabel(page, QStringLiteral("B&ackground color:"), palPNGBackgroundColor_), 7, 0);
    grid->addWidget(palPNGBackgroundColor_, 7, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(8, 1);
    return page;
}

QWidget* TOptionForm::BuildTiffTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabTIF"));
    cmbTIFFCompress_ = MakeList(page, "cmbTIFFCompress", TiffCompressionNames(),
                                QStringLiteral("Compression type of the TIFF image"));
    auto* grid = new QGridLayout(page);
    grid->addWidget(MakeLabel(page, QStringLiteral("&Compression"), cmbTIFFCompress_), 0, 0);
    grid->addWidget(cmbTIFFCompress_, 0, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    return page;
}

QWidget* TOptionForm::BuildIconTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabIcon"));
    // The three methods are items 0, 1 and 2, the values IconRenderMethod holds.
    rgIcoRenderMethod_ = new TRadioGroup(QStringLiteral("Render method"),
                                         {QStringLiteral("C&rop the source image"), QStringLiteral("&Stretch the source image"),
                                          QStringLiteral("&Center the source image")},
                                         page);
    rgIcoRenderMethod_->setObjectName(QStringLiteral("rgIcoRenderMethod"));
    rgIcoRenderMethod_->SetItemIndex(0);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(rgIcoRenderMethod_);
    layout->addStretch(1);
    return page;
}

QWidget* TOptionForm::BuildCifTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabCIF"));
    // The list item is CifAlgorithm - 4 in both FillControls and WriteBack, so algorithm 4 is the
    // first item.
    cmbCifAlgorithm_ = MakeList(page, "cmbCifAlgorithm", CifAlgorithmNames(),
                                QStringLiteral("algorithm used to encrypt the file"));
    txtPwd_ = new QLineEdit(page);
    txtPwd_->setObjectName(QStringLiteral("txtPwd"));
    txtPwd_->setToolTip(QStringLiteral("the password in encryption"));
    txtConfirm_ = new QLineEdit(page);
    txtConfirm_->setObjectName(QStringLiteral("txtConfirm"));
    txtConfirm_->setToolTip(QStringLiteral("confirmation of the password, must be the same as the password"));
    chkMask_ = MakeCheck(page, "chkMask", QStringLiteral("&Mask password"),
                         QStringLiteral("if selected, all password characters will be displayed as '*'"));
    chkCase_ = MakeCheck(page, "chkCase", QStringLiteral("&Case sensitive"),
                         QStringLiteral("indicate whether the password is case-sensitive"));
    connect(chkMask_, &QCheckBox::toggled, this, &TOptionForm::ApplyPasswordMask);

    auto* grid = new QGridLayout(page);
    grid->addWidget(MakeLabel(page, QStringLiteral("&Encryption algorithm"), cmbCifAlgorithm_), 0, 0);
    grid->addWidget(cmbCifAlgorithm_, 0, 1);
    grid->addWidget(MakeLabel(page, QStringLiteral("&Password"), txtPwd_), 1, 0);
    grid->addWidget(txtPwd_, 1, 1);
    grid->addWidget(MakeLabel(page, QStringLiteral("Password con&firm"), txtConfirm_), 2, 0);
    grid->addWidget(txtConfirm_, 2, 1);
    grid->addWidget(chkMask_, 3, 0, 1, 2);
    grid->addWidget(chkCase_, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* TOptionForm::BuildAviTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabAVI"));
    chkAVICompress_ =
        MakeCheck(page, "chkAVICompress", QStringLiteral("Com&press the AVI stream"),
                  QStringLiteral("if you check it, a detail compression option dialog will show when saving the avi file"));
    // Only a tick by the user tells about the question to come, not the record's value.
    connect(chkAVICompress_, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked)
            ShowMessage(this, QMessageBox::Information, QStringLiteral("System Info"),
                        QStringLiteral("You will be prompted to select the compression options during the save process"));
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chkAVICompress_);
    layout->addStretch(1);
    return page;
}

QWidget* TOptionForm::BuildWebTab(const char* name, QSlider*& quality, QSpinBox*& qualitySpin, QCheckBox*& lossless)
{
    const QString format = QLatin1String(name);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tab") + format.toUpper());
    // The track starts at 75; FillControls sets it from the record only for the shown kind.
    quality = MakeTrack(page, ("trk" + format.toUpper() + "Quality").toLatin1().constData(), 0, 100, 75, 5,
                        QStringLiteral("Higher quality gives a larger file"));
    qualitySpin = new QSpinBox(page);
    qualitySpin->setObjectName(QStringLiteral("spn") + format.toUpper() + QStringLiteral("Quality"));
    qualitySpin->setRange(0, 100);
    lossless = MakeCheck(page, ("chk" + format.toUpper() + "Lossless").toLatin1().constData(), QStringLiteral("&Lossless"),
                         QStringLiteral("keep every pixel exactly; the file is larger"));
    QSlider* track = quality;
    QSpinBox* spin = qualitySpin;
    // The track and the spin box follow each other. The loop ends because neither emits
    // valueChanged when set to the value it already holds.
    connect(track, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    connect(spin, &QSpinBox::valueChanged, track, &QSlider::setValue);

    auto* grid = new QGridLayout(page);
    grid->addWidget(lossless, 0, 0, 1, 2);
    grid->addWidget(MakeLabel(page, QStringLiteral("&Quality"), spin), 1, 0);
    grid->addWidget(spin, 1, 1, Qt::AlignLeft);
    grid->addWidget(track, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    return page;
}

void TOptionForm::FillControls()
{
    // Lists start at the default record's item, so a value out of range in the record leaves a
    // valid item selected.
    GifDitherCombo_->setCurrentIndex(DefaultPictureOption.GifDitherMode);
    // Each list's item is the record value less an offset: dither mode and TIFF as they stand,
    // colour reduction minus 1, PNG 2 minus the value, cipher minus 4.
    GifColorReductionCombo_->setCurrentIndex(DefaultPictureOption.GifColorReduction - 1);
    cmbPNGCompress_->setCurrentIndex(2 - DefaultPictureOption.PngCompression);
    cmbTIFFCompress_->setCurrentIndex(DefaultPictureOption.TiffCompression);
    cmbCifAlgorithm_->setCurrentIndex(DefaultPictureOption.CifAlgorithm - 4);
    // -1 leaves the GIF compression list with nothing selected, unless the record asks for RLE
    // below.
    GifCompressCombo_->setCurrentIndex(-1);
    // The animated-GIF boxes are hidden here and shown only for an animated GIF in its case below.
    chkGifTransparent_->setVisible(false);
    chkGifOptimizePalette_->setVisible(false);
    // Called directly because setCurrentIndex emits nothing when the item is already selected, and
    // the bits controls would then keep the state they were built with.
    ColorReductionChanged(GifColorReductionCombo_->currentIndex());
    ApplyPasswordMask();

    const TPictureOption& o = options_;
    // Guards the record's list fields: an item outside its list keeps the default selected above.
    const auto inList = [](int item, const QComboBox* list) { return item >= 0 && item < list->count(); };
    switch (o.Kind) {
    case okJpeg:
        chkJPEGHuffman_->setChecked(o.JpegOptimizeHuffman);
        chkJPEGProgress_->setChecked(o.JpegProgressive);
        // setValue clamps to 1 to 100, so the edit and the up-down copy the track rather than the
        // record; a quality of 0 shows as 1.
        trkJPEGRadio_->setValue(o.JpegQuality);
        txtJPEGRadio_->setText(QString::number(trkJPEGRadio_->value()));
        udJPEGRadio_->SetPosition(trkJPEGRadio_->value());
        break;
    case okGif:
        if (o.GifCompression == 1)
            GifCompressCombo_->setCurrentIndex(0);
        if (inList(o.GifDitherMode, GifDitherCombo_))
            GifDitherCombo_->setCurrentIndex(o.GifDitherMode);
        if (inList(o.GifColorReduction - 1, GifColorReductionCombo_))
            GifColorReductionCombo_->setCurrentIndex(o.GifColorReduction - 1);
        // The bits come from the record only for the optimal reduction; otherwise the up-down
        // stays at 3.
        if (o.GifColorReduction == kGifOptimalColorReduction)
            GifReductionBitsUpDown_->SetPosition(o.GifReductionBits);
        // Called directly again, because the record's item may equal the default one.
        ColorReductionChanged(GifColorReductionCombo_->currentIndex());
        chkGifTransparent_->setVisible(o.GifAnimated);
        chkGifOptimizePalette_->setVisible(o.GifAnimated);
        if (o.GifAnimated) {
            chkGifTransparent_->setChecked(o.GifTransparent);
            chkGifOptimizePalette_->setChecked(o.GifOptimizePalette);
        }
        break;
    case okPng: {
        // A value above 2 has no item and keeps the default.
        if (o.PngCompression <= 2)
            cmbPNGCompress_->setCurrentIndex(2 - o.PngCompression);
        chkPNGProgress_->setChecked(o.PngProgressive);
        // NaN and values far out of range would not survive the rounding to an int.
        const double gamma = std::isfinite(o.PngGamma) ? std::clamp(o.PngGamma * 100, 20.0, 500.0) : 50.0;
        // A gamma of 2.2 gives position 220; 0.1 is raised to 20, 7 is lowered to 500, and a
        // non-finite gamma gives 50.
        trkPNGGamma_->setValue(int(std::lround(gamma)));
        txtPNGGamma_->setText(GammaText(trkPNGGamma_->value()));
        chkPNGTransparent_->setChecked(o.PngTransparent);
        // Only the low 24 bits count, turned into the swatch's byte order.
        palPNGTransparentColor_->SetColor(SwapRedBlue(o.PngTransparentColor & 0xFFFFFFu));
        chkPNGBackground_->setChecked(o.PngBackground);
        palPNGBackgroundColor_->SetColor(SwapRedBlue(o.PngBackgroundColor & 0xFFFFFFu));
        break;
    }
    case okTiff:
        if (inList(o.TiffCompression, cmbTIFFCompress_))
            cmbTIFFCompress_->setCurrentIndex(o.TiffCompression);
        break;
    case okIcon:
        rgIcoRenderMethod_->SetItemIndex(o.IconRenderMethod);
        break;
    case okCif:
        if (inList(o.CifAlgorithm - 4, cmbCifAlgorithm_))
            cmbCifAlgorithm_->setCurrentIndex(o.CifAlgorithm - 4);
        // The stored password fills both edits, so OK without changes passes the match check.
        txtPwd_->setText(o.CifPassword);
        txtConfirm_->setText(o.CifPassword);
        chkMask_->setChecked(o.CifMaskPassword);
        chkCase_->setChecked(o.CifCaseSensitive);
        // Called directly, because setChecked emits no toggle when the mask flag equals the box's
        // state.
        ApplyPasswordMask();
        break;
    case okAvi:
        chkAVICompress_->setChecked(o.AviCompress);
        break;
    case okWebp:
        trkWebPQuality_->setValue(o.WebpQuality);
        // The spin box copies the clamped track value, 0 to 100.
        spnWebPQuality_->setValue(trkWebPQuality_->value());
        chkWebPLossless_->setChecked(o.WebpLossless);
        break;
    case okAvif:
        trkAVIFQuality_->setValue(o.AvifQuality);
        spnAVIFQuality_->setValue(trkAVIFQuality_->value());
        chkAVIFLossless_->setChecked(o.AvifLossless);
        break;
    default:
        break;
    }
    // Set here too, because toggled fires only when the check state actually changes.
    palPNGTransparentColor_->setEnabled(chkPNGTransparent_->isChecked());
    palPNGBackgroundColor_->setEnabled(chkPNGBackground_->isChecked());

    // Only the tab for the record's Kind stays visible. A Kind outside 1 to kOptionKindCount - 1
    // hides every tab and leaves the current tab as it is.
    for (int i = 0; i < pages_->count(); ++i)
        pages_->setTabVisible(i, i + 1 == o.Kind);
    if (o.Kind >= 1 && o.Kind < kOptionKindCount)
        pages_->setCurrentIndex(o.Kind - 1);
}

// Reached from typing and from the up-down's steps. Text that is not a number gives 1 and the
// track clamps the rest, so "250" sets 100 while the edit still shows 250 until editing ends.
void TOptionForm::JpegTextEdited(const QString& text)
{
    bool ok = false;
    int quality = text.trimmed().toInt(&ok);
    if (!ok)
        quality = 1;
    // syncing_ keeps the track's valueChanged from writing the edit back while the user is typing.
    syncing_ = true;
    trkJPEGRadio_->setValue(quality);
    udJPEGRadio_->SyncPosition(trkJPEGRadio_->value());
    syncing_ = false;
}

// Empty, unreadable or non-finite text gives the lowest position, 20; "2.2" gives 220 and "9"
// gives 500.
void TOptionForm::GammaTextEdited(const QString& text)
{
    bool ok = false;
    const double gamma = text.trimmed().toDouble(&ok);
    int position = 20;
    if (ok && std::isfinite(gamma))
        position = int(std::lround(std::clamp(gamma * 100, 20.0, 500.0)));
    syncing_ = true;
    trkPNGGamma_->setValue(position);
    syncing_ = false;
}

// item is the list index, one less than the colour-reduction value.
void TOptionForm::ColorReductionChanged(int item)
{
    const bool optimal = item == kGifOptimalColorReduction - 1;
    GifReductionBitsEdit_->setEnabled(optimal);
    GifReductionBitsUpDown_->setEnabled(optimal);
}

void TOptionForm::ApplyPasswordMask()
{
    const QLineEdit::EchoMode mode = chkMask_->isChecked() ? QLineEdit::Password : QLineEdit::Normal;
    for (QLineEdit* edit : {txtPwd_, txtConfirm_}) {
        edit->setEchoMode(mode);
        // Shown in clear, the password must still stay out of input-method history and prediction.
        edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
}

// Without Case sensitive both texts are compared upper-cased, so "abc" matches "ABC".
bool TOptionForm::PasswordsMatch() const
{
    if (chkCase_->isChecked())
        return txtPwd_->text() == txtConfirm_->text();
    return txtPwd_->text().toUpper() == txtConfirm_->text().toUpper();
}

// For the cipher kind, a mismatch keeps the dialog open with the focus on the confirm edit and
// nothing written. Otherwise the controls go to the record and the dialog closes as accepted.
// Cancel goes to reject and leaves the record unchanged.
void TOptionForm::accept()
{
    if (options_.Kind == okCif && !PasswordsMatch()) {
        ShowMessage(this, QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Password doesn't match confirm entry"));
        txtConfirm_->setFocus();
        return;
    }
    WriteBack();
    QDialog::accept();
}

// Writes only the fields of the record's Kind; all other fields keep their values.
void TOptionForm::WriteBack()
{
    TPictureOption& o = options_;
    switch (o.Kind) {
    case okJpeg:
        o.JpegQuality = uint8_t(trkJPEGRadio_->value());
        o.JpegProgressive = chkJPEGProgress_->isChecked();
        o.JpegOptimizeHuffman = chkJPEGHuffman_->isChecked();
        break;
    case okGif: {
        // With no item selected, GifCompression keeps the record's value.
        if (GifCompressCombo_->currentIndex() == 0)
            o.GifCompression = 1;
        o.GifDitherMode = uint8_t(GifDitherCombo_->currentIndex());
        const int reduction = GifColorReductionCombo_->currentIndex();
        o.GifColorReduction = uint8_t(reduction + 1);
        // The bits are stored only for the optimal reduction, matching FillControls.
        if (reduction == kGifOptimalColorReduction - 1)
            o.GifReductionBits = GifReductionBitsUpDown_->Position();
        // For a still GIF, whose boxes were hidden, the animated-only fields keep their values.
        if (o.GifAnimated) {
            o.GifTransparent = chkGifTransparent_->isChecked();
            o.GifOptimizePalette = chkGifOptimizePalette_->isChecked();
        }
        break;
    }
    case okPng:
        // Positions 20 to 500 come back as a gamma of 0.2 to 5.
        o.PngGamma = trkPNGGamma_->value() / 100.0;
        o.PngCompression = uint8_t(2 - cmbPNGCompress_->currentIndex());
        o.PngProgressive = chkPNGProgress_->isChecked();
        o.PngTransparent = chkPNGTransparent_->isChecked();
        o.PngBackground = chkPNGBackground_->isChecked();
        // A colour is written only while its box is ticked; otherwise the record keeps its colour.
        if (o.PngTransparent)
            o.PngTransparentColor = SwapRedBlue(ColorToRGB(palPNGTransparentColor_->Color()));
        if (o.PngBackground)
            o.PngBackgroundColor = SwapRedBlue(ColorToRGB(palPNGBackgroundColor_->Color()));
        break;
    case okTiff:
        o.TiffCompression = uint8_t(cmbTIFFCompress_->currentIndex());
        break;
    case okIcon:
        // A group with no item selected leaves the method as it was.
        if (rgIcoRenderMethod_->ItemIndex() >= 0)
            o.IconRenderMethod = uint8_t(rgIcoRenderMethod_->ItemIndex());
        break;
    case okCif:
        o.CifAlgorithm = uint8_t(cmbCifAlgorithm_->currentIndex() + 4);
        // Only the password is stored; the confirmation serves only the check in accept.
        o.CifPassword = txtPwd_->text();
        o.CifMaskPassword = chkMask_->isChecked();
        o.CifCaseSensitive = chkCase_->isChecked();
        break;
    case okAvi:
        o.AviCompress = chkAVICompress_->isChecked();
        break;
    case okWebp:
        o.WebpQuality = uint8_t(trkWebPQuality_->value());
        o.WebpLossless = chkWebPLossless_->isChecked();
        break;
    case okAvif:
        o.AvifQuality = uint8_t(trkAVIFQuality_->value());
        o.AvifLossless = chkAVIFLossless_->isChecked();
        break;
    default:
        break;
    }
}

void TOptionForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog is centred on the first show only, so if the user moves it and it is shown again,
    // it stays where they put it.
    if (centred_)
        return;
    centred_ = true;
    // Without a screen the position is left as it is.
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

}  // namespace vantoric
