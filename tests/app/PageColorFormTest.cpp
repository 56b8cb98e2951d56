// The album's page colour dialog: its rows and preview, a swatch click recolouring the row and the
// preview, and OK / Cancel through Edit.

#include "app/Controls.h"
#include "app/PageColorForm.h"
#include "batch/AlbumRun.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace vantoric;

namespace {

// Replaces the swatch colour chooser so that no real dialog opens. Each call records the colour it
// was offered and returns next_; an empty next_ counts as declining.
class PageColorFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures this, so it stays valid only while this fixture lives.
        TColorSwatch::SetChooser([this](QWidget*, const QColor& initial) -> std::optional<QColor> {
            offered_.push_back(initial);
            return next_;
        });
    }
    // Clearing the chooser with an empty function keeps later code from calling a lambda that
    // points at a destroyed fixture.
    void TearDown() override { TColorSwatch::SetChooser({}); }

    // These helpers find row j's controls by object name, so j = 2 finds "palColor2". findChild
    // gives nullptr when no such child exists.
    static TColorSwatch* Swatch(const QWidget& form, int j)
    {
        return form.findChild<TColorSwatch*>(QStringLiteral("palColor%1").arg(j));
    }
    // Unlike the other helpers, this one dereferences its lookup directly.
    static QString Text(const QWidget& form, int j)
    {
        return form.findChild<QLineEdit*>(QStringLiteral("txtColor%1").arg(j))->text();
    }
    static QLabel* Sample(const QWidget& form, int j)
    {
        return form.findChild<QLabel*>(QStringLiteral("labPreview%1").arg(j));
    }
    static QFrame* Panel(const QWidget& form) { return form.findChild<QFrame*>(QStringLiteral("pnlPreview")); }

    // Each colour handed to the chooser, in call order.
    std::vector<QColor> offered_;
    // What the chooser answers next; an empty value means the chooser was declined.
    std::optional<QColor> next_;
};

TEST_F(PageColorFormTest, RowsAndPreviewShowTheColours)
{
    TPageColorForm form(nullptr, TAlbumSettings().Colors);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Page color scheme");
    const char* const texts[] = {"#FFFFFF", "#000099", "#660066", "#CC99CC", "#33FF99"};
    // Row 0 is the background. It has a swatch, text and caption like the others but no sample
    // label, which is why the loop skips ahead for it.
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        TColorSwatch* swatch = Swatch(form, j);
        ASSERT_NE(swatch, nullptr);
        EXPECT_EQ(swatch->size(), QSize(18, 18));
        EXPECT_NE(swatch->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(Text(form, j), texts[j]);
        EXPECT_FALSE(form.findChild<QLineEdit*>(QStringLiteral("txtColor%1").arg(j))->isEnabled());
        bool captioned = false;
        for (const QLabel* label : form.findChildren<QLabel*>())
            captioned |= label->text() == u'&' + AlbumColorNames()[size_t(j)] + u':' && label->buddy() == swatch;
        EXPECT_TRUE(captioned);
        if (j == 0)
            continue;
        // Text bold, the links bold and underlined, each in its colour, one under the other.
        const QLabel* sample = Sample(form, j);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->text(), AlbumColorNames()[size_t(j)]);
        // Samples start at x 13 and sit 31 pixels apart: j = 1 lands at y 6, j = 2 at 37, j = 3 at
        // 68 and j = 4 at 99.
        EXPECT_EQ(sample->pos(), QPoint(13, (j + 1) * 31 - 56));
        EXPECT_EQ(sample->font().pointSize(), 12);
        EXPECT_TRUE(sample->font().bold());
        EXPECT_EQ(sample->font().underline(), j > 1);
        // name() gives lowercase hex such as "#000099", so it is upper-cased before comparing with
        // texts.
        EXPECT_EQ(sample->palette().color(QPalette::WindowText).name(QColor::HexRgb).toUpper(), texts[j]);
        // The panel shows the whole label.
        EXPECT_LE(sample->geometry().right(), Panel(form)->width());
    }
    EXPECT_EQ(Panel(form)->height(), 130);
    EXPECT_GE(Panel(form)->width(), 130);
    EXPECT_EQ(Panel(form)->palette().color(QPalette::Window), QColor(Qt::white));
    // Showing the form leaves the colours unchanged.
    EXPECT_EQ(form.Colors(), TAlbumSettings().Colors);
}

TEST_F(PageColorFormTest, ASwatchClickRecoloursItsRowAndThePreview)
{
    TPageColorForm form(nullptr, TAlbumSettings().Colors);
    form.show();
    next_ = QColor(0x12, 0xAB, 0x3C);
    // The chooser is offered the row's current colour, #660066, and its answer updates both the
    // text and the sample.
    QTest::mouseClick(Swatch(form, 2), Qt::LeftButton);
    ASSERT_EQ(offered_.size(), 1u);
    EXPECT_EQ(offered_[0], QColor(0x66, 0x00, 0x66));
    EXPECT_EQ(Text(form, 2), "#12AB3C");
    EXPECT_EQ(Sample(form, 2)->palette().color(QPalette::WindowText), QColor(0x12, 0xAB, 0x3C));
    next_ = QColor(0x00, 0x00, 0x20);
    // Choose() follows the same path as a click. For row 0 the result recolours the panel's
    // background.
    Swatch(form, 0)->Choose();
    EXPECT_EQ(Text(form, 0), "#000020");
    EXPECT_EQ(Panel(form)->palette().color(QPalette::Window), QColor(0x00, 0x00, 0x20));
    // Declining the chooser keeps the colour.
    next_.reset();
    Swatch(form, 4)->Choose();
    EXPECT_EQ(Text(form, 4), "#33FF99");
    // Only rows 2 and 0 differ from the defaults, because row 4's chooser was declined.
    auto expected = TAlbumSettings().Colors;
    expected[acLinks] = 0x12AB3C;
    expected[acBackground] = 0x000020;
    EXPECT_EQ(form.Colors(), expected);
}

TEST_F(PageColorFormTest, EditWritesBackOnlyOnOk)
{
    next_ = QColor(0x01, 0x02, 0x03);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        std::array<QRgb, 5> colors = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555};
        // Edit runs a modal dialog and blocks, so this timer polls for it. The timer stops before
        // acting so the dialog is answered only once.
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* form = qobject_cast<TPageColorForm*>(QApplication::activeModalWidget())) {
                timer.stop();
                EXPECT_EQ(Text(*form, 3), "#444444");
                Swatch(*form, 1)->Choose();
                form->findChild<QPushButton*>(ok ? "btnOK" : "btnCancel")->click();
            }
        });
        timer.start();
        EXPECT_EQ(TPageColorForm::Edit(nullptr, colors), ok);
        // Cancel leaves index 1 at 0x222222. OK writes the chosen 0x010203 there and nothing else.
        const std::array<QRgb, 5> expected = {0x111111, ok ? 0x010203u : 0x222222u, 0x333333, 0x444444, 0x555555};
        EXPECT_EQ(colors, expected);
    }
}

}  // namespace
