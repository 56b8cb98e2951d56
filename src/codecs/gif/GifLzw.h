#pragma once
// The code stream of one GIF image: the minimum code size byte followed by data sub-blocks and the
// block terminator. Two coders produce it: standard LZW, and a run-length coder whose output is an
// ordinary LZW code stream (any GIF decoder reads it) built from runs of equal pixels. The run coder
// keeps no string table: it knows which code numbers the decoder's table assigns and uses the codes
// that stand for runs of the current colour.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace vantoric {

// The code size GIF needs for a colour table of `colors` entries (2 to 8).
int GifMinCodeSize(int colors);

// Appends the image data of `count` indices (each below 1 << minCodeSize) to out.
void EncodeGifLzw(const uint8_t* indices, size_t count, int minCodeSize, QByteArray& out);
void EncodeGifRunLength(const uint8_t* indices, size_t count, int minCodeSize, QByteArray& out);

}  // namespace vantoric
