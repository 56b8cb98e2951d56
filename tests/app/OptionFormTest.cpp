/*
 * Exercises the picture-option dialog, which is built on a TPictureOption record passed by
 * reference and shows only the tab for the record's Kind. On accept it writes that tab's controls
 * back into the same record, while a reject leaves the record as it was. A fixture routes message
 * boxes and the colour chooser to recorders, so no modal dialog blocks a run. Unusual gives a
 * record with most fields moved off their defaults, and TabEdits pairs each kind's control edits
 * with the fields OK should then change; the tests cross these to show that hidden tabs never leak
 * into the record.
 */
#include "app/Controls.h"
#include "app/Messages.h"
#include "app/OptionForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace vantoric;

namespace {

// One captured message-box call, kept in the order the sink received it.
struct ShownMessage {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Every field differs from the default record and from what the controls start with, so a field
// written from an untouched control shows.
TPictureOption Unusual(uint8_t kind)
{
    TPictureOption o = DefaultPictureOption;
    o.Kind = kind;
    o.JpegQuality = 33;
    o.JpegProgressive = true;
    o.JpegOptimizeHuffman = true;
    o.GifDitherMode = 2;
    o.GifColorReduction = 3;
    o.GifReductionBits = 4;
    o.GifTransparent = false;
    o.GifOptimizePalette = false;
    // Gamma 2.0 sits on the track's grid of hundredths, at position 200, so it comes back
    // unrounded.
    o.PngGamma = 2.0;
    o.PngCompression = 0;
    o.PngProgressive = false;
    o.PngTransparent = true;
    o.PngTransparentColor = 0x0000FF;
    o.PngBackground = true;
    o.PngBackgroundColor = 0x12AB34;
    o.TiffCompression = 2;
    o.IconRenderMethod = 2;
    o.CifAlgorithm = 5;
    o.CifPassword = QStringLiteral("pw");
    o.CifMaskPassword = false;
    o.CifCaseSensitive = true;
    o.AviCompress = true;
    return o;
}

// SetUp points the global message sink and the swatch's colour chooser at recorders in this
// object; both lambdas capture this, so TearDown clears them before the fixture is destroyed and
// later tests start with empty hooks.
class OptionFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageSink([this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) {
            messages_.push_back({icon, title, text});
        });
        // Records the colour the chooser was preset to and answers with nextColor_, where an empty
        // optional plays a cancelled chooser.
        TColorSwatch::SetChooser([this](QWidget*, const QColor& initial) -> std::optional<QColor> {
            chooserInitial_.push_back(initial);
            return nextColor_;
        });
    }
    void TearDown() override
    {
        SetMessageSink({});
        TColorSwatch::SetChooser({});
    }

