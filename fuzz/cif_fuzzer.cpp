#include "codecs/cif/CifGraphic.h"
#include "FuzzSupport.h"
#include "graphics/Services.h"

namespace {

// The seeds are encrypted under "fuzz"; a wrong password is asked for again, which always declines.
struct FuzzPasswords : vantoric::THeadlessServices {
    FuzzPasswords() { Password = QStringLiteral("fuzz"); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzPasswords passwords;
    static vantoric::TInstallServices installed(passwords);
    return vantoric::fuzz::FuzzGraphic(vantoric::TCIFGraphic::StaticClass(), data, size);
}
