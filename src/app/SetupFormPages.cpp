// The options dialog's "File Associations" and "Set Display Mode" pages, which act on the desktop at once,
// and its "Misc" page.

#include "app/SetupForm.h"

#include "app/Controls.h"
#include "app/Messages.h"
#include "platform/Associations.h"
#include "platform/DisplayModes.h"
#include "platform/Errors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantoric {

namespace {

// A function-local static, so one factory serves every dialog for the rest of the program. It
// stays empty until SetDisplayBackendFactory stores one, and BuildDisplayModePage reads it each
// time a dialog is built.
TSetupForm::DisplayBackendFactory& BackendFactory()
{
    static TSetupForm::DisplayBackendFactory factory;
    return factory;
}

// Maps the prompts' icon kind onto a message box icon. None, and any value the switch does not
// list, falls through to NoIcon.
QMessageBox::Icon BoxIcon(TMessageIcon icon)
{
    switch (icon) {
    case TMessageIcon::Warning:
        return QMessageBox::Warning;
    case TMessageIcon::Error:
        return QMessageBox::Critical;
    case TMessageIcon::Question:
        return QMessageBox::Question;
    case TMessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The display page's questions and reports as the dialog's message boxes.
class TBoxPrompts final : public TDisplayModePrompts {
public:
    // The dialog the boxes belong to; it is kept, not owned, and outlives the prompts because the
    // dialog owns them through displayPrompts_.
    explicit TBoxPrompts(QWidget* parent) : parent_(parent) {}

    // Returns true only for Ok; any other answer declines the change.
    bool Confirm(const QString& text, const QString& caption, TMessageIcon icon) override
    {
        // Cancel is the default: a change of the display mode is never made by a hasty Enter.
        return AskQuestion(parent_, BoxIcon(icon), caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) == QMessageBox::Ok;
    }
    // A report with no answer to wait for, such as a failed or finished mode change.
    void Show(const QString& text, const QString& caption, TMessageIcon icon) override
    {
        ShowMessage(parent_, BoxIcon(icon), caption, text);
    }

private:
    QWidget* parent_;
};

// A read-only box for a line width with its up-down, 1 to 10, wrapping around.
std::pair<QLineEdit*, TUpDown*> MakeLineWidth(QWidget* parent, const char* edit, const char* upDown)
{
    // The box is read-only, so its value changes only through the up-down.
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(edit));
    box->setReadOnly(true);
    // Room for two digits, the widest value being 10, plus 16 pixels for the frame and margins.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00")) + 16);
    auto* steps = new TUpDown(parent);
    steps->setObjectName(QLatin1String(upDown));
    // With wrapping, a step up from 10 gives 1 and a step down from 1 gives 10.
    steps->SetRange(1, 10);
    steps->SetWrap(true);
    steps->SetAssociate(box);
    return {box, steps};
}

QHBoxLayout* LineWidthRow(QWidget* parent, QLineEdit* box, TUpDown* steps)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Line width"), parent);
    // The label's mnemonic moves the focus to the width box.
    label->setBuddy(box);
    row->addWidget(label);
    // The 8-pixel spacer is a separate item, so it survives the zero spacing set next. That
    // spacing makes the box and its up-down touch: label, 8 pixels, box, up-down.
    row->addSpacing(8);
    row->setSpacing(0);
    row->addWidget(box);
    row->addWidget(steps);
    row->addStretch(1);
    return row;
}


// Shows the wait pointer while it lives.
class TWaitCursor {
public:
    // Override cursors stack; each instance pushes one and its destructor pops one, so nested
    // waits stay balanced. Copying is deleted so no cursor is popped twice.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

// Replaces the shared factory. Pages built later use it, or XRandR when it is empty. A page
// already built keeps the backend it made.
void TSetupForm::SetDisplayBackendFactory(DisplayBackendFactory factory)
{
    BackendFactory() = std::move(factory);
}

// --- File Associations ---

QWidget* TSetupForm::BuildAssociationsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsAssociations"));
    lvTypes_ = new QTreeWidget(page);
    lvTypes_->setObjectName(QStringLiteral("lvTypes"));
    lvTypes_->setRootIsDecorated(false);
    lvTypes_->setUniformRowHeights(true);
    lvTypes_->setIconSize(QSize(16, 16));
    lvTypes_->setHeaderLabels(
        {QStringLiteral("Format"), QStringLiteral("Description"), QStringLiteral("File extensions")});
    lvTypes_->header()->setStretchLastSection(false);
    // The three widths add up to 332 of the list's 404 pixels.
    const int widths[] = {75, 140, 117};
    for (int column = 0; column < int(std::size(widths)); ++column)
        lvTypes_->setColumnWidth(column, widths[column]);
    // The descriptions take the room the list has beyond the three widths, so fewer are cut short.
    lvTypes_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The rows are fixed; their icons and ticks come when the page is first shown.
    for (const AssociationRow& row : AssociationRows()) {
        // The items are made in AssociationRows order, so an item's row index is the row number
        // DrawIcons, Icon, IsAssociated and Apply use.
        auto* item = new QTreeWidgetItem(lvTypes_, {row.format, row.description, row.extensions});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A check state has to be set for the item's box to be drawn at all, so every row starts
        // unticked until the fill reads the real state.
        item->setCheckState(0, Qt::Unchecked);
    }
    // Fixed geometry with no layout, so the list keeps its size when the dialog is resized.
    lvTypes_->setGeometry(8, 22, 404, 200);
    auto* label = new QLabel(QStringLiteral("All supported file &types:"), page);
    label->setBuddy(lvTypes_);
    label->setGeometry(8, 4, 300, 18);