    // Finds a child by object name; a missing one is reported as a test failure but still returned
    // as null, so a caller that goes on to use it should assert first.
    template <class T>
    static T* Child(const QWidget& form, const char* name)
    {
        T* child = form.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QTabWidget* Pages(const QWidget& form) { return form.findChild<QTabWidget*>(); }
    // The captions of the tabs the user can see.
    static QStringList VisibleTabs(const QWidget& form)
    {
        QStringList tabs;
        // Pages for every kind stay in the widget, so hidden ones are filtered out with
        // isTabVisible.
        for (int i = 0; i < Pages(form)->count(); ++i)
            if (Pages(form)->isTabVisible(i))
                tabs << Pages(form)->tabText(i);
        return tabs;
    }

    // Message-box calls seen by the sink, oldest first.
    std::vector<ShownMessage> messages_;
    // Preset colour of each chooser call, oldest first.
    std::vector<QColor> chooserInitial_;
    // Reply for the next chooser call; empty means cancelled.
    std::optional<QColor> nextColor_;
};

// What a user does on each tab, and what OK should then store.
struct TabEdit {
    uint8_t kind;
    // Must work on a form of any kind, since OkWritesOnlyTheShownTabsFields also runs it on forms
    // whose Kind hides this tab.
    std::function<void(QWidget&)> edit;
    // Applies to a copy of the starting record the changes OK should make; fields it leaves alone
    // must stay as they were.
    std::function<void(TPictureOption&)> expect;
};

std::vector<TabEdit> TabEdits()
{
    // Both helpers dereference findChild's result directly, so each named control must exist on
    // every form, whatever its Kind.
    auto check = [](QWidget& f, const char* name, bool on) { f.findChild<QCheckBox*>(QLatin1String(name))->setChecked(on); };
    auto pick = [](QWidget& f, const char* name, int item) { f.findChild<QComboBox*>(QLatin1String(name))->setCurrentIndex(item); };
    return {
        {okJpeg,
         [=](QWidget& f) {
             f.findChild<QSlider*>(QStringLiteral("trkJPEGRadio"))->setValue(55);
             check(f, "chkJPEGProgress", false);
             check(f, "chkJPEGHuffman", false);
         },
         [](TPictureOption& o) {
             o.JpegQuality = 55;
             o.JpegProgressive = false;
             o.JpegOptimizeHuffman = false;
         }},
        {okGif,
         [=](QWidget& f) {
             pick(f, "GifDitherCombo", 5);
             // Combo index 6 stores reduction 7, which enables the bit controls; they showed 3
             // under Unusual's reduction 3, so two steps up give 5.
             pick(f, "GifColorReductionCombo", 6);
             auto* bits = f.findChild<TUpDown*>(QStringLiteral("GifReductionBitsUpDown"));
             bits->Step(1);
             bits->Step(1);
         },
         [](TPictureOption& o) {
             o.GifDitherMode = 5;
             o.GifColorReduction = 7;
             o.GifReductionBits = 5;  // 3, then two steps up
         }},
        {okPng,
         [=](QWidget& f) {
             // Combo index 0 stores compression 2, not 0.
             pick(f, "cmbPNGCompress", 0);
             check(f, "chkPNGProgress", true);
             f.findChild<QSlider*>(QStringLiteral("trkPNGGamma"))->setValue(125);
             check(f, "chkPNGTransparent", true);
             // SetColor takes a 0x00BBGGRR value while the record holds 0xRRGGBB, so 0x000000FF is
             // stored as 0xFF0000 and 0x00563412 as 0x123456.
             f.findChild<TColorSwatch*>(QStringLiteral("palPNGTransparentColor"))->SetColor(0x000000FF);  // red
             check(f, "chkPNGBackground", true);
             f.findChild<TColorSwatch*>(QStringLiteral("palPNGBackgroundColor"))->SetColor(0x00563412);
         },
         [](TPictureOption& o) {
             o.PngCompression = 2;
             o.PngProgressive = true;
             o.PngGamma = 1.25;
             o.PngTransparent = true;
             o.PngTransparentColor = 0xFF0000;
             o.PngBackground = true;
             o.PngBackgroundColor = 0x123456;
         }},
        {okTiff, [=](QWidget& f) { pick(f, "cmbTIFFCompress", 6); }, [](TPictureOption& o) { o.TiffCompression = 6; }},
        {okIcon, [](QWidget& f) { f.findChild<TRadioGroup*>(QStringLiteral("rgIcoRenderMethod"))->SetItemIndex(1); },
         [](TPictureOption& o) { o.IconRenderMethod = 1; }},
        {okCif,
         [=](QWidget& f) {
             // Combo index 3 stores algorithm 7, the index plus 4.
             pick(f, "cmbCifAlgorithm", 3);
             // Both edits get the same text, so the confirmation check lets OK through.
             f.findChild<QLineEdit*>(QStringLiteral("txtPwd"))->setText(QStringLiteral("Open Sesame"));
             f.findChild<QLineEdit*>(QStringLiteral("txtConfirm"))->setText(QStringLiteral("Open Sesame"));
             check(f, "chkMask", true);
             check(f, "chkCase", false);
         },
         [](TPictureOption& o) {
             o.CifAlgorithm = 7;
             o.CifPassword = QStringLiteral("Open Sesame");
             o.CifMaskPassword = true;
             o.CifCaseSensitive = false;
         }},
        {okAvi, [=](QWidget& f) { check(f, "chkAVICompress", false); }, [](TPictureOption& o) { o.AviCompress = false; }},
    };
}

TEST_F(OptionFormTest, DialogShowsOnlyTheTabOfKind)
{
    // Indexed by Kind: 0 has no tab, and kinds 10 and 255 lie past the table, so for them no tab
    // may show at all.
    const char* const tabs[] = {nullptr, "JPEG", "GIF", "PNG", "TIF", "Icon", "CIF", "AVI", "WebP", "AVIF"};
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 255}) {
        TPictureOption o = DefaultPictureOption;
        o.Kind = uint8_t(kind);
        TOptionForm form(nullptr, o);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Option"));
        const QStringList expected = kind >= 1 && kind <= 9 ? QStringList{QLatin1String(tabs[kind])} : QStringList{};
        EXPECT_EQ(VisibleTabs(form), expected) << kind;
        if (!expected.isEmpty()) {
            EXPECT_EQ(Pages(form)->tabText(Pages(form)->currentIndex()), expected[0]);
            // The keyboard starts on the shown tab's first control.
            form.show();
            form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
            EXPECT_TRUE(Pages(form)->currentWidget()->isAncestorOf(QApplication::focusWidget())) << kind;
        }
    }
}

