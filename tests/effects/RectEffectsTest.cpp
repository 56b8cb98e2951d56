// The rectangle effects (codes 1..57) through DrawEffectStep: which new-picture pixel each buffer
// pixel ends up holding and which rectangles are reported, for every code on a wide and a tall
// picture, and the mirrored stretch of the Unroll effects.

#include "effects/RectEffects.h"

#include "support/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

enum TFlip { Straight, FlipX, FlipY };

// One piece of a step as the effect should draw it: destination D of the buffer from source S of
// the new picture; a flipped piece is drawn mirrored over D widened by a pixel on each flipped side.
struct TPieceCase {
    TPieceCase(ERect d) : D(d), S(d) {}
    TPieceCase(ERect d, ERect s, TFlip flip = Straight) : D(d), S(s), Flip(flip) {}
    ERect D, S;
    TFlip Flip = Straight;
};

// One step: the pieces in drawing order, the final piece last.
struct TStepCase {
    int Code;
    int Width, Height, Progress;
    std::vector<TPieceCase> Pieces;
};

// Where each buffer pixel's content comes from: a pixel (X, Y) of the new picture, or X < 0 when
// the buffer's own pixel should be left.
struct TFrom {
    int X = -1, Y = -1;
};

// The source index that destination index i of a span of dstLength samples from a span of
// sourceLength starting at sourceFrom (the nearest pixel, measured from the pixel centres).
int Sample(int i, int dstLength, int sourceFrom, int sourceLength)
{
    return sourceFrom + (2 * i + 1) * sourceLength / (2 * dstLength);
}

// Paints a nearest-pixel stretch of s into d, pixel by pixel, on the expected map.
void PaintStretch(std::vector<TFrom>& map, int width, int height, ERect d, ERect s)
{
    const bool mirrorX = d.Left > d.Right, mirrorY = d.Top > d.Bottom;
    if (mirrorX)
        std::swap(d.Left, d.Right);
    if (mirrorY)
        std::swap(d.Top, d.Bottom);
    const int dw = d.Right - d.Left, dh = d.Bottom - d.Top, sw = s.Right - s.Left, sh = s.Bottom - s.Top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    for (int y = std::max(d.Top, 0); y < std::min(d.Bottom, height); ++y) {
        const int j = mirrorY ? d.Bottom - 1 - y : y - d.Top;
        const int sy = Sample(j, dh, s.Top, sh);
        for (int x = std::max(d.Left, 0); x < std::min(d.Right, width); ++x) {
            const int i = mirrorX ? d.Right - 1 - x : x - d.Left;
            const int sx = Sample(i, dw, s.Left, sw);
            if (sx >= 0 && sx < width && sy >= 0 && sy < height)
                map[size_t(y * width + x)] = {sx, sy};
        }
    }
}

// What the buffer should show after one step on a buffer left black: every piece but the final
// one at any progress, the final one between 0 and 100, the whole picture at 100.
std::vector<TFrom> ExpectedMap(const TStepCase& c)
{
    std::vector<TFrom> map(size_t(c.Width * c.Height));
    for (size_t i = 0; i < c.Pieces.size(); ++i) {
        const TPieceCase& p = c.Pieces[i];
        const bool final = i + 1 == c.Pieces.size();
        if (final && (c.Progress <= 0 || c.Progress >= 100))
            continue;
        ERect drawn = p.D;
        if (p.Flip == FlipX)
            drawn = {p.D.Right + 1, p.D.Top, p.D.Left - 1, p.D.Bottom};
        else if (p.Flip == FlipY)
            drawn = {p.D.Left, p.D.Bottom + 1, p.D.Right, p.D.Top - 1};
        PaintStretch(map, c.Width, c.Height, drawn, p.S);
    }
    if (c.Progress >= 100)
        PaintStretch(map, c.Width, c.Height, {0, 0, c.Width, c.Height}, {0, 0, c.Width, c.Height});
    return map;
}

