/*
 * Fuzz target: loads and draws each input with TTgaGraphic via FuzzGraphic.
 */
#include "FuzzSupport.h"
#include "formats/TgaGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzGraphic(vantoric::TTgaGraphic::StaticClass(), data, size);
}
