/*
 * Reduces a raster to an 8-bit paletted one. ReduceToPalette converts the source to 24 bits and
 * fills a ColorTable from a fixed palette, a given one, or an octree quantizer that merges its
 * deepest nodes until the colour count fits. It then walks the rows in serpentine order and maps
 * each pixel to a table index through a lookup. Depending on the dither mode, the walker either
 * maps each pixel alone or first adds error carried from earlier pixels and then passes the new
 * error onward.
 */
#include "graphics/ColorReduction.h"

#include "graphics/Transforms.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vantoric {

namespace {

// Twenty red, green, blue triples; the first ten and the last ten sit at the two ends of the
// halftone palette and of the method 8 table.
constexpr uint8_t kStaticColors[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// Palette entries as red, green, blue; `defined` is false for the entries a quantizer left over.
struct ColorTable {
    std::array<std::array<uint8_t, 3>, 256> rgb{};
    // Entries never Set stay false and zero, so ToPalette gives them as black and NearestLookup
    // never picks them.
    std::array<bool, 256> defined{};
    // Entries in use from index 0; this can exceed the entries Set, as when the octree finds fewer
    // colours than method 7 asked for.
    int size = 0;

    void Set(int i, uint8_t r, uint8_t g, uint8_t b)
    {
        rgb[size_t(i)] = {r, g, b};
        defined[size_t(i)] = true;
    }
    Palette ToPalette() const
    {
        Palette p(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            p[size_t(i)] = qRgb(rgb[size_t(i)][0], rgb[size_t(i)][1], rgb[size_t(i)][2]);
        return p;
    }
};

// ---------------------------------------------------------------------------------------------
// Octree quantizer

class Octree {
public:
    explicit Octree(int maxColors) : maxColors_(maxColors) { nodes_.reserve(4096); }

    // Walks down from the root, one bit of each channel per level, most significant first,
    // creating nodes as needed, until it reaches a leaf, which adds the pixel to its count and
    // sums.
    void Add(uint8_t r, uint8_t g, uint8_t b)
    {
        if (root_ < 0)
            root_ = NewNode(0);
        int node = root_;
        for (int level = 0;; ++level) {
            Node& n = nodes_[size_t(node)];
            if (n.leaf) {
                ++n.count;
                n.red += r;
                n.green += g;
                n.blue += b;
                break;
            }
            const int shift = 7 - level;
            // With r = 200, g = 10, b = 255 the level 0 bits are 1, 0, 1, which selects child 5.
            const int child = ((r >> shift) & 1) << 2 | ((g >> shift) & 1) << 1 | ((b >> shift) & 1);
            int next = n.children[size_t(child)];
            if (next < 0) {
                next = NewNode(level + 1);  // may move nodes_, so n is not used below
                nodes_[size_t(node)].children[size_t(child)] = next;
            }
            node = next;
        }
        // Merges nodes until the leaves fit in maxColors; Reduce returns false only when nothing
        // is left to merge, which ends the loop.
        while (leafCount_ > maxColors_ && Reduce()) {
        }
    }

    // Leaves depth first, children in index order; returns how many were written.
    int Colors(ColorTable& table, int first, int capacity) const
    {
        int n = 0;
        if (root_ >= 0)
            Collect(root_, table, first, capacity, n);
        return n;
    }

private:
    struct Node {
        bool leaf = false;
        uint32_t count = 0;
        // Wider than the pixel count needs so that the sums of very large pictures do not wrap.
        uint64_t red = 0, green = 0, blue = 0;
        std::array<int, 8> children{-1, -1, -1, -1, -1, -1, -1, -1};
        int nextReducible = -1;
    };

    int NewNode(int level)
    {
        int id;
        if (!free_.empty()) {
            id = free_.back();
            free_.pop_back();
            nodes_[size_t(id)] = Node{};
        } else {
            id = int(nodes_.size());
            nodes_.emplace_back();
        }
        Node& n = nodes_[size_t(id)];
        // Leaves are created only at level 8, so an unmerged leaf holds one exact colour; every
        // other node goes to the front of its level's reducible list.
        if (level == 8) {
            n.leaf = true;
            ++leafCount_;
        } else {
            n.nextReducible = reducible_[size_t(level)];
            reducible_[size_t(level)] = id;
        }
        return id;
    }

    // Folds the children of the newest node at the deepest level that still has one into that
    // node, which becomes a leaf; returns false once the root itself has been merged.
    bool Reduce()
    {
        int level = 7;
        while (level > 0 && reducible_[size_t(level)] < 0)
            --level;
        const int id = reducible_[size_t(level)];
        if (id < 0)
            return false;
        Node& n = nodes_[size_t(id)];
        reducible_[size_t(level)] = n.nextReducible;
        n.nextReducible = -1;
        int children = 0;
        for (int& c : n.children) {
            if (c < 0)
                continue;
            const Node& child = nodes_[size_t(c)];
            n.count += child.count;
            n.red += child.red;
            n.green += child.green;
            n.blue += child.blue;
            free_.push_back(c);
            c = -1;
            ++children;
        }
        n.leaf = true;
        // The node replaces its children as one leaf: merging three leaves lowers the count by
        // two.
        leafCount_ += 1 - children;
        return true;
    }

    // n is shared across the recursion, so leaves past capacity are still visited but not written.
    void Collect(int id, ColorTable& table, int first, int capacity, int& n) const
    {
        const Node& node = nodes_[size_t(id)];
        if (node.leaf) {
            if (n < capacity) {
                // Each colour is the average of the pixels the leaf gathered; an empty leaf gives
                // black instead of dividing by zero.
                if (node.count == 0)
                    table.Set(first + n, 0, 0, 0);
                else
                    table.Set(first + n, uint8_t(node.red / node.count), uint8_t(node.green / node.count),
                              uint8_t(node.blue / node.count));
                ++n;
            }
            return;
        }
        for (int c : node.children)
            if (c >= 0)
                Collect(c, table, first, capacity, n);
    }

    int maxColors_;
    int root_ = -1;
    int leafCount_ = 0;
    std::vector<Node> nodes_;
    std::vector<int> free_;
    std::array<int, 8> reducible_{-1, -1, -1, -1, -1, -1, -1, -1};
};

// Feeds every pixel of a 24-bit raster, stored blue, green, red, to the octree, then writes its
// colours into the table from index first.
void Quantize(const Raster& rgb, int maxColors, ColorTable& table, int first)
{
    Octree tree(maxColors);
    for (int y = 0; y < rgb.Height(); ++y) {
        const uint8_t* s = rgb.ScanLine(y);
        for (int x = 0; x < rgb.Width(); ++x, s += 3)
            tree.Add(s[2], s[1], s[0]);
    }
    tree.Colors(table, first, maxColors);
}

// ---------------------------------------------------------------------------------------------
// Lookups: each maps a colour to an index of the table, whose entry is the colour it stands for.

class NearestLookup {
public:
    // Seeds the cache cells of the defined table colours; when several fall in one cell, the
    // lowest index is kept.
    explicit NearestLookup(const ColorTable& table) : table_(table), cache_(32768, -1)
    {
        for (int i = 0; i < table.size; ++i) {
            if (!table.defined[size_t(i)])
                continue;
            const auto& c = table.rgb[size_t(i)];
            int16_t& slot = cache_[Key(c[0], c[1], c[2])];
            if (slot < 0)
                slot = int16_t(i);
        }
    }
    int operator()(int r, int g, int b)
    {
        // A cell's first answer stands for every colour in it, so the order in which pixels are
        // visited can change the result.
        int16_t& slot = cache_[Key(r, g, b)];
        if (slot >= 0)
            return slot;
        int best = -1;
        int bestDistance = 0;
        for (int i = 0; i < table_.size; ++i) {
            if (!table_.defined[size_t(i)])
                continue;
            const auto& c = table_.rgb[size_t(i)];
            // Distance is the sum of absolute channel differences; ties keep the lower index,
            // since only a strictly smaller distance replaces it.
            const int d = std::abs(r - c[0]) + std::abs(g - c[1]) + std::abs(b - c[2]);
            if (best < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        slot = int16_t(best);
        return best;
    }

private:
    // Keeps the top five bits of each channel, blue highest: r = 200, g = 100, b = 50 give 25, 12,
    // 6, so the key is 6 << 10 | 12 << 5 | 25 = 6553.
    static size_t Key(int r, int g, int b) { return size_t((b >> 3) << 10 | (g >> 3) << 5 | (r >> 3)); }

    const ColorTable& table_;
    std::vector<int16_t> cache_;
};

struct MonochromeLookup {
    // The weights add to 256, so the sum is brightness times 256; 32513 is 127 × 256 + 1, so grey
    // 128 maps to 1 and grey 127 maps to 0.
    int operator()(int r, int g, int b) const { return 77 * r + 150 * g + 29 * b >= 32513 ? 1 : 0; }
};

struct GreyLookup {
    // Same weights divided by 256: white gives 255 × 256 / 256 = 255.
    int operator()(int r, int g, int b) const { return (77 * r + 150 * g + 29 * b) / 256; }
};

struct CubeLookup {
    // Each channel becomes a level 0 to 5 by (v + 3) / 51, so 47 gives 0, 48 gives 1 and 255 gives
    // 5, combined red-major as in the method 6 table.
    int operator()(int r, int g, int b) const { return 36 * ((r + 3) / 51) + 6 * ((g + 3) / 51) + (b + 3) / 51; }
};

// ---------------------------------------------------------------------------------------------
// Row walkers. Each visits the picture row by row, left to right on even rows and right to left
// on odd rows, turning every pixel into an index of the table.

struct Walk {
    const Raster& rgb;
    const ColorTable& table;
    Raster& out;
};

// No error is passed on; the serpentine order still matters through NearestLookup's cache.
template <class Lookup>
void WalkNearest(const Walk& w, Lookup& lookup)
{
    const int width = w.rgb.Width();
    for (int y = 0; y < w.rgb.Height(); ++y) {
        const uint8_t* s = w.rgb.ScanLine(y);
        uint8_t* d = w.out.ScanLine(y);
        const bool forward = (y & 1) == 0;
        for (int i = 0; i < width; ++i) {
            const int x = forward ? i : width - 1 - i;
            const uint8_t* p = s + size_t(x) * 3;
            d[x] = uint8_t(lookup(p[2], p[1], p[0]));
        }
    }
}

inline int Clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Floyd-Steinberg with one error row of width + 2 entries per channel and the running shares
// c (to the next pixel), p and b (to the row below).
template <class Lookup>
void WalkFloydSteinberg(const Walk& w, Lookup& lookup)
{
    const int width = w.rgb.Width();
    std::vector<int32_t> row(size_t(width + 2) * 3, 0);
    for (int y = 0; y < w.rgb.Height(); ++y) {
        const uint8_t* s = w.rgb.ScanLine(y);
        uint8_t* d = w.out.ScanLine(y);
        const bool forward = (y & 1) == 0;
        const int step = forward ? 1 : -1;
        int k = forward ? 0 : width + 1;
        int32_t c[3] = {0, 0, 0}, p[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        for (int i = 0; i < width; ++i, k += step) {
            const int x = forward ? i : width - 1 - i;
            const uint8_t* px = s + size_t(x) * 3;
            int32_t* e = row.data() + size_t(k) * 3;
            int t[3];
            // The carried error is kept in sixteenths and rounded by adding 8: e = 20 and c = 14
            // give 42 / 16 = 2; the sum is then clamped to 0 to 255.
            for (int ch = 0; ch < 3; ++ch)
                t[ch] = Clamp255(px[2 - ch] + (e[ch] + c[ch] + 8) / 16);
            const int index = lookup(t[0], t[1], t[2]);
            d[x] = uint8_t(index);
            // The error is measured against the table colour of the chosen index, so every lookup
            // has to return an index inside the table.
            const auto& chosen = w.table.rgb[size_t(index)];
            for (int ch = 0; ch < 3; ++ch) {
                const int32_t err = t[ch] - chosen[size_t(ch)];
                c[ch] = 0;
                if (err != 0) {
                    e[ch] = p[ch] + 3 * err;
                    p[ch] = b[ch] + 5 * err;
                    b[ch] = err;
                    c[ch] = 7 * err;
                }
            }
        }
        // After the last pixel, the pending share in p goes to the slot beyond it.
        for (int ch = 0; ch < 3; ++ch)
            row[size_t(k) * 3 + size_t(ch)] = p[ch];
    }
}

// One share of an error-diffusion kernel: row (0 the current one), column offset in the row's
// direction, weight.
struct Share {
    int row, offset, weight;
};

struct Kernel {
    // Each kernel's weights add up to its divisor, so a pixel's whole error is passed on.
    int divisor;
    int rows;     // error rows kept, the current one included
    int margin;   // spare entries at each end of a row
    std::vector<Share> shares;
};

// Diffuse calls this for modes 2 to 6, so mode 6 gets burkes.
const Kernel& KernelFor(int mode)
{
    static const Kernel stucki{42, 3, 2, {{0, 1, 8}, {0, 2, 4},
                                          {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
                                          {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}};
    static const Kernel sierra{32, 3, 2, {{0, 1, 5}, {0, 2, 3},
                                          {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
                                          {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}};
    static const Kernel jarvis{48, 3, 2, {{0, 1, 7}, {0, 2, 5},
                                          {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
                                          {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}};
    static const Kernel stevensonArce{200, 4, 3, {{0, 2, 32},
                                                  {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
                                                  {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
                                                  {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}};
    static const Kernel burkes{32, 2, 2, {{0, 1, 8}, {0, 2, 4},
                                          {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}};
    switch (mode) {
    case 2: return stucki;
    case 3: return sierra;
    case 4: return jarvis;
    case 5: return stevensonArce;
    default: return burkes;
    }
}

template <class Lookup>
void WalkKernel(const Walk& w, Lookup& lookup, const Kernel& kernel)
{
    const int width = w.rgb.Width();
    // Each row holds width + 2 × margin entries of three channels; the margins take shares written
    // past either edge.
    const size_t rowValues = size_t(width + 2 * kernel.margin) * 3;
    std::vector<int32_t> storage(rowValues * size_t(kernel.rows), 0);
    std::array<int32_t*, 4> rows{};
    for (int r = 0; r < kernel.rows; ++r)
        rows[size_t(r)] = storage.data() + size_t(r) * rowValues;
    const int32_t half = kernel.divisor / 2;

    for (int y = 0; y < w.rgb.Height(); ++y) {
        const uint8_t* s = w.rgb.ScanLine(y);
        uint8_t* d = w.out.ScanLine(y);
        const bool forward = (y & 1) == 0;
        const int step = forward ? 1 : -1;
        // Each share's offset in values (3 per entry) for this row's direction.
        std::array<ptrdiff_t, 16> at{};
        std::array<int32_t*, 16> base{};
        for (size_t i = 0; i < kernel.shares.size(); ++i) {
            // Backward rows flip the offsets so shares stay ahead of the walk: share (1, -2, 2) on
            // such a row writes two entries to the right.
            at[i] = ptrdiff_t(kernel.shares[i].offset * step) * 3;
            base[i] = rows[size_t(kernel.shares[i].row)];
        }
        // In both directions, pixel x sits at entry x + margin.
        int k = forward ? kernel.margin : width + kernel.margin - 1;
        for (int i = 0; i < width; ++i, k += step) {
            const int x = forward ? i : width - 1 - i;
            const uint8_t* px = s + size_t(x) * 3;
            const size_t pos = size_t(k) * 3;
            const int32_t* e = rows[0] + pos;
            int t[3];
            for (int ch = 0; ch < 3; ++ch)
                t[ch] = Clamp255(px[2 - ch] + (e[ch] + half) / kernel.divisor);
            const int index = lookup(t[0], t[1], t[2]);
            d[x] = uint8_t(index);
            const auto& chosen = w.table.rgb[size_t(index)];
            for (int ch = 0; ch < 3; ++ch) {
                const int32_t err = t[ch] - chosen[size_t(ch)];
                if (err == 0)
                    continue;
                for (size_t j = 0; j < kernel.shares.size(); ++j)
                    base[j][ptrdiff_t(pos) + at[j] + ch] += err * kernel.shares[j].weight;
            }
        }
        // The finished row is cleared and then rotated to the end, so it becomes the farthest row
        // ahead, and the next image row reads what row 1 gathered.
        std::fill(rows[0], rows[0] + rowValues, 0);
        std::rotate(rows.begin(), rows.begin() + 1, rows.begin() + kernel.rows);
    }
}

template <class Lookup>
void Diffuse(const Walk& w, Lookup& lookup, int mode)
{
    // Mode 0 maps without diffusion, mode 1 uses the single-row Floyd-Steinberg walk, and modes 2
    // to 6 use the general kernel walk.
    switch (mode) {
    case 0: WalkNearest(w, lookup); break;
    case 1: WalkFloydSteinberg(w, lookup); break;
    default: WalkKernel(w, lookup, KernelFor(mode)); break;
    }
}

}  // namespace

const Palette& StaticColorsPalette()
{
    static const Palette palette = [] {
        Palette p;
        for (const auto& c : kStaticColors)
            p.push_back(qRgb(c[0], c[1], c[2]));
        return p;
    }();
    return palette;
}

const Palette& HalftonePalette()
{
    // The first and last ten static colours around the 6 x 6 x 6 cube and 20 greys between the
    // cube's own greys.
    static const Palette palette = [] {
        Palette p;
        for (int i = 0; i < 10; ++i)
            p.push_back(qRgb(kStaticColors[i][0], kStaticColors[i][1], kStaticColors[i][2]));
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back(qRgb(51 * r, 51 * g, 51 * b));
        for (int i = 1; i <= 20; ++i) {
            // Evenly spaced greys: i = 1 gives 12 and i = 20 gives 243.
            const int v = (i * 255 + 10) / 21;
            p.push_back(qRgb(v, v, v));
        }
        for (int i = 10; i < 20; ++i)
            p.push_back(qRgb(kStaticColors[i][0], kStaticColors[i][1], kStaticColors[i][2]));
        return p;
    }();
    return palette;
}

// Validates the arguments, handles the empty and true-colour cases, and otherwise returns an 8-bit
// raster whose palette is the table.
Raster ReduceToPalette(const Raster& source, int method, int ditherMode, const Palette& givenPalette,
                       int reductionBits)
{
    if (method < 0 || method > 9)
        throw EInvalidGraphicOperation(QStringLiteral("Invalid reduction method"));
    // Method 0 returns a true-colour copy before the dither, bit count and palette checks.
    if (method == 0)
        return source.IsEmpty() ? Raster() : ToTrueColorRaster(source);
    if (ditherMode < 0 || ditherMode > 6)
        throw EInvalidGraphicOperation(QStringLiteral("Invalid dither mode"));
    if (method == 7 && (reductionBits < 1 || reductionBits > 8))
        throw EInvalidGraphicOperation(QStringLiteral("Invalid number of reduction bits"));
    if (method == 9 && (givenPalette.empty() || givenPalette.size() > 256))
        throw EInvalidGraphicOperation(QStringLiteral("Invalid palette"));
    if (source.IsEmpty())
        return {};

    // A 24-bit source is used as it is; any other is converted once, and converted lives to the
    // end so that rgb stays valid.
    const Raster converted = source.BitCount() == 24 ? Raster() : ToTrueColorRaster(source);
    const Raster& rgb = source.BitCount() == 24 ? source : converted;

    ColorTable table;
    // Copies a palette whole: its size becomes the table size, and every entry is defined.
    auto setFrom = [&table](const Palette& p) {
        table.size = int(p.size());
        for (size_t i = 0; i < p.size(); ++i)
            table.Set(int(i), uint8_t(qRed(p[i])), uint8_t(qGreen(p[i])), uint8_t(qBlue(p[i])));
    };
    switch (method) {
    case 1: setFrom(StaticColorsPalette()); break;
    case 2: setFrom(HalftonePalette()); break;
    case 3: setFrom({qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(192, 192, 192), qRgb(255, 255, 255)}); break;
    case 4: setFrom(BlackWhitePalette()); break;
    case 5: setFrom(GreyPalette(256)); break;
    case 6:
        table.size = 216;
        // Red-major 6 x 6 x 6 cube in steps of 51: i = 100 gives red 102, green 204, blue 204.
        for (int i = 0; i < 216; ++i)
            table.Set(i, uint8_t(51 * (i / 36)), uint8_t(51 * (i / 6 % 6)), uint8_t(51 * (i % 6)));
        break;
    case 7:
        // Two to 256 entries, such as 16 for 4 bits; the octree may find fewer colours and leave
        // the rest undefined.
        table.size = 1 << reductionBits;
        Quantize(rgb, table.size, table, 0);
        break;
    case 8:
        // Ten static colours at 0 to 9, ten at 246 to 255, and up to 236 octree colours at 10 to
        // 245.
        table.size = 256;
        for (int i = 0; i < 10; ++i) {
            table.Set(i, kStaticColors[i][0], kStaticColors[i][1], kStaticColors[i][2]);
            table.Set(246 + i, kStaticColors[10 + i][0], kStaticColors[10 + i][1], kStaticColors[10 + i][2]);
        }
        Quantize(rgb, 236, table, 10);
        break;
    case 9:
        setFrom(givenPalette);
        break;
    }

    Raster out(rgb.Width(), rgb.Height(), 8);
    out.Palette() = table.ToPalette();
    const Walk walk{rgb, table, out};
    // Methods 4, 5 and 6 compute the index arithmetically from the colour; the rest search the
    // table for the nearest defined entry.
    switch (method) {
    case 4: {
        MonochromeLookup lookup;
        Diffuse(walk, lookup, ditherMode);
        break;
    }
    case 5: {
        GreyLookup lookup;
        Diffuse(walk, lookup, ditherMode);
        break;
    }
    case 6: {
        CubeLookup lookup;
        Diffuse(walk, lookup, ditherMode);
        break;
    }
    default: {
        NearestLookup lookup(table);
        Diffuse(walk, lookup, ditherMode);
        break;
    }
    }
    return out;
}

}  // namespace vantoric