// Every piece's destination (not widened for flipping) cut to the picture, in drawing order.
std::vector<ERect> ExpectedReports(const TStepCase& c)
{
    std::vector<ERect> rects;
    for (const TPieceCase& p : c.Pieces) {
        const ERect r{std::max(p.D.Left, 0), std::max(p.D.Top, 0), std::min(p.D.Right, c.Width),
                      std::min(p.D.Bottom, c.Height)};
        if (!r.IsEmpty())
            rects.push_back(r);
    }
    return rects;
}

// Compares the buffer against the expected map; reports the first wrong pixel only.
void ExpectBuffer(const Raster& buffer, const Raster& picture, const std::vector<TFrom>& map, const std::string& what)
{
    const Raster black(buffer.Width(), buffer.Height(), 24);
    for (int y = 0; y < buffer.Height(); ++y) {
        for (int x = 0; x < buffer.Width(); ++x) {
            const TFrom& f = map[size_t(y * buffer.Width() + x)];
            const bool ok =
                f.X >= 0 ? SamePixel(buffer, x, y, picture, f.X, f.Y) : SamePixel(buffer, x, y, black, x, y);
            if (!ok) {
                const uint8_t* p = PixelAt(buffer, x, y);
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") holds (" << int(p[0]) << ", " << int(p[1])
                              << ", " << int(p[2]) << "); expected " << (f.X >= 0 ? "new pixel " : "untouched ")
                              << "(" << f.X << ", " << f.Y << ")";
                return;
            }
        }
    }
}

void RunCase(const TStepCase& c)
{
    const std::string what = "code " + std::to_string(c.Code) + ", " + std::to_string(c.Width) + " x " +
                             std::to_string(c.Height) + " at " + std::to_string(c.Progress);
    Raster picture = CoordinatePicture(c.Width, c.Height);
    Raster buffer(c.Width, c.Height, 24);
    TRecordingControl control;
    DrawEffectStep(&control, uint8_t(c.Code), TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), 0, 0,
                   uint8_t(c.Progress), 4, ERect{0, 0, c.Width, c.Height});
    ExpectBuffer(buffer, picture, ExpectedMap(c), what);
    EXPECT_EQ(control.Rects, ExpectedReports(c)) << what;
}

