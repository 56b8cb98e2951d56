/*
 * Converts a raster's colours from an embedded ICC profile to sRGB through Little CMS, and reads a
 * profile's description. Profiles and transforms are held in unique_ptrs whose deleters call the
 * matching lcms2 release function, so every early return frees whatever was opened. ConvertToSrgb
 * picks one of three paths from the profile's colour space and the raster's form. A grey profile
 * remaps the 256 levels through a lookup table. An RGB profile transforms 24- or 32-bit rows in
 * place, or, for any other RGB raster, only its palette entries.
 */
#include "photo/ColorProfile.h"

#include <lcms2.h>

#include <array>
#include <memory>
#include <vector>

namespace vantoric {

namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;
using TransformPtr = std::unique_ptr<void, TransformDeleter>;

ProfilePtr OpenProfile(const QByteArray& icc)
{
    // An empty array gives a null pointer without calling lcms2, and callers treat null as an
    // unreadable profile.
    if (icc.isEmpty())
        return nullptr;
    return ProfilePtr(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
}

// Grey with the sRGB tone curve: where the levels of a grey picture go.
ProfilePtr SrgbGreyProfile()
{
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
    if (!curve)
        return nullptr;
    ProfilePtr profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    // The profile holds its own copy of the curve, so this one is released at once whether or not
    // the profile was built.
    cmsFreeToneCurve(curve);
    return profile;
}

TransformPtr MakeTransform(void* from, cmsUInt32Number inFormat, void* to, cmsUInt32Number outFormat,
                           cmsUInt32Number flags = 0)
{
    // A null profile on either side, for example when SrgbGreyProfile failed, gives a null
    // transform and so a false result rather than a call into lcms2 with null.
    if (!from || !to)
        return nullptr;
    return TransformPtr(cmsCreateTransform(from, inFormat, to, outFormat, INTENT_PERCEPTUAL, flags));
}

}  // namespace

bool ConvertToSrgb(Raster& raster, const QByteArray& icc)
{
    if (raster.IsEmpty())
        return false;
    const ProfilePtr source = OpenProfile(icc);
    if (!source)
        return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    const int bits = raster.BitCount();
    // Grey means 8 bits with a palette that IsGreyPalette accepts for 256 entries. A grey profile
    // on any other raster is refused, and so is an RGB profile on such a raster.
    const bool greyRaster = bits == 8 && IsGreyPalette(raster.Palette(), 256);

    if (space == cmsSigGrayData) {
        if (!greyRaster)
            return false;
        const ProfilePtr target = SrgbGreyProfile();
        const TransformPtr t = MakeTransform(source.get(), TYPE_GRAY_8, target.get(), TYPE_GRAY_8);
        if (!t)
            return false;
        // Transforming the 256 possible levels once gives a table, so each pixel then costs one
        // lookup: a stored level 128 becomes mapped[128].
        std::array<uint8_t, 256> levels{}, mapped{};
        for (int i = 0; i < 256; ++i)
            levels[size_t(i)] = uint8_t(i);
        cmsDoTransform(t.get(), levels.data(), mapped.data(), 256);
        for (int y = 0; y < raster.Height(); ++y) {
            uint8_t* row = raster.ScanLine(y);
            for (int x = 0; x < raster.Width(); ++x)
                row[x] = mapped[row[x]];
        }
        return true;
    }
    if (space != cmsSigRgbData || greyRaster)
        return false;

    const ProfilePtr target(cmsCreate_sRGBProfile());
    if (bits == 24 || bits == 32) {
        // Both sides use the same layout, so a row can be converted into itself. For 32 bits,
        // cmsFLAGS_COPY_ALPHA carries the fourth byte over unchanged.
        const cmsUInt32Number format = bits == 24 ? TYPE_BGR_8 : TYPE_BGRA_8;
        const TransformPtr t =
            MakeTransform(source.get(), format, target.get(), format, bits == 32 ? cmsFLAGS_COPY_ALPHA : 0);
        if (!t)
            return false;
        for (int y = 0; y < raster.Height(); ++y)
            cmsDoTransform(t.get(), raster.ScanLine(y), raster.ScanLine(y), cmsUInt32Number(raster.Width()));
        return true;
    }
    // Palette pictures: the entries are 0xAARRGGBB, in memory blue, green, red, alpha.
    const TransformPtr t =
        MakeTransform(source.get(), TYPE_BGRA_8, target.get(), TYPE_BGRA_8, cmsFLAGS_COPY_ALPHA);
    if (!t)
        return false;
    // Only the palette changes here; the pixel indices stay, so every pixel picks up its entry's
    // new colour.
    std::vector<QRgb>& palette = raster.Palette();
    // Four bytes per entry: 0xFF102030 is unpacked as 0x30, 0x20, 0x10, 0xFF.
    std::vector<uint8_t> entries(palette.size() * 4);
    for (size_t i = 0; i < palette.size(); ++i) {
        entries[i * 4] = uint8_t(qBlue(palette[i]));
        entries[i * 4 + 1] = uint8_t(qGreen(palette[i]));
        entries[i * 4 + 2] = uint8_t(qRed(palette[i]));
        entries[i * 4 + 3] = uint8_t(qAlpha(palette[i]));
    }
    cmsDoTransform(t.get(), entries.data(), entries.data(), cmsUInt32Number(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = qRgba(entries[i * 4 + 2], entries[i * 4 + 1], entries[i * 4], entries[i * 4 + 3]);
    return true;
}

QString ProfileDescription(const QByteArray& icc)
{
    const ProfilePtr profile = OpenProfile(icc);
    if (!profile)
        return {};
    // A null buffer asks only for the size needed; zero means the profile has no description for
    // this language.
    const cmsUInt32Number size = cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", nullptr, 0);
    if (size == 0)
        return {};
    std::vector<char> text(size);
    cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", text.data(), size);
    return QString::fromLatin1(text.data()).trimmed();
}

}  // namespace vantoric
