// The GIF encoder's optimisation passes and the palette optimisation.

#include "codecs/gif/GifImage.h"
#include "graphics/ColorReduction.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>

namespace vantoric {

namespace {

// Reorders `table` by how often `counts` says each entry is used, most used first, and drops the
// unused entries except those in `keep`. Returns old index -> new index (-1 for dropped).
std::vector<int> ReorderByUse(GifColorTable& table, const std::array<uint64_t, 256>& counts,
                              const std::array<bool, 256>& keep)
{
    // Each position starts as its own old index, so sorting these positions yields the new order
    // without touching the table until the end.
    std::vector<int> order(table.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps entries with equal counts in their old relative order. For example,
    // counts {0, 5, 5, 0} with entry 3 kept give the order 1, 2, 0, 3; entry 0 is dropped, and the
    // map is {-1, 0, 1, 2}.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return counts[size_t(a)] > counts[size_t(b)]; });
    std::vector<int> map(table.size(), -1);
    GifColorTable sorted;
    for (int old : order) {
        // Dropped entries keep -1 in the map, so callers must check for a negative result before
        // using it as an index.
        if (counts[size_t(old)] == 0 && !keep[size_t(old)])
            continue;
        map[size_t(old)] = int(sorted.size());
        sorted.push_back(table[size_t(old)]);
    }
    table = std::move(sorted);
    return map;
}

// Returns true for a frame with no pixels, because every index of an empty range fits.
bool IndicesFit(const TGIFFrame& f, size_t tableSize)
{
    return std::all_of(f.pixels.begin(), f.pixels.end(), [&](uint8_t i) { return i < tableSize; });
}

// Compares only the sums of the red, green and blue channels, so two colours with the same sum,
// such as qRgb(255, 0, 0) and qRgb(0, 255, 0), have distance 0.
int SumDistance(QRgb a, QRgb b)
{
    return std::abs((qRed(a) + qGreen(a) + qBlue(a)) - (qRed(b) + qGreen(b) + qBlue(b)));
}

}  // namespace

// The passes run in a fixed order: colour reduction, colour map reordering, the first cleanup,
// merging, cropping, then the second cleanup. Cropping and the second cleanup can remove frames,
// which is why the frame index is clamped afterwards.
void TGIFImage::Optimize(unsigned options, int reductionMethod, int ditherMode, int reductionBits)
{
    if (options & ooReduceColors) {
        // Method 0 is accepted here, and ReduceColors returns at once for it.
        if (reductionMethod < 0 || reductionMethod > 9)
            throw EInvalidGraphicOperation(QStringLiteral("Invalid reduction method"));
        ReduceColors(reductionMethod, ditherMode, reductionBits);
    }
    if (options & ooColorMap)
        OptimizeColorMap();
    if (options & ooCleanup)
        CleanupFirst();
    if (options & ooMerge)
        Merge();
    if (options & ooCrop)
        Crop();
    if (options & ooCleanup)
        CleanupSecond();
    // Frames may have been erased above, so the current frame index is pulled back into range.
    // With no frames left it becomes 0.
    frameIndex_ = std::min(frameIndex_, std::max(0, FrameCount() - 1));
    ResetCache();
    Changed();
}

void TGIFImage::OptimizeColorMap()
{
    // Reorders one colour table and remaps every pixel, transparent index and optional background
    // index that refers to it. Counts are kept per byte value, so tables larger than 256 entries
    // are left alone.
    auto optimise = [&](GifColorTable& table, const std::vector<TGIFFrame*>& users, int* background) {
        if (table.empty() || table.size() > 256)
            return;
        for (TGIFFrame* f : users)
            if (!IndicesFit(*f, table.size()))
                return;  // indices beyond the table: leave it as it is
        // All pixels are counted, so the map is non-negative for every index a pixel uses, and the
        // pixel remapping below never meets -1.
        std::array<uint64_t, 256> counts{};
        std::array<bool, 256> keep{};
        for (TGIFFrame* f : users) {
            for (uint8_t i : f->pixels)
                ++counts[i];
            // A transparent index names an entry even when no pixel uses it.
            if (const int t = f->TransparentIndex(); t >= 0 && size_t(t) < table.size())
                keep[size_t(t)] = true;
        }
        const std::vector<int> map = ReorderByUse(table, counts, keep);
        for (TGIFFrame* f : users) {
            for (uint8_t& i : f->pixels)
                i = uint8_t(map[i]);
            // The graphic control's transparent index is rewritten only when its entry survived.
            // Otherwise it keeps its old value.
            if (TGIFGraphicControlExtension* gce = f->GraphicControl();
                gce && size_t(gce->transparentIndex) < map.size() && map[size_t(gce->transparentIndex)] >= 0)
                gce->transparentIndex = map[size_t(gce->transparentIndex)];
        }
        // The background entry is not protected by keep. If it was dropped or was already out of
        // range, the background falls back to entry 0.
        if (background)
            *background = size_t(*background) < map.size() && map[size_t(*background)] >= 0 ? map[size_t(*background)] : 0;
    };

    // Frames without a local table draw with the global table, so they are the only users of that
    // table.
    std::vector<TGIFFrame*> globalUsers;
    for (auto& f : frames_)
        if (f->localColorTable.empty())
            globalUsers.push_back(f.get());
    // When no frame uses the global table, it and the background index stay as they are.
    if (!globalUsers.empty())
        optimise(globalColorTable_, globalUsers, &backgroundIndex_);
    for (auto& f : frames_)
        if (!f->localColorTable.empty())
            optimise(f->localColorTable, {f.get()}, nullptr);
    ResetCache();
}

// A transparent index that no pixel uses is cleared. A restoring disposal is then dropped when the
// next frame is opaque and covers the whole rectangle, since that frame overwrites the restored
// area anyway.
void TGIFImage::CleanupFirst()
{
    for (auto& f : frames_) {
        const int t = f->TransparentIndex();
        if (t >= 0 && std::find(f->pixels.begin(), f->pixels.end(), uint8_t(t)) == f->pixels.end())
            f->SetTransparentIndex(-1);
    }
    for (size_t i = 0; i + 1 < frames_.size(); ++i) {
        TGIFFrame& f = *frames_[i];
        const TGIFFrame& next = *frames_[i + 1];
        const int d = f.Disposal();
        if ((d == dmBackground || d == dmPrevious) && next.TransparentIndex() < 0 && next.Rect().contains(f.Rect()))
            f.SetDisposal(dmNone);
    }
}

// Each frame is compared with the nearest earlier frame that is not restored to the previous
// image, because that frame's pixels stay on screen. Opaque pixels that match the colour already
// shown become transparent. Walking from the last frame downward means the earlier frame is
// compared before its own pixels are changed.
void TGIFImage::Merge()
{
    for (int i = FrameCount() - 1; i >= 1; --i) {
        int j = i - 1;
        while (j >= 0 && Frame(j).Disposal() == dmPrevious)
            --j;
        if (j < 0 || Frame(j).Disposal() == dmBackground)
            continue;
        TGIFFrame& f = Frame(i);
        const TGIFFrame& earlier = Frame(j);
        const QRect overlap = f.Rect() & earlier.Rect();
        if (overlap.isEmpty())
            continue;
        const bool sameTable = f.localColorTable.empty() && earlier.localColorTable.empty();
        const GifColorTable& tf = ColorTableOf(i);
        const GifColorTable& te = ColorTableOf(j);
        const int earlierTransparent = earlier.TransparentIndex();
        int transparent = f.TransparentIndex();

        // Offsets into f.pixels, row-major within the frame's own rectangle.
        std::vector<size_t> same;
        for (int y = overlap.top(); y <= overlap.bottom(); ++y)
            for (int x = overlap.left(); x <= overlap.right(); ++x) {
                const int a = f.Pixel(x - f.left, y - f.top);
                const int b = earlier.Pixel(x - earlier.left, y - earlier.top);
                if (a == transparent || b == earlierTransparent)
                    continue;
                // When both frames use the global table, equal indices mean equal colours.
                // Otherwise the RGB values are compared with alpha ignored, and an index beyond
                // its table never matches.
                const bool equal = sameTable ? a == b
                                             : size_t(a) < tf.size() && size_t(b) < te.size() &&
                                                   (tf[size_t(a)] & 0xFFFFFF) == (te[size_t(b)] & 0xFFFFFF);
                if (equal)
                    same.push_back(size_t(y - f.top) * size_t(f.width) + size_t(x - f.left));
            }
        if (same.empty())
            continue;
        if (transparent < 0) {
            // A palette entry the frame does not use becomes its transparent colour; a table with room
            // gets one more entry.
            std::array<bool, 256> used{};
            for (uint8_t p : f.pixels)
                used[p] = true;
            // This may grow the global table, which every frame without a local table shares.
            GifColorTable& table = f.localColorTable.empty() ? globalColorTable_ : f.localColorTable;
            for (size_t k = 0; k < table.size() && k < 256; ++k)
                if (!used[k]) {
                    transparent = int(k);
                    break;
                }
            // For example, a table of 4 entries that are all used gets black appended as entry 4,
            // which becomes the transparent index.
            if (transparent < 0 && table.size() < 256) {
                transparent = int(table.size());
                table.push_back(qRgb(0, 0, 0));
            }
            // A full table of 256 used entries has no room for transparency, so this frame is left
            // unmerged.
            if (transparent < 0)
                continue;
            f.SetTransparentIndex(transparent);
        }
        for (size_t p : same)
            f.pixels[p] = uint8_t(transparent);
    }
}

// Shrinks each frame to the bounding box of its opaque pixels. Walking backward lets a frame be
// erased without shifting the frames not yet visited.
void TGIFImage::Crop()
{
    for (int i = FrameCount() - 1; i >= 0; --i) {
        TGIFFrame& f = Frame(i);
        const int t = f.TransparentIndex();
        // Restore-to-background clears the whole rectangle afterwards, so its size matters.
        if (t < 0 || f.Disposal() == dmBackground)
            continue;
        int x0 = f.width, y0 = f.height, x1 = -1, y1 = -1;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                if (f.Pixel(x, y) != t) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        // No opaque pixel was found, so the frame is entirely transparent.
        if (x1 < 0) {
            if (i > 0) {
                // The empty frame goes; its time is spent showing the frame before it.
                if (const int delay = f.Delay(); delay > 0) {
                    TGIFFrame& previous = Frame(i - 1);
                    // The combined delay is capped at 65535.
                    previous.SetDelay(std::min(65535, previous.Delay() + delay));
                }
                frames_.erase(frames_.begin() + i);
                continue;
            }
            // The first frame holds the animation's start time and its looping block: keep one pixel.
            x0 = x1 = y0 = y1 = 0;
        }
        // The opaque pixels already reach all four edges, so there is nothing to crop.
        if (x0 == 0 && y0 == 0 && x1 == f.width - 1 && y1 == f.height - 1)
            continue;
        // For example, a 10x10 frame whose opaque pixels span x 2..5 and y 3..7 becomes 4x5, and
        // its left and top grow by 2 and 3.
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        std::vector<uint8_t> cropped(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            std::memcpy(cropped.data() + size_t(y) * size_t(w), f.pixels.data() + size_t(y + y0) * size_t(f.width) + size_t(x0),
                        size_t(w));
        f.pixels = std::move(cropped);
        f.left += x0;
        f.top += y0;
        f.width = w;
        f.height = h;
    }
}

void TGIFImage::CleanupSecond()
{
    // The frame count is taken before any frame is erased below. Only frame 0 of a multi-frame
    // image keeps its looping block.
    const int count = FrameCount();
    auto dropUnwanted = [](std::vector<std::unique_ptr<TGIFExtension>>& list, bool keepLoop, bool single) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::unique_ptr<TGIFExtension>& e) {
                                      switch (e->Kind()) {
                                      case TGIFExtensionKind::Comment:
                                      case TGIFExtensionKind::PlainText:
                                      case TGIFExtensionKind::Application: return true;
                                      case TGIFExtensionKind::Loop: return !keepLoop;
                                      case TGIFExtensionKind::GraphicControl: {
                                          const auto& g = static_cast<const TGIFGraphicControlExtension&>(*e);
                                          // A graphic control is dropped only when it carries
                                          // nothing that matters: a zero delay (or any delay in a
                                          // single-frame image), no transparency, no user input,
                                          // and a disposal below restore-to-background.
                                          return (g.delay == 0 || single) && !g.transparent && !g.userInput &&
                                                 g.disposal < dmBackground;
                                      }
                                      default: return false;
                                      }
                                  }),
                   list.end());
    };
    for (int i = 0; i < count; ++i)
        dropUnwanted(Frame(i).extensions, i == 0 && count > 1, count == 1);
    dropUnwanted(trailing_, false, count == 1);
    // A frame is removed only if Empty() reports true and no extension is left on it.
    frames_.erase(std::remove_if(frames_.begin(), frames_.end(),
                                 [](const std::unique_ptr<TGIFFrame>& f) { return f->Empty() && f->extensions.empty(); }),
                  frames_.end());
}

