// The effects that draw into the buffer themselves: Fade and Pivot against plain per-pixel
// formulas, and the lines and blocks of Shutters, Lattice and Diagonal blocks, worked out by hand,
// with what each step reports.

#include "effects/SelfDrawingSteps.h"

#include "support/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <ostream>
#include <random>
#include <set>
#include <vector>

namespace vantoric {

// Readable rectangles in failure messages (internal, so that other test files may have their own).
static void PrintTo(const ERect& r, std::ostream* os)
{
    *os << "{" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << "}";
}

}  // namespace vantoric

using namespace vantoric;
using namespace vantoric::test;

namespace {


bool SameRaster(const Raster& a, const Raster& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0)
            return false;
    }
    return true;
}

// Every byte of a picture drawn from a fixed sequence.
Raster NoisePicture(int width, int height, uint32_t seed)
{
    Raster r(width, height, 24);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = r.ScanLine(y);
        for (int i = 0; i < width * 3; ++i)
            p[i] = uint8_t(random());
    }
    return r;
}

// One call of DrawEffectStep on whole rasters, reporting into control with the picture moved by
// (x, y) and clamped to clip.
void Step(uint8_t code, Raster& picture, Raster& buffer, int progress, TEffectControl* control = nullptr,
          ERect clip = {}, uint16_t x = 0, uint16_t y = 0, int step = 4)
{
    if (clip.IsEmpty())
        clip = {0, 0, picture.Width(), picture.Height()};
    DrawEffectStep(control, code, TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), x, y, uint8_t(progress),
                   uint8_t(step), clip);
}

// The blend as written: each product divided by 100 on its own, truncated.
uint8_t ReferenceBlend(int buffer, int picture, int progress)
{
    return uint8_t(buffer * (100 - progress) / 100 + picture * progress / 100);
}

// The pivot as written, pixel by pixel.
void ReferencePivot(Raster& buffer, const Raster& picture, int px, int py, double theta)
{
    const double s = std::sin(theta), c = std::cos(theta);
    for (int y = 0; y < buffer.Height(); ++y) {
        for (int x = 0; x < buffer.Width(); ++x) {
            const int dx = x - px, dy = y - py;
            const int sx = px + int(std::nearbyint(c * dx - s * dy));
            const int sy = py + int(std::nearbyint(s * dx + c * dy));
            if (sx >= 0 && sx < picture.Width() && sy >= 0 && sy < picture.Height())
                std::memcpy(buffer.ScanLine(y) + x * 3, PixelAt(picture, sx, sy), 3);
        }
    }
}

std::vector<ERect> Columns(const std::vector<int>& xs, int height)
{
    std::vector<ERect> rects;
    for (int x : xs)
        rects.push_back({x, 0, x + 1, height});
    return rects;
}

std::vector<ERect> Rows(const std::vector<int>& ys, int width)
{
    std::vector<ERect> rects;
    for (int y : ys)
        rects.push_back({0, y, width, y + 1});
    return rects;
}

Mask MaskOfRects(int width, int height, const std::vector<ERect>& rects)
{
    return MaskOf(width, height, [&](int x, int y) {
        for (const ERect& r : rects) {
            if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
                return true;
        }
        return false;
    });
}

const uint8_t kSelfDrawingCodes[] = {118, 119, 120, 121, 122, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138};

}  // namespace

// ---- Fade ----------------------------------------------------------------------------------------

TEST(FadeEffect, BlackToWhiteGivesTenThenTwentyNine)
{
    // 37 pixels: 111 bytes a row, so whole 16-byte blocks and a tail of single bytes.
    Raster picture = FilledPicture(37, 3, 255, 255, 255);
    Raster buffer(37, 3, 24);
    TRecordingControl control;
    for (const auto& [progress, expected] : {std::pair{4, 10}, std::pair{8, 29}}) {
        Step(118, picture, buffer, progress, &control);
        for (int y = 0; y < 3; ++y) {
            for (int i = 0; i < 37 * 3; ++i)
                ASSERT_EQ(buffer.ScanLine(y)[i], expected) << "progress " << progress << " byte " << i;
        }
    }
    // The blend itself reports nothing; each step reports the whole picture once.
    EXPECT_EQ(control.Rects, (std::vector<ERect>{{0, 0, 37, 3}, {0, 0, 37, 3}}));
}

