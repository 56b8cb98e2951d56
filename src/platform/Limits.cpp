/*
 * Keeps the largest picture size readers may allocate: a process-wide override when it is above
 * zero, otherwise a value read once from the user registry store and cached. CheckPixelLimit
 * rejects a side that is not positive with the format's error, and a larger picture with a message
 * giving its size and the limit in megapixels.
 */
#include "platform/Limits.h"

#include "platform/Errors.h"
#include "platform/Registry.h"

#include <atomic>

namespace vantoric {

namespace {
std::atomic<int64_t> g_override{0};

int64_t StoredMaxPixels()
{
    // The lambda runs once per process, so a later change in the registry is not seen until
    // restart. An absent or zero value gives the default; a stored 50 gives 50,000,000 pixels.
    static const int64_t stored = [] {
        RegistryKey key(RegistryStore::User(), QStringLiteral("Software\\Vantoric\\Limits"));
        const auto value = key.ReadDWord(QStringLiteral("MaxMegapixels"));
        const int64_t mp = value && *value > 0 ? int64_t(*value) : kDefaultMaxMegapixels;
        return mp * 1000000;
    }();
    return stored;
}
}  // namespace

int64_t MaxPixels()
{
    const int64_t o = g_override.load();
    // A negative override also falls back to the stored limit, since only a value above zero
    // counts.
    return o > 0 ? o : StoredMaxPixels();
}

void SetMaxPixels(int64_t pixels)
{
    g_override.store(pixels);
}

void CheckPixelLimit(int64_t width, int64_t height, const QString& formatName)
{
    if (width <= 0 || height <= 0)
        RaiseFormatError(formatName);
    // For positive integers, w * h > L exactly when h > L / w with integer division. With a limit
    // of 100,000,000 and width 30,000, L / w is 3333: height 3333 passes (99,990,000 pixels) and
    // 3334 fails.
    const int64_t limit = MaxPixels();
    // Compare without overflowing: width and height may come straight from a hostile header.
    if (width > limit || height > limit / width)
        throw EInvalidGraphic(
            QStringLiteral("Cannot load image. The %1 picture is %2 x %3 pixels, more than the limit of %4 megapixels.")
                .arg(formatName)
                .arg(width)
                .arg(height)
                .arg(limit / 1000000));
}

}  // namespace vantoric
