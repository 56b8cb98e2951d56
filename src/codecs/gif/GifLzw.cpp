#include "codecs/gif/GifLzw.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vantoric {

namespace {

constexpr int kMaxBits = 12;
// Both coders clear the table before the decoder's next entry would reach this number, so no
// decoder ever sees a full table.
constexpr int kLastEntry = 4093;

// Packs codes, least significant bit first, into sub-blocks of up to 255 bytes.
class CodeWriter {
public:
    explicit CodeWriter(QByteArray& out) : out_(out) {}

    void Put(unsigned code, int width)
    {
        acc_ |= uint32_t(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            Byte(uint8_t(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }

    void Finish()
    {
        if (bits_ > 0)
            Byte(uint8_t(acc_));
        acc_ = 0;
        bits_ = 0;
        FlushBlock();
        out_.append(char(0));
    }

private:
    void Byte(uint8_t b)
    {
        block_[size_t(used_++)] = b;
        if (used_ == 255)
            FlushBlock();
    }
    void FlushBlock()
    {
        if (used_ == 0)
            return;
        out_.append(char(used_));
        out_.append(reinterpret_cast<const char*>(block_.data()), used_);
        used_ = 0;
    }

    QByteArray& out_;
    uint32_t acc_ = 0;
    int bits_ = 0;
    std::array<uint8_t, 255> block_{};
    int used_ = 0;
};

// What the decoder knows: the code width and how many codes it has read since the last clear.
// Reading code j (j >= 1) makes it define entry first + j - 1; the width grows after code j when
// first + j reaches 1 << width.
class CodeStream {
public:
    CodeStream(int minCodeSize, QByteArray& out)
        : writer_(out), clear_(1u << minCodeSize), first_(int(clear_) + 2), startWidth_(minCodeSize + 1), width_(startWidth_)
    {
        out.append(char(minCodeSize));
    }

    unsigned ClearCode() const { return clear_; }
    int First() const { return first_; }
    int CodesSinceClear() const { return codes_; }
    int Width() const { return width_; }
    int StartWidth() const { return startWidth_; }
    // The entry number the decoder defines when it reads the next code.
    int NextEntry() const { return first_ + codes_ - 1; }
    bool TableNearlyFull() const { return first_ + codes_ > kLastEntry; }

    void Emit(unsigned code)
    {
        writer_.Put(code, width_);
        if (first_ + codes_ >= (1 << width_) && width_ < kMaxBits)
            ++width_;
        ++codes_;
    }
    void Clear()
    {
        writer_.Put(clear_, width_);
        width_ = startWidth_;
        codes_ = 0;
    }
    void End()
    {
        writer_.Put(clear_ + 1, width_);
        writer_.Finish();
    }

private:
    CodeWriter writer_;
    unsigned clear_;
    int first_;
    int startWidth_;
    int width_;
    int codes_ = 0;
};

}  // namespace

int GifMinCodeSize(int colors)
{
    int bits = 1;
    while ((1 << bits) < colors && bits < 8)
        ++bits;
    return std::max(2, bits);
}

void EncodeGifLzw(const uint8_t* indices, size_t count, int minCodeSize, QByteArray& out)
{
    CodeStream codes(minCodeSize, out);
    codes.Clear();
    if (count == 0) {
        codes.End();
        return;
    }
    // Open-addressing hash of (prefix code, pixel) -> code, as in the classic compress coder.
    constexpr int kHashSize = 5003;
    std::vector<int32_t> keys(kHashSize, -1);
    std::vector<uint16_t> values(kHashSize);
    int nextCode = codes.First();

    unsigned prefix = indices[0];
    for (size_t i = 1; i < count; ++i) {
        const unsigned c = indices[i];
        const int32_t key = int32_t(c << 12 | prefix);
        int h = int(c << 4 ^ prefix);
        bool found = false;
        if (keys[size_t(h)] == key) {
            found = true;
        } else if (keys[size_t(h)] >= 0) {
            const int step = h == 0 ? 1 : kHashSize - h;
            for (;;) {
                h -= step;
                if (h < 0)
                    h += kHashSize;
                if (keys[size_t(h)] == key) {
                    found = true;
                    break;
                }
                if (keys[size_t(h)] < 0)
                    break;
            }
        }
        if (found) {
            prefix = values[size_t(h)];
            continue;
        }
        codes.Emit(prefix);
        if (codes.TableNearlyFull()) {
            codes.Clear();
            std::fill(keys.begin(), keys.end(), -1);
            nextCode = codes.First();
        } else {
            keys[size_t(h)] = key;
            values[size_t(h)] = uint16_t(nextCode++);
        }
        prefix = c;
    }
    codes.Emit(prefix);
    codes.End();
}

void EncodeGifRunLength(const uint8_t* indices, size_t count, int minCodeSize, QByteArray& out)
{
    CodeStream codes(minCodeSize, out);
    codes.Clear();
    size_t i = 0;
    while (i < count) {
        const unsigned c = indices[i];
        size_t run = 1;
        while (i + run < count && indices[i + run] == c)
            ++run;
        i += run;

        // A run is coded as a literal, then codes each one pixel longer than the one before: the code
        // that the decoder is defining right now (previous string + its first pixel) stands for that
        // longer run. A remainder shorter than the last code is one of this run's earlier entries.
        if (codes.Width() > codes.StartWidth())
            codes.Clear();  // noisy stretches stay at the narrowest code width
        int runStart = codes.CodesSinceClear();
        size_t length = 0;  // pixels in the last code of this run
        while (run > 0) {
            if (codes.TableNearlyFull()) {
                codes.Clear();
                runStart = 0;
                length = 0;
            }
            if (length == 0) {
                codes.Emit(c);
                length = 1;
                runStart = codes.CodesSinceClear() - 1;
                --run;
            } else if (run > length) {
                codes.Emit(unsigned(codes.NextEntry()));
                ++length;
                run -= length;
            } else if (run == 1) {
                codes.Emit(c);
                run = 0;
            } else {
                // The entry of `run` pixels was defined when code runStart + run - 1 was read.
                codes.Emit(unsigned(codes.First() + runStart + int(run) - 2));
                run = 0;
            }
        }
    }
    codes.End();
}

}  // namespace vantoric