TEST(FadeEffect, EveryByteAndProgressAsTheFormula)
{
    // Buffer byte and new byte run through every pair of values (256 x 256 pixels), at every
    // progress: the blend's integer arithmetic is checked for the whole range it is used on.
    Raster picture(256, 256, 24), start(256, 256, 24);
    for (int y = 0; y < 256; ++y) {
        for (int i = 0; i < 256 * 3; ++i) {
            start.ScanLine(y)[i] = uint8_t(i / 3);
            picture.ScanLine(y)[i] = uint8_t(y);
        }
    }
    for (int progress = 0; progress <= 100; ++progress) {
        Raster buffer = start;
        BlendStep(TEffectBitmap::Of(buffer), TEffectBitmap::Of(picture), progress);
        for (int y = 0; y < 256; ++y) {
            for (int i = 0; i < 256 * 3; ++i)
                ASSERT_EQ(buffer.ScanLine(y)[i], ReferenceBlend(i / 3, y, progress))
                    << "buffer " << i / 3 << " new " << y << " progress " << progress;
        }
    }
}

TEST(FadeEffect, StepsCompoundOnWhatTheBufferHolds)
{
    Raster picture = NoisePicture(29, 7, 1), buffer = NoisePicture(29, 7, 2);
    Raster expected = buffer;
    for (int progress = 0; progress < 100; progress += 4) {
        Step(118, picture, buffer, progress);
        for (int y = 0; y < 7; ++y) {
            for (int i = 0; i < 29 * 3; ++i)
                expected.ScanLine(y)[i] = ReferenceBlend(expected.ScanLine(y)[i], picture.ScanLine(y)[i], progress);
        }
        ASSERT_TRUE(SameRaster(buffer, expected)) << "progress " << progress;
    }
    EXPECT_FALSE(SameRaster(buffer, picture));  // only the last step's full drawing finishes it
    Step(118, picture, buffer, 100);
    EXPECT_TRUE(SameRaster(buffer, picture));
}

// ---- Pivot ---------------------------------------------------------------------------------------

TEST(PivotEffect, MatchesThePerPixelFormulaAtEveryAngleAndPivot)
{
    // Odd sizes, a single column and a flat strip; pivots just outside each corner, far outside
    // and inside the picture; angles in every quadrant, so the source moves both ways along a row.
    // At asin(0.5) the sine is exactly 0.5, so along the row and the column of a pivot inside the
    // picture every other pixel falls halfway between two sources: ties go to the even one.
    const double sixth = std::asin(0.5);
    ASSERT_EQ(std::sin(sixth), 0.5);
    const std::pair<int, int> sizes[] = {{23, 17}, {1, 9}, {40, 3}};
    const double angles[] = {0.0, 0.1, sixth, 0.7853981633974483, 1.3, std::numbers::pi / 2, 2.5, 3.6, -0.7, 5.9};
    for (const auto& [w, h] : sizes) {
        const Raster picture = CoordinatePicture(w, h);
        const Raster start = FilledPicture(w, h, 0, 0, 0);
        const std::pair<int, int> pivots[] = {{-1, -1}, {-1, h}, {w, -1}, {w, h}, {-9, 2 * h + 3}, {w / 2, h / 3}};
        for (const auto& [px, py] : pivots) {
            for (double theta : angles) {
                Raster expected = start, buffer = start;
                ReferencePivot(expected, picture, px, py, theta);
                Raster source = picture;
                PivotStep(TEffectBitmap::Of(buffer), TEffectBitmap::Of(source), px, py, theta);
                ASSERT_TRUE(SameRaster(buffer, expected))
                    << w << " x " << h << " pivot (" << px << ", " << py << ") theta " << theta;
            }
        }
    }
}

TEST(PivotEffect, CodesTurnAboutTheirCornersThroughATransition)
{
    // Every step of codes 119..122 as the formula with its pivot and theta = (100 - progress) pi / 200;
    // the picture is complete only after the last step.
    const int w = 31, h = 19;
    Raster picture = CoordinatePicture(w, h);
    const std::pair<int, int> pivots[] = {{-1, -1}, {-1, h}, {w, -1}, {w, h}};
    for (int i = 0; i < 4; ++i) {
        const uint8_t code = uint8_t(119 + i);
        Raster buffer(w, h, 24), expected(w, h, 24);
        for (int progress = 0; progress < 100; progress += 4) {
            Step(code, picture, buffer, progress);
            ReferencePivot(expected, picture, pivots[i].first, pivots[i].second,
                           (100 - progress) * std::numbers::pi / 200);
            ASSERT_TRUE(SameRaster(buffer, expected)) << "code " << int(code) << " progress " << progress;
        }
        EXPECT_FALSE(SameRaster(buffer, picture)) << int(code);
        Step(code, picture, buffer, 100);
        EXPECT_TRUE(SameRaster(buffer, picture)) << int(code);
    }
}

// ---- Shutters ------------------------------------------------------------------------------------

