// The slide show: the order of the pictures, the end of a show without repeat, the transition drawn
// step by step into the view bitmap, a transition cut short by a zoom, the pause while the left button
// is held, the interval, and the show ended by the command or by closing the window.

#include "MainFormFixture.h"

#include "app/FilePanel.h"
#include "effects/Effects.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

constexpr int kW = 40;
constexpr int kH = 30;
const QRgb kColours[5] = {qRgb(200, 40, 40), qRgb(40, 200, 40), qRgb(40, 40, 200), qRgb(200, 200, 40),
                          qRgb(40, 200, 200)};
constexpr int kRevealFromLeft = 4;  // effect number; code 5 uncovers the picture in place, left to right

QString Name(int number)
{
    return QStringLiteral("p%1.bmp").arg(number);
}

// File names by their numbers 1 to 5.
QStringList Names(std::initializer_list<int> numbers)
{
    QStringList names;
    for (int n : numbers)
        names << Name(n);
    return names;
}

TEffectSet Only(int effect)
{
    TEffectSet set{};
    SelectEffect(set, effect, true);
    return set;
}

// One paint of the picture area, with the window's state as it was painted.
struct Paint {
    QString file;
    QRect rect;
    QImage view;  // ViewBitmap (shared, so later steps do not change it)
    bool pending;  // TransitionPending: the area showed the background only
};

// Records every paint of the picture area; onPaint lets a test act at a chosen moment of the show.
class PaintLog : public QObject {
public:
    explicit PaintLog(TMainForm& form) : form_(form) { form.PictureArea()->installEventFilter(this); }

    std::vector<Paint> paints;
    std::function<void(const Paint&)> onPaint;

    // The pictures shown one after another (the paints of one picture counted once).
    QStringList Shown() const
    {
        QStringList shown;
        for (const Paint& p : paints)
            if (shown.isEmpty() || shown.last() != p.file)
                shown << p.file;
        return shown;
    }

    // The paints of a file's transition steps: only the transition keeps the view bitmap at 24 bits.
    std::vector<Paint> TransitionOf(const QString& file) const
    {
        std::vector<Paint> steps;
        for (const Paint& p : paints)
            if (p.file == file && p.view.format() == QImage::Format_RGB888)
                steps.push_back(p);
        return steps;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            paints.push_back({QFileInfo(form_.FileName).fileName(), static_cast<QPaintEvent*>(event)->rect(),
                              form_.ViewBitmap, form_.TransitionPending});
            if (onPaint)
                onPaint(paints.back());
        }
        return false;
    }

private:
    TMainForm& form_;
};

// Plays fixed values and notes the range of every call.
class ScriptedPicks final : public TEffectRandom {
public:
    explicit ScriptedPicks(std::vector<int> values) : values_(std::move(values)) {}
    int Random(int n) override
    {
        ranges.push_back(n);
        return next_ < values_.size() ? values_[next_++] : 0;
    }
    std::vector<int> ranges;

private:
    std::vector<int> values_;
    size_t next_ = 0;
};

void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF p(5, 5);
    QMouseEvent event(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

class SlideShowTest : public MainFormTest {
protected:
    // Five pictures p1 to p5, each of its own colour, and the window on the third; a show forward,
    // without repeat, without interval and without effects.
    TMainForm& OpenFive()
    {
        QString third;
        for (int i = 0; i < 5; ++i) {
            const QRgb colour = kColours[i];
            const QString path = WriteBmp(Name(i + 1), kW, kH, [colour](int, int) { return colour; });
            if (i == 2)
                third = path;
        }
        TMainForm& form = Open(400, 300, {third});
        form.Settings.Interval = 0;
        form.Settings.Repeat = false;
        form.Settings.SlideShowType = 0;
        form.Settings.Effects = TEffectSet{};
        return form;
    }

    // The colour the area shows at the centre of the picture.
    QRgb CentreColour() const { return GrabArea().pixel(200, 150) | 0xFF000000u; }
};

}  // namespace

