// The GIF painter driven by a clock the tests move by hand: when frames come (delays, speed, the
// overrun of the wait before), passes and loop counts, the disposal methods on the off-screen bitmap,
// pausing, waking, seeking through the notifications and their order; and once with a real timer.

#include "codecs/gif/GifImage.h"
#include "codecs/gif/GifPainter.h"
#include "platform/Errors.h"

#include "codecs/gif/GifTestSupport.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Palette indices of the test GIFs; the negative values name colours that are not in the palette.
enum Ink : int {
    // InkAt returns these three when a pixel equals the backdrop colour, the window colour, or
    // neither of those nor any palette entry, so a check can tell "nothing drawn here" from "drawn
    // in an unexpected colour".
    kBackdropInk = -1,
    kWindowInk = -2,
    kOtherInk = -3,
    // The non-negative values are positions in kPalette, so kClear is index 6 and int(i % 6) in
    // the wait test cycles through the six opaque inks only.
    kRed = 0,
    kGreen,
    kBlue,
    kYellow,
    kCyan,
    kMagenta,
    kClear,  // the transparent colour of half-transparent frames
};

// Eight entries in Ink order; InkAt takes the first entry that matches, so every entry here is a
// distinct colour and none equals kBackdrop or kWindow.
const GifColorTable kPalette = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255),  qRgb(255, 255, 0),
                                qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(90, 90, 90), qRgb(1, 1, 1)};
constexpr QRgb kBackdrop = 0xFF102030;
constexpr QRgb kWindow = 0xFFEEDDCC;

// The logical screen of every test GIF; Full frames cover all of it, so the pixel at (0, 0) tells
// which full frame is showing.
const QRect kScreen(0, 0, 8, 8);

// Maps a pixel back to an Ink by exact colour comparison, backdrop and window first, then the
// palette in order; qRgb(0, 0, 255) gives kBlue, 2.
int InkAt(const QImage& bitmap, int x, int y)
{
    const QRgb c = bitmap.pixel(x, y);
    if (c == kBackdrop)
        return kBackdropInk;
    if (c == kWindow)
        return kWindowInk;
    for (size_t i = 0; i < kPalette.size(); ++i)
        if (c == kPalette[i])
            return int(i);
    return kOtherInk;
}

// Reads the top-left pixel by default, which every Full frame covers.
int InkAt(const TGIFPainter& p, int x = 0, int y = 0)
{
    return InkAt(p.Bitmap(), x, y);
}

// One frame for MakeGif: where it sits on the 8 x 8 screen and the single ink it is filled with.
struct FramePlan {
    QRect rect;
    int ink;
    int delay = -1;           // -1: none given
    int disposal = -1;        // -1: none given
    bool halfClear = false;   // the left half of the frame is the transparent colour
};

// Leaves disposal unset and halfClear false, so the frame is one solid ink over the whole screen.
FramePlan Full(int ink, int delay = -1)
{
    return {kScreen, ink, delay};
}

// An 8 x 8 GIF with the test palette as its global table; a looping block with `loops` on frame
// `loopFrame` when loops >= 0.
std::unique_ptr<TGIFImage> MakeGif(const std::vector<FramePlan>& frames, int loops = -1, int loopFrame = 0)
{
    auto gif = std::make_unique<TGIFImage>();
    gif->GlobalColorTable() = kPalette;
    for (size_t n = 0; n < frames.size(); ++n) {
        const FramePlan& s = frames[n];
        // The lambda compares its x with half the frame width: a 4-wide frame gives half = 2, and
        // the disposal checks show its first two columns transparent.
        const int half = s.rect.width() / 2;
        TGIFFrame f = MakeFrame(s.rect.left(), s.rect.top(), s.rect.width(), s.rect.height(),
                                [&](int x, int) { return s.halfClear && x < half ? kClear : s.ink; });
        // A negative field leaves that setting untouched on the frame, which is how -1 stands for
        // "none given".
        if (s.delay >= 0)
            f.SetDelay(s.delay);
        if (s.disposal >= 0)
            f.SetDisposal(s.disposal);
        // Only half-clear frames get a transparent index, so kClear pixels elsewhere would be
        // drawn as ordinary colour.
        if (s.halfClear)
            f.SetTransparentIndex(kClear);
        // Only frame loopFrame gets the looping block, placed first among that frame's extensions;
        // the loop test adds a second one at the end of the last frame.
        if (loops >= 0 && int(n) == loopFrame) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>();
            loop->loops = loops;
            f.extensions.insert(f.extensions.begin(), std::move(loop));
        }
        gif->Add(std::move(f));
    }
    gif->SetScreenSize(kScreen.width(), kScreen.height());
    return gif;
}

