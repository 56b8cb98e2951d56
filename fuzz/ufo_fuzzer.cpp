/*
 * Fuzz target: loads and draws each input with TUFOImage via FuzzGraphic.
 */
#include "FuzzSupport.h"
#include "codecs/UfoImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzGraphic(vantoric::TUFOImage::StaticClass(), data, size);
}
