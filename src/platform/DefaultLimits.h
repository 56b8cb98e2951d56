#pragma once
// The pixel limit's default (platform/Limits.h), in a header without Qt for vantoric-cli's launcher.

#include <cstdint>

namespace vantoric {

// Default limit in megapixels (one megapixel = 1,000,000 pixels).
constexpr int64_t kDefaultMaxMegapixels = 256;

}  // namespace vantoric