TEST_F(SlideShowTest, WithoutRepeatEveryPictureShowsOnceAndTheShowEndsWhereItStarted)
{
    struct Case {
        const char* name;
        int order;
        TEffectSet effects;
        QStringList shown;
    };
    const Case cases[] = {
        {"forward, no effects", 0, TEffectSet{}, Names({4, 5, 1, 2, 3})},
        {"forward, every effect", 0, kAllEffects, Names({4, 5, 1, 2, 3})},
        {"reverse, one effect", 1, Only(kRevealFromLeft), Names({2, 1, 5, 4, 3})},
        {"forward, only numbers beyond the catalogue", 0, TEffectSet{0, 0, 0, 0, 0xFFFFFC00u}, Names({4, 5, 1, 2, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm& form = OpenFive();
        form.Settings.SlideShowType = c.order;
        form.Settings.Effects = c.effects;
        const bool effects = !SelectedEffects(c.effects).empty();
        PaintLog log(form);

        form.ToolSlideAction->trigger();  // returns when the show is over

        EXPECT_FALSE(form.ToolSlideAction->isChecked());
        EXPECT_EQ(log.Shown(), c.shown);
        EXPECT_EQ(QFileInfo(form.FileName).fileName(), Name(3));
        EXPECT_EQ(form.UseEffects, effects);
        for (const QString& file : c.shown)
            EXPECT_EQ(log.TransitionOf(file).empty(), !effects) << file.toStdString();
        EXPECT_FALSE(form.TransitionPending);
        EXPECT_EQ(form.ViewBitmap.format(), QImage::Format_RGB32);  // back to the display's format
        EXPECT_EQ(CentreColour(), kColours[2]);
        EXPECT_TRUE(messages_.empty());
    }
}

TEST_F(SlideShowTest, RandomOrderLoadsOneRandomPickPerStep)
{
    TMainForm& form = OpenFive();
    form.Settings.SlideShowType = 2;
    ScriptedPicks picks({2, 0, 4, 1, 3});  // the current picture may come again
    const ScopedEffectRandom scoped(picks);
    PaintLog log(form);

    form.ToolSlideAction->trigger();

    EXPECT_FALSE(form.ToolSlideAction->isChecked());
    EXPECT_EQ(log.Shown(), Names({3, 1, 5, 2, 4}));
    EXPECT_EQ(picks.ranges, (std::vector<int>{5, 5, 5, 5, 5}));
    EXPECT_EQ(form.FilePanel()->ItemIndex(), 3);
    EXPECT_EQ(CentreColour(), kColours[3]);
}

TEST_F(SlideShowTest, EffectIsPickedFromTheAscendingListOfSelectedNumbers)
{
    TMainForm& form = OpenFive();
    form.Settings.Effects = TEffectSet{};
    for (int effect : {52, 4, 21})
        SelectEffect(form.Settings.Effects, effect, true);
    // Each step asks for an effect (of 3) before the picture; the list is 4, 21, 52.
    ScriptedPicks picks({1, 2, 0, 0, 1});
    const ScopedEffectRandom scoped(picks);
    std::vector<int> chosen;
    QString last;
    PaintLog log(form);
    log.onPaint = [&](const Paint& p) {
        if (p.file != last) {
            last = p.file;
            chosen.push_back(form.EffectNumber);
        }
    };

    form.ToolSlideAction->trigger();

    EXPECT_EQ(chosen, (std::vector<int>{21, 52, 4, 4, 21}));
    EXPECT_EQ(picks.ranges, (std::vector<int>{3, 3, 3, 3, 3}));
}

TEST_F(SlideShowTest, WithRepeatTheShowGoesOnUntilTheCommandIsPressedAgain)
{
    TMainForm& form = OpenFive();
    form.Settings.Repeat = true;
    form.Settings.Effects = Only(kRevealFromLeft);
    PaintLog log(form);
    bool pressed = false;
    log.onPaint = [&](const Paint&) {
        if (!pressed && log.Shown().size() == 12) {
            pressed = true;
            QTimer::singleShot(0, form.ToolSlideAction, &QAction::trigger);
        }
    };

    form.ToolSlideAction->trigger();

    EXPECT_TRUE(pressed);
    EXPECT_FALSE(form.ToolSlideAction->isChecked());
    EXPECT_EQ(log.Shown(), Names({4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
    // Pressed as the fifth picture's transition began: that picture shows whole at once.
    const QImage area = GrabArea();
    EXPECT_EQ(area.pixel(180, 135) | 0xFF000000u, kColours[4]);
    EXPECT_EQ(area.pixel(219, 164) | 0xFF000000u, kColours[4]);
}

TEST_F(SlideShowTest, IntervalKeepsThePictureOnScreenWhileTheWindowHandlesEvents)
{
    TMainForm& form = OpenFive();
    form.Settings.Interval = 3600;
    form.Settings.Repeat = true;
    PaintLog log(form);
    QStringList seen;
    // Three rounds of events during the first interval, then the command again.
    std::function<void(int)> round = [&](int left) {
        seen << QFileInfo(form.FileName).fileName();
        if (left > 0)
            QTimer::singleShot(0, form.ToolSlideAction, [&round, left] { round(left - 1); });
        else
            form.ToolSlideAction->trigger();
    };
    QTimer::singleShot(0, form.ToolSlideAction, [&round] { round(2); });

    form.ToolSlideAction->trigger();

    EXPECT_EQ(seen, Names({4, 4, 4}));
    EXPECT_EQ(log.Shown(), Names({4}));
    EXPECT_FALSE(form.ToolSlideAction->isChecked());
}

TEST_F(SlideShowTest, CommandIsDisabledWithASingleFile)
{
    const QString only = WriteBmp("only.bmp", kW, kH);
    TMainForm& form = Open(400, 300, {only});
    form.Settings.Interval = 0;
    ASSERT_FALSE(form.ToolSlideAction->isEnabled());
    form.ToolSlideAction->trigger();
    EXPECT_FALSE(form.ToolSlideAction->isChecked());
    EXPECT_EQ(form.FileName, only);
}

TEST_F(SlideShowTest, TransitionUncoversThePictureStepByStepOverTheBackground)
{
    TMainForm& form = OpenFive();
    form.Settings.Effects = Only(kRevealFromLeft);
    form.Settings.BackgroundColor = 0x00336699u;  // 0x00BBGGRR
    const QRgb background = qRgb(0x99, 0x66, 0x33);
    PaintLog log(form);

    form.ToolSlideAction->trigger();

    // The 40 x 30 picture is centred at (180, 135) in the 400 x 300 area. Progress 0 uncovers nothing;
    // progress 4k uncovers the left round(1.6 k) columns, and only they are painted.
    for (int number : {4, 5, 1, 2, 3}) {
        SCOPED_TRACE(number);
        const std::vector<Paint> steps = log.TransitionOf(Name(number));
        ASSERT_EQ(steps.size(), 25u);
        for (size_t k = 1; k <= steps.size(); ++k) {
            const int uncovered = int((40 * 4 * k + 50) / 100);
            const Paint& step = steps[k - 1];
            ASSERT_EQ(step.rect, QRect(180, 135, uncovered, kH)) << "step " << k;
            ASSERT_EQ(step.view.size(), QSize(kW, kH));
            for (int y : {0, kH - 1}) {
                ASSERT_EQ(step.view.pixel(uncovered - 1, y) | 0xFF000000u, kColours[number - 1]) << "step " << k;
                if (uncovered < kW) {
                    ASSERT_EQ(step.view.pixel(uncovered, y) | 0xFF000000u, background) << "step " << k;
                }
            }
        }
    }
    // Each load painted the background only, before the transition began.
    QStringList pending;
    for (size_t i = 0; i < log.paints.size(); ++i)
        if (log.paints[i].pending) {
            pending << log.paints[i].file;
            EXPECT_TRUE(i == 0 || log.paints[i - 1].file != log.paints[i].file);
        }
    EXPECT_EQ(pending, Names({4, 5, 1, 2, 3}));
}

TEST_F(SlideShowTest, ZoomOrTurnEndsTheTransitionEarlyAndTheShowGoesOn)
{
    struct Case {
        const char* name;
        QAction* TMainForm::*command;
        bool magnified;  // the view rendered again is larger; otherwise the transition's size
    };
    const Case cases[] = {
        {"zoom", &TMainForm::ViewZoomOutAction, true},  // "More"
        {"half turn", &TMainForm::ViewRotate180Action, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm& form = OpenFive();
        form.Settings.Effects = Only(kRevealFromLeft);
        PaintLog log(form);
        bool done = false;
        log.onPaint = [&](const Paint& p) {
            if (!done && p.file == Name(4) && log.TransitionOf(p.file).size() == 3) {
                done = true;
                QTimer::singleShot(0, form.*c.command, &QAction::trigger);
            }
        };

        form.ToolSlideAction->trigger();

        ASSERT_TRUE(done);
        EXPECT_EQ(log.Shown(), Names({4, 5, 1, 2, 3}));
        EXPECT_EQ(log.TransitionOf(Name(4)).size(), 3u);
        for (int number : {5, 1, 2, 3})
            EXPECT_EQ(log.TransitionOf(Name(number)).size(), 25u) << number;
        // The command rendered the fourth picture's view again, and it showed so until the next step.
        size_t fifth = 0;
        while (fifth < log.paints.size() && log.paints[fifth].file != Name(5))
            ++fifth;
        ASSERT_GT(fifth, 0u);
        const Paint& lastOfFourth = log.paints[fifth - 1];
        EXPECT_EQ(lastOfFourth.file, Name(4));
        if (c.magnified) {
            EXPECT_GT(lastOfFourth.view.width(), kW);
        } else {
            EXPECT_EQ(lastOfFourth.view.size(), QSize(kW, kH));
        }
        EXPECT_EQ(lastOfFourth.view.format(), QImage::Format_RGB32);
        EXPECT_FALSE(form.ToolSlideAction->isChecked());
    }
}

TEST_F(SlideShowTest, HoldingTheLeftButtonOnThePicturePausesTheShow)
{
    TMainForm& form = OpenFive();
    QWidget* area = form.PictureArea();
    PaintLog log(form);
    SendMouse(area, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    QStringList seen;
    std::function<void(int)> round = [&](int left) {
        seen << QFileInfo(form.FileName).fileName();
        if (left > 0)
            QTimer::singleShot(0, area, [&round, left] { round(left - 1); });
        else
            SendMouse(area, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    };
    QTimer::singleShot(0, area, [&round] { round(3); });

    form.ToolSlideAction->trigger();

    EXPECT_EQ(seen, Names({3, 3, 3, 3}));  // held: no step
    EXPECT_EQ(log.Shown(), Names({4, 5, 1, 2, 3}));  // released: the whole show
    EXPECT_FALSE(form.ToolSlideAction->isChecked());
}

TEST_F(SlideShowTest, ClosingTheWindowEndsTheShow)
{
    struct Case {
        const char* name;
        bool destroy;  // the window deleted, with the show's handler still running
        TEffectSet effects;
    };
    const Case cases[] = {
        {"closed during the interval", false, TEffectSet{}},
        {"closed during a transition", false, Only(kRevealFromLeft)},
        {"destroyed during the interval", true, TEffectSet{}},
        {"destroyed during a transition", true, Only(kRevealFromLeft)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm& form = OpenFive();
        form.Settings.Repeat = true;
        form.Settings.Effects = c.effects;
        PaintLog log(form);
        bool done = false;
        log.onPaint = [&](const Paint& p) {
            if (!done && p.file == Name(1) && (c.effects == TEffectSet{} || log.TransitionOf(p.file).size() == 5)) {
                done = true;
                if (c.destroy)
                    QTimer::singleShot(0, [this] { Destroy(); });
                else
                    QTimer::singleShot(0, &form, &QWidget::close);
            }
        };

        form.ToolSlideAction->trigger();  // returns, whatever became of the window

        EXPECT_TRUE(done);
        EXPECT_EQ(log.Shown(), Names({4, 5, 1}));
        if (!c.destroy) {
            EXPECT_FALSE(form.ToolSlideAction->isChecked());
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(form.ViewBitmap.format(), QImage::Format_RGB32);
        }
    }
}
