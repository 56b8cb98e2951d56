// The options dialog: the effect tree's ticks as the mouse changes them, loading and storing the effect
// set, the preview, the settings through the controls and back (OK, Cancel, Save Default), the type list
// on a private desktop, and the display-mode page on a fake display.

#include "app/Controls.h"
#include "app/Messages.h"
#include "app/SetupForm.h"
#include "codecs/JpegGraphic.h"
#include "platform/Associations.h"
#include "platform/DisplayModes.h"
#include "platform/PrivateDesktop.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

using namespace vantoric;

namespace {

// Every bit an effect has: bits 138 to 159 belong to none.
constexpr TEffectSet kEveryEffect{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x3FFu};

struct Shown {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os)
{
    *os << int(s.icon) << " " << s.title.toStdString() << ": " << s.text.toStdString();
}

constexpr TDisplayMode kModes[] = {{640, 480, 16, 0, 60}, {800, 600, 32, 0, 75}, {1024, 768, 32, 0, 60}};

class FakeDisplay : public TDisplayBackend {
public:
    TDisplayMode current = kModes[1];
    QStringList calls;  // "test TEXT", "apply TEXT" in order

    QString OutputName() override { return QStringLiteral("FAKE0"); }
    std::optional<TDisplayMode> Mode(int n) override
    {
        if (n == -1)
            return current;
        if (n >= 0 && n < int(std::size(kModes)))
            return kModes[n];
        return std::nullopt;
    }
    DisplayChangeResult Test(const TDisplayMode& mode) override
    {
        calls << QStringLiteral("test ") + DisplayModeText(mode);
        return DisplayChangeResult::Successful;
    }
    DisplayChangeResult Apply(const TDisplayMode& mode) override
    {
        calls << QStringLiteral("apply ") + DisplayModeText(mode);
        current = mode;
        return DisplayChangeResult::Successful;
    }
};

class SetupFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegistryStore::User().Update([](RegistryTree& t) { t = RegistryTree(); });
        SetMessageSink([this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) {
            messages_.push_back({icon, title, text});
        });
        SetQuestionSink([this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                               QMessageBox::StandardButtons) {
            questions_.push_back({icon, title, text});
            return answer_;
        });
        TSetupForm::SetDisplayBackendFactory([this] {
            auto display = std::make_unique<FakeDisplay>();
            display_ = display.get();
            return display;
        });
    }
    void TearDown() override
    {
        SetMessageSink({});
        SetQuestionSink({});
        TColorSwatch::SetChooser({});
        TSetupForm::SetDisplayBackendFactory({});
    }

    template <class T>
    static T* Child(const QWidget& form, const char* name)
    {
        T* child = form.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static TEffectTree* Tree(const QWidget& form) { return Child<TEffectTree>(form, "trvEffects"); }
    static QTreeWidgetItem* Group(const QWidget& form, const char* name)
    {
        const auto found = Tree(form)->findItems(QLatin1String(name), Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << name;
        return found.value(0);
    }
    static QTreeWidgetItem* Leaf(const QWidget& form, int number)
    {
        for (QTreeWidgetItemIterator it(Tree(form), QTreeWidgetItemIterator::NoChildren); *it; ++it)
            if (TSetupForm::EffectNumber(*it) == number)
                return *it;
        ADD_FAILURE() << "no leaf " << number;
        return nullptr;
    }
    static void Show(QWidget& form)
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // A press where the user sees the node's picture, or its text.
    static void ClickImage(TEffectTree* tree, QTreeWidgetItem* node)
    {
        tree->scrollToItem(node);
        const QRect image = tree->ImageRect(node);
        ASSERT_FALSE(image.isEmpty());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, image.center());
    }
    static void ClickText(TEffectTree* tree, QTreeWidgetItem* node)
    {
        tree->scrollToItem(node);
        const QRect image = tree->ImageRect(node);
        ASSERT_FALSE(image.isEmpty());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(image.right() + 12, image.center().y()));
    }

    // Execute with act run on the dialog once it is up; act closes it.
    static int RunExecute(TViewerSettings& settings, const std::function<void(TSetupForm&)>& act)
    {
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TSetupForm*>(w); form && form->isVisible())
                    return act(*form);
            ADD_FAILURE() << "the dialog did not come up";
        });
        return TSetupForm::Execute(nullptr, settings);
    }

    std::vector<Shown> messages_;
    std::vector<Shown> questions_;
    QMessageBox::StandardButton answer_ = QMessageBox::Ok;
    FakeDisplay* display_ = nullptr;
};

