#pragma once
// Transition effects: 138 ways of bringing a work picture one step closer to an incoming picture.
// The unit knows nothing of files, timers or windows. A caller fills the work picture (the buffer)
// once with a background, then calls DrawEffectStep with progress 0, step, 2 step, ... up to 100,
// letting its window repaint the reported rectangles between two calls. Nothing survives between
// calls but the buffer's pixels, so a caller may stop after any call.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

class QImage;

namespace vantoric {

class Raster;

// A rectangle in pixels, right and bottom exclusive. It may be empty, reversed or lie partly or
// wholly outside the picture; every drawing operation clips.
struct ERect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const ERect&) const = default;
};

// A 24-bit picture the effects address row by row: three bytes a pixel, rows top-down. A view:
// it owns nothing, and the byte order of a pixel does not matter to any effect.
struct TEffectBitmap {
    uint8_t* Bits = nullptr;
    int Width = 0;
    int Height = 0;
    ptrdiff_t Stride = 0;

    uint8_t* Row(int y) const { return Bits + ptrdiff_t(y) * Stride; }
    bool IsEmpty() const { return Width <= 0 || Height <= 0; }

    // Views of a 24-bit raster and of a QImage in Format_RGB888 or Format_BGR888; anything else
    // throws EInvalidGraphicOperation. The view is valid while the picture is neither resized
    // nor destroyed (a QImage must not be shared, or writing detaches it: call bits() first).
    static TEffectBitmap Of(Raster& raster);
    static TEffectBitmap Of(QImage& image);
};

// The window that shows the buffer: only told which of its rectangles changed (repaint them
// from the buffer, without erasing the background first).
class TEffectControl {
public:
    virtual ~TEffectControl() = default;
    virtual void InvalidateRect(const ERect& rect) = 0;
};

// The pseudo-random numbers of the random effects and of the slide show's choice of effect.
class TEffectRandom {
public:
    virtual ~TEffectRandom() = default;
    // A uniform integer 0 <= r < n; 0 when n <= 0.
    virtual int Random(int n) = 0;
};

// The program's generator: a Mersenne twister with an unbiased reduction to the range, so one
// seed gives one sequence on every machine.
class TSeededRandom final : public TEffectRandom {
public:
    explicit TSeededRandom(uint32_t seed = 5489u) : engine_(seed) {}
    void Seed(uint32_t seed) { engine_.seed(seed); }
    int Random(int n) override;

private:
    std::mt19937 engine_;
};

// The one generator every effect and the slide show draw from. Seed it at the start of a show.
TEffectRandom& EffectRandom();
void SeedEffectRandom(uint32_t seed);

// Puts another generator in place of the program's one for as long as it lives (tests fix a
// sequence with it).
class ScopedEffectRandom {
public:
    explicit ScopedEffectRandom(TEffectRandom& random);
    ~ScopedEffectRandom();
    ScopedEffectRandom(const ScopedEffectRandom&) = delete;
    ScopedEffectRandom& operator=(const ScopedEffectRandom&) = delete;

private:
    TEffectRandom* previous_;
};

// One step of the effect with the given code (effect number + 1; 0 shows the new picture at once,
// codes above 138 do nothing). NewImage and Buffer are the same size; Buffer is changed in place.
// (x, y) is Buffer's top-left pixel in the control's client area; every reported rectangle is
// moved by it and clamped to clipRect (all zero: nothing is reported). control may be null.
void DrawEffectStep(TEffectControl* control, uint8_t code, const TEffectBitmap& newImage, const TEffectBitmap& buffer,
                    uint16_t x, uint16_t y, uint8_t progress, uint8_t step, const ERect& clipRect);

// Reports r, moved by (x, y) and clamped to clipRect, unless the result is empty.
void InvalidateClipped(TEffectControl* control, uint16_t x, uint16_t y, const ERect& clipRect, ERect r);

// The catalogue.
constexpr int kEffectCount = 138;
// The stored selection: effect n is selected when bit (n mod 32) of word (n div 32) is set.
using TEffectSet = std::array<uint32_t, 5>;
constexpr TEffectSet kAllEffects{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

bool IsEffectSelected(const TEffectSet& set, int number);
void SelectEffect(TEffectSet& set, int number, bool selected);
// The selected effect numbers 0..137 in ascending order (bits 138..159 belong to no effect).
std::vector<int> SelectedEffects(const TEffectSet& set);

// The effects' names and their groups in the order the options dialog shows them.
struct TEffectGroup {
    QString Name;
    std::vector<int> Members;  // effect numbers in tree order
};
const std::vector<TEffectGroup>& EffectGroups();
// The name of effect number n (0..137); empty for any other number.
QString EffectName(int number);

}  // namespace vantoric