TEST_F(OptionFormTest, ControlsEnabledAndShownByRecord)
{
    struct State {
        const char* name;
        bool enabled;
        bool shown;
    };
    // Each case adjusts a default record and lists named controls with their expected enabled and
    // shown states; shown is read as not isHidden because the form is never put on screen, where
    // isVisible would be false for every control.
    const struct {
        const char* what;
        std::function<void(TPictureOption&)> set;
        std::vector<State> states;
    } cases[] = {
        {"JPEG", [](TPictureOption& o) { o.Kind = okJpeg; },
         {{"chkJPEGHuffman", true, true}, {"chkJPEGProgress", true, true}, {"txtJPEGRadio", true, true}, {"trkJPEGRadio", true, true}}},
        {"GIF still, Netscape palette", [](TPictureOption& o) { o.Kind = okGif; },
         {{"GifCompressCombo", true, true}, {"GifColorReductionCombo", true, true}, {"GifDitherCombo", true, true},
          {"GifReductionBitsEdit", false, true}, {"GifReductionBitsUpDown", false, true},
          {"chkGifTransparent", true, false}, {"chkGifOptimizePalette", true, false}}},
        {"GIF animated, optimal palette",
         [](TPictureOption& o) {
             // Reduction 7 is the setting that enables the bit controls, and GifAnimated brings
             // out the two animation boxes.
             o.Kind = okGif;
             o.GifAnimated = true;
             o.GifColorReduction = 7;
         },
         {{"GifReductionBitsEdit", true, true}, {"GifReductionBitsUpDown", true, true},
          {"chkGifTransparent", true, true}, {"chkGifOptimizePalette", true, true}}},
        {"PNG plain", [](TPictureOption& o) { o.Kind = okPng; },
         {{"cmbPNGCompress", true, true}, {"txtPNGGamma", true, true}, {"trkPNGGamma", true, true},
          {"palPNGTransparentColor", false, true}, {"palPNGBackgroundColor", false, true}}},
        {"PNG transparent",
         [](TPictureOption& o) {
             // Ticking transparency enables its own swatch and leaves the background swatch off.
             o.Kind = okPng;
             o.PngTransparent = true;
         },
         {{"palPNGTransparentColor", true, true}, {"palPNGBackgroundColor", false, true}}},
        {"PNG background",
         [](TPictureOption& o) {
             o.Kind = okPng;
             o.PngBackground = true;
         },
         {{"palPNGTransparentColor", false, true}, {"palPNGBackgroundColor", true, true}}},
        {"TIF", [](TPictureOption& o) { o.Kind = okTiff; }, {{"cmbTIFFCompress", true, true}}},
        {"Icon", [](TPictureOption& o) { o.Kind = okIcon; }, {{"rgIcoRenderMethod", true, true}}},
        {"CIF", [](TPictureOption& o) { o.Kind = okCif; },
         {{"cmbCifAlgorithm", true, true}, {"txtPwd", true, true}, {"txtConfirm", true, true}, {"chkMask", true, true}, {"chkCase", true, true}}},
        {"AVI", [](TPictureOption& o) { o.Kind = okAvi; }, {{"chkAVICompress", true, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPictureOption o = DefaultPictureOption;
        c.set(o);
        TOptionForm form(nullptr, o);
        // ASSERT ends the test at a missing control rather than read states through a null
        // pointer.
        for (const State& s : c.states) {
            QWidget* w = Child<QWidget>(form, s.name);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->isEnabled(), s.enabled) << s.name;
            EXPECT_EQ(!w->isHidden(), s.shown) << s.name;
        }
    }
}

TEST_F(OptionFormTest, ControlsShowTheRecordAndHintsAreSet)
{
    // One Unusual record is reopened under several Kinds, so each tab is checked against the same
    // odd values.
    TPictureOption o = Unusual(okJpeg);
    {
        TOptionForm form(nullptr, o);
        EXPECT_EQ(Child<QSlider>(form, "trkJPEGRadio")->value(), 33);
        EXPECT_EQ(Child<QLineEdit>(form, "txtJPEGRadio")->text(), QStringLiteral("33"));
        EXPECT_TRUE(Child<QCheckBox>(form, "chkJPEGProgress")->isChecked());
        EXPECT_EQ(Child<QSlider>(form, "trkJPEGRadio")->toolTip(), QStringLiteral("Higher compression ratio will lead to lower quality"));
        EXPECT_EQ(Child<QSlider>(form, "trkJPEGRadio")->tickInterval(), 5);
    }
    o.Kind = okPng;
    {
        TOptionForm form(nullptr, o);
        EXPECT_EQ(Child<QComboBox>(form, "cmbPNGCompress")->currentText(), QStringLiteral("Low"));
        EXPECT_EQ(Child<QSlider>(form, "trkPNGGamma")->value(), 200);
        // Gamma 2.0 is shown as 2, with trailing zeros dropped.
        EXPECT_EQ(Child<QLineEdit>(form, "txtPNGGamma")->text(), QStringLiteral("2"));
        // 0x0000FF in the record is blue.
        EXPECT_EQ(Child<TColorSwatch>(form, "palPNGTransparentColor")->ShownColor(), QColor(0, 0, 255));
        EXPECT_EQ(Child<TColorSwatch>(form, "palPNGBackgroundColor")->ShownColor(), QColor(0x12, 0xAB, 0x34));
        EXPECT_EQ(Child<QComboBox>(form, "cmbPNGCompress")->toolTip(), QStringLiteral("Compression level when saving"));
    }
    o.Kind = okGif;
    {
        TOptionForm form(nullptr, o);
        EXPECT_EQ(Child<QComboBox>(form, "GifCompressCombo")->currentText(), QStringLiteral("RLE"));
        EXPECT_EQ(Child<QComboBox>(form, "GifDitherCombo")->currentText(), QStringLiteral("Stucki dithering"));
        EXPECT_EQ(Child<QComboBox>(form, "GifColorReductionCombo")->currentText(), QStringLiteral("Windows 4 grayscale colors"));
        // Reduction 3 is not the one that enables the bits, so the edit shows 3, not the record's
        // 4, and cannot be typed into.
        EXPECT_EQ(Child<QLineEdit>(form, "GifReductionBitsEdit")->text(), QStringLiteral("3"));
        EXPECT_TRUE(Child<QLineEdit>(form, "GifReductionBitsEdit")->isReadOnly());
    }
    o.Kind = okCif;
    {
        TOptionForm form(nullptr, o);
        EXPECT_EQ(Child<QComboBox>(form, "cmbCifAlgorithm")->currentText(), QStringLiteral("256-bit Twofish"));
        EXPECT_EQ(Child<QLineEdit>(form, "txtPwd")->text(), QStringLiteral("pw"));
        EXPECT_EQ(Child<QLineEdit>(form, "txtConfirm")->text(), QStringLiteral("pw"));
        // Unusual leaves masking off, so the password shows in plain text.
        EXPECT_EQ(Child<QLineEdit>(form, "txtPwd")->echoMode(), QLineEdit::Normal);
    }
    o.Kind = okIcon;
    {
        TOptionForm form(nullptr, o);
        EXPECT_EQ(Child<TRadioGroup>(form, "rgIcoRenderMethod")->ItemIndex(), 2);
        EXPECT_EQ(Child<TRadioGroup>(form, "rgIcoRenderMethod")->title(), QStringLiteral("Render method"));
    }
    o.Kind = okTiff;
    {
        TOptionForm form(nullptr, o);
        EXPECT_EQ(Child<QComboBox>(form, "cmbTIFFCompress")->currentText(), QStringLiteral("Group3.1"));
    }
    // Filling the AVI box from the record tells the user nothing.
    o.Kind = okAvi;
    {
        TOptionForm form(nullptr, o);
        EXPECT_TRUE(Child<QCheckBox>(form, "chkAVICompress")->isChecked());
        EXPECT_TRUE(messages_.empty());
    }
}

// OK with nothing touched gives back the record it was opened on, for every Kind: nothing is lost
// or rounded on the way through the controls.
TEST_F(OptionFormTest, OkWithoutEditsKeepsTheRecord)
{
    // Kinds 0 to 8 include 0, which has no tab; each is tried still and animated, from both the
    // odd and the default record.
    for (int kind = 0; kind <= 8; ++kind) {
        for (bool animated : {false, true}) {
            for (const TPictureOption& start : {Unusual(uint8_t(kind)), [&] {
                     TPictureOption d = DefaultPictureOption;
                     d.Kind = uint8_t(kind);
                     return d;
                 }()}) {
                TPictureOption o = start;
                o.GifAnimated = animated;
                const TPictureOption before = o;
                TOptionForm form(nullptr, o);
                // accept is called directly, without the OK button, so only the write-back is
                // under test.
                form.accept();
                EXPECT_EQ(form.result(), QDialog::Accepted);
                EXPECT_EQ(o, before) << "kind " << kind << (animated ? " animated" : "");
            }
        }
    }
}

TEST_F(OptionFormTest, OkWritesOnlyTheShownTabsFields)
{
    for (const TabEdit& t : TabEdits()) {
        TPictureOption o = Unusual(t.kind);
        // expected is the starting record with only this tab's fields changed by t.expect.
        TPictureOption expected = o;
        t.expect(expected);
        TOptionForm form(nullptr, o);
        t.edit(form);
        // The other tabs' controls are set too; none of it may reach the record.
        for (const TabEdit& other : TabEdits())
            if (other.kind != t.kind)
                other.edit(form);
        // Clicking btnOK, not calling accept, also checks that the button is wired to accept.
        Child<QPushButton>(form, "btnOK")->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(o, expected) << "kind " << int(t.kind);
    }
}

TEST_F(OptionFormTest, CancelEscapeAndCloseLeaveTheRecord)
{
    // Cancel button, Escape key and window close; each must reject and leave the record untouched.
    const std::function<void(TOptionForm&)> closers[] = {
        [](TOptionForm& f) { f.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); },
        [](TOptionForm& f) { QTest::keyClick(&f, Qt::Key_Escape); },
        [](TOptionForm& f) { f.close(); },
    };
    for (const TabEdit& t : TabEdits()) {
        for (size_t c = 0; c < std::size(closers); ++c) {
            TPictureOption o = Unusual(t.kind);
            const TPictureOption before = o;
            TOptionForm form(nullptr, o);
            // Shown first, so isVisible turning false proves the closer hid the dialog.
            form.show();
            t.edit(form);
            closers[c](form);
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(form.result(), QDialog::Rejected);
            EXPECT_EQ(o, before) << "kind " << int(t.kind) << " closer " << c;
        }
    }
}

TEST_F(OptionFormTest, PasswordsCompareByTheCaseRule)
{
    TPictureOption o = DefaultPictureOption;
    o.Kind = okCif;
    {
        TOptionForm form(nullptr, o);
        // The default record masks both password edits.
        EXPECT_EQ(Child<QLineEdit>(form, "txtPwd")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Child<QLineEdit>(form, "txtConfirm")->echoMode(), QLineEdit::Password);
        Child<QLineEdit>(form, "txtPwd")->setText(QStringLiteral("MiXeD"));
        Child<QLineEdit>(form, "txtConfirm")->setText(QStringLiteral("mixed"));
        // The case box starts clear, so MiXeD and mixed count as equal and OK goes through.
        form.accept();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(messages_.empty());
        EXPECT_EQ(o.CifPassword, QStringLiteral("MiXeD"));  // as typed, not upper-cased
    }

    const TPictureOption before = o;
    // Reopened on the saved record, so both edits start as MiXeD before the confirmation is
    // changed.
    TOptionForm form(nullptr, o);
    form.show();
    Child<QCheckBox>(form, "chkCase")->setChecked(true);
    Child<QLineEdit>(form, "txtConfirm")->setText(QStringLiteral("mixed"));
    // With case now significant the entries differ: OK shows one error, keeps the dialog open and
    // writes nothing.
    Child<QPushButton>(form, "btnOK")->click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages_[0].title, QStringLiteral("Error"));
    EXPECT_EQ(messages_[0].text, QStringLiteral("Password doesn't match confirm entry"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(o, before);
    // What the user typed is still there; fixing it lets OK through.
    EXPECT_EQ(Child<QLineEdit>(form, "txtPwd")->text(), QStringLiteral("MiXeD"));
    Child<QLineEdit>(form, "txtConfirm")->setText(QStringLiteral("MiXeD"));
    Child<QPushButton>(form, "btnOK")->click();
    EXPECT_FALSE(form.isVisible());
    // Only after the entries match does OK store the case flag along with the rest.
    EXPECT_TRUE(o.CifCaseSensitive);
}

TEST_F(OptionFormTest, MaskBoxSwitchesBothEdits)
{
    TPictureOption o = DefaultPictureOption;
    o.Kind = okCif;
    TOptionForm form(nullptr, o);
    auto* mask = Child<QCheckBox>(form, "chkMask");
    // Off first, although the default already masks, so each direction of the switch is seen.
    for (bool on : {false, true, false}) {
        mask->setChecked(on);
        const auto mode = on ? QLineEdit::Password : QLineEdit::Normal;
        EXPECT_EQ(Child<QLineEdit>(form, "txtPwd")->echoMode(), mode);
        EXPECT_EQ(Child<QLineEdit>(form, "txtConfirm")->echoMode(), mode);
    }
}

TEST_F(OptionFormTest, BitReductionFollowsTheOptimalPalette)
{
    TPictureOption o = DefaultPictureOption;
    o.Kind = okGif;
    // Stored bits 6 are not shown while another reduction method is chosen; the edit reads 3 and
    // the up-down is off.
    o.GifReductionBits = 6;
    TOptionForm form(nullptr, o);
    auto* edit = Child<QLineEdit>(form, "GifReductionBitsEdit");
    auto* upDown = Child<TUpDown>(form, "GifReductionBitsUpDown");
    auto* reduction = Child<QComboBox>(form, "GifColorReductionCombo");
    EXPECT_FALSE(upDown->isEnabled());
    EXPECT_EQ(edit->text(), QStringLiteral("3"));

    // Index 6 stores reduction 7, the index plus one, and enables both bit controls; index 7
    // disables them again.
    reduction->setCurrentIndex(6);
    EXPECT_TRUE(upDown->isEnabled());
    EXPECT_TRUE(edit->isEnabled());
    reduction->setCurrentIndex(7);
    EXPECT_FALSE(upDown->isEnabled());
    // Back to index 6 so the up-down is live for the steps below.
    reduction->setCurrentIndex(6);

    // 3 to 8, wrapping at both ends.
    upDown->Step(-1);
    EXPECT_EQ(edit->text(), QStringLiteral("8"));
    upDown->Step(1);
    EXPECT_EQ(edit->text(), QStringLiteral("3"));
    // Up arrow in the edit steps the up-down as well, 3 to 4.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(upDown->Position(), 4);
    form.accept();
    EXPECT_EQ(o.GifColorReduction, 7);
    EXPECT_EQ(o.GifReductionBits, 4);

    // Another method keeps the stored bits.
    TOptionForm again(nullptr, o);
    EXPECT_EQ(Child<QLineEdit>(again, "GifReductionBitsEdit")->text(), QStringLiteral("4"));
    // Index 0 stores reduction 1; the bits stay 4 even though their controls are now disabled.
    Child<QComboBox>(again, "GifColorReductionCombo")->setCurrentIndex(0);
    again.accept();
    EXPECT_EQ(o.GifColorReduction, 1);
    EXPECT_EQ(o.GifReductionBits, 4);
}

TEST_F(OptionFormTest, AnimationBoxesOnlyForAnimatedGif)
{
    for (bool animated : {false, true}) {
        TPictureOption o = DefaultPictureOption;
        o.Kind = okGif;
        o.GifAnimated = animated;
        TOptionForm form(nullptr, o);
        auto* transparent = Child<QCheckBox>(form, "chkGifTransparent");
        auto* optimize = Child<QCheckBox>(form, "chkGifOptimizePalette");
        EXPECT_EQ(transparent->isHidden(), !animated);
        EXPECT_EQ(transparent->isChecked(), animated);  // ticked from the record (true) only when shown
        transparent->setChecked(false);
        optimize->setChecked(false);
        form.accept();
        // For a still GIF the hidden boxes are not written back, so the record's true values
        // survive the unticking; for an animated one the false is stored.
        EXPECT_EQ(o.GifTransparent, !animated);
        EXPECT_EQ(o.GifOptimizePalette, !animated);
        EXPECT_EQ(o.GifAnimated, animated);
    }
}

TEST_F(OptionFormTest, GifCompressionOtherThanRleIsLeftAlone)
{
    TPictureOption o = DefaultPictureOption;
    o.Kind = okGif;
    // Compression 0 matches no combo item, so nothing is selected and OK keeps the 0; picking
    // index 0 stores 1.
    o.GifCompression = 0;
    TOptionForm form(nullptr, o);
    EXPECT_EQ(Child<QComboBox>(form, "GifCompressCombo")->currentIndex(), -1);
    form.accept();
    EXPECT_EQ(o.GifCompression, 0);
    TOptionForm again(nullptr, o);
    Child<QComboBox>(again, "GifCompressCombo")->setCurrentIndex(0);
    again.accept();
    EXPECT_EQ(o.GifCompression, 1);
}

TEST_F(OptionFormTest, QualityEditTrackAndUpDownFollowEachOther)
{
    TPictureOption o = DefaultPictureOption;
    o.Kind = okJpeg;
    TOptionForm form(nullptr, o);
    form.show();
    auto* edit = Child<QLineEdit>(form, "txtJPEGRadio");
    auto* track = Child<QSlider>(form, "trkJPEGRadio");
    auto* upDown = Child<TUpDown>(form, "udJPEGRadio");
    // Default quality is 80.
    EXPECT_EQ(edit->text(), QStringLiteral("80"));

    track->setValue(42);
    EXPECT_EQ(edit->text(), QStringLiteral("42"));

    // Letters and signs are dropped; digits go in.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("7x-5."));
    EXPECT_EQ(edit->text(), QStringLiteral("75"));
    EXPECT_EQ(track->value(), 75);

    upDown->Step(1);
    EXPECT_EQ(edit->text(), QStringLiteral("76"));
    EXPECT_EQ(track->value(), 76);
    // Down arrow in the edit steps by one, 76 to 75.
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(track->value(), 75);

    // Beyond the range the track stops at its end; no number puts it at 1.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("150"));
    EXPECT_EQ(track->value(), 100);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(track->value(), 1);
    upDown->Step(1);  // from the track's 1 when the edit holds no number
    EXPECT_EQ(track->value(), 2);

    // Return ends the edit (which then shows what the track holds) and presses OK.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("999"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The stored quality is the clamped 100, not the typed 999.
    EXPECT_EQ(edit->text(), QStringLiteral("100"));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(o.JpegQuality, 100);
}

TEST_F(OptionFormTest, GammaEditAndTrack)
{
    TPictureOption o = DefaultPictureOption;
    o.Kind = okPng;
    TOptionForm form(nullptr, o);
    form.show();
    auto* edit = Child<QLineEdit>(form, "txtPNGGamma");
    auto* track = Child<QSlider>(form, "trkPNGGamma");
    // The track holds gamma times 100, so the default 0.5 is position 50.
    EXPECT_EQ(edit->text(), QStringLiteral("0.5"));
    EXPECT_EQ(track->value(), 50);

    const struct {
        int position;
        const char* text;
    } shown[] = {{125, "1.25"}, {50, "0.5"}, {100, "1"}, {20, "0.2"}, {500, "5"}, {333, "3.33"}};
    // Each position turns into text with trailing zeros dropped: 125 gives 1.25, 100 gives 1, 500
    // gives 5.
    for (const auto& s : shown) {
        track->setValue(s.position);
        EXPECT_EQ(edit->text(), QLatin1String(s.text));
    }

    const struct {
        const char* typed;
        int position;
    } typed[] = {{"2.345", 235}, {"0.994", 99}, {"9", 500}, {"0", 20}, {"-3", 20}, {"1e9", 500}, {"", 20}, {"abc", 20}};
    // Typed gamma is rounded to hundredths and clamped to 20 to 500 on the track: 2.345 gives 235,
    // 0.994 gives 99, 1e9 gives 500; zero, negative, empty and non-numeric text all give 20.
    for (const auto& t : typed) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QLatin1String(t.typed));
        EXPECT_EQ(edit->text(), QLatin1String(t.typed));  // never rewritten while typing
        EXPECT_EQ(track->value(), t.position) << t.typed;
    }
    form.accept();
    // The last text typed was abc, so the stored gamma is the track's 0.2, not read from the text.
    EXPECT_EQ(o.PngGamma, 0.2);
}