// 40 x 30 at progress 40: nx 16, ny 12, hx 8, hy 6, cx 20, cy 15, rx 12, ry 9, mx 28, my 21;
// W div 20 = 2, H div 20 = 1.
const TStepCase kWideCases[] = {
    {1, 40, 30, 40, {{{24, 0, 40, 30}, {0, 0, 40, 30}}}},
    {2, 40, 30, 40, {{{0, 0, 16, 30}, {0, 0, 40, 30}}}},
    {3, 40, 30, 40, {{{24, 0, 64, 30}, {0, 0, 40, 30}}}},
    {4, 40, 30, 40, {{{-24, 0, 16, 30}, {0, 0, 40, 30}}}},
    {5, 40, 30, 40, {{{0, 0, 16, 30}}}},
    {6, 40, 30, 40, {{{24, 0, 40, 30}}}},
    {7, 40, 30, 40, {{{0, 0, 64, 30}, {0, 0, 16, 30}}}},
    {8, 40, 30, 40, {{{-24, 0, 40, 30}, {24, 0, 40, 30}}}},
    {9, 40, 30, 40, {{{-24, 0, 64, 30}, {12, 0, 28, 30}}}},
    {10, 40, 30, 40, {{{12, 0, 28, 30}, {0, 0, 40, 30}}}},
    {11, 40, 30, 40, {{{12, 0, 28, 30}}}},
    {12, 40, 30, 40, {{{0, 0, 9, 30}}, {{31, 0, 40, 30}}}},
    {13, 40, 30, 40, {{{0, 0, 9, 30}, {0, 0, 21, 30}}, {{31, 0, 40, 30}, {20, 0, 40, 30}}}},
    {16, 40, 30, 40, {{{0, 0, 16, 30}}, {{16, 0, 40, 30}, {16, 0, 18, 30}}}},
    {17, 40, 30, 40, {{{24, 0, 40, 30}}, {{0, 0, 24, 30}, {22, 0, 24, 30}}}},
    {18, 40, 30, 40, {{{0, 18, 40, 30}, {0, 0, 40, 30}}}},
    {19, 40, 30, 40, {{{0, 0, 40, 12}, {0, 0, 40, 30}}}},
    {20, 40, 30, 40, {{{0, 18, 40, 48}, {0, 0, 40, 30}}}},
    {21, 40, 30, 40, {{{0, -18, 40, 12}, {0, 0, 40, 30}}}},
    {22, 40, 30, 40, {{{0, 0, 40, 12}}}},
    {23, 40, 30, 40, {{{0, 18, 40, 30}}}},
    {24, 40, 30, 40, {{{0, 0, 40, 48}, {0, 0, 40, 12}}}},
    {25, 40, 30, 40, {{{0, -18, 40, 30}, {0, 18, 40, 30}}}},
    {26, 40, 30, 40, {{{0, -18, 40, 48}, {0, 9, 40, 21}}}},
    {27, 40, 30, 40, {{{0, 9, 40, 21}, {0, 0, 40, 30}}}},
    {28, 40, 30, 40, {{{0, 9, 40, 21}}}},
    {29, 40, 30, 40, {{{0, 0, 40, 7}}, {{0, 23, 40, 30}}}},
    {30, 40, 30, 40, {{{0, 0, 40, 7}, {0, 0, 40, 16}}, {{0, 23, 40, 30}, {0, 15, 40, 30}}}},
    {33, 40, 30, 40, {{{0, 0, 40, 12}}, {{0, 12, 40, 30}, {0, 12, 40, 13}}}},
    {34, 40, 30, 40, {{{0, 18, 40, 30}}, {{0, 0, 40, 18}, {0, 17, 40, 18}}}},
    {35, 40, 30, 40, {{{24, 18, 40, 30}, {0, 0, 40, 30}}}},
    {36, 40, 30, 40, {{{24, 0, 40, 12}, {0, 0, 40, 30}}}},
    {37, 40, 30, 40, {{{0, 0, 16, 12}, {0, 0, 40, 30}}}},
    {38, 40, 30, 40, {{{0, 18, 16, 30}, {0, 0, 40, 30}}}},
    {39, 40, 30, 40, {{{24, 18, 64, 48}, {0, 0, 40, 30}}}},
    {40, 40, 30, 40, {{{24, -18, 64, 12}, {0, 0, 40, 30}}}},
    {41, 40, 30, 40, {{{-24, -18, 16, 12}, {0, 0, 40, 30}}}},
    {42, 40, 30, 40, {{{-24, 18, 16, 48}, {0, 0, 40, 30}}}},
    {43, 40, 30, 40, {{{0, 0, 16, 12}}}},
    {44, 40, 30, 40, {{{0, 18, 16, 30}}}},
    {45, 40, 30, 40, {{{24, 18, 40, 30}}}},
    {46, 40, 30, 40, {{{24, 0, 40, 12}}}},
    {47, 40, 30, 40, {{{0, 0, 64, 48}, {0, 0, 16, 12}}}},
    {48, 40, 30, 40, {{{0, -18, 64, 30}, {0, 18, 16, 30}}}},
    {49, 40, 30, 40, {{{-24, -18, 40, 30}, {24, 18, 40, 30}}}},
    {50, 40, 30, 40, {{{-24, 0, 40, 48}, {24, 0, 40, 12}}}},
    {51, 40, 30, 40, {{{-24, -18, 64, 48}, {12, 9, 28, 21}}}},
    {52, 40, 30, 40, {{{12, 9, 28, 21}, {0, 0, 40, 30}}}},
    {53, 40, 30, 40, {{{12, 9, 28, 21}}}},
    {54, 40, 30, 40, {{{0, 0, 40, 6}}, {{0, 24, 40, 30}}, {{0, 0, 8, 30}}, {{32, 0, 40, 30}}}},
    {55, 40, 30, 40, {{{0, 0, 9, 7}}, {{0, 23, 9, 30}}, {{31, 23, 40, 30}}, {{31, 0, 40, 7}}}},
    {56, 40, 30, 40,
     {{{0, 0, 9, 7}, {0, 0, 21, 16}},
      {{0, 24, 9, 30}, {0, 16, 21, 30}},
      {{32, 24, 40, 30}, {21, 16, 40, 30}},
      {{32, 0, 40, 7}, {21, 0, 40, 16}}}},
    {57, 40, 30, 40,
     {{{-12, 0, 9, 16}, {0, 0, 21, 16}},
      {{19, -9, 40, 7}, {19, 0, 40, 16}},
      {{32, 14, 52, 30}, {21, 14, 40, 30}},
      {{0, 24, 21, 39}, {0, 16, 21, 30}}}},
};