TEST(ShutterEffect, WidePictureHasSlatsOfFiftyAndOffsetsMovingByTwo)
{
    Raster picture = CoordinatePicture(2000, 3);
    Raster buffer(2000, 3, 24);
    for (int progress = 0; progress < 100; progress += 4) {
        TRecordingControl control;
        Step(128, picture, buffer, progress, &control);  // vertical slats, all left to right
        std::vector<int> lines;
        for (int slat = 0; slat < 40; ++slat)
            lines.push_back(slat * 50 + progress / 2);
        std::vector<ERect> expected = Columns(lines, 3);
        expected.push_back({0, 0, 2000, 3});
        ASSERT_EQ(control.Rects, expected) << "progress " << progress;
    }
    // Offsets 0, 2, ..., 48: every other column of each slat is still missing.
    EXPECT_EQ(MatchMask(buffer, picture), MaskOf(2000, 3, [](int x, int) { return x % 50 % 2 == 0; }));
}

TEST(ShutterEffect, EachCodeCopiesItsLinesInItsDirections)
{
    // 42 x 26: slats of 4 (the least), ten across with 2 columns left over, six down with 2 rows
    // left over. At progress 25 the offset is 1: forward slats copy line 1 of each, backward ones
    // line 3; flags 4..7 alternate from slat to slat.
    const int w = 42, h = 26;
    struct Case {
        uint8_t code;
        bool vertical;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {128, true, {1, 5, 9, 13, 17, 21, 25, 29, 33, 37}},
        {129, true, {3, 7, 11, 15, 19, 23, 27, 31, 35, 39}},
        {130, false, {1, 5, 9, 13, 17, 21}},
        {131, false, {3, 7, 11, 15, 19, 23}},
        {132, false, {1, 7, 9, 15, 17, 23}},
        {133, false, {3, 5, 11, 13, 19, 21}},
        {134, true, {1, 7, 9, 15, 17, 23, 25, 31, 33, 39}},
        {135, true, {3, 5, 11, 13, 19, 21, 27, 29, 35, 37}},
    };
    Raster picture = CoordinatePicture(w, h);
    for (const Case& c : cases) {
        Raster buffer(w, h, 24);
        TRecordingControl control;
        Step(c.code, picture, buffer, 25, &control);
        std::vector<ERect> lines = c.vertical ? Columns(c.lines, h) : Rows(c.lines, w);
        EXPECT_EQ(MatchMask(buffer, picture), MaskOfRects(w, h, lines)) << int(c.code);
        lines.push_back({0, 0, w, h});
        EXPECT_EQ(control.Rects, lines) << int(c.code);
    }
}

TEST(ShutterEffect, OfTheRemainderOnlyItsFirstLineIsEverReached)
{
    // 42 x 26 as above: columns 40, 41 and rows 24, 25 lie past the last whole slat.
    const int w = 42, h = 26;
    Raster picture = CoordinatePicture(w, h);
    for (uint8_t code = 128; code <= 135; ++code) {
        Raster buffer(w, h, 24);
        for (int progress = 0; progress < 100; progress += 4)
            Step(code, picture, buffer, progress);
        const Mask drawn = MatchMask(buffer, picture);
        const bool vertical = code == 128 || code == 129 || code == 134 || code == 135;
        for (int i = 0; i < (vertical ? h : w); ++i) {
            EXPECT_FALSE(vertical ? drawn[size_t(i)][41] : drawn[25][size_t(i)]) << int(code);
        }
        // A backward slat at offset 0 (progress 0) copies the first line after its slat.
        if (code == 129) {
            EXPECT_TRUE(drawn[0][40]);
        }
        if (code == 131) {
            EXPECT_TRUE(drawn[24][0]);
        }
    }
}

// ---- Lattice -------------------------------------------------------------------------------------

TEST(LatticeEffect, ProgressZeroDrawsTheNinesAndReportsEachLine)
{
    const int w = 35, h = 22;
    Raster picture = CoordinatePicture(w, h);
    Raster buffer(w, h, 24);
    TRecordingControl control;
    Step(136, picture, buffer, 0, &control);
    EXPECT_EQ(MatchMask(buffer, picture),
              MaskOf(w, h, [](int x, int y) { return x == 9 || x == 19 || x == 29 || y == 9 || y == 19; }));
    // Column and row -1 and row 29 lie outside the picture and clamp to nothing.
    EXPECT_EQ(control.Rects, (std::vector<ERect>{{9, 0, 10, h},
                                                  {0, 9, w, 10},
                                                  {19, 0, 20, h},
                                                  {0, 19, w, 20},
                                                  {29, 0, 30, h},
                                                  {0, 0, w, h}}));
}

TEST(LatticeEffect, ResidueFollowsProgress)
{
    const int w = 35, h = 22;
    Raster picture = CoordinatePicture(w, h);
    for (const auto& [progress, residue] :
         {std::pair{4, 9}, std::pair{8, 0}, std::pair{48, 4}, std::pair{72, 6}, std::pair{96, 9}}) {
        Raster buffer(w, h, 24);
        Step(136, picture, buffer, progress);
        EXPECT_EQ(MatchMask(buffer, picture),
                  MaskOf(w, h, [r = residue](int x, int y) { return x % 10 == r || y % 10 == r; }))
            << "progress " << progress;
    }
}

