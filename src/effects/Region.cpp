/*
 * Holds a set of pixels as sorted, half-open spans per row, clipped to width by height. Adding
 * appends unsorted spans and marks the row dirty. Row, Normalize and the set operations sort and
 * merge dirty rows before reading them. Row vectors are recycled through a per-thread pool: the
 * destructor hands back rows that have capacity, and the constructor takes them again.
 */
#include "effects/Region.h"

#include "effects/Effects.h"

#include <algorithm>

namespace vantoric {

namespace {

// Sorts and merges the runs of one row in place (touching runs become one).
void MergeRow(std::vector<TSpan>& row)
{
    // A row with zero or one span is already merged.
    if (row.size() < 2)
        return;
    std::sort(row.begin(), row.end(), [](const TSpan& a, const TSpan& b) { return a.Left < b.Left; });
    size_t out = 0;
    for (size_t i = 1; i < row.size(); ++i) {
        // Touching spans join, because Left <= Right: [0,3) and [3,5) become [0,5).
        if (row[i].Left <= row[out].Right)
            row[out].Right = std::max(row[out].Right, row[i].Right);
        else
            row[++out] = row[i];
    }
    row.resize(out + 1);
}

// Combines two normalized rows; keep(inA, inB) says which pixels the result holds.
template <typename Keep>
std::vector<TSpan> Combine(std::span<const TSpan> a, std::span<const TSpan> b, Keep keep)
{
    std::vector<TSpan> out;
    // Walk the boundaries of both rows in order; between two boundaries membership is constant.
    size_t i = 0, j = 0;
    bool inA = false, inB = false;
    int start = 0;
    bool inside = false;
    // Each span gives two boundaries, Left at an even index and Right at an odd one; an exhausted
    // row yields INT32_MAX, so the other row alone drives the sweep.
    while (i < a.size() * 2 || j < b.size() * 2) {
        const int nextA = i < a.size() * 2 ? (i % 2 ? a[i / 2].Right : a[i / 2].Left) : INT32_MAX;
        const int nextB = j < b.size() * 2 ? (j % 2 ? b[j / 2].Right : b[j / 2].Left) : INT32_MAX;
        const int x = std::min(nextA, nextB);
        // A boundary the two rows share flips both flags in one pass, so no zero-width run
        // appears. Intersecting [0,5) with [2,8): kept from 2, dropped at 5, giving [2,5).
        if (nextA == x) {
            inA = !inA;
            ++i;
        }
        if (nextB == x) {
            inB = !inB;
            ++j;
        }
        const bool now = keep(inA, inB);
        if (now && !inside) {
            start = x;
            inside = true;
        } else if (!now && inside) {
            // A run that starts where the last one ended extends it. Xor of [0,5) and [2,8) gives
            // [0,2), then [5,8).
            if (!out.empty() && out.back().Right == start)
                out.back().Right = x;
            else if (x > start)
                out.push_back({start, x});
            inside = false;
        }
    }
    return out;
}

// Emptied rows kept for the next region of this thread, up to a few thousand.
constexpr size_t kPooledRows = 8192;

std::vector<std::vector<TSpan>>& RowPool()
{
    // thread_local, so each thread has its own pool and the pool needs no locking.
    thread_local std::vector<std::vector<TSpan>> pool;
    return pool;
}

}  // namespace

TRegion::TRegion(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)), rows_(size_t(height_)), dirty_(size_t(height_), 0)
{
    auto& pool = RowPool();
    for (auto& row : rows_) {
        if (pool.empty())
            break;
        row = std::move(pool.back());
        pool.pop_back();
        // clear keeps the row's capacity, which is what pooling saves.
        row.clear();
    }
}

TRegion::~TRegion()
{
    auto& pool = RowPool();
    for (auto& row : rows_) {
        if (pool.size() >= kPooledRows)
            break;
        // Only rows that hold memory are pooled, and no more than kPooledRows of them.
        if (row.capacity() > 0)
            pool.push_back(std::move(row));
    }
}

void TRegion::AddSpan(int y, int left, int right)
{
    if (y < 0 || y >= height_)
        return;
    left = std::max(left, 0);
    right = std::min(right, width_);
    if (right <= left)
        return;
    rows_[size_t(y)].push_back({left, right});
    dirty_[size_t(y)] = 1;
    anyDirty_ = true;
}

void TRegion::AddRect(const ERect& r)
{
    const int left = std::max(r.Left, 0), right = std::min(r.Right, width_);
    if (right <= left)
        return;
    const int bottom = std::min(r.Bottom, height_);
    // When Bottom is not above the clamped Top, no row is touched.
    for (int y = std::max(r.Top, 0); y < bottom; ++y) {
        rows_[size_t(y)].push_back({left, right});
        dirty_[size_t(y)] = 1;
        anyDirty_ = true;
    }
}

void TRegion::Normalize() const
{
    if (!anyDirty_)
        return;
    for (size_t y = 0; y < rows_.size(); ++y) {
        if (dirty_[y]) {
            MergeRow(rows_[y]);
            dirty_[y] = 0;
        }
    }
    anyDirty_ = false;
}

void TRegion::Unite(const TRegion& other)
{
    // Spans from other are clipped again to this width by AddSpan; the rows stay dirty until read.
    const int rows = std::min(height_, other.height_);
    for (int y = 0; y < rows; ++y) {
        for (const TSpan& s : other.Row(y))
            AddSpan(y, s.Left, s.Right);
    }
}

void TRegion::Intersect(const TRegion& other)
{
    // Combine needs sorted, merged rows; other.Row merges other's row the same way.
    Normalize();
    for (int y = 0; y < height_; ++y) {
        auto& row = rows_[size_t(y)];
        // The intersection of an empty row stays empty.
        if (row.empty())
            continue;
        row = Combine(row, other.Row(y), [](bool a, bool b) { return a && b; });
    }
}

void TRegion::Xor(const TRegion& other)
{
    Normalize();
    for (int y = 0; y < height_; ++y) {
        auto& row = rows_[size_t(y)];
        // Empty rows are not skipped, because other's spans survive an xor.
        row = Combine(row, other.Row(y), [](bool a, bool b) { return a != b; });
    }
}

std::span<const TSpan> TRegion::Row(int y) const
{
    if (y < 0 || y >= height_)
        return {};
    if (dirty_[size_t(y)]) {
        MergeRow(rows_[size_t(y)]);
        dirty_[size_t(y)] = 0;
    }
    return rows_[size_t(y)];
}

bool TRegion::Contains(int x, int y) const
{
    // The spans are sorted, so the walk stops at the first span that begins past x; a row outside
    // the picture is empty and yields false.
    for (const TSpan& s : Row(y)) {
        if (x < s.Left)
            return false;
        if (x < s.Right)
            return true;
    }
    return false;
}

bool TRegion::IsEmpty() const
{
    return std::all_of(rows_.begin(), rows_.end(), [](const std::vector<TSpan>& row) { return row.empty(); });
}

int64_t TRegion::Area() const
{
    // Merging first keeps overlapping spans from being counted twice.
    Normalize();
    int64_t area = 0;
    for (const auto& row : rows_) {
        for (const TSpan& s : row)
            area += s.Right - s.Left;
    }
    return area;
}

}  // namespace vantoric