// A step of the preview as shown: the effect code and the progress.
struct Step {
    int code, progress;
    bool operator==(const Step&) const = default;
};

void PrintTo(const Step& s, std::ostream* os)
{
    *os << "{" << s.code << ", " << s.progress << "}";
}

// The groups' states follow from their leaves: none selected 0, all 1, some 2.
int ExpectedGroupState(const TEffectGroup& group, const TEffectSet& set)
{
    int selected = 0;
    for (int n : group.Members)
        selected += IsEffectSelected(set, n) ? 1 : 0;
    return selected == 0 ? 0 : selected == int(group.Members.size()) ? 1 : 2;
}

}  // namespace

// Loading ticks each leaf by its bit and gives each group its state, with the matching picture; storing
// gives the same bits back, without those of bits 138 to 159.
TEST_F(SetupFormTest, EffectSetLoadsIntoTheTreeAndStoresBack)
{
    TSetupForm form;
    const auto& images = form.TreeImageList();
    for (const QImage& image : images)
        EXPECT_EQ(image.size(), QSize(11, 11));
    EXPECT_NE(images[0], images[1]);
    EXPECT_NE(images[1], images[2]);
    EXPECT_NE(images[0], images[2]);

    const TEffectSet sets[] = {
        kAllEffects,
        {0, 0, 0, 0, 0},
        {0x1u, 0, 0, 0, 0x200u},  // "Expand from right" and "Reveal diagonal block from right"
        {0xAAAAAAAAu, 0x55555555u, 0xFFFFFFFFu, 0x0u, 0xFFFFFC00u},
        {0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const TEffectSet& set : sets) {
        SCOPED_TRACE(::testing::PrintToString(set));
        form.LoadEffectSet(set);
        TEffectSet expected = set;
        expected[4] &= kEveryEffect[4];
        EXPECT_EQ(form.StoreEffectSet(), expected);

        for (const TEffectGroup& group : EffectGroups()) {
            QTreeWidgetItem* node = Group(form, group.Name.toLatin1().constData());
            EXPECT_EQ(TSetupForm::NodeState(node), ExpectedGroupState(group, set)) << group.Name.toStdString();
            EXPECT_EQ(TSetupForm::EffectNumber(node), -1);
        }
        for (QTreeWidgetItemIterator it(Tree(form)); *it; ++it) {
            const int state = TSetupForm::NodeState(*it);
            if ((*it)->childCount() == 0) {
                EXPECT_EQ(state, IsEffectSelected(set, TSetupForm::EffectNumber(*it)) ? 1 : 0);
            }
            const QImage shown =
                (*it)->icon(0).pixmap(11, 11).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(shown, images[size_t(state)]) << (*it)->text(0).toStdString();
        }
    }
}

// A press on a picture toggles the node and the groups follow; a press on the text only selects.
TEST_F(SetupFormTest, PressingPicturesTogglesNodesAndPressingTextOnlySelects)
{
    TSetupForm form;
    form.LoadEffectSet(kAllEffects);
    Show(form);
    TEffectTree* tree = Tree(form);
    QTreeWidgetItem* expand = Group(form, "Expand");
    QTreeWidgetItem* misc = Group(form, "Misc");
    tree->expandItem(expand);
    tree->expandItem(misc);

    // Unticking one leaf greys its group; the other groups keep their tick.
    ClickImage(tree, Leaf(form, 0));
    EXPECT_EQ(TSetupForm::NodeState(Leaf(form, 0)), 0);
    EXPECT_EQ(TSetupForm::NodeState(expand), 2);
    EXPECT_EQ(TSetupForm::NodeState(Group(form, "Slide")), 1);
    EXPECT_FALSE(IsEffectSelected(form.StoreEffectSet(), 0));

    // Unticking every leaf of a group unticks the group.
    const int miscLeaves[] = {117, 126, 135};
    for (int i = 0; i < 3; ++i) {
        ClickImage(tree, Leaf(form, miscLeaves[i]));
        EXPECT_EQ(TSetupForm::NodeState(misc), i < 2 ? 2 : 0) << i;
    }

    // The grey group's picture unticks the group and all its leaves; the unticked one's ticks them all.
    ClickImage(tree, expand);
    EXPECT_EQ(TSetupForm::NodeState(expand), 0);
    for (int i = 0; i < expand->childCount(); ++i)
        EXPECT_EQ(TSetupForm::NodeState(expand->child(i)), 0) << i;
    ClickImage(tree, misc);
    EXPECT_EQ(TSetupForm::NodeState(misc), 1);
    for (int n : miscLeaves)
        EXPECT_TRUE(IsEffectSelected(form.StoreEffectSet(), n)) << n;

    // The text selects without a change of tick, and only a leaf can be previewed.
    auto* preview = Child<QPushButton>(form, "btnPreview");
    EXPECT_FALSE(preview->isEnabled());
    const TEffectSet before = form.StoreEffectSet();
    for (QTreeWidgetItem* node : {Leaf(form, 117), misc, Leaf(form, 1)}) {
        const int state = TSetupForm::NodeState(node);
        ClickText(tree, node);
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{node}) << node->text(0).toStdString();
        EXPECT_EQ(TSetupForm::NodeState(node), state);
        EXPECT_EQ(preview->isEnabled(), node->childCount() == 0);
    }
    EXPECT_EQ(form.StoreEffectSet(), before);

    // Space toggles the current node as its picture does.
    const int state = TSetupForm::NodeState(Leaf(form, 1));
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_NE(TSetupForm::NodeState(Leaf(form, 1)), state);
    EXPECT_EQ(TSetupForm::NodeState(expand), 2);
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(TSetupForm::NodeState(Leaf(form, 1)), state);
}

