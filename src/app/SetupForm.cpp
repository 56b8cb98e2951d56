/*
 * Builds the Options dialog: four tab pages laid out at fixed positions, with OK, Cancel and Save
 * Default down the right side. Execute copies the settings into the controls and runs the dialog.
 * On OK or Save Default it copies them back, and Save Default also writes them to the store. The
 * slide-show page holds a tree of transition effects in groups; each node's state lives in item
 * data and is shown as a drawn icon. A click on the icon toggles the node, passes its state down
 * to every descendant and recomputes the ancestors, and a preview loop plays the selected effect
 * on a sample picture until it is stopped or the dialog closes.
 */
#include "app/SetupForm.h"

#include "app/Controls.h"
#include "app/Messages.h"
#include "codecs/JpegGraphic.h"
#include "platform/Associations.h"
#include "platform/DisplayModes.h"
#include "platform/Errors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>

// The sample picture of the preview lives with the program's other resources in a static library.
static void InitSetupResources()
{
    // Q_INIT_RESOURCE has to be used outside any namespace, so it sits in this static function
    // that the constructor calls.
    Q_INIT_RESOURCE(app);
}

namespace vantoric {

namespace {

constexpr int kNumberRole = Qt::UserRole;     // a leaf's effect number, -1 for a group
constexpr int kStateRole = Qt::UserRole + 1;  // the node's state, 0 to 2

// Side of the square preview picture in pixels; the label adds 4 for its frame.
constexpr int kPreviewSize = 100;
// Progress step in percent: 0, 4 and so on up to 100, which makes 26 steps in each pass.
constexpr int kPreviewStep = 4;
constexpr int kPreviewPacingMs = 41;  // at most about 24 steps a second
const QString kSamplePicture = QStringLiteral(":/sample-effect.jpg");

// Where "Select &All" and "&Unselect All" stand on the first two pages, in the dialog's coordinates.
constexpr QPoint kSelectAllAt[2] = {{337, 296}, {351, 268}};
// Thirty pixels below Select All on each page: 296 to 326, and 268 to 298.
constexpr QPoint kUnselectAllAt[2] = {{337, 326}, {351, 298}};
constexpr QSize kSelectButtonSize{80, 25};

// A box of 11 x 11 pixels: a grey frame round a white inside with a black tick (selected), or round a
// light grey inside with a grey tick (partly selected).
QImage StateImage(int state)
{
    // The first fillRect covers the whole image, so none of the image's initial contents is left
    // showing.
    QImage image(11, 11, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, 11, 11, QColor(128, 128, 128));
    painter.fillRect(1, 1, 9, 9, state == TSetupForm::nsPartly ? QColor(224, 224, 224) : QColor(Qt::white));
    if (state != TSetupForm::nsUnselected) {
        const QColor tick = state == TSetupForm::nsSelected ? QColor(Qt::black) : QColor(128, 128, 128);
        // Three pixels high, down to the bottom of the tick at x = 4, then up to the right.
        const int top[] = {4, 5, 6, 5, 4, 3, 2};
        for (int i = 0; i < int(std::size(top)); ++i)
            painter.fillRect(2 + i, top[i], 1, 3, tick);
    }
    return image;
}

// Exposes how the view lays out an item, so a press can be placed on the picture or the text.
class TTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // option is passed by value, so it can be filled in for this index without changing the
    // caller's copy.
    QRect DecorationRect(QStyleOptionViewItem option, const QModelIndex& index) const
    {
        initStyleOption(&option, index);
        const QWidget* view = option.widget;
        const QStyle* style = view ? view->style() : QApplication::style();
        // The style's own decoration rectangle, so the area hit matches the place where the icon
        // is drawn.
        return style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, view);
    }
};

}  // namespace

TEffectTree::TEffectTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setItemDelegate(new TTreeDelegate(this));
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The state icons are shown at their own 11 x 11 size.
    setIconSize(QSize(11, 11));
    // Long names scroll sideways rather than being cut short.
    setTextElideMode(Qt::ElideNone);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
}

