/*
 * Fuzz target: loads and draws each input with TIcon via FuzzGraphic.
 */
#include "FuzzSupport.h"
#include "platform/Icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantoric::fuzz::FuzzGraphic(vantoric::TIcon::StaticClass(), data, size);
}