// On the slide-show page the two buttons tick or untick the whole tree.
TEST_F(SetupFormTest, SelectAllAndUnselectAllOnTheTree)
{
    TSetupForm form;
    form.LoadEffectSet({0x12345678u, 0, 0xFFu, 0, 0x3u});
    Child<QPushButton>(form, "btnUnselectAll")->click();
    EXPECT_EQ(form.StoreEffectSet(), (TEffectSet{0, 0, 0, 0, 0}));
    for (QTreeWidgetItemIterator it(Tree(form)); *it; ++it)
        EXPECT_EQ(TSetupForm::NodeState(*it), 0) << (*it)->text(0).toStdString();
    Child<QPushButton>(form, "btnSelectAll")->click();
    EXPECT_EQ(form.StoreEffectSet(), kEveryEffect);
    for (QTreeWidgetItemIterator it(Tree(form)); *it; ++it)
        EXPECT_EQ(TSetupForm::NodeState(*it), 1) << (*it)->text(0).toStdString();
}

// "Select All" and "Unselect All" stand on the first two pages only, each at its page's place.
TEST_F(SetupFormTest, SelectButtonsFollowThePage)
{
    const test::PrivateDesktop desktop;
    TSetupForm form;
    Show(form);
    auto* pages = Child<QTabWidget>(form, "pcOptions");
    QStringList tabs;
    for (int i = 0; i < pages->count(); ++i)
        tabs << pages->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Slide Show", "File Associations", "Set Display Mode", "Misc"}));
    EXPECT_EQ(form.windowTitle(), "Options");
    EXPECT_EQ(form.size(), QSize(527, 362));

    const struct {
        int page;
        std::optional<QPoint> selectAll, unselectAll;
    } cases[] = {
        {2, {}, {}}, {1, QPoint(351, 268), QPoint(351, 298)}, {3, {}, {}}, {0, QPoint(337, 296), QPoint(337, 326)}};
    auto* selectAll = Child<QPushButton>(form, "btnSelectAll");
    auto* unselectAll = Child<QPushButton>(form, "btnUnselectAll");
    for (const auto& c : cases) {
        pages->setCurrentIndex(c.page);
        EXPECT_EQ(selectAll->isVisible(), c.selectAll.has_value()) << c.page;
        EXPECT_EQ(unselectAll->isVisible(), c.unselectAll.has_value()) << c.page;
        if (c.selectAll) {
            EXPECT_EQ(selectAll->pos(), *c.selectAll) << c.page;
            EXPECT_EQ(unselectAll->pos(), *c.unselectAll) << c.page;
            // Drawn over the page, not hidden under it.
            EXPECT_EQ(form.childAt(selectAll->geometry().center()), selectAll) << c.page;
        }
    }
}