QRect TEffectTree::ImageRect(QTreeWidgetItem* node) const
{
    const QModelIndex index = indexFromItem(node);
    const QRect cell = visualRect(index);
    // An item that is not shown, for example under a collapsed group, has an invalid rectangle and
    // so no image area.
    if (!cell.isValid())
        return {};
    QStyleOptionViewItem option;
    // Starts from the view's own option defaults, such as its font and icon size, before the cell
    // is set.
    initViewItemOption(&option);
    option.rect = cell;
    // The cast relies on the constructor having installed a TTreeDelegate.
    return static_cast<const TTreeDelegate*>(itemDelegate())->DecorationRect(option, index);
}

QTreeWidgetItem* TEffectTree::ImageAt(const QPoint& pos) const
{
    QTreeWidgetItem* node = itemAt(pos);
    return node && ImageRect(node).contains(pos) ? node : nullptr;
}

void TEffectTree::mousePressEvent(QMouseEvent* event)
{
    // The hit is found before the base class runs; the base class still selects the item, and the
    // click is reported afterwards.
    QTreeWidgetItem* onImage = event->button() == Qt::LeftButton ? ImageAt(event->position().toPoint()) : nullptr;
    QTreeWidget::mousePressEvent(event);
    if (onImage)
        emit ImageClicked(onImage);
}

void TEffectTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The second click of a double click toggles the node again, and the base class, which
        // would expand or collapse it, is skipped.
        if (QTreeWidgetItem* onImage = ImageAt(event->position().toPoint())) {
            emit ImageClicked(onImage);
            return;
        }
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void TEffectTree::keyPressEvent(QKeyEvent* event)
{
    // Space with no modifier toggles the current node in place of the default key handling.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentItem()) {
        emit ImageClicked(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

TSetupForm::TSetupForm(QWidget* owner)
    : QDialog(owner)
{
    InitSetupResources();
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The pages use absolute geometry, so the dialog has a fixed size.
    setFixedSize(527, 362);
    // treeImages_ and treeIcons_ are indexed by state, so states must stay between 0 and 2.
    for (int state = 0; state < 3; ++state) {
        treeImages_[size_t(state)] = StateImage(state);
        const QPixmap picture = QPixmap::fromImage(treeImages_[size_t(state)]);
        // The selected node shows the same picture, not one tinted by the style.
        treeIcons_[size_t(state)].addPixmap(picture, QIcon::Normal);
        treeIcons_[size_t(state)].addPixmap(picture, QIcon::Selected);
    }

    pcOptions_ = new QTabWidget(this);
    pcOptions_->setObjectName(QStringLiteral("pcOptions"));
    pcOptions_->setGeometry(8, 8, 424, 346);
    pcOptions_->addTab(BuildSlideShowPage(), QStringLiteral("Slide Show"));
    pcOptions_->addTab(BuildAssociationsPage(), QStringLiteral("File Associations"));
    pcOptions_->addTab(BuildDisplayModePage(), QStringLiteral("Set Display Mode"));
    pcOptions_->addTab(BuildMiscPage(), QStringLiteral("Misc"));

    btnOK_ = MakeButton(this, "btnOK", QStringLiteral("&OK"));
    btnOK_->setDefault(true);
    btnCancel_ = MakeButton(this, "btnCancel", QStringLiteral("&Cancel"));
    btnSaveDefault_ = MakeButton(this, "btnSaveDefault", QStringLiteral("&Save Default"));
    // The buttons are stacked 32 pixels apart, at y = 30, 62 and 94.
    int y = 30;
    for (QPushButton* button : {btnOK_, btnCancel_, btnSaveDefault_}) {
        button->setGeometry(440, y, 80, 25);
        y += 32;
    }
    connect(btnOK_, &QPushButton::clicked, this, &TSetupForm::accept);
    connect(btnCancel_, &QPushButton::clicked, this, &TSetupForm::reject);
    // Execute copies and saves the settings when it sees the result kSaveDefault.
    connect(btnSaveDefault_, &QPushButton::clicked, this, [this] { done(kSaveDefault); });

    // One pair for both pages, moved to each page's place and drawn over it.
    btnSelectAll_ = MakeButton(this, "btnSelectAll", QStringLiteral("Select &All"));
    btnUnselectAll_ = MakeButton(this, "btnUnselectAll", QStringLiteral("&Unselect All"));
    connect(btnSelectAll_, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(btnUnselectAll_, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(pcOptions_, &QTabWidget::currentChanged, this, &TSetupForm::PageChanged);
    // Called once directly, because currentChanged is sent only when the page changes.
    PageChanged(pcOptions_->currentIndex());

    FillModeList();
    // The slider's connection covers later changes; the starting value is shown here.
    labInterval_->setText(QString::number(trkInterval_->value()) + QStringLiteral(" sec"));
}

TSetupForm::~TSetupForm() = default;

QWidget* TSetupForm::BuildSlideShowPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSlideShow"));

    rdgSlideType_ = new TRadioGroup(QStringLiteral("Sequence"),
                                    {QStringLiteral("&Forward"), QStringLiteral("&Reverse"), QStringLiteral("R&andom")},
                                    page);
    rdgSlideType_->setObjectName(QStringLiteral("rdgSlideType"));
    rdgSlideType_->SetItemIndex(0);
    rdgSlideType_->setGeometry(8, 4, 124, 104);

    trkInterval_ = new QSlider(Qt::Horizontal, page);
    trkInterval_->setObjectName(QStringLiteral("trkInterval"));
    // A delay from 0 to 20 seconds; Page Up and Page Down move it by 2.
    trkInterval_->setRange(0, 20);
    trkInterval_->setTickInterval(1);
    trkInterval_->setTickPosition(QSlider::TicksBelow);
    trkInterval_->setPageStep(2);
    trkInterval_->setGeometry(8, 136, 124, 30);
    auto* delay = new QLabel(QStringLiteral("Time &Delay"), page);
    delay->setBuddy(trkInterval_);
    delay->setGeometry(8, 116, 80, 18);
    labInterval_ = new QLabel(page);
    labInterval_->setObjectName(QStringLiteral("labInterval"));
    labInterval_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labInterval_->setGeometry(80, 116, 52, 18);
    connect(trkInterval_, &QSlider::valueChanged, this,
            [this](int position) { labInterval_->setText(QString::number(position) + QStringLiteral(" sec")); });

    chkSlideRepeat_ = MakeCheck(page, "chkSlideRepeat", QStringLiteral("S&lide show images repeatedly"));
    chkSlideRepeat_->setGeometry(8, 288, 296, 22);

    auto* effects = new QLabel(QStringLiteral("Special &effects"), page);
    effects->setGeometry(140, 4, 166, 18);
    trvEffects_ = new TEffectTree(page);
    trvEffects_->setObjectName(QStringLiteral("trvEffects"));
    trvEffects_->setGeometry(140, 22, 166, 260);
    effects->setBuddy(trvEffects_);
    // The tree is filled before its signals are connected, so building it calls nothing on the
    // form.
    BuildEffectTree();
    connect(trvEffects_, &QTreeWidget::itemSelectionChanged, this, &TSetupForm::EffectSelectionChanged);
    connect(trvEffects_, &TEffectTree::ImageClicked, this, &TSetupForm::EffectImageClicked);

    lbPreview_ = new QLabel(page);
    lbPreview_->setObjectName(QStringLiteral("lbPreview"));
    lbPreview_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    lbPreview_->setLineWidth(2);
    lbPreview_->setGeometry(312, 22, kPreviewSize + 4, kPreviewSize + 4);
    btnPreview_ = MakeButton(page, "btnPreview", QStringLiteral("&Preview Effect"));
    btnPreview_->setGeometry(312, 134, kPreviewSize + 4, 25);
    // Enabled only while a leaf is selected (EffectSelectionChanged).
    btnPreview_->setEnabled(false);
    connect(btnPreview_, &QPushButton::clicked, this, &TSetupForm::btnPreviewClick);
    return page;
}

void TSetupForm::BuildEffectTree()
{
    for (const TEffectGroup& group : EffectGroups()) {
        auto* node = new QTreeWidgetItem(trvEffects_, {group.Name});
        // -1 marks a group; LoadEffectSet and StoreEffectSet skip it when it has no members.
        node->setData(0, kNumberRole, -1);
        SetImage(node, nsUnselected);
        for (int number : group.Members) {
            auto* leaf = new QTreeWidgetItem(node, {EffectName(number)});
            leaf->setData(0, kNumberRole, number);
            SetImage(leaf, nsUnselected);
        }
    }
}

QCheckBox* TSetupForm::MakeCheck(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Buttons that Enter does not press: only "&OK" is the dialog's default.
QPushButton* TSetupForm::MakeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

void TSetupForm::CopyFrom(const TViewerSettings& s)
{
    rdgSlideType_->SetItemIndex(s.SlideShowType);
    trkInterval_->setValue(s.Interval);
    chkSlideRepeat_->setChecked(s.Repeat);
    LoadEffectSet(s.Effects);
    chkHideMouse_->setChecked(s.HideMouse);
    chkStayOnTop_->setChecked(s.StayOnTop);
    chkAutoOrient_->setChecked(s.AutoOrient);
    chkColorManage_->setChecked(s.ColorManage);
    palBackgroundColor_->SetColor(s.BackgroundColor);
    // A stored size outside the list keeps the list's item.
    if (s.PhotoSize >= 0 && s.PhotoSize < cmbPhotoSize_->count())
        cmbPhotoSize_->setCurrentIndex(s.PhotoSize);
    chkDrawVertices_->setChecked(s.DrawVertices);
    chkFillSolid_->setChecked(s.FillSolid);
    chkHideBlock_->setChecked(s.HideBlock);
    updDXFLineWidth_->SetPosition(s.DxfLineWidth);
    chkRealWidth_->setChecked(s.RealWidth);
    updHPGLLineWidth_->SetPosition(s.HpglLineWidth);
    // While real width is ticked, the HPGL width controls are disabled.
    txtHPGLLineWidth_->setEnabled(!s.RealWidth);
    updHPGLLineWidth_->setEnabled(!s.RealWidth);
}

void TSetupForm::CopyTo(TViewerSettings& s) const
{
    // A radio group with no button chosen (-1) leaves the stored type as it was.
    if (rdgSlideType_->ItemIndex() >= 0)
        s.SlideShowType = rdgSlideType_->ItemIndex();
    s.Interval = trkInterval_->value();
    s.Repeat = chkSlideRepeat_->isChecked();
    s.Effects = StoreEffectSet();
    s.HideMouse = chkHideMouse_->isChecked();
    s.StayOnTop = chkStayOnTop_->isChecked();
    s.AutoOrient = chkAutoOrient_->isChecked();
    s.ColorManage = chkColorManage_->isChecked();
    s.BackgroundColor = palBackgroundColor_->Color();
    s.PhotoSize = cmbPhotoSize_->currentIndex();
    s.DrawVertices = chkDrawVertices_->isChecked();
    s.FillSolid = chkFillSolid_->isChecked();
    s.HideBlock = chkHideBlock_->isChecked();
    // Positions are cut to a byte, the width the settings store.
    s.DxfLineWidth = uint8_t(updDXFLineWidth_->Position());
    s.RealWidth = chkRealWidth_->isChecked();
    s.HpglLineWidth = uint8_t(updHPGLLineWidth_->Position());
}

int TSetupForm::Execute(QWidget* owner, TViewerSettings& settings)
{
    // The form exists only for this call; a cancelled dialog changes nothing in settings.
    TSetupForm form(owner);
    form.CopyFrom(settings);
    const int result = form.exec();
    if (result == QDialog::Accepted || result == kSaveDefault) {
        form.CopyTo(settings);
        if (result == kSaveDefault) {
            try {
                // The settings have already been copied back, so a failed save keeps them for the
                // session and only reports the error.
                SaveSettings(settings);
            } catch (const Error& e) {
                ShowMessage(owner, QMessageBox::Critical, QStringLiteral("Error"), e.message());
            }
        }
    }
    return result;
}

// --- The effect tree ---

int TSetupForm::NodeState(const QTreeWidgetItem* node)
{
    return node->data(0, kStateRole).toInt();
}

int TSetupForm::EffectNumber(const QTreeWidgetItem* node)
{
    return node->data(0, kNumberRole).toInt();
}

void TSetupForm::SetImage(QTreeWidgetItem* node, int state)
{
    node->setData(0, kStateRole, state);
    node->setIcon(0, treeIcons_[size_t(state)]);
}

void TSetupForm::SetNodeState(QTreeWidgetItem* node, int state)
{
    SetImage(node, state);
    // A recursive lambda through std::function, so that it can call itself; every descendant takes
    // the same state.
    std::function<void(QTreeWidgetItem*)> below = [&](QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            SetImage(parent->child(i), state);
            below(parent->child(i));
        }
    };
    below(node);
    // Only the ancestors need recomputing, since the node and its subtree now share one state.
    if (node->parent())
        UpdateParent(node->parent());
}

void TSetupForm::UpdateParent(QTreeWidgetItem* parent)
{
    // Example: children that are selected, selected and unselected differ at i = 2, so the parent
    // becomes partly selected and its own parent is recomputed.
    int image = -1;
    for (int i = 0; i < parent->childCount(); ++i) {
        const int child = NodeState(parent->child(i));
        if (child == nsPartly || (i > 0 && child != image)) {
            SetImage(parent, nsPartly);
            if (parent->parent())
                UpdateParent(parent->parent());
            return;
        }
        image = child;
    }
    // A parent with no children keeps its state, since image stays -1.
    if (image >= 0)
        SetImage(parent, image);  // every child alike: the walk upwards ends here
}

// Both directions walk the leaves in tree order and stop at the first number past the five words, as the
// stored set has no room for it.
void TSetupForm::LoadEffectSet(const TEffectSet& effects)
{
    for (QTreeWidgetItemIterator it(trvEffects_, QTreeWidgetItemIterator::NoChildren); *it; ++it) {
        const int n = EffectNumber(*it);
        if (n < 0)
            continue;  // a group without members
        // n / 32 > 4 means n is 160 or more. Example: effect 37 is bit 5 of word 1.
        if (n / 32 > 4)
            break;
        // Setting each leaf through SetNodeState also brings its group's icon up to date.
        SetNodeState(*it, effects[size_t(n / 32)] >> (n % 32) & 1u ? nsSelected : nsUnselected);
    }
}

TEffectSet TSetupForm::StoreEffectSet() const
{
    // Starts at zero, so any effect that the walk does not reach is stored as off.
    TEffectSet effects{};
    for (QTreeWidgetItemIterator it(trvEffects_, QTreeWidgetItemIterator::NoChildren); *it; ++it) {
        const int n = EffectNumber(*it);
        if (n < 0)
            continue;
        if (n / 32 > 4)
            break;
        if (NodeState(*it) == nsSelected)
            effects[size_t(n / 32)] |= 1u << (n % 32);
    }
    return effects;
}

QTreeWidgetItem* TSetupForm::SelectedNode() const
{
    const QList<QTreeWidgetItem*> selected = trvEffects_->selectedItems();
    // The tree allows a single selection, so the list holds at most one node.
    return selected.isEmpty() ? nullptr : selected.front();
}

void TSetupForm::EffectImageClicked(QTreeWidgetItem* node)
{
    // A partly selected group counts as not unselected, so a click unselects it and all its
    // members.
    SetNodeState(node, NodeState(node) == nsUnselected ? nsSelected : nsUnselected);
}

void TSetupForm::EffectSelectionChanged()
{
    const QTreeWidgetItem* node = SelectedNode();
    if (!node)
        return;  // nothing selected: the button stays as it was, and pressing it says what is missing
    const bool leaf = node->childCount() == 0;
    // Moving to a group while the button is enabled asks a running preview to stop.
    if (btnPreview_->isEnabled() && !leaf)
        previewing_ = false;
    btnPreview_->setEnabled(leaf);
}

void TSetupForm::SelectAll(bool selected)
{
    // Page 0 holds the effect tree and page 1 the file-type list; on the other pages PageChanged
    // hides these buttons.
    switch (pcOptions_->currentIndex()) {
    case 0:
        // Visits every node, groups included; each call also sets the node's subtree.
        for (QTreeWidgetItemIterator it(trvEffects_); *it; ++it)
            SetNodeState(*it, selected ? nsSelected : nsUnselected);
        break;
    case 1:
        for (int row = 0; row < lvTypes_->topLevelItemCount(); ++row)
            lvTypes_->topLevelItem(row)->setCheckState(0, selected ? Qt::Checked : Qt::Unchecked);
        break;
    default:
        break;
    }
}

// --- The preview ---

void TSetupForm::ShowPreview(const QImage& picture)
{
    lbPreview_->setPixmap(QPixmap::fromImage(picture));
}

void TSetupForm::btnPreviewClick()
{
    // The same button stops the preview: the loop below sees the cleared flag once its current
    // step has been shown.
    if (previewing_) {
        previewing_ = false;  // the running preview ends after its current step
        return;
    }
    if (!SelectedNode()) {
        ShowMessage(this, QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("Please select the effect to be previewed"));
        return;
    }
    // processEvents below can close and delete the dialog; alive then becomes null, and the code
    // returns without touching any member.
    const QPointer<TSetupForm> alive(this);
    previewing_ = true;
    btnPreview_->setText(QStringLiteral("&Stop Preview"));
    // Blank frames use the button face colour, so the empty preview matches the dialog.
    const QColor face = palette().color(QPalette::Button);
    QImage blank(kPreviewSize, kPreviewSize, QImage::Format_RGB888);
    blank.fill(face);
    ShowPreview(blank);

    try {
        TJpegGraphic sample;
        QFile file(kSamplePicture);
        if (!file.open(QIODevice::ReadOnly))
            throw EFileError(QStringLiteral("Cannot open the sample picture"));
        sample.LoadFromStream(file);
        QImage newImage = sample.Bitmap().ToImage().convertToFormat(QImage::Format_RGB888);
        QImage buffer(newImage.size(), QImage::Format_RGB888);
        // A null image, for example a sample that failed to decode, ends the preview through the
        // catch below.
        if (newImage.isNull() || buffer.isNull())
            throw EInvalidGraphic(QStringLiteral("Cannot load the sample picture"));
        const TEffectBitmap newBits = TEffectBitmap::Of(newImage);
        const TEffectBitmap bufferBits = TEffectBitmap::Of(buffer);

        QTimer wake;
        wake.setSingleShot(true);
        // Each pass starts from a blank buffer and draws steps 0 to 100 over it.
        while (previewing_) {
            buffer.fill(face);
            for (int progress = 0; progress <= 100; progress += kPreviewStep) {
                // Read at every step, so picking another effect switches at once.
                const QTreeWidgetItem* node = SelectedNode();
                // The code passed is the effect number plus 1, or 0 when no leaf is selected.
                const int code = node && node->childCount() == 0 ? EffectNumber(node) + 1 : 0;
                DrawEffectStep(nullptr, uint8_t(code), newBits, bufferBits, 0, 0, uint8_t(progress), kPreviewStep,
                               ERect{});
                ShowPreview(buffer);
                // Sent once the step's picture is in the label.
                emit PreviewStepShown(code, progress);
                // Let the dialog work until the step has been shown for its time; waiting for the next
                // event, not polling, keeps the processor free.
                QElapsedTimer shown;
                shown.start();
                // Example: when an event wakes the loop after 10 ms, the timer is started again
                // for the remaining 31 ms.
                for (qint64 left = kPreviewPacingMs; left > 0; left = kPreviewPacingMs - shown.elapsed()) {
                    // The single-shot timer guarantees an event, so WaitForMoreEvents returns once
                    // the time left has passed at the latest.
                    wake.start(int(left));
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                    if (!alive)
                        return;
                }
                if (!previewing_)
                    break;
            }
        }
    } catch (const std::exception&) {
        LogCurrentException("The transition preview ended");
        // A sample that cannot be decoded ends the preview; the button is restored below.
    }
    // When the dialog was closed and deleted during the preview, the function ends here.
    if (!alive)
        return;
    ShowPreview(blank);
    previewing_ = false;
    btnPreview_->setText(QStringLiteral("&Preview Effect"));
}

// --- Pages and closing ---

void TSetupForm::PageChanged(int page)
{
    const bool selectable = page == 0 || page == 1;
    btnSelectAll_->setVisible(selectable);
    btnUnselectAll_->setVisible(selectable);
    if (selectable) {
        // page is 0 or 1 here, an index into the two position tables.
        btnSelectAll_->setGeometry(QRect(kSelectAllAt[page], kSelectButtonSize));
        btnUnselectAll_->setGeometry(QRect(kUnselectAllAt[page], kSelectButtonSize));
        // raise keeps the buttons drawn over the tab page beneath them.
        btnSelectAll_->raise();
        btnUnselectAll_->raise();
    }
    // The file-type list is filled the first time its page is shown, and only once.
    if (page == 1 && !typesFilled_)
        FillTypeList();
}

void TSetupForm::done(int result)
{
    // Every way of closing passes through here, so a running preview loop ends and stopFilling_ is
    // set for the type-list fill.
    previewing_ = false;
    stopFilling_ = true;
    QDialog::done(result);
}

}  // namespace vantoric
