#pragma once
// A set of pixels inside a W x H frame, kept as sorted runs per row: what the region effects draw
// the new picture through. Everything outside the frame is clipped away as it is added, which
// gives the same pixels on the picture as an unclipped region would for every operation here.

#include <QPoint>

#include <cstdint>
#include <span>
#include <vector>

namespace vantoric {

struct ERect;

struct TSpan {
    int Left = 0;   // first pixel
    int Right = 0;  // one past the last
    bool operator==(const TSpan&) const = default;
};

class TRegion {
public:
    TRegion() = default;
    // An empty region in a width x height frame.
    TRegion(int width, int height);
    // A region gives its rows' storage back to a pool of its thread, which the next region takes
    // it from: a step builds a region of a few megabytes on a large picture, and fresh pages from
    // the system for every step cost more than building it.
    ~TRegion();
    TRegion(const TRegion&) = default;
    TRegion(TRegion&&) noexcept = default;
    TRegion& operator=(const TRegion&) = default;
    TRegion& operator=(TRegion&&) noexcept = default;

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Adds runs to row y (clipped to the frame); rows are merged lazily, so adding many
    // overlapping pieces costs one sort per row at the end.
    void AddSpan(int y, int left, int right);
    // Adds the rectangle (right and bottom exclusive); empty and reversed ones add nothing.
    void AddRect(const ERect& r);

    // Set operations with a region of the same frame.
    void Unite(const TRegion& other);
    void Intersect(const TRegion& other);
    void Xor(const TRegion& other);

    // The runs of row y: sorted, disjoint and never touching. Empty outside the frame.
    std::span<const TSpan> Row(int y) const;
    bool Contains(int x, int y) const;
    bool IsEmpty() const;
    int64_t Area() const;

private:
    void Normalize() const;

    int width_ = 0;
    int height_ = 0;
    mutable std::vector<std::vector<TSpan>> rows_;
    mutable std::vector<uint8_t> dirty_;  // rows with runs added since the last merge
    mutable bool anyDirty_ = false;
};

// Shapes (RegionShapes.cpp).
// The rectangle (x1, y1)-(x2, y2) with its corners rounded by quarter ellipses of width w and
// height h (clamped to the rectangle's size, so large corners give a full ellipse).
TRegion RoundRectRegion(int width, int height, const ERect& r, int w, int h);
// The polygon filled with the winding rule: the pixels whose centres lie inside.
TRegion PolygonRegion(int width, int height, std::span<const QPoint> points);

}  // namespace vantoric
