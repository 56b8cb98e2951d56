/*
 * Fuzz target: loads and draws each input with TAVIFGraphic via FuzzGraphic.
 */
#include "codecs/modern/AvifGraphic.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzGraphic(vantoric::TAVIFGraphic::StaticClass(), data, size);
}
