#include "FuzzSupport.h"

// A picture written as GIF reads back with the same pixels: every pixel format with a palette (true
// colour would go through the colour reduction first).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vantoric;
    return fuzz::FuzzRoundTrip("GIF", kAnyPixelFormat & ~PixelFormatBit(pfTrueColor), data, size);
}
