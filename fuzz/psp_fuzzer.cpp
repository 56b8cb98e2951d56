/*
 * Fuzz target: loads and draws each input with TPSPGraphic via FuzzGraphic.
 */
#include "FuzzSupport.h"
#include "formats/PspGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzGraphic(vantoric::TPSPGraphic::StaticClass(), data, size);
}