// What the notifications saw: one letter per notification (S start, P before frame, A after frame,
// L new pass, E end), the ink at (0, 0) and the whole bitmap after each frame.
struct Log {
    // One letter per notification in the order they arrive, compared as whole strings such as
    // "SPAPAE".
    std::string events;
    std::vector<int> shown;
    std::vector<QImage> shots;
    // Counts OnBitmapChanged calls; the first test expects one per frame drawn.
    int changes = 0;

    // Sets all six callbacks; tests that assign OnPaint or OnAfterPaint afterwards replace these,
    // and then the letters or shots those handled are no longer recorded unless the test chains
    // them.
    void Attach(TGIFPainter& p)
    {
        p.OnStartPaint = [this](TGIFPainter&) { events += 'S'; };
        p.OnPaint = [this](TGIFPainter&) { events += 'P'; };
        p.OnAfterPaint = [this](TGIFPainter& q) {
            events += 'A';
            shown.push_back(InkAt(q));
            // copy() keeps each shot as the bitmap was after that frame, independent of what the
            // painter draws next.
            shots.push_back(q.Bitmap().copy());
        };
        p.OnLoop = [this](TGIFPainter&) { events += 'L'; };
        p.OnEndPaint = [this](TGIFPainter&) { events += 'E'; };
        p.OnBitmapChanged = [this] { ++changes; };
    }
};

// Starts at 0 and runs every frame the moment it is due, until the painter ends or has drawn
// `limit` frames.
void Play(TGIFPainter& p, const Log& log, size_t limit = 30)
{
    p.Start(0);
    // Jumping the clock straight to NextDue runs every frame with no overrun, so each wait is the
    // plain scaled delay; NextDue of -1 (speed 0, suspended or ended) and the frame limit both end
    // the loop, the limit cutting off endless loop counts.
    while (p.Running() && log.shown.size() < limit && p.NextDue() >= 0)
        p.Advance(p.NextDue());
}

TEST(GifPainter, TwoFramesWithoutDelaysShowTheSecondAfter120MsAndStayOnIt)
{
    auto gif = MakeGif({Full(kRed), Full(kGreen)});
    TGIFPainter p(*gif, kBackdrop, kWindow);
    Log log;
    log.Attach(p);
    EXPECT_EQ(p.Bitmap().size(), QSize(8, 8));
    // Before Start the bitmap is filled with the backdrop colour and nothing is running.
    EXPECT_EQ(InkAt(p), kBackdropInk);
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(p.ActiveImage(), -1);

    p.Start(0);
    EXPECT_TRUE(p.Running());
    EXPECT_EQ(InkAt(p), kRed);
    // Once Start has drawn frame 0, ActiveImage names the next frame to draw, not the one showing.
    EXPECT_EQ(p.ActiveImage(), 1);
    // A frame without a delay waits 120 ms, the ten-unit default the wait test spells out.
    EXPECT_EQ(p.NextDue(), 120);
    p.Advance(119);
    EXPECT_EQ(InkAt(p), kRed);

    p.Advance(120);
    EXPECT_EQ(InkAt(p, 7, 7), kGreen);
    // After the last frame of its only pass the painter ends by itself, without Stop, and clears
    // the active image and due time.
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(p.ActiveImage(), -1);
    EXPECT_EQ(p.NextDue(), -1);
    EXPECT_EQ(p.Passes(), 1);
    // An ended painter ignores the clock: the bitmap keeps the last frame.
    p.Advance(100000);
    EXPECT_EQ(InkAt(p), kGreen);
    EXPECT_EQ(log.events, "SPAPAE");
    // Two changes for two frames: neither the initial backdrop fill nor the end reports one.
    EXPECT_EQ(log.changes, 2);
}

