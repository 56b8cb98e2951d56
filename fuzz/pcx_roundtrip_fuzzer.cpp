#include "FuzzSupport.h"

// A picture written as PCX reads back with the same pixels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzRoundTrip("PCX", vantoric::kAnyPixelFormat, data, size);
}
