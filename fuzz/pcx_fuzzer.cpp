/*
 * Fuzz target: loads and draws each input with TPcxGraphic via FuzzGraphic.
 */
#include "FuzzSupport.h"
#include "formats/PcxGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzGraphic(vantoric::TPcxGraphic::StaticClass(), data, size);
}
