#include "codecs/PcdImage.h"
#include "FuzzSupport.h"
#include "graphics/Services.h"

// The two smaller resolutions: the largest starts beyond the inputs the fuzzer makes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int photoSize : {0, 1}) {
        vantoric::THeadlessServices services;
        services.PhotoSize = photoSize;
        const vantoric::TInstallServices installed(services);
        vantoric::fuzz::FuzzGraphic(vantoric::TPCDImage::StaticClass(), data, size);
    }
    return 0;
}