    btnAssociate_ = MakeButton(page, "btnAssociate", QStringLiteral("&Associate"));
    btnAssociate_->setGeometry(8, 232, 90, 25);
    connect(btnAssociate_, &QPushButton::clicked, this, &TSetupForm::btnAssociateClick);
    return page;
}

TFileAssociations& TSetupForm::Associations()
{
    // Made on first use, by the first fill or the first Associate press, whichever comes first.
    if (!associations_)
        associations_ = std::make_shared<TFileAssociations>();
    return *associations_;
}

void TSetupForm::FillTypeList()
{
    // Set before filling, so it stays set even when the fill stops early or throws.
    typesFilled_ = true;
    // The QPointer turns null if the dialog is destroyed while processEvents runs below.
    const QPointer<TSetupForm> alive(this);
    Associations();
    // Kept here as well: the associations outlive this call even if the dialog does not.
    const std::shared_ptr<TFileAssociations> associations = associations_;
    const QImage programIcon(QStringLiteral(":/icons/vantoric.png"));
    try {
        // DrawIcons calls this once per row and stops when it returns true. Events are processed
        // between the steps to keep the dialog responsive. Any of them can close and delete the
        // dialog, so alive is checked before each later use of lvTypes_ or stopFilling_.
        associations->DrawIcons(programIcon, [&](int row) {
            QApplication::processEvents();
            if (!alive)
                return true;
            QTreeWidgetItem* item = lvTypes_->topLevelItem(row);
            const QImage icon = associations->Icon(row, 16);
            // A row without an icon keeps its blank icon and is still ticked below.
            if (!icon.isNull())
                item->setIcon(0, QPixmap::fromImage(icon));
            QApplication::processEvents();
            if (!alive)
                return true;
            item->setCheckState(0, associations->IsAssociated(row) ? Qt::Checked : Qt::Unchecked);
            QApplication::processEvents();
            // Stops when the dialog has gone or done has asked the filling to stop.
            return !alive || stopFilling_;
        });
    } catch (const std::exception&) {
        LogCurrentException("Cannot fill the file types page");
        // The page shows the rows it could fill; nothing is reported, as a missing icon is not.
    }
}

void TSetupForm::btnAssociateClick()
{
    // One tick per row, in list order, which is the row order Apply expects.
    std::vector<bool> ticks;
    for (int row = 0; row < lvTypes_->topLevelItemCount(); ++row)
        ticks.push_back(lvTypes_->topLevelItem(row)->checkState(0) == Qt::Checked);
    try {
        // Declared inside the try, so the wait pointer is gone before the catch shows its message,
        // including when Apply throws.
        const TWaitCursor wait;
        Associations().Apply(ticks);
    } catch (const Error& e) {
        ShowMessage(this, QMessageBox::Critical, QStringLiteral("Error"), e.message());
    }
}

// --- Set Display Mode ---

QWidget* TSetupForm::BuildDisplayModePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsDisplayMode"));
    cmbVideoMode_ = new QComboBox(page);
    cmbVideoMode_->setObjectName(QStringLiteral("cmbVideoMode"));
    cmbVideoMode_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* label = new QLabel(QStringLiteral("Display &Mode"), page);
    label->setBuddy(cmbVideoMode_);
    chkRegistry_ = new QCheckBox(QStringLiteral("Modify System's &Registry"), page);
    chkRegistry_->setObjectName(QStringLiteral("chkRegistry"));
    chkRegistry_->setToolTip(QStringLiteral("the changed display mode for the current screen will be updated in the "
                                            "registry so that it is kept after the system restarts"));
    btnChgMode_ = MakeButton(page, "btnChgMode", QStringLiteral("&Change"));
    btnDefault_ = MakeButton(page, "btnDefault", QStringLiteral("&Default Mode"));
    connect(btnChgMode_, &QPushButton::clicked, this, &TSetupForm::btnChgModeClick);
    connect(btnDefault_, &QPushButton::clicked, this, &TSetupForm::btnDefaultClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnChgMode_);
    buttons->addWidget(btnDefault_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
    layout->addWidget(cmbVideoMode_);
    layout->addSpacing(4);
    layout->addWidget(chkRegistry_);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // The backend is chosen once per dialog, when this page is built: the installed factory if
    // there is one, else XRandR.
    displayBackend_ = BackendFactory() ? BackendFactory()() : MakeXRandRBackend();
    displayPrompts_ = std::make_unique<TBoxPrompts>(this);
    // The list keeps references to the backend and the prompts. The members are declared backend,
    // prompts, then list, so the list is destroyed first, before what it refers to.
    displayModes_ = std::make_unique<TDisplayModeList>(*displayBackend_, *displayPrompts_);
    return page;
}

void TSetupForm::FillModeList()
{
    // Asks the backend for its modes, then rebuilds the combo from them.
    displayModes_->Fill();
    ShowModeList();
}

void TSetupForm::ShowModeList()
{
    // The combo is rebuilt from scratch each time, and its selection is the mode the list reports
    // as current.
    cmbVideoMode_->clear();
    cmbVideoMode_->addItems(displayModes_->Entries());
    cmbVideoMode_->setCurrentIndex(displayModes_->ItemIndex());
}

// Both buttons ask first and report through the prompts themselves; the list refills itself after every
// use, so it shows the mode in force whatever happened.
void TSetupForm::btnChgModeClick()
{
    // The index is the combo's row, which matches the list's Entries order because ShowModeList
    // filled the combo from them.
    displayModes_->Change(cmbVideoMode_->currentIndex(), chkRegistry_->isChecked());
    ShowModeList();
}

void TSetupForm::btnDefaultClick()
{
    displayModes_->RestoreDefault();
    ShowModeList();
}

// --- Misc ---

QWidget* TSetupForm::BuildMiscPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsMisc"));
    chkHideMouse_ = MakeCheck(page, "chkHideMouse", QStringLiteral("&Hide mouse cursor in full-screen"));
    chkStayOnTop_ = MakeCheck(page, "chkStayOnTop", QStringLiteral("&Always on top"));
    chkAutoOrient_ = MakeCheck(page, "chkAutoOrient", QStringLiteral("R&otate photos by their orientation tag"));
    chkColorManage_ = MakeCheck(page, "chkColorManage", QStringLiteral("&Convert embedded color profiles to sRGB"));
    palBackgroundColor_ = new TColorSwatch(page);
    palBackgroundColor_->setObjectName(QStringLiteral("palBackgroundColor"));
    palBackgroundColor_->setFixedSize(48, 22);
    auto* background = new QLabel(QStringLiteral("&Background color:"), page);
    background->setBuddy(palBackgroundColor_);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(background);
    colorRow->addWidget(palBackgroundColor_);
    colorRow->addStretch(1);