// 30 x 40 at progress 70: ny 28, nx 21, hx 10, hy 14, cx 15, cy 20, rx 4, ry 6, mx 25, my 34;
// W div 20 = 1, H div 20 = 2.
const TStepCase kTallCases[] = {
    {9, 30, 40, 70, {{{-9, 0, 39, 40}, {4, 0, 25, 40}}}},
    {17, 30, 40, 70, {{{9, 0, 30, 40}}, {{0, 0, 9, 40}, {8, 0, 9, 40}}}},
    {26, 30, 40, 70, {{{0, -12, 30, 52}, {0, 6, 30, 34}}}},
    {30, 30, 40, 70, {{{0, 0, 30, 15}, {0, 0, 30, 21}}, {{0, 25, 30, 40}, {0, 20, 30, 40}}}},
    {33, 30, 40, 70, {{{0, 0, 30, 28}}, {{0, 28, 30, 40}, {0, 28, 30, 30}}}},
    {34, 30, 40, 70, {{{0, 12, 30, 40}}, {{0, 0, 30, 12}, {0, 10, 30, 12}}}},
    {39, 30, 40, 70, {{{9, 12, 39, 52}, {0, 0, 30, 40}}}},
    {48, 30, 40, 70, {{{0, -12, 39, 40}, {0, 12, 21, 40}}}},
    {51, 30, 40, 70, {{{-9, -12, 39, 52}, {4, 6, 25, 34}}}},
    {54, 30, 40, 70, {{{0, 0, 30, 14}}, {{0, 26, 30, 40}}, {{0, 0, 10, 40}}, {{20, 0, 30, 40}}}},
    {55, 30, 40, 70, {{{0, 0, 11, 15}}, {{0, 25, 11, 40}}, {{19, 25, 30, 40}}, {{19, 0, 30, 15}}}},
    {56, 30, 40, 70,
     {{{0, 0, 11, 15}, {0, 0, 16, 21}},
      {{0, 26, 11, 40}, {0, 21, 16, 40}},
      {{20, 26, 30, 40}, {16, 21, 30, 40}},
      {{20, 0, 30, 15}, {16, 0, 30, 21}}}},
    {57, 30, 40, 70,
     {{{-4, 0, 11, 21}, {0, 0, 16, 21}},
      {{14, -6, 30, 15}, {14, 0, 30, 21}},
      {{20, 19, 34, 40}, {16, 19, 30, 40}},
      {{0, 26, 16, 46}, {0, 21, 16, 40}}}},
};