TEST(GifPainter, WaitIsThePreviousDelayScaledBySpeedLessHalfTheOverrun)
{
    struct Case {
        const char* name;
        std::vector<int> delays;   // per frame, -1 without a control extension
        int speed;
        std::vector<int> lates;    // how long after it was due each frame after the first is run
        std::vector<int> waits;    // each wait, from the frame before it to the next due time
    };
    // A delay unit is 12 ms in these cases: 10 units give 120, 3 give 36, 5 give 60, 1500 give
    // 18000. The wait after a frame comes from that frame's own delay, so {1, 5, 7} waits 36 then
    // 60. Half the overrun comes off before the speed scales: (60 - 10 / 2) * 100 / 50 = 110, and
    // 36 * 100 / 96 = 37.5 rounds to 38, the same rounding MulDiv shows for 3600 / 96.
    const Case cases[] = {
        {"no control extension: 10 units", {-1, -1, -1}, 100, {0}, {120, 120}},
        {"delay 0: 10 units", {0, 0, 0}, 100, {0}, {120, 120}},
        {"delays 1 and 2 count as 3", {1, 2, 1}, 100, {0}, {36, 36}},
        {"the previous frame's delay", {1, 5, 7}, 100, {0}, {36, 60}},
        {"half an overrun comes off the next wait only", {5, 5, 5, 5}, 100, {10, 0}, {60, 55, 60}},
        {"an odd overrun is halved towards zero", {5, 5, 5}, 100, {11}, {60, 55}},
        {"delays above 1000 units are kept", {1500, 1}, 100, {}, {18000}},
        {"speed 50 doubles the wait after the overrun comes off", {5, 5, 5}, 50, {10}, {120, 110}},
        {"speed 200 halves", {5, 5}, 200, {}, {30}},
        {"a half millisecond rounds up", {3, 3}, 96, {}, {38}},
        {"less than half rounds down", {3, 3}, 64, {}, {56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FramePlan> frames;
        for (size_t i = 0; i < c.delays.size(); ++i)
            frames.push_back(Full(int(i % 6), c.delays[i]));
        auto gif = MakeGif(frames);
        TGIFPainter p(*gif, kBackdrop, kWindow, TGIFPainter::kDefaultOptions, c.speed);
        qint64 now = 0;
        p.Start(now);
        for (size_t k = 0; k < c.waits.size(); ++k) {
            if (k > 0) {
                // lates has one entry fewer than waits: each late run changes the wait that
                // follows it, which is measured from now, the moment the frame actually ran, not
                // from its due time.
                now = p.NextDue() + c.lates[k - 1];
                p.Advance(now);
                EXPECT_EQ(InkAt(p), int(k % 6)) << "frame " << k;
            }
            ASSERT_TRUE(p.Running());
            EXPECT_EQ(p.NextDue() - now, c.waits[k]) << "wait " << k;
            // One millisecond short of the due time the frame must still be showing, so no frame
            // comes early.
            p.Advance(p.NextDue() - 1);
            EXPECT_EQ(InkAt(p), int(k % 6)) << "frame " << k << " held until the wait is over";
        }
    }
    {
        SCOPED_TRACE("an overrun beyond the delay");
        auto gif = MakeGif({Full(kRed, 3), Full(kGreen, 3), Full(kBlue, 3), Full(kYellow, 3)});
        TGIFPainter p(*gif, kBackdrop, kWindow);
        Log log;
        log.Attach(p);
        p.Start(0);
        // 100 ms late: 36 - 100 / 2 = -14, so the frame after it is due at once; the 14 ms it still
        // misses come half off the wait after that: 36 - 7.
        p.Advance(136);
        // One Advance can draw more than one frame when the next is already due: green at 136,
        // then blue at once with no wait.
        EXPECT_EQ(log.shown, (std::vector<int>{kRed, kGreen, kBlue}));
        EXPECT_EQ(p.NextDue(), 136 + 29);
    }
}

TEST(GifPainter, MulDivRoundsHalvesAwayFromZero)
{
    struct Case {
        qint64 a, b, c;
        int result;
    };
    // MulDiv gives a * b / c rounded to nearest with halves away from zero, in either sign: 7 / 2
    // = 3.5 gives 4, and -7 / 2 and 7 / -2 give -4. A zero divisor and a result beyond int, such
    // as INT_MAX * 2, both give -1.
    const Case cases[] = {
        {3600, 1, 96, 38}, {-3600, 1, 96, -38}, {7, 1, 2, 4}, {-7, 1, 2, -4}, {7, 1, -2, -4},
        {5, 100, 50, 10},  {3600, 1, 64, 56},   {5, 100, 0, -1}, {INT_MAX, 2, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TGIFPainter::MulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

TEST(GifPainter, WakeEndsTheWaitAndTheNextWaitCountsFromIt)
{
    auto gif = MakeGif({Full(kRed), Full(kGreen), Full(kBlue)});
    {
        SCOPED_TRACE("speed 0 waits until woken");
        // Speed 0 sets no due time at all: Advance never draws, and only Wake moves to the next
        // frame.
        TGIFPainter p(*gif, kBackdrop, kWindow, TGIFPainter::kDefaultOptions, 0);
        p.Start(0);
        EXPECT_EQ(InkAt(p), kRed);
        EXPECT_EQ(p.NextDue(), -1);
        p.Advance(10000000);
        EXPECT_EQ(InkAt(p), kRed);
        p.Wake(5000);
        EXPECT_EQ(InkAt(p), kGreen);
        // After the wake there is again no due time, yet the painter keeps running.
        EXPECT_EQ(p.NextDue(), -1);
        EXPECT_TRUE(p.Running());
    }
    {
        SCOPED_TRACE("speed 100: a wake-up before the due time");
        // At speed 100 the due time after Start is 120; the wake comes 110 ms early and draws the
        // next frame at once.
        TGIFPainter p(*gif, kBackdrop, kWindow);
        p.Start(0);
        p.Wake(10);
        EXPECT_EQ(InkAt(p), kGreen);
        // Counted from the previous wait it would have overrun by -110 ms and lasted 175 ms.
        EXPECT_EQ(p.NextDue(), 130);
    }
}

TEST(GifPainter, LoopCountDecidesThePasses)
{
    struct Case {
        const char* name;
        int loops;       // -1: no looping block
        int loopFrame;
        unsigned options;
        std::vector<int> shown;   // frames drawn, at most 12
        bool ends;
        int passes;
        int lastFrameLoops = -1;   // a second looping block, on the last frame
    };
    const unsigned standard = TGIFPainter::kDefaultOptions;
    // Play stops at 12 frames, so endless cases show four passes of three; their pass count is 5
    // because the painter opens the next pass right after the last frame drawn, and each new pass
    // sends one L, hence L = passes - 1.
    const Case cases[] = {
        {"no looping block: one pass", -1, 0, standard, {0, 1, 2}, true, 1},
        {"loop count 1", 1, 0, standard, {0, 1, 2}, true, 1},
        {"loop count 2: two passes", 2, 0, standard, {0, 1, 2, 0, 1, 2}, true, 2},
        {"loop count 0: endless", 0, 0, standard, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}, false, 5},
        {"later passes start at the frame with the looping block", 2, 1, standard, {0, 1, 2, 1, 2}, true, 2},
        {"only the first looping block counts", 3, 0, standard, {0, 1, 2, 0, 1, 2, 0, 1, 2}, true, 3, 1},
        {"without the loop option one pass", 0, 0, standard & ~unsigned(TGIFPainter::goLoop), {0, 1, 2}, true, 1},
        {"the endless option without a looping block", -1, 0, standard | TGIFPainter::goLoopForever,
         {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}, false, 5},
        {"inside the caller loop count 0 means one pass", 0, 0, standard & ~unsigned(TGIFPainter::goOwnThread),
         {0, 1, 2}, true, 1},
        {"without animation only the first frame", 0, 0, standard & ~unsigned(TGIFPainter::goAnimate), {0}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gif = MakeGif({Full(kRed), Full(kGreen), Full(kBlue)}, c.loops, c.loopFrame);
        // A second looping block on the last frame, after its other extensions; the case using it
        // expects the first block's count of 3 to win over this 1.
        if (c.lastFrameLoops >= 0) {
            auto again = std::make_unique<TGIFAppExtNSLoop>();
            again->loops = c.lastFrameLoops;
            gif->Frame(2).extensions.push_back(std::move(again));
        }
        TGIFPainter p(*gif, kBackdrop, kWindow, c.options);
        Log log;
        log.Attach(p);
        Play(p, log, 12);
        EXPECT_EQ(log.shown, c.shown);
        EXPECT_EQ(p.Running(), !c.ends);
        EXPECT_EQ(p.Passes(), c.passes);
        // Whether the painter ended by itself or was cut off at the limit, the bitmap keeps the
        // last frame drawn.
        EXPECT_EQ(InkAt(p), c.shown.back()) << "the bitmap keeps the last frame drawn";
        // Stop works both on a running painter and on one that already ended, yet E arrives
        // exactly once in every case.
        p.Stop();
        EXPECT_FALSE(p.Running());
        EXPECT_EQ(std::count(log.events.begin(), log.events.end(), 'E'), 1);
        EXPECT_EQ(std::count(log.events.begin(), log.events.end(), 'L'), c.passes - 1);
    }
}

TEST(GifPainter, NotificationsComeOnceEachInOrder)
{
    {
        SCOPED_TRACE("two passes to the end");
        auto gif = MakeGif({Full(kRed), Full(kGreen)}, 2);
        TGIFPainter p(*gif, kBackdrop, kWindow);
        Log log;
        log.Attach(p);
        Play(p, log);
        // Two passes: one L between them and E only after the last frame's A; Stop after the end
        // sends nothing further.
        EXPECT_EQ(log.events, "SPAPALPAPAE");
        p.Stop();
        EXPECT_EQ(log.events, "SPAPALPAPAE");
    }
    {
        SCOPED_TRACE("stopped while waiting");
        auto gif = MakeGif({Full(kRed), Full(kGreen)}, 0);
        TGIFPainter p(*gif, kBackdrop, kWindow);
        Log log;
        log.Attach(p);
        p.Start(0);
        // 120 is when the second and last frame is due; L follows it straight away because the
        // loop count is 0.
        p.Advance(120);
        // The next pass starts right after the last frame, before the wait for its first frame.
        EXPECT_EQ(log.events, "SPAPAL");
        p.Stop();
        EXPECT_EQ(log.events, "SPAPALE");
        EXPECT_FALSE(p.Running());
        EXPECT_EQ(p.ActiveImage(), -1);
        EXPECT_EQ(p.NextDue(), -1);
        // After Stop, further Advance, Stop and even Start change nothing: no new S, and the
        // bitmap keeps green.
        p.Advance(1000000);
        p.Stop();
        p.Start(2000000);
        EXPECT_EQ(log.events, "SPAPALE");
        EXPECT_EQ(InkAt(p), kGreen);
    }
    {
        SCOPED_TRACE("stopped from the before-frame notification");
        auto gif = MakeGif({Full(kRed), Full(kGreen), Full(kBlue)}, 0);
        TGIFPainter p(*gif, kBackdrop, kWindow);
        Log log;
        log.Attach(p);
        // Stopping in the second before-frame notification keeps that frame from being drawn: no A
        // follows, E comes at once and red stays.
        p.OnPaint = [&](TGIFPainter& q) {
            log.events += 'P';
            if (log.shown.size() == 1)
                q.Stop();
        };
        Play(p, log);
        EXPECT_EQ(log.events, "SPAPE");
        EXPECT_EQ(InkAt(p), kRed);
    }
    {
        SCOPED_TRACE("stopped before it started");
        auto gif = MakeGif({Full(kRed), Full(kGreen)});
        TGIFPainter p(*gif, kBackdrop, kWindow);
        Log log;
        log.Attach(p);
        // Stop before Start leaves the painter stopped for good: Start sends no notifications and
        // the backdrop stays.
        p.Stop();
        p.Start(0);
        EXPECT_EQ(log.events, "");
        EXPECT_FALSE(p.Running());
        EXPECT_EQ(InkAt(p), kBackdropInk);
    }
}

TEST(GifPainter, DisposalMethodsCompose)
{
    // afterFrame indexes log.shots, so {1, 2, 2, kRed} reads pixel (2, 2) of the bitmap as it was
    // after the second frame.
    struct Check {
        int afterFrame;
        int x, y;
        int ink;
    };
    struct Case {
        const char* name;
        std::vector<FramePlan> frames;
        std::vector<Check> checks;
        unsigned options = TGIFPainter::kDefaultOptions;
        // When false, the palette moves into every frame's local table and the file has no global
        // table.
        bool globalTable = true;
    };
    // Without goTransparent the checks show kClear pixels drawn in their own colour and restore to
    // background filling the file's background index, kYellow; with it, restore to background
    // brings back the backdrop.
    const unsigned opaque = TGIFPainter::kDefaultOptions & ~unsigned(TGIFPainter::goTransparent);
    // Disposal codes follow the GIF standard: 0 none, 1 leave in place, 2 restore to background, 3
    // restore to previous, 4 to 7 undefined. In the case of restore to previous after restore to
    // background, (0, 0) is still backdrop after frame 3: what comes back is the bitmap after
    // frame 1 was cleared, not before it. In the last case (0, 0) stays green after frame 2 and
    // turns red only after frame 3.
    const Case cases[] = {
        {"without restoring frames each frame goes straight onto the bitmap",
         {{QRect(0, 0, 4, 4), kRed, -1, 1},
          {QRect(2, 2, 4, 4), kGreen, -1, 1, true},
          {QRect(6, 6, 1, 1), kBlue, -1, 5}},
         {{0, 6, 6, kBackdropInk},
          {0, 0, 0, kRed},
          {1, 2, 2, kRed},
          {1, 2, 5, kBackdropInk},
          {1, 4, 2, kGreen},
          {1, 5, 5, kGreen},
          {2, 6, 6, kBlue},
          {2, 4, 2, kGreen}}},
        {"restore to background brings back the backdrop, under transparent pixels too",
         {{kScreen, kRed, -1, 1}, {QRect(2, 2, 4, 4), kGreen, -1, 2, true}, {QRect(0, 0, 1, 1), kBlue, -1, 1}},
         {{1, 2, 2, kRed},
          {1, 4, 2, kGreen},
          {1, 1, 1, kRed},
          {2, 2, 2, kBackdropInk},
          {2, 4, 2, kBackdropInk},
          {2, 5, 5, kBackdropInk},
          {2, 1, 1, kRed},
          {2, 7, 7, kRed},
          {2, 0, 0, kBlue}}},
        {"restore to background without transparency fills the file's background colour",
         {{kScreen, kRed, -1, 1}, {QRect(2, 2, 4, 4), kGreen, -1, 2, true}, {QRect(0, 0, 1, 1), kBlue, -1, 1}},
         {{1, 2, 2, kClear}, {1, 4, 2, kGreen}, {2, 2, 2, kYellow}, {2, 4, 2, kYellow}, {2, 7, 7, kRed}},
         opaque},
        {"restore to background without transparency nor global table fills the window colour",
         {{kScreen, kRed, -1, 1}, {QRect(2, 2, 4, 4), kGreen, -1, 2}, {QRect(0, 0, 1, 1), kBlue, -1, 1}},
         {{1, 4, 2, kGreen}, {2, 4, 2, kWindowInk}, {2, 7, 7, kRed}},
         opaque,
         false},
        {"restore to previous after a frame left in place",
         {{kScreen, kRed, -1, 1}, {QRect(2, 2, 4, 4), kGreen, -1, 3}, {QRect(0, 0, 1, 1), kBlue, -1, 1}},
         {{1, 3, 3, kGreen}, {2, 3, 3, kRed}, {2, 0, 0, kBlue}}},
        {"restore to previous after restore to background",
         {{kScreen, kRed, -1, 1},
          {QRect(0, 0, 2, 2), kYellow, -1, 2},
          {QRect(4, 4, 2, 2), kGreen, -1, 3},
          {QRect(7, 7, 1, 1), kBlue, -1, 1}},
         {{1, 0, 0, kYellow},
          {2, 0, 0, kBackdropInk},
          {2, 4, 4, kGreen},
          {2, 7, 0, kRed},
          {3, 4, 4, kRed},
          {3, 0, 0, kBackdropInk},
          {3, 7, 7, kBlue}}},
        {"restore to previous twice in a row",
         {{kScreen, kRed, -1, 1},
          {QRect(0, 0, 2, 2), kGreen, -1, 3},
          {QRect(4, 4, 2, 2), kBlue, -1, 3},
          {QRect(7, 7, 1, 1), kYellow, -1, 0}},
         {{1, 0, 0, kGreen}, {2, 0, 0, kRed}, {2, 4, 4, kBlue}, {3, 4, 4, kRed}, {3, 0, 0, kRed}, {3, 7, 7, kYellow}}},
        {"an undefined disposal draws nothing once frames are composed",
         {{kScreen, kRed, -1, 1}, {QRect(0, 0, 2, 2), kGreen, -1, 5}, {QRect(4, 4, 1, 1), kBlue, -1, 2}},
         {{1, 0, 0, kRed}, {2, 4, 4, kBlue}, {2, 0, 0, kRed}}},
        {"restore to previous after an undefined disposal starts from the composing buffer",
         {{kScreen, kRed, -1, 1},
          {QRect(0, 0, 2, 2), kGreen, -1, 3},
          {QRect(7, 7, 1, 1), kYellow, -1, 6},
          {QRect(4, 4, 1, 1), kBlue, -1, 3}},
         {{1, 0, 0, kGreen}, {2, 0, 0, kGreen}, {2, 7, 7, kRed}, {3, 0, 0, kRed}, {3, 4, 4, kBlue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gif = MakeGif(c.frames);
        // Every GIF gets background index kYellow; only the opaque cases show it.
        gif->SetBackgroundIndex(kYellow);
        if (!c.globalTable) {
            for (int i = 0; i < gif->FrameCount(); ++i)
                gif->Frame(i).localColorTable = kPalette;
            gif->GlobalColorTable().clear();
        }
        TGIFPainter p(*gif, kBackdrop, kWindow, c.options);
        Log log;
        log.Attach(p);
        Play(p, log);
        // Every frame must be drawn and the painter must end before the shots are indexed by
        // frame.
        ASSERT_EQ(log.shots.size(), c.frames.size());
        EXPECT_FALSE(p.Running());
        for (const Check& k : c.checks)
            EXPECT_EQ(InkAt(log.shots[size_t(k.afterFrame)], k.x, k.y), k.ink)
                << "(" << k.x << ", " << k.y << ") after frame " << k.afterFrame;
    }
}

TEST(GifPainter, PauseAndResumeContinueWithTheDueFrame)
{
    auto gif = MakeGif({Full(kRed), Full(kGreen), Full(kBlue), Full(kYellow)}, 0);
    TGIFPainter p(*gif, kBackdrop, kWindow);
    Log log;
    log.Attach(p);
    p.Start(0);
    // 50 ms is before the 120 ms due time, so red still shows when the painter is suspended.
    p.Advance(50);
    p.Suspend();
    EXPECT_TRUE(p.Suspended());
    // Suspended, the painter has no due time and Advance draws nothing.
    EXPECT_EQ(p.NextDue(), -1);
    p.Advance(1000);
    EXPECT_EQ(InkAt(p), kRed);

    // Paused beyond the due time: the due frame comes at once, and a full wait after it.
    p.Resume(1000);
    EXPECT_FALSE(p.Suspended());
    EXPECT_EQ(InkAt(p), kGreen);
    // The next wait is a full 120 ms counted from the resume at 1000, not from the old due time.
    EXPECT_EQ(p.NextDue(), 1120);

    // Paused and resumed within the wait: the frame comes at its due time.
    p.Suspend();
    p.Advance(1100);
    // Resumed at 1110, before the 1120 due time, the painter keeps that due time instead of
    // starting a new wait.
    p.Resume(1110);
    EXPECT_EQ(InkAt(p), kGreen);
    EXPECT_EQ(p.NextDue(), 1120);
    p.Advance(1119);
    EXPECT_EQ(InkAt(p), kGreen);
    p.Advance(1120);
    EXPECT_EQ(InkAt(p), kBlue);

    EXPECT_EQ(p.Passes(), 1);
    // Three frames of an endless loop over four: no L and no E yet.
    EXPECT_EQ(log.events, "SPAPAPA");
}

TEST(GifPainter, SeekThroughTheNotifications)
{
    struct Case {
        const char* name;
        int beforeCall, beforeSeek;   // the before-frame notification's call (from 1) that seeks, and where
        int afterCall, afterSeek;     // the same for the after-frame notification; 0: none
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"a frame chosen before drawing is the one drawn, and the pass goes on from it", 2, 3, 0, 0, {0, 3, 4}},
        {"a frame chosen after drawing is the next one", 0, 0, 2, 0, {0, 1, 0, 1, 2, 3, 4}},
        {"choosing the frame just drawn after drawing moves on", 0, 0, 2, 1, {0, 1, 2, 3, 4}},
        {"beyond the last frame is ignored", 2, 5, 0, 0, {0, 1, 2, 3, 4}},
        {"before the first frame is ignored", 2, -1, 0, 0, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gif = MakeGif({Full(kRed), Full(kGreen), Full(kBlue), Full(kYellow), Full(kCyan)});
        TGIFPainter p(*gif, kBackdrop, kWindow);
        Log log;
        log.Attach(p);
        int beforeCalls = 0, afterCalls = 0;
        // Replaces the Log's before-frame callback, so these cases compare only the frames drawn.
        p.OnPaint = [&](TGIFPainter& q) {
            if (++beforeCalls == c.beforeCall)
                q.SetActiveImage(c.beforeSeek);
        };
        // The Log's after-frame callback is kept and run first, so each drawn frame is recorded
        // before any seek is made.
        const auto record = p.OnAfterPaint;
        p.OnAfterPaint = [&](TGIFPainter& q) {
            record(q);
            // The counters are 1 or more after the increment, so a call number of 0 never matches
            // and means no seek.
            if (++afterCalls == c.afterCall)
                q.SetActiveImage(c.afterSeek);
        };
        Play(p, log);
        EXPECT_EQ(log.shown, c.shown);
        EXPECT_FALSE(p.Running());
    }
}

// The window's way of seeking a paused GIF: it asks for the frame in the next before-frame notification,
// resumes, and suspends again in the after-frame notification.
TEST(GifPainter, SeekWhilePausedPaintsTheChosenFrameAndPausesAgain)
{
    auto gif = MakeGif({Full(kRed), Full(kGreen), Full(kBlue), Full(kYellow), Full(kCyan)});
    TGIFPainter p(*gif, kBackdrop, kWindow);
    int seekTo = -1;
    bool pauseAfterPaint = false;
    // seekTo is cleared after its first use, so later before-frame calls do not seek again.
    p.OnPaint = [&](TGIFPainter& q) {
        if (seekTo >= 0)
            q.SetActiveImage(seekTo);
        seekTo = -1;
    };
    p.OnAfterPaint = [&](TGIFPainter& q) {
        if (pauseAfterPaint)
            q.Suspend();
        pauseAfterPaint = false;
    };
    p.Start(0);
    // Start has already drawn red, the first frame, before the pause.
    p.Suspend();

    seekTo = 3;
    pauseAfterPaint = true;
    // The due time has passed, so Resume draws at once; the before-frame notification turns that
    // frame into frame 3 and the after-frame notification suspends again.
    p.Resume(500);
    EXPECT_EQ(InkAt(p), kYellow);
    EXPECT_TRUE(p.Suspended());
    p.Advance(10000);
    EXPECT_EQ(InkAt(p), kYellow);

    // Resuming goes on from the frame after 3: cyan is the last frame, and without a looping block
    // the painter ends.
    p.Resume(10000);
    EXPECT_EQ(InkAt(p), kCyan);
    EXPECT_FALSE(p.Running());
}

TEST(GifPainter, FailureInANotificationEndsThePainter)
{
    auto gif = MakeGif({Full(kRed), Full(kGreen), Full(kBlue)}, 0);
    TGIFPainter p(*gif, kBackdrop, kWindow);
    Log log;
    log.Attach(p);
    // Replaces the Log's before-frame callback, so no P is recorded; it throws on the second call,
    // once red has been drawn.
    p.OnPaint = [&](TGIFPainter&) {
        if (!log.shown.empty())
            throw EInvalidGraphicOperation(QStringLiteral("painted"));
    };
    p.Start(0);
    // The exception leaves Advance and the painter is ended: no active image, no due time, red
    // kept.
    EXPECT_THROW(p.Advance(120), EInvalidGraphicOperation);
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(p.ActiveImage(), -1);
    EXPECT_EQ(p.NextDue(), -1);
    EXPECT_EQ(InkAt(p), kRed);
    p.Advance(1000);
    // No E follows a failure, and the later Advance adds nothing after the S and the one A.
    EXPECT_EQ(log.events, "SA");
}

TEST(GifPainterTimer, PaintsTheNextFramesOnATimerAndReportsEachChange)
{
    auto gif = MakeGif({Full(kRed, 1), Full(kGreen, 1), Full(kBlue, 1)});
    TGIFPainterTimer driver(*gif, kBackdrop, kWindow);
    std::vector<int> changes;
    // Records the ink each time the driver reports a bitmap change, so the list shows which frames
    // reached the screen.
    driver.OnBitmapChanged = [&] { changes.push_back(InkAt(driver.Painter())); };
    // Paused after the first frame, as the window pauses after painting a chosen frame.
    driver.Painter().OnAfterPaint = [&](TGIFPainter& p) {
        // Within the after-frame notification ActiveImage still names the frame just drawn, so
        // this suspends after the first frame only.
        if (p.ActiveImage() == 0)
            driver.Suspend();
    };
    QEventLoop loop;
    // The end notification quits the loop, so the second exec returns as soon as the last frame is
    // drawn.
    driver.Painter().OnEndPaint = [&](TGIFPainter&) { loop.quit(); };

    driver.Start();
    // Start draws the first frame before returning, and the handler has suspended the driver by
    // then.
    EXPECT_EQ(changes, std::vector<int>{kRed});
    EXPECT_TRUE(driver.Suspended());
    QTimer::singleShot(200, &loop, &QEventLoop::quit);  // several frame delays pass while paused
    loop.exec();
    // Delays of 1 unit wait 36 ms each, so several frames would be due within the 200 ms, yet
    // nothing is drawn while suspended.
    EXPECT_EQ(changes, std::vector<int>{kRed});

    driver.Resume();
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a guard, not a measurement
    loop.exec();
    // After Resume the timer draws the two remaining frames, one change each, and the painter ends
    // on blue.
    EXPECT_EQ(changes, (std::vector<int>{kRed, kGreen, kBlue}));
    EXPECT_EQ(InkAt(driver.Painter()), kBlue);
    EXPECT_FALSE(driver.Painter().Running());
}

}  // namespace
