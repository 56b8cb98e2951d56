#include "FuzzSupport.h"

// A picture written as BMP reads back with the same pixels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzRoundTrip("BMP", vantoric::kAnyPixelFormat, data, size);
}