// Progress 0 on 40 x 30 (nx = ny = hx = hy = 0, rx 20, ry 15): only the pieces before the final
// one are drawn. Several of them are not empty even then.
const TStepCase kStartCases[] = {
    {12, 40, 30, 0, {{{0, 0, 1, 30}}, {{39, 0, 40, 30}}}},  // the column x = 0; the last column is reported only
    {13, 40, 30, 0, {{{0, 0, 1, 30}, {0, 0, 21, 30}}, {{39, 0, 40, 30}, {20, 0, 40, 30}}}},
    {16, 40, 30, 0, {{{0, 0, 0, 30}}, {{0, 0, 40, 30}, {0, 0, 2, 30}}}},
    {29, 40, 30, 0, {{{0, 0, 40, 1}}, {{0, 29, 40, 30}}}},
    {30, 40, 30, 0, {{{0, 0, 40, 1}, {0, 0, 40, 16}}, {{0, 29, 40, 30}, {0, 15, 40, 30}}}},
    {54, 40, 30, 0, {{{0, 0, 40, 0}}, {{0, 30, 40, 30}}, {{0, 0, 0, 30}}, {{40, 0, 40, 30}}}},
    {55, 40, 30, 0, {{{0, 0, 1, 1}}, {{0, 29, 1, 30}}, {{39, 29, 40, 30}}, {{39, 0, 40, 1}}}},
    {56, 40, 30, 0,
     {{{0, 0, 1, 1}, {0, 0, 21, 16}},
      {{0, 30, 1, 30}, {0, 16, 21, 30}},
      {{40, 30, 40, 30}, {21, 16, 40, 30}},
      {{40, 0, 40, 1}, {21, 0, 40, 16}}}},
    {57, 40, 30, 0,
     {{{-20, 0, 1, 16}, {0, 0, 21, 16}},
      {{19, -15, 40, 1}, {19, 0, 40, 16}},
      {{40, 14, 60, 30}, {21, 14, 40, 30}},
      {{0, 30, 21, 45}, {0, 16, 21, 30}}}},
    // A single piece draws nothing at 0, though its destination may still be reported.
    {3, 40, 30, 0, {{{40, 0, 80, 30}, {0, 0, 40, 30}}}},
    {7, 40, 30, 0, {{{0, 0, 80, 30}, {0, 0, 0, 30}}}},
    {51, 40, 30, 0, {{{-40, -30, 80, 60}, {20, 15, 20, 15}}}},
};

// Unroll on 500 x 4 (and 4 x 500): at n = 50 the roll is 25 (n < 100), at 250 it is 50 (a tenth),
// at 450 it is 25 again ((500 - n) div 2, as 500 < 450 + 100).
const TStepCase kUnrollCases[] = {
    {14, 500, 4, 0, {{{0, 0, 0, 4}, {0, 0, 0, 4}, FlipX}, {{0, 0, 0, 4}}}},
    {14, 500, 4, 10, {{{50, 0, 75, 4}, {75, 0, 100, 4}, FlipX}, {{0, 0, 50, 4}}}},
    {14, 500, 4, 50, {{{250, 0, 300, 4}, {300, 0, 350, 4}, FlipX}, {{0, 0, 250, 4}}}},
    {14, 500, 4, 90, {{{450, 0, 475, 4}, {475, 0, 500, 4}, FlipX}, {{0, 0, 450, 4}}}},
    {15, 500, 4, 10, {{{425, 0, 450, 4}, {400, 0, 425, 4}, FlipX}, {{450, 0, 500, 4}}}},
    {15, 500, 4, 50, {{{200, 0, 250, 4}, {150, 0, 200, 4}, FlipX}, {{250, 0, 500, 4}}}},
    {31, 4, 500, 10, {{{0, 50, 4, 75}, {0, 75, 4, 100}, FlipY}, {{0, 0, 4, 50}}}},
    {31, 4, 500, 90, {{{0, 450, 4, 475}, {0, 475, 4, 500}, FlipY}, {{0, 0, 4, 450}}}},
    {32, 4, 500, 50, {{{0, 200, 4, 250}, {0, 150, 4, 200}, FlipY}, {{0, 250, 4, 500}}}},
    {32, 4, 500, 90, {{{0, 25, 4, 50}, {0, 0, 4, 25}, FlipY}, {{0, 50, 4, 500}}}},
};

TEST(RectEffects, EveryCodeDrawsItsPiecesOnAWidePicture)
{
    for (const TStepCase& c : kWideCases)
        RunCase(c);
}

