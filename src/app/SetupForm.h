#pragma once
// The options dialog: edits a copy of the viewer's settings on four pages - "Slide Show" (order, delay,
// repetition, the transition effects with a live preview), "File Associations", "Set Display Mode" and
// "Misc". "&OK" and "&Save Default" copy the controls back into the settings (Save Default also stores
// them), "&Cancel" leaves them as they were. The association and display-mode pages act at once through
// their own buttons, whatever button later closes the dialog.
//
// The effect tree has two levels, the catalogue's ten groups and their effects. Each node shows its
// state as a picture: 0 not selected, 1 selected, 2 partly selected (groups only). A press on the
// picture toggles the node, a press on the text only selects it.

#include "app/Setting.h"
#include "effects/Effects.h"

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

namespace vantoric {

class TColorSwatch;
class TDisplayBackend;
class TDisplayModeList;
class TDisplayModePrompts;
class TFileAssociations;
class TRadioGroup;
class TUpDown;

// A tree view that tells apart a press on a node's picture from one on its text.
class TEffectTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TEffectTree(QWidget* parent = nullptr);

    // Where the node's picture is drawn, in viewport coordinates; empty while the node is not shown.
    QRect ImageRect(QTreeWidgetItem* node) const;

signals:
    // A left-button press on the picture of node, after the press has selected it.
    void ImageClicked(QTreeWidgetItem* node);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The second press of a double click on a picture toggles again, as two single presses would.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Space toggles the current node, as a press on its picture does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* ImageAt(const QPoint& pos) const;
};

class TSetupForm : public QDialog {
    Q_OBJECT
public:
    // The result of "&Save Default"; "&OK" gives QDialog::Accepted, "&Cancel" QDialog::Rejected.
    static constexpr int kSaveDefault = 3;

    // Node states, also the index of their picture in TreeImageList().
    enum NodeStateValue { nsUnselected = 0, nsSelected = 1, nsPartly = 2 };

    // Where the display-mode page gets its backend; an empty factory restores XRandR (MakeXRandRBackend).
    using DisplayBackendFactory = std::function<std::unique_ptr<TDisplayBackend>()>;
    static void SetDisplayBackendFactory(DisplayBackendFactory factory);

    explicit TSetupForm(QWidget* owner = nullptr);
    ~TSetupForm() override;

    // The options command: copies settings into a new dialog, runs it modally and, when it closes with
    // "&OK" or "&Save Default", copies the controls back into settings; "&Save Default" also stores them
    // (SaveSettings; a store that cannot be written is reported). Returns the dialog's result. The
    // caller applies the settings (TMainForm::ApplySettings) for the results Accepted and kSaveDefault.
    static int Execute(QWidget* owner, TViewerSettings& settings);

    // Every control from the settings, and back. CopyTo writes every field; the effect set by
    // StoreEffectSet.
    void CopyFrom(const TViewerSettings& settings);
    void CopyTo(TViewerSettings& settings) const;

    // Every effect of the tree ticked or not by its bit in effects; the groups follow.
    void LoadEffectSet(const TEffectSet& effects);
    // The ticked effects' bits; every other bit, 138 to 159 included, is clear.
    TEffectSet StoreEffectSet() const;

    // Gives node the state (0 or 1), every node below it the same, and updates the groups above it.
    void SetNodeState(QTreeWidgetItem* node, int state);
    static int NodeState(const QTreeWidgetItem* node);
    // The effect number of a leaf; -1 for a group.
    static int EffectNumber(const QTreeWidgetItem* node);
    // The 11 x 11 pictures of the three states: an empty box, a ticked box, a greyed tick.
    const std::array<QImage, 3>& TreeImageList() const { return treeImages_; }

    // "Select &All" (true) and "&Unselect All" (false) on the page shown.
    void SelectAll(bool selected);

    bool Previewing() const { return previewing_; }
    bool StopFilling() const { return stopFilling_; }

    // Every way of closing ends a running preview and the filling of the type list first.
    void done(int result) override;

    // The buttons' handlers.
    // "&Preview Effect" and "&Stop Preview": runs the selected effect on the sample picture over and over
    // until pressed again, the dialog closes or a group is selected.
    void btnPreviewClick();
    void btnAssociateClick();
    void btnChgModeClick();
    void btnDefaultClick();

signals:
    // A step of the preview has been shown: the effect code drawn and the step's progress.
    void PreviewStepShown(int code, int progress);

private:
    QWidget* BuildSlideShowPage();
    QWidget* BuildAssociationsPage();
    QWidget* BuildDisplayModePage();
    QWidget* BuildMiscPage();
    static QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption);
    static QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption);
    void BuildEffectTree();

    void SetImage(QTreeWidgetItem* node, int state);
    void UpdateParent(QTreeWidgetItem* parent);
    QTreeWidgetItem* SelectedNode() const;
    void EffectSelectionChanged();
    void EffectImageClicked(QTreeWidgetItem* node);
    void ShowPreview(const QImage& picture);

    void PageChanged(int page);
    void FillTypeList();
    TFileAssociations& Associations();
    void FillModeList();
    void ShowModeList();

    std::array<QImage, 3> treeImages_;
    std::array<QIcon, 3> treeIcons_;
    bool previewing_ = false;
    bool stopFilling_ = false;
    bool typesFilled_ = false;

    QTabWidget* pcOptions_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnSaveDefault_ = nullptr;
    QPushButton* btnSelectAll_ = nullptr;
    QPushButton* btnUnselectAll_ = nullptr;

    TRadioGroup* rdgSlideType_ = nullptr;
    QSlider* trkInterval_ = nullptr;
    QLabel* labInterval_ = nullptr;
    QCheckBox* chkSlideRepeat_ = nullptr;
    TEffectTree* trvEffects_ = nullptr;
    QPushButton* btnPreview_ = nullptr;
    QLabel* lbPreview_ = nullptr;

    QTreeWidget* lvTypes_ = nullptr;
    QPushButton* btnAssociate_ = nullptr;
    std::shared_ptr<TFileAssociations> associations_;  // made when the page first needs it

    QComboBox* cmbVideoMode_ = nullptr;
    QCheckBox* chkRegistry_ = nullptr;
    QPushButton* btnChgMode_ = nullptr;
    QPushButton* btnDefault_ = nullptr;
    std::unique_ptr<TDisplayBackend> displayBackend_;
    std::unique_ptr<TDisplayModePrompts> displayPrompts_;
    std::unique_ptr<TDisplayModeList> displayModes_;

    QCheckBox* chkHideMouse_ = nullptr;
    QCheckBox* chkStayOnTop_ = nullptr;
    QCheckBox* chkAutoOrient_ = nullptr;
    QCheckBox* chkColorManage_ = nullptr;
    TColorSwatch* palBackgroundColor_ = nullptr;
    QComboBox* cmbPhotoSize_ = nullptr;
    QCheckBox* chkDrawVertices_ = nullptr;
    QCheckBox* chkHideBlock_ = nullptr;
    QCheckBox* chkFillSolid_ = nullptr;
    QLineEdit* txtDXFLineWidth_ = nullptr;
    TUpDown* updDXFLineWidth_ = nullptr;
    QCheckBox* chkRealWidth_ = nullptr;
    QLineEdit* txtHPGLLineWidth_ = nullptr;
    TUpDown* updHPGLLineWidth_ = nullptr;
};

}  // namespace vantoric