// Stacks all frames vertically into one 24-bit raster, as wide as the widest frame, and reduces
// that raster once. Every frame then uses the resulting global palette, and local tables are
// discarded.
void TGIFImage::ReduceColors(int method, int ditherMode, int bits)
{
    if (method == 0 || frames_.empty())
        return;
    // All frames stacked into one picture share one reduced palette.
    int width = 0;
    int64_t height = 0;
    for (const auto& f : frames_) {
        width = std::max(width, f->width);
        height += f->height;
    }
    // The summed height is clamped to INT32_MAX before being passed as an int.
    Raster stacked(width, int(std::min<int64_t>(height, INT32_MAX)), 24);
    int row = 0;
    for (int i = 0; i < FrameCount(); ++i) {
        const TGIFFrame& f = Frame(i);
        const GifColorTable& table = ColorTableOf(i);
        for (int y = 0; y < f.height; ++y, ++row) {
            uint8_t* d = stacked.ScanLine(row);
            for (int x = 0; x < f.width; ++x, d += 3) {
                const int p = f.Pixel(x, y);
                const QRgb c = size_t(p) < table.size() ? table[size_t(p)] : qRgb(0, 0, 0);
                // Stacked rows are written in blue, green, red byte order. Indices beyond the
                // table read as black.
                d[0] = uint8_t(qBlue(c));
                d[1] = uint8_t(qGreen(c));
                d[2] = uint8_t(qRed(c));
            }
        }
    }
    Raster reduced = ReduceToPalette(stacked, method, ditherMode, globalColorTable_, bits);
    // Anything other than an 8-bit result with a palette is reported as an invalid reduction
    // method.
    if (reduced.IsEmpty() || reduced.BitCount() != 8 || reduced.Palette().empty())
        throw EInvalidGraphicOperation(QStringLiteral("Invalid reduction method"));
    GifColorTable palette = reduced.Palette();
    if (palette.size() > 256)
        palette.resize(256);

    const bool anyTransparent = Transparent();
    int transparentIndex = -1;
    // One entry is reserved for transparency. It is appended when there is room. If all 256
    // entries are used, entry 255 is reused and its colour is given up.
    if (anyTransparent) {
        if (palette.size() < 256) {
            transparentIndex = int(palette.size());
            palette.push_back(qRgb(0, 0, 0));
        } else {
            transparentIndex = 255;
        }
    }
    row = 0;
    for (int i = 0; i < FrameCount(); ++i) {
        TGIFFrame& f = Frame(i);
        const int t = f.TransparentIndex();
        for (int y = 0; y < f.height; ++y, ++row) {
            const uint8_t* s = reduced.ScanLine(row);
            for (int x = 0; x < f.width; ++x) {
                // The frame's old pixel is read before SetPixel overwrites the same position, so
                // its original transparent test still holds.
                int p = s[x];
                if (t >= 0 && f.Pixel(x, y) == t) {
                    p = transparentIndex;
                } else if (p == transparentIndex) {
                    // The transparent entry took the place of a colour: use the nearest other one.
                    int best = 0, bestDistance = INT32_MAX;
                    // Nearest by the sum of absolute channel differences, searched only among
                    // entries below the transparent index. This branch can be reached only when
                    // entry 255 was reused, since an appended entry lies beyond every index the
                    // reduction produced.
                    for (int k = 0; k < transparentIndex; ++k) {
                        const QRgb a = palette[size_t(k)], b = reduced.Palette()[size_t(p)];
                        const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                        if (d < bestDistance)
                            best = k, bestDistance = d;
                    }
                    p = best;
                }
                f.SetPixel(x, y, p);
            }
        }
        // Frames that had no transparent index keep none.
        f.localColorTable.clear();
        if (t >= 0)
            f.SetTransparentIndex(transparentIndex);
    }
    globalColorTable_ = std::move(palette);
    if (size_t(backgroundIndex_) >= globalColorTable_.size())
        backgroundIndex_ = 0;
}

