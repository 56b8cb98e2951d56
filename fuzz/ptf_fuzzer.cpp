/*
 * Fuzz target: loads and draws each input with TTxtGraphic via FuzzGraphic.
 */
#include "FuzzSupport.h"
#include "codecs/TxtGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzGraphic(vantoric::TTxtGraphic::StaticClass(), data, size);
}