TEST_F(OptionFormTest, SwatchesFollowTheirBoxesAndTheColourDialog)
{
    TPictureOption o = DefaultPictureOption;
    o.Kind = okPng;
    o.PngTransparentColor = 0x00FF00;  // left from an earlier save
    TOptionForm form(nullptr, o);
    auto* box = Child<QCheckBox>(form, "chkPNGTransparent");
    auto* swatch = Child<TColorSwatch>(form, "palPNGTransparentColor");
    auto* background = Child<TColorSwatch>(form, "palPNGBackgroundColor");
    // Disabled while its box is clear, though the record already holds a colour for it.
    EXPECT_FALSE(swatch->isEnabled());
    box->setChecked(true);
    EXPECT_TRUE(swatch->isEnabled());
    Child<QCheckBox>(form, "chkPNGBackground")->setChecked(true);
    EXPECT_TRUE(background->isEnabled());

    // A click opens the chooser preset to the swatch's colour; cancelling keeps it.
    nextColor_ = std::nullopt;
    QTest::mouseClick(swatch, Qt::LeftButton);
    ASSERT_EQ(chooserInitial_.size(), 1u);
    EXPECT_EQ(chooserInitial_[0], QColor(0, 255, 0));
    EXPECT_EQ(swatch->ShownColor(), QColor(0, 255, 0));
    nextColor_ = QColor(0x11, 0x22, 0x33);
    // A chosen colour replaces the swatch's colour at once, before OK.
    QTest::mouseClick(swatch, Qt::LeftButton);
    EXPECT_EQ(swatch->ShownColor(), QColor(0x11, 0x22, 0x33));
    nextColor_ = QColor(0xFE, 0xDC, 0xBA);
    QTest::mouseClick(background, Qt::LeftButton);
    form.accept();
    EXPECT_TRUE(o.PngTransparent);
    // The chooser's QColor is stored as 0xRRGGBB.
    EXPECT_EQ(o.PngTransparentColor, 0x112233u);
    EXPECT_EQ(o.PngBackgroundColor, 0xFEDCBAu);

    // Clearing the box keeps the colour stored before.
    TOptionForm again(nullptr, o);
    Child<QCheckBox>(again, "chkPNGTransparent")->setChecked(false);
    EXPECT_FALSE(Child<TColorSwatch>(again, "palPNGTransparentColor")->isEnabled());
    nextColor_ = QColor(Qt::white);
    // A colour picked on the disabled swatch does not reach the record while its box is clear.
    Child<TColorSwatch>(again, "palPNGTransparentColor")->Choose();
    again.accept();
    EXPECT_FALSE(o.PngTransparent);
    EXPECT_EQ(o.PngTransparentColor, 0x112233u);
}