// Merges the global table and every local table into one global palette. Colours are ordered by
// how many non-transparent pixels use them, unused colours are dropped, and colours that do not
// fit are mapped to the nearest kept one.
void TGIFImage::OptimizePalette()
{
    if (frames_.empty())
        return;
    // One list of colours with their counts, in order of first appearance: the global table, then
    // each frame's own table.
    std::vector<QRgb> colours;
    std::vector<uint64_t> counts;
    std::map<QRgb, size_t> position;
    auto enter = [&](QRgb c) {
        // Alpha is forced to opaque, so entries that differ only in alpha count as one colour.
        c |= 0xFF000000u;
        auto [it, added] = position.emplace(c, colours.size());
        if (added) {
            colours.push_back(c);
            counts.push_back(0);
        }
        return it->second;
    };
    for (QRgb c : globalColorTable_)
        enter(c);
    bool anyTransparent = false;
    auto colourOf = [&](const GifColorTable& table, int p) {
        return size_t(p) < table.size() ? table[size_t(p)] : qRgb(0, 0, 0);
    };
    for (int i = 0; i < FrameCount(); ++i) {
        const TGIFFrame& f = Frame(i);
        for (QRgb c : f.localColorTable)
            enter(c);
        const GifColorTable& table = ColorTableOf(i);
        const int t = f.TransparentIndex();
        anyTransparent = anyTransparent || t >= 0;
        std::array<uint64_t, 256> use{};
        for (uint8_t p : f.pixels)
            ++use[p];
        // Pixels equal to the frame's transparent index are not counted, so a colour used only for
        // transparency gets no place in the palette.
        for (int p = 0; p < 256; ++p)
            if (use[size_t(p)] && p != t)
                counts[enter(colourOf(table, p))] += use[size_t(p)];
    }

    std::vector<size_t> order(colours.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return counts[a] > counts[b]; });
    // One slot is left free for the shared transparent entry when any frame is transparent.
    const size_t room = anyTransparent ? 255 : 256;
    GifColorTable kept;
    std::map<QRgb, int> newIndex;
    for (size_t k : order) {
        // The order is sorted by count, so the first zero count means every remaining colour is
        // unused too.
        if (kept.size() == room || counts[k] == 0)
            break;
        newIndex[colours[k]] = int(kept.size());
        kept.push_back(colours[k]);
    }
    const size_t colourCount = kept.size();  // the transparent entry after them is never a match
    // Returns the exact index if the colour was kept. Otherwise it returns the nearest kept colour
    // by SumDistance, or 0 when no colours were kept.
    auto indexOf = [&](QRgb c) {
        c |= 0xFF000000u;
        if (auto it = newIndex.find(c); it != newIndex.end())
            return it->second;
        int best = 0, bestDistance = INT32_MAX;
        for (size_t k = 0; k < colourCount; ++k)
            if (const int d = SumDistance(kept[k], c); d < bestDistance)
                best = int(k), bestDistance = d;
        return best;
    };
    int transparentIndex = -1;
    if (anyTransparent) {
        transparentIndex = int(kept.size());
        kept.push_back(qRgb(0, 0, 0));
    }
    // With no pixels at all the palette would be empty, so a single black entry is added.
    if (kept.empty())
        kept.push_back(qRgb(0, 0, 0));

    for (int i = 0; i < FrameCount(); ++i) {
        TGIFFrame& f = Frame(i);
        const GifColorTable& table = ColorTableOf(i);
        const int t = f.TransparentIndex();
        // All 256 possible indices are mapped up front, so pixels beyond the frame's table map
        // through colourOf's black.
        std::array<int, 256> map{};
        for (int p = 0; p < 256; ++p)
            map[size_t(p)] = p == t ? transparentIndex : indexOf(colourOf(table, p));
        for (uint8_t& p : f.pixels)
            p = uint8_t(map[p]);
        if (t >= 0)
            f.SetTransparentIndex(transparentIndex);
    }
    // The background colour is read before the tables are replaced. indexOf must run before kept
    // is moved, because it reads kept.
    const QRgb background = colourOf(globalColorTable_, backgroundIndex_);
    for (auto& f : frames_)
        f->localColorTable.clear();
    backgroundIndex_ = globalColorTable_.empty() ? 0 : indexOf(background);
    globalColorTable_ = std::move(kept);
    ResetCache();
    Changed();
}

}  // namespace vantoric
