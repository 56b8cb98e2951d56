/*
 * Fuzz target: loads and draws each input with TPSDGraphic via FuzzGraphic.
 */
#include "FuzzSupport.h"
#include "formats/PsdGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzGraphic(vantoric::TPSDGraphic::StaticClass(), data, size);
}