    auto* photoCd = new QGroupBox(QStringLiteral("Photo-CD"), page);
    cmbPhotoSize_ = new QComboBox(photoCd);
    cmbPhotoSize_->setObjectName(QStringLiteral("cmbPhotoSize"));
    // Index 0 is the smallest size and index 2 the largest.
    cmbPhotoSize_->addItems({QStringLiteral("BASE/16(192x128)"), QStringLiteral("BASE/4(384x256)"),
                             QStringLiteral("BASE(768x512)")});
    auto* resolution = new QLabel(QStringLiteral("Max &resolution"), photoCd);
    resolution->setBuddy(cmbPhotoSize_);
    auto* photoLayout = new QVBoxLayout(photoCd);
    photoLayout->addWidget(resolution);
    photoLayout->addWidget(cmbPhotoSize_);

    auto* dxf = new QGroupBox(QStringLiteral("AutoDesk DXF"), page);
    chkDrawVertices_ = MakeCheck(dxf, "chkDrawVertices", QStringLiteral("Draw &vertices"));
    chkHideBlock_ = MakeCheck(dxf, "chkHideBlock", QStringLiteral("Hide block &definitions"));
    chkFillSolid_ = MakeCheck(dxf, "chkFillSolid", QStringLiteral("&Solid fill"));
    // Each group gets its own box and up-down, both parented on the group box.
    std::tie(txtDXFLineWidth_, updDXFLineWidth_) = MakeLineWidth(dxf, "txtDXFLineWidth", "updDXFLineWidth");
    auto* dxfLayout = new QVBoxLayout(dxf);
    for (QWidget* w : {chkDrawVertices_, chkHideBlock_, chkFillSolid_})
        dxfLayout->addWidget(w);
    dxfLayout->addLayout(LineWidthRow(dxf, txtDXFLineWidth_, updDXFLineWidth_));

