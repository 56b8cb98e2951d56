#pragma once
// The two record players behind MetafilePlayer.h.

#include "codecs/metafile/MetafilePlayer.h"

namespace vantoric::metafile {

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

Header ReadWmfHeader(const ByteView& data);
// measure: play with the identity mapping, ignoring the file's window and viewport, to find the
// logical extent of a file that does not give it.
void PlayWmf(const ByteView& data, const Header& header, MetafileDc& dc, const QRectF& target, bool measure);

Header ReadEmfHeader(const ByteView& data);
void PlayEmf(const ByteView& data, const Header& header, MetafileDc& dc, const QRectF& target);

}  // namespace vantoric::metafile