TEST(RectEffects, PiecesOnATallPicture)
{
    for (const TStepCase& c : kTallCases)
        RunCase(c);
}

TEST(RectEffects, ProgressZeroDrawsOnlyTheIntermediatePieces)
{
    for (const TStepCase& c : kStartCases)
        RunCase(c);

    // No single-piece effect draws anything at 0.
    const Raster black(40, 30, 24);
    Raster picture = CoordinatePicture(40, 30);
    for (int code = 1; code <= 57; ++code) {
        if (code == 12 || code == 13 || (code >= 14 && code <= 17) || code == 29 || code == 30 ||
            (code >= 31 && code <= 34) || code >= 54)
            continue;
        Raster buffer(40, 30, 24);
        DrawEffectStep(nullptr, uint8_t(code), TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), 0, 0, 0, 4,
                       ERect{0, 0, 40, 30});
        EXPECT_TRUE(buffer == black) << "code " << code;
    }
}

TEST(RectEffects, UnrollShowsTheStripBeyondTheRollMirrored)
{
    for (const TStepCase& c : kUnrollCases)
        RunCase(c);

    // Unroll from left at nx = 50, roll 25: the mirrored copy of columns 75..99 covers 49..75, a
    // pixel wider than the roll on each side, so 75 keeps its own column and 50 takes 98; the final
    // piece then redraws 0..49 in place. Columns from 76 on are untouched.
    Raster picture = CoordinatePicture(500, 4);
    Raster buffer(500, 4, 24);
    DrawEffectStep(nullptr, 14, TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), 0, 0, 10, 4, ERect{});
    const std::vector<std::pair<int, int>> columns{{0, 0}, {49, 49}, {50, 98}, {51, 97}, {74, 76}, {75, 75}};
    for (const auto& [x, from] : columns)
        EXPECT_TRUE(SamePixel(buffer, x, 2, picture, from, 2)) << x;
    EXPECT_EQ(PixelAt(buffer, 76, 2)[2], 0);
}

TEST(RectEffects, MirrorStretchCutsTheSourceThenReversesTheDestination)
{
    // Source (6, 0, 12, 2) is cut to (6, 0, 10, 2) before stretching; the destination (2, 0, 5, 2)
    // becomes (6, 0, 1, 2), covering columns 1..5 with column 5 taking the first source column.
    Raster picture = CoordinatePicture(10, 2);
    Raster buffer(10, 2, 24);
    MirrorStretch(TEffectBitmap::Of(buffer), {2, 0, 5, 2}, TEffectBitmap::Of(picture), false, true, {6, 0, 12, 2});
    const int leftRight[] = {-1, 9, 8, 8, 7, 6, -1, -1, -1, -1};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 10; ++x) {
            if (leftRight[x] < 0)
                EXPECT_EQ(PixelAt(buffer, x, y)[2], 0) << x << ", " << y;
            else
                EXPECT_TRUE(SamePixel(buffer, x, y, picture, leftRight[x], y)) << x << ", " << y;
        }
    }

    // Top to bottom and both ways at once: (1, 1, 3, 3) becomes (1, 4, 3, 0) and (4, 4, 0, 0).
    Raster square = CoordinatePicture(5, 5);
    Raster flipped(5, 5, 24);
    MirrorStretch(TEffectBitmap::Of(flipped), {1, 1, 3, 3}, TEffectBitmap::Of(square), true, false, {0, -3, 2, 2});
    // Source rows cut to 0..1; destination rows 0..3 take rows 1, 1, 0, 0 (row 3 the first).
    const int topBottom[] = {1, 1, 0, 0, -1};
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool drawn = topBottom[y] >= 0 && x >= 1 && x < 3;
            if (drawn)
                EXPECT_TRUE(SamePixel(flipped, x, y, square, x - 1, topBottom[y])) << x << ", " << y;
            else
                EXPECT_EQ(PixelAt(flipped, x, y)[2], 0) << x << ", " << y;
        }
    }
    Raster both(5, 5, 24);
    MirrorStretch(TEffectBitmap::Of(both), {1, 1, 3, 3}, TEffectBitmap::Of(square), true, true, {1, 1, 5, 5});
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(SamePixel(both, x, y, square, 4 - x, 4 - y)) << x << ", " << y;
    }
    EXPECT_EQ(PixelAt(both, 4, 4)[2], 0);
}