TEST_F(SetupFormTest, DelayLabelShowsTheTrackBarsSeconds)
{
    TSetupForm form;
    Show(form);
    auto* track = Child<QSlider>(form, "trkInterval");
    auto* label = Child<QLabel>(form, "labInterval");
    TViewerSettings s;
    form.CopyFrom(s);
    EXPECT_EQ(label->text(), "1 sec");
    const struct {
        Qt::Key key;
        const char* text;
        int interval;
    } cases[] = {{Qt::Key_Home, "0 sec", 0}, {Qt::Key_End, "20 sec", 20}, {Qt::Key_Left, "19 sec", 19}};
    for (const auto& c : cases) {
        QTest::keyClick(track, c.key);
        EXPECT_EQ(label->text(), c.text);
        form.CopyTo(s);
        EXPECT_EQ(s.Interval, c.interval);
    }
}

// What a user does on the controls, and the one field it changes.
TEST_F(SetupFormTest, EachControlWritesItsOwnSetting)
{
    std::optional<QColor> chosen = QColor(0x12, 0x34, 0x56);
    TColorSwatch::SetChooser([&](QWidget*, const QColor&) { return chosen; });
    auto click = [](const char* name) { return [=](TSetupForm& f) { Child<QCheckBox>(f, name)->click(); }; };
    auto step = [](const char* name, int delta, int times) {
        return [=](TSetupForm& f) {
            for (int i = 0; i < times; ++i)
                Child<TUpDown>(f, name)->Step(delta);
        };
    };
    const struct {
        const char* what;
        std::function<void(TSetupForm&)> edit;
        std::function<void(TViewerSettings&)> expect;
    } cases[] = {
        {"reverse order", [](TSetupForm& f) { Child<TRadioGroup>(f, "rdgSlideType")->SetItemIndex(1); },
         [](TViewerSettings& s) { s.SlideShowType = 1; }},
        {"repeat", click("chkSlideRepeat"), [](TViewerSettings& s) { s.Repeat = false; }},
        {"hide mouse", click("chkHideMouse"), [](TViewerSettings& s) { s.HideMouse = true; }},
        {"on top", click("chkStayOnTop"), [](TViewerSettings& s) { s.StayOnTop = true; }},
        {"background", [](TSetupForm& f) { Child<TColorSwatch>(f, "palBackgroundColor")->Choose(); },
         [](TViewerSettings& s) { s.BackgroundColor = 0x563412; }},
        {"Photo CD", [](TSetupForm& f) { Child<QComboBox>(f, "cmbPhotoSize")->setCurrentIndex(0); },
         [](TViewerSettings& s) { s.PhotoSize = 0; }},
        {"vertices", click("chkDrawVertices"), [](TViewerSettings& s) { s.DrawVertices = true; }},
        {"solid", click("chkFillSolid"), [](TViewerSettings& s) { s.FillSolid = true; }},
        {"blocks", click("chkHideBlock"), [](TViewerSettings& s) { s.HideBlock = false; }},
        {"DXF width wraps below 1", step("updDXFLineWidth", -1, 1), [](TViewerSettings& s) { s.DxfLineWidth = 10; }},
        {"DXF width wraps above 10", step("updDXFLineWidth", 1, 10), [](TViewerSettings& s) { s.DxfLineWidth = 1; }},
        {"real width", click("chkRealWidth"), [](TViewerSettings& s) { s.RealWidth = true; }},
        {"HPGL width", step("updHPGLLineWidth", 1, 2), [](TViewerSettings& s) { s.HpglLineWidth = 3; }},
        {"HPGL width wraps", step("updHPGLLineWidth", -1, 1), [](TViewerSettings& s) { s.HpglLineWidth = 10; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSetupForm form;
        TViewerSettings expected;
        form.CopyFrom(expected);
        c.edit(form);
        expected.Effects = kEveryEffect;
        c.expect(expected);
        TViewerSettings s;
        s.Effects = {};
        form.CopyTo(s);
        EXPECT_EQ(s, expected);
    }
}

// A record unlike the defaults goes through the controls unchanged; the HPGL line width can be changed
// only while the plot's own widths are not used.
TEST_F(SetupFormTest, SettingsRoundTripAndHpglWidthFollowsRealWidth)
{
    TViewerSettings unusual{2, 17, false, {0x1u, 0x80000000u, 0, 0x00F0F000u, 0x3u}, true, true, 0x00123456, 1,
                            true, true, false, 7, true, 4};
    TSetupForm form;
    form.CopyFrom(unusual);
    TViewerSettings back;
    form.CopyTo(back);
    EXPECT_EQ(back, unusual);
    EXPECT_EQ(Child<QLineEdit>(form, "txtHPGLLineWidth")->text(), "4");
    EXPECT_EQ(Child<QLineEdit>(form, "txtDXFLineWidth")->text(), "7");
    EXPECT_TRUE(Child<QLineEdit>(form, "txtDXFLineWidth")->isReadOnly());

    auto* real = Child<QCheckBox>(form, "chkRealWidth");
    for (bool ticked : {true, false, true}) {
        real->setChecked(ticked);
        EXPECT_EQ(Child<TUpDown>(form, "updHPGLLineWidth")->isEnabled(), !ticked);
        EXPECT_EQ(Child<QLineEdit>(form, "txtHPGLLineWidth")->isEnabled(), !ticked);
    }
    TViewerSettings plain;
    plain.RealWidth = false;
    form.CopyFrom(plain);
    EXPECT_TRUE(Child<TUpDown>(form, "updHPGLLineWidth")->isEnabled());
}

// OK and Save Default copy the controls back, Save Default also stores them, even unchanged; Cancel
// keeps the settings as they were.
TEST_F(SetupFormTest, ExecuteCopiesBackForOkAndSaveDefaultOnly)
{
    const auto unselectAll = [](TSetupForm& f) {
        Child<QPushButton>(f, "btnUnselectAll")->click();
        Child<QCheckBox>(f, "chkHideMouse")->click();
    };
    const struct {
        const char* button;
        bool edit;
        int result;
        bool copied;
        bool stored;
    } cases[] = {
        {"btnCancel", true, QDialog::Rejected, false, false},
        {"btnOK", true, QDialog::Accepted, true, false},
        {"btnSaveDefault", true, TSetupForm::kSaveDefault, true, true},
        {"btnSaveDefault", false, TSetupForm::kSaveDefault, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.button << (c.edit ? " after edits" : " unchanged"));
        RegistryStore::User().Update([](RegistryTree& t) { t = RegistryTree(); });
        TViewerSettings settings;
        settings.Interval = 9;
        const TViewerSettings opened = settings;
        const int result = RunExecute(settings, [&](TSetupForm& f) {
            if (c.edit)
                unselectAll(f);
            Child<QPushButton>(f, c.button)->click();
        });
        EXPECT_EQ(result, c.result);

        TViewerSettings expected = opened;
        if (c.copied) {
            expected.Effects = c.edit ? TEffectSet{} : kEveryEffect;
            expected.HideMouse = c.edit;
        }
        EXPECT_EQ(settings, expected);
        EXPECT_EQ(RegistryKey(RegistryStore::User(), QStringLiteral("Software\\KORB\\SlideShow")).Exists(), c.stored);
        if (c.stored) {
            TViewerSettings loaded;
            LoadSettings(loaded);
            EXPECT_EQ(loaded, expected);
        }
    }
}

// The preview runs the selected leaf's effect step by step on the sample picture, reads the selection
// anew at every step, and stops after the step during which it was pressed again or a group was selected.
TEST_F(SetupFormTest, PreviewRunsTheSelectedEffectUntilStopped)
{
    TJpegGraphic sampleGraphic;
    QFile sampleFile(QStringLiteral(":/sample-effect.jpg"));
    ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
    sampleGraphic.LoadFromStream(sampleFile);
    const QImage sample = sampleGraphic.Bitmap().ToImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(sample.size(), QSize(100, 100));

    const struct {
        const char* what;
        int stopAfter;  // steps shown before the stopping action, which comes during that step's wait
        std::function<void(TSetupForm&)> stop;
        std::function<void(TSetupForm&)> atStep3;
        std::vector<Step> expected;
    } cases[] = {
        {"pressed again after a whole pass", 26, [](TSetupForm& f) { Child<QPushButton>(f, "btnPreview")->click(); },
         {}, [] {
             std::vector<Step> v;
             for (int p = 0; p <= 100; p += 4)
                 v.push_back({5, p});
             return v;
         }()},
        {"another leaf, then pressed again", 5, [](TSetupForm& f) { Child<QPushButton>(f, "btnPreview")->click(); },
         [](TSetupForm& f) { Tree(f)->setCurrentItem(Leaf(f, 5)); },
         {{5, 0}, {5, 4}, {5, 8}, {6, 12}, {6, 16}}},
        {"a group selected", 2, [](TSetupForm& f) { Tree(f)->setCurrentItem(Group(f, "Slide")); }, {},
         {{5, 0}, {5, 4}}},
        {"the dialog closed", 3, [](TSetupForm& f) { f.reject(); }, {}, {{5, 0}, {5, 4}, {5, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSetupForm form;
        Show(form);
        auto* preview = Child<QPushButton>(form, "btnPreview");
        auto* area = Child<QLabel>(form, "lbPreview");
        const QColor face = form.palette().color(QPalette::Button);
        Tree(form)->setCurrentItem(Leaf(form, 4));  // "Reveal from left"
        ASSERT_TRUE(preview->isEnabled());

        std::vector<Step> steps;
        QObject::connect(&form, &TSetupForm::PreviewStepShown, &form, [&](int code, int progress) {
            steps.push_back({code, progress});
            EXPECT_EQ(preview->text(), "&Stop Preview");
            EXPECT_TRUE(form.Previewing());
            const QImage shown = area->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
            if (steps.size() == 3 && code == 5) {
                // Revealed from the left: 8 columns of the picture at 8 %, the rest still the background.
                EXPECT_EQ(shown.pixelColor(7, 50), sample.pixelColor(7, 50));
                EXPECT_EQ(shown.pixelColor(50, 50), face);
            }
            if (progress == 100) {
                EXPECT_EQ(shown, sample);
            }
            if (steps.size() == 3 && c.atStep3)
                c.atStep3(form);
            if (int(steps.size()) == c.stopAfter)
                QTimer::singleShot(0, &form, [&] { c.stop(form); });
            // A preview that missed its stop is ended here, so the test fails instead of running on.
            if (steps.size() > c.expected.size() + 26)
                form.btnPreviewClick();
        });
        preview->click();
        EXPECT_EQ(steps, c.expected);
        EXPECT_FALSE(form.Previewing());
        EXPECT_EQ(preview->text(), "&Preview Effect");
        const QImage after = area->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(after.pixelColor(7, 50), face);
        EXPECT_EQ(after.pixelColor(99, 99), face);
        EXPECT_TRUE(messages_.empty());
    }
}

TEST_F(SetupFormTest, PreviewWithNothingSelectedSaysSo)
{
    TSetupForm form;
    Show(form);
    Tree(form)->setCurrentItem(Leaf(form, 4));
    Tree(form)->clearSelection();
    auto* preview = Child<QPushButton>(form, "btnPreview");
    int steps = 0;
    QObject::connect(&form, &TSetupForm::PreviewStepShown, &form, [&] { ++steps; });
    preview->click();
    EXPECT_EQ(messages_,
              (std::vector<Shown>{{QMessageBox::Critical, "Error", "Please select the effect to be previewed"}}));
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(form.Previewing());
    EXPECT_EQ(preview->text(), "&Preview Effect");
}

// The type list shows each row's icon and whether the desktop opens its files with the viewer; the
// ticks applied with "Associate" are what the desktop reads back.
TEST_F(SetupFormTest, TypeListShowsAndAppliesTheAssociations)
{
    const test::PrivateDesktop desktop;
    const int png = AssociationRowOf(QStringLiteral("png"));
    const int jpeg = AssociationRowOf(QStringLiteral("jpg"));
    TFileAssociations().Associate(png);

    TSetupForm form;
    Show(form);
    auto* list = Child<QTreeWidget>(form, "lvTypes");
    ASSERT_EQ(list->topLevelItemCount(), int(AssociationRows().size()));
    EXPECT_TRUE(list->topLevelItem(0)->icon(0).isNull());  // not before the page is first shown
    Child<QTabWidget>(form, "pcOptions")->setCurrentIndex(1);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_FALSE(item->icon(0).isNull()) << row;
        EXPECT_EQ(item->checkState(0), row == png ? Qt::Checked : Qt::Unchecked) << row;
    }

    list->topLevelItem(jpeg)->setCheckState(0, Qt::Checked);
    list->topLevelItem(png)->setCheckState(0, Qt::Unchecked);
    Child<QPushButton>(form, "btnAssociate")->click();
    const TFileAssociations readBack;
    EXPECT_TRUE(readBack.IsAssociated(jpeg));
    EXPECT_FALSE(readBack.IsAssociated(png));
    EXPECT_EQ(DefaultApplication(QStringLiteral("image/jpeg")), kViewerDesktopId);
    EXPECT_TRUE(messages_.empty());

    for (bool all : {true, false}) {
        Child<QPushButton>(form, all ? "btnSelectAll" : "btnUnselectAll")->click();
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            EXPECT_EQ(list->topLevelItem(row)->checkState(0), all ? Qt::Checked : Qt::Unchecked) << row;
    }
    // Unselect All touches only the list until "Associate" is pressed.
    EXPECT_TRUE(TFileAssociations().IsAssociated(jpeg));
}

// Closing the dialog while the type list fills stops the filling after the row in hand.
TEST_F(SetupFormTest, ClosingStopsFillingTheTypeList)
{
    const test::PrivateDesktop desktop;
    TSetupForm form;
    Show(form);
    QTimer::singleShot(0, &form, &QDialog::reject);
    Child<QTabWidget>(form, "pcOptions")->setCurrentIndex(1);
    EXPECT_TRUE(form.StopFilling());
    auto* list = Child<QTreeWidget>(form, "lvTypes");
    EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(list->topLevelItem(1)->icon(0).isNull());
    EXPECT_TRUE(TFileAssociations().Icon(1).isNull());  // its icon was never drawn
}

// The display page lists the modes with the one in force selected, changes after the warning, keeps a
// mode as the default when asked, and returns to it.
TEST_F(SetupFormTest, DisplayPageListsAndChangesModes)
{
    TSetupForm form;
    ASSERT_NE(display_, nullptr);
    auto* list = Child<QComboBox>(form, "cmbVideoMode");
    QStringList entries;
    for (const TDisplayMode& mode : kModes)
        entries << DisplayModeText(mode);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->itemText(i);
    EXPECT_EQ(shown, entries);
    EXPECT_EQ(list->currentIndex(), 1);

    // Declined: nothing is tested or applied.
    answer_ = QMessageBox::Cancel;
    list->setCurrentIndex(2);
    Child<QPushButton>(form, "btnChgMode")->click();
    EXPECT_EQ(questions_, (std::vector<Shown>{{QMessageBox::Warning, "System Information", kChangeWarning}}));
    EXPECT_TRUE(display_->calls.isEmpty());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(list->currentIndex(), 1);

    // Accepted and kept as the default.
    answer_ = QMessageBox::Ok;
    list->setCurrentIndex(2);
    Child<QCheckBox>(form, "chkRegistry")->setChecked(true);
    Child<QPushButton>(form, "btnChgMode")->click();
    EXPECT_EQ(display_->calls, QStringList({"test " + entries[2], "apply " + entries[2]}));
    EXPECT_EQ(messages_,
              (std::vector<Shown>{{QMessageBox::NoIcon, "System Information", "The settings change was successful"}}));
    EXPECT_EQ(list->currentIndex(), 2);

    // Changed for now only, then back to the default.
    list->setCurrentIndex(0);
    Child<QCheckBox>(form, "chkRegistry")->setChecked(false);
    Child<QPushButton>(form, "btnChgMode")->click();
    EXPECT_EQ(display_->current, kModes[0]);
    EXPECT_EQ(list->currentIndex(), 0);
    questions_.clear();
    Child<QPushButton>(form, "btnDefault")->click();
    EXPECT_EQ(questions_, (std::vector<Shown>{{QMessageBox::Question, "System Information", kRestoreQuestion}}));
    EXPECT_EQ(display_->current, kModes[2]);
    EXPECT_EQ(list->currentIndex(), 2);
}