    // The doubled ampersand shows a literal "&" instead of making a mnemonic.
    auto* hpgl = new QGroupBox(QStringLiteral("HPGL && HPGL/2"), page);
    chkRealWidth_ = MakeCheck(hpgl, "chkRealWidth", QStringLiteral("Using &real line width"));
    std::tie(txtHPGLLineWidth_, updHPGLLineWidth_) = MakeLineWidth(hpgl, "txtHPGLLineWidth", "updHPGLLineWidth");
    auto* hpglLayout = new QVBoxLayout(hpgl);
    hpglLayout->addWidget(chkRealWidth_);
    hpglLayout->addLayout(LineWidthRow(hpgl, txtHPGLLineWidth_, updHPGLLineWidth_));
    // The plot's own widths replace the chosen one.
    connect(chkRealWidth_, &QCheckBox::toggled, this, [this](bool real) {
        txtHPGLLineWidth_->setEnabled(!real);
        updHPGLLineWidth_->setEnabled(!real);
    });

    auto* left = new QVBoxLayout;
    left->addWidget(chkHideMouse_);
    left->addWidget(chkStayOnTop_);
    left->addWidget(chkAutoOrient_);
    left->addWidget(chkColorManage_);
    left->addLayout(colorRow);
    left->addWidget(photoCd);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(dxf);
    right->addWidget(hpgl);
    right->addStretch(1);
    // Both columns stretch equally, so each takes half of the page's width.
    auto* columns = new QHBoxLayout(page);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    return page;
}

}  // namespace vantoric
