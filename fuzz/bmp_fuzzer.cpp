/*
 * Fuzz target: loads and draws each input with TBitmap via FuzzGraphic.
 */
#include "FuzzSupport.h"
#include "platform/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzGraphic(vantoric::TBitmap::StaticClass(), data, size);
}