TEST(RectEffects, ReportsAreMovedAndClippedButDrawingIsNot)
{
    Raster picture = CoordinatePicture(40, 30);
    const Raster blank(40, 30, 24);
    for (int code = 1; code <= 57; ++code) {
        Raster shown(40, 30, 24), hidden(40, 30, 24);
        TRecordingControl control, silent;
        DrawEffectStep(&control, uint8_t(code), TEffectBitmap::Of(picture), TEffectBitmap::Of(shown), 0, 0, 40, 4,
                       ERect{0, 0, 40, 30});
        // An empty clip rectangle: the preview's way of drawing without any report.
        DrawEffectStep(&silent, uint8_t(code), TEffectBitmap::Of(picture), TEffectBitmap::Of(hidden), 0, 0, 40, 4,
                       ERect{0, 0, 0, 0});
        EXPECT_TRUE(silent.Rects.empty()) << "code " << code;
        EXPECT_FALSE(hidden == blank) << "code " << code;
        EXPECT_TRUE(hidden == shown) << "code " << code;
    }

    // Each piece of Quarters Slide in to middle, moved by the buffer's position and cut only by the
    // clip rectangle, not by the picture.
    Raster buffer(40, 30, 24);
    TRecordingControl control;
    DrawEffectStep(&control, 57, TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), 100, 50, 40, 4,
                   ERect{90, 0, 1000, 78});
    const std::vector<ERect> expected{{90, 50, 109, 66}, {119, 41, 140, 57}, {132, 64, 152, 78}, {100, 74, 121, 78}};
    EXPECT_EQ(control.Rects, expected);
}

TEST(RectEffects, CodeZeroDrawsAtOnceAndCodesPastTheCatalogueDoNothing)
{
    Raster picture = CoordinatePicture(40, 30);
    for (int progress : {0, 40, 100}) {
        Raster buffer = FilledPicture(40, 30, 9, 8, 7);
        TRecordingControl control;
        DrawEffectStep(&control, 0, TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), 3, 2, uint8_t(progress), 4,
                       ERect{0, 0, 100, 100});
        EXPECT_TRUE(buffer == picture) << progress;
        EXPECT_EQ(control.Rects, (std::vector<ERect>{{3, 2, 43, 32}})) << progress;
    }
    const Raster before = FilledPicture(40, 30, 9, 8, 7);
    for (int code : {139, 140, 200, 255}) {
        for (int progress : {0, 40, 100}) {
            Raster buffer = before;
            TRecordingControl control;
            DrawEffectStep(&control, uint8_t(code), TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), 0, 0,
                           uint8_t(progress), 4, ERect{0, 0, 40, 30});
            EXPECT_TRUE(buffer == before) << code << " at " << progress;
            EXPECT_TRUE(control.Rects.empty()) << code << " at " << progress;
        }
    }
}

// Runs every code of the catalogue, not only the rectangle effects.
TEST(RectEffects, EveryCodeEndsOnTheNewPicture)
{
    TSeededRandom random(7);
    ScopedEffectRandom useRandom(random);
    std::vector<int> failed;
    for (const auto& [width, height] : {std::pair{40, 30}, std::pair{30, 40}}) {
        Raster picture = CoordinatePicture(width, height);
        for (int code = 0; code <= kEffectCount; ++code) {
            Raster buffer = FilledPicture(width, height, 9, 8, 7);
            DrawEffectStep(nullptr, uint8_t(code), TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), 0, 0, 100, 4,
                           ERect{0, 0, width, height});
            if (!(buffer == picture))
                failed.push_back(code);
        }
    }
    EXPECT_TRUE(failed.empty()) << testing::PrintToString(failed);
}

}  // namespace