TEST_F(OptionFormTest, TickingAviCompressionTellsTheUser)
{
    TPictureOption o = DefaultPictureOption;
    o.Kind = okAvi;
    TOptionForm form(nullptr, o);
    form.show();
    auto* box = Child<QCheckBox>(form, "chkAVICompress");
    // x 8 lies over the check indicator, so the click toggles the box as a user's would.
    const QPoint indicator(8, box->height() / 2);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages_[0].title, QStringLiteral("System Info"));
    EXPECT_EQ(messages_[0].text, QStringLiteral("You will be prompted to select the compression options during the save process"));
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    // Unticking shows nothing; only ticking does.
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_FALSE(box->isChecked());
}

// Values outside the ranges (from a caller, not from the dialog) show as the nearest valid
// setting, and OK stores only valid values.
TEST_F(OptionFormTest, OutOfRangeRecordsAreClampedOrShowTheDefaultItem)
{
    const struct {
        uint8_t kind;
        std::function<void(TPictureOption&)> spoil;
        std::function<void(const TPictureOption&)> check;
    } cases[] = {
        {okJpeg, [](TPictureOption& r) { r.JpegQuality = 0; }, [](const TPictureOption& r) { EXPECT_EQ(r.JpegQuality, 1); }},
        {okJpeg, [](TPictureOption& r) { r.JpegQuality = 200; }, [](const TPictureOption& r) { EXPECT_EQ(r.JpegQuality, 100); }},
        {okPng, [](TPictureOption& r) { r.PngGamma = 80.0; }, [](const TPictureOption& r) { EXPECT_EQ(r.PngGamma, 5.0); }},
        {okPng, [](TPictureOption& r) { r.PngGamma = 0.001; }, [](const TPictureOption& r) { EXPECT_EQ(r.PngGamma, 0.2); }},
        {okPng, [](TPictureOption& r) { r.PngGamma = std::numeric_limits<double>::quiet_NaN(); },
         [](const TPictureOption& r) { EXPECT_EQ(r.PngGamma, 0.5); }},
        {okPng, [](TPictureOption& r) { r.PngCompression = 9; }, [](const TPictureOption& r) { EXPECT_EQ(r.PngCompression, 1); }},
        {okGif,
         [](TPictureOption& r) {
             // With reduction 7 the bits are live, and 12 clamps to their top, 8.
             r.GifColorReduction = 7;
             r.GifReductionBits = 12;
         },
         [](const TPictureOption& r) { EXPECT_EQ(r.GifReductionBits, 8); }},
        {okGif,
         [](TPictureOption& r) {
             // Reduction 0 and dither 7 match no combo item; OK then stores reduction 6 and dither
             // 0.
             r.GifColorReduction = 0;
             r.GifDitherMode = 7;
         },
         [](const TPictureOption& r) {
             EXPECT_EQ(r.GifColorReduction, 6);
             EXPECT_EQ(r.GifDitherMode, 0);
         }},
        {okTiff, [](TPictureOption& r) { r.TiffCompression = 7; }, [](const TPictureOption& r) { EXPECT_EQ(r.TiffCompression, 0); }},
        {okIcon, [](TPictureOption& r) { r.IconRenderMethod = 3; }, [](const TPictureOption& r) { EXPECT_EQ(r.IconRenderMethod, 0); }},
        {okCif, [](TPictureOption& r) { r.CifAlgorithm = 0; }, [](const TPictureOption& r) { EXPECT_EQ(r.CifAlgorithm, 4); }},
        {okCif, [](TPictureOption& r) { r.CifAlgorithm = 8; }, [](const TPictureOption& r) { EXPECT_EQ(r.CifAlgorithm, 4); }},
    };
    // Each case spoils one field of a default record, opens and accepts the form, and checks the
    // stored value.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        TPictureOption r = DefaultPictureOption;
        r.Kind = cases[i].kind;
        cases[i].spoil(r);
        TOptionForm form(nullptr, r);
        form.accept();
        cases[i].check(r);
    }
}

