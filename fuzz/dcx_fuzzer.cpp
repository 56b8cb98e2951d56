/*
 * Fuzz target: loads and draws each input with TDcxGraphic via FuzzGraphic.
 */
#include "FuzzSupport.h"
#include "formats/DcxGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzGraphic(vantoric::TDcxGraphic::StaticClass(), data, size);
}