// ---- Diagonal blocks -----------------------------------------------------------------------------

TEST(DiagonalBlockEffect, FirstStepDrawsDiagonalsZeroAndOne)
{
    // 60 x 36: ten blocks across, six down, 15 diagonals; progress 0 with step 4 draws diagonals 0
    // and 1. Diagonal 0 is a single block just past the grid, drawn as far as it lies in the picture
    // (here nowhere). Reported with the picture at (10, 10) in a large clip, so the blocks outside the
    // picture show as well.
    const int w = 60, h = 36;
    Raster picture = CoordinatePicture(w, h);
    const ERect clip{0, 0, 200, 200};
    struct Case {
        uint8_t code;
        ERect visible;
        std::vector<ERect> reported;
    };
    const Case cases[] = {
        {137, {0, 0, 6, 6}, {{70, 40, 76, 46}, {10, 10, 16, 16}, {10, 10, 70, 46}}},
        {138, {54, 0, 60, 6}, {{4, 40, 10, 46}, {64, 10, 70, 16}, {10, 10, 70, 46}}},
    };
    for (const Case& c : cases) {
        Raster buffer(w, h, 24);
        TRecordingControl control;
        Step(c.code, picture, buffer, 0, &control, clip, 10, 10);
        EXPECT_EQ(MatchMask(buffer, picture), MaskOfRects(w, h, {c.visible})) << int(c.code);
        EXPECT_EQ(control.Rects, c.reported) << int(c.code);
    }
}

TEST(DiagonalBlockEffect, PastTheMiddleOfAnOddGridTheWalkStartsARowEarly)
{
    // 66 x 36: 11 x 6 blocks, 16 diagonals, an odd sum. Progress 64 draws diagonals 10 and 11,
    // both past (11 + 6) / 2 + 1, so each walk starts at k - 1 on a block beyond the grid's edge.
    const int w = 66, h = 36;
    Raster picture = CoordinatePicture(w, h);
    Raster buffer(w, h, 24);
    TRecordingControl control;
    Step(137, picture, buffer, 64, &control, {-100, -100, 200, 200});
    const std::vector<ERect> blocks = {
        // diagonal 10, from the bottom right: (j, k) = (10, 0), (9, 1), ..., (4, 6)
        {6, 36, 12, 42}, {12, 30, 18, 36}, {18, 24, 24, 30}, {24, 18, 30, 24}, {30, 12, 36, 18}, {36, 6, 42, 12},
        {42, 0, 48, 6},
        // diagonal 11, from the top left: (11, 0), (10, 1), ..., (5, 6)
        {60, -6, 66, 0}, {54, 0, 60, 6}, {48, 6, 54, 12}, {42, 12, 48, 18}, {36, 18, 42, 24}, {30, 24, 36, 30},
        {24, 30, 30, 36}};
    std::vector<ERect> reported = blocks;
    reported.push_back({0, 0, w, h});
    EXPECT_EQ(control.Rects, reported);
    EXPECT_EQ(MatchMask(buffer, picture), MaskOfRects(w, h, blocks));
}

TEST(DiagonalBlockEffect, NarrowPictureHasNoWholeBlock)
{
    // 5 x 12: no whole block column, two rows of blocks; the steps reach only the partial blocks of
    // the lower row (or blocks wholly outside), and the upper rows wait for the final drawing.
    const int w = 5, h = 12;
    Raster picture = CoordinatePicture(w, h);
    for (uint8_t code : {uint8_t(137), uint8_t(138)}) {
        Raster buffer(w, h, 24);
        for (int progress = 0; progress < 100; progress += 4)
            Step(code, picture, buffer, progress);
        EXPECT_EQ(MatchMask(buffer, picture), MaskOf(w, h, [](int, int y) { return y >= 6; })) << int(code);
        Step(code, picture, buffer, 100);
        EXPECT_TRUE(SameRaster(buffer, picture)) << int(code);
    }
}

// ---- All codes -----------------------------------------------------------------------------------

TEST(SelfDrawingEffects, EveryTransitionEndsOnTheNewPicture)
{
    for (uint8_t code : kSelfDrawingCodes) {
        Raster picture = CoordinatePicture(47, 29);
        Raster buffer = FilledPicture(47, 29, 3, 2, 1);
        const Raster background = buffer;
        Step(code, picture, buffer, 48);
        EXPECT_FALSE(SameRaster(buffer, background)) << "code " << int(code) << " drew nothing halfway";
        RunTransition(code, picture, buffer);
        EXPECT_TRUE(SameRaster(buffer, picture)) << "code " << int(code);
    }
}