// Options set for one format survive a visit to another format's tab.
TEST_F(OptionFormTest, OptionsOfOneFormatSurviveAnother)
{
    TPictureOption o = DefaultPictureOption;
    o.Kind = okPng;
    {
        TOptionForm form(nullptr, o);
        Child<QSlider>(form, "trkPNGGamma")->setValue(180);
        Child<QComboBox>(form, "cmbPNGCompress")->setCurrentIndex(0);
        form.accept();
    }
    // png is the record after the PNG edits; the JPEG visit may change only Kind.
    const TPictureOption png = o;
    o.Kind = okJpeg;
    {
        TOptionForm form(nullptr, o);
        form.accept();
    }
    TPictureOption expected = png;
    expected.Kind = okJpeg;
    EXPECT_EQ(o, expected);
    // Track 180 stored gamma 1.8 and combo index 0 stored compression 2.
    EXPECT_EQ(o.PngGamma, 1.8);
    EXPECT_EQ(o.PngCompression, 2);
}

// With VANTORIC_SHOTS set, writes /tmp/optionform-<tab>.png for each tab, to look at.
TEST_F(OptionFormTest, Screenshots)
{
    if (qEnvironmentVariableIsEmpty("VANTORIC_SHOTS"))
        GTEST_SKIP() << "set VANTORIC_SHOTS to write the screenshots";
    for (int kind = 1; kind <= 8; ++kind) {
        // Pass 8 is spent on an animated GIF rather than Kind 8, and reduction 7 makes the bit
        // controls live in every shot.
        TPictureOption o = Unusual(uint8_t(kind == 8 ? okGif : kind));
        o.GifAnimated = kind == 8;
        o.GifColorReduction = 7;
        TOptionForm form(nullptr, o);
        form.show();
        QTest::qWait(20);
        // Tab names come from OptionKinds, indexed by Kind.
        const QString tab = kind == 8 ? QStringLiteral("GIF-animated") : QLatin1String(OptionKinds()[size_t(kind)].Tab);
        // Written to the system temp folder, one PNG per tab.
        const QString path = QDir::temp().filePath(QStringLiteral("optionform-%1.png").arg(tab));
        EXPECT_TRUE(form.grab().save(path)) << path.toStdString();
    }
}

}  // namespace

// With VANTORIC_SHOTS set, writes /tmp/optionform-webp.png and /tmp/optionform-avif.png, to look at.
TEST_F(OptionFormTest, WebFormatTabsScreenshots)
{
    if (qEnvironmentVariableIsEmpty("VANTORIC_SHOTS"))
        GTEST_SKIP() << "set VANTORIC_SHOTS to write the screenshots";
    for (const auto& [kind, name] : {std::pair{okWebp, "webp"}, std::pair{okAvif, "avif"}}) {
        TPictureOption o = DefaultPictureOption;
        o.Kind = uint8_t(kind);
        TOptionForm form(nullptr, o);
        form.show();
        // Waits until the window is exposed, so the grab shows the painted tab.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_TRUE(form.grab().save(QStringLiteral("/tmp/optionform-%1.png").arg(QLatin1String(name))));
    }
}
