/*
 * Reads the primary image of a HEIF file through libheif, whose functions are looked up at run
 * time. The size from the headers is checked against the pixel limit before decoding. The picture
 * is then decoded to interleaved 8-bit RGBA with the file's transformations applied, and turned
 * into one frame. That frame is converted to sRGB from an embedded ICC profile when there is one
 * and shown. Each library object is owned by a unique_ptr whose deleter frees it through the same
 * loaded library.
 */
#include "codecs/modern/HeifGraphic.h"

#include "codecs/modern/AvifGraphic.h"
#include "codecs/modern/ModernSupport.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/RuntimeLibrary.h"

#include <QIODevice>
#include <QList>

#include <memory>

#include <libheif/heif.h>

namespace vantoric {

namespace {

// The library's functions, taken from it when the first picture is read (platform/RuntimeLibrary.h).
#define VANTORIC_HEIF_FUNCTIONS(X) \
    X(heif_context_alloc) X(heif_context_free) X(heif_context_get_primary_image_handle) \
    X(heif_context_read_from_memory_without_copy) X(heif_decode_image) X(heif_decoding_options_alloc) \
    X(heif_decoding_options_free) X(heif_image_get_height) X(heif_image_get_plane_readonly) \
    X(heif_image_get_width) X(heif_image_handle_get_color_profile_type) X(heif_image_handle_get_height) \
    X(heif_image_handle_get_raw_color_profile) X(heif_image_handle_get_raw_color_profile_size) \
    X(heif_image_handle_get_width) X(heif_image_handle_release) X(heif_image_release)

// One function pointer per name in the list above, filled by the resolver in Heif().
struct THeifLibrary {
    VANTORIC_HEIF_FUNCTIONS(VANTORIC_FUNCTION_POINTER)
};

// Every call into libheif in this file goes through the table this returns.
const THeifLibrary& Heif()
{
    return LoadFunctions<THeifLibrary>("Reading HEIF pictures", {VANTORIC_SONAME_HEIF},
                                       [](const TRuntimeLibraries& libraries, THeifLibrary& api) {
                                           VANTORIC_HEIF_FUNCTIONS(VANTORIC_RESOLVE_FUNCTION)
                                       });
}

QString FormatName() { return QStringLiteral("HEIF"); }

// std::unique_ptr never calls its deleter on a null pointer, so a failed allocation is not freed.
struct ContextDeleter {
    void operator()(heif_context* c) const { Heif().heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { Heif().heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { Heif().heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { Heif().heif_decoding_options_free(o); }
};

// Every code other than heif_error_Ok becomes the same HEIF format error; the library's own
// message is not passed on.
void Check(const heif_error& error)
{
    if (error.code != heif_error_Ok)
        RaiseFormatError(FormatName());
}

}  // namespace

// Accepts the file when any one of these eight brands appears among the leading "ftyp" box's major
// and compatible brands.
bool AcceptsHeifContent(QIODevice& stream)
{
    const QList<QByteArray> brands = IsoBrands(stream);
    for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
        if (brands.contains(brand))
            return true;
    return false;
}

const TGraphicClass& THEIFGraphic::StaticClass()
{
    static const TGraphicClass cls{QStringLiteral("THEIFGraphic"), [] { return std::unique_ptr<TGraphic>(new THEIFGraphic); },
                                   AcceptsHeifContent};
    return cls;
}

void THEIFGraphic::LoadFromStream(QIODevice& stream)
{
    // The context reads these bytes in place without copying them. Because bytes is declared
    // before context, it is destroyed after it.
    const QByteArray bytes = ReadRemaining(stream, FormatName());
    const std::unique_ptr<heif_context, ContextDeleter> context(Heif().heif_context_alloc());
    if (!context)
        RaiseFormatError(FormatName());
    Check(Heif().heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr));
    heif_image_handle* primary = nullptr;
    // Only the primary image is taken; the file's other images are never opened.
    Check(Heif().heif_context_get_primary_image_handle(context.get(), &primary));
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(primary);
    // The size after the transformations, from the headers: checked before anything is decoded.
    const int width = Heif().heif_image_handle_get_width(handle.get());
    const int height = Heif().heif_image_handle_get_height(handle.get());
    CheckPixelLimit(width, height, FormatName());
    Progress(ProgressStage::Starting, 0);

    const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(Heif().heif_decoding_options_alloc());
    // A value of 0 applies the file's rotation and mirroring during the decode.
    options->ignore_transformations = 0;  // turned and mirrored as the file says
    heif_image* decoded = nullptr;
    // The decode asks for interleaved RGBA, 4 bytes per pixel in a single plane.
    Check(Heif().heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()));
    const std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    const int w = Heif().heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = Heif().heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* rgba = Heif().heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // A row must hold at least w * 4 bytes. For example, a width of 100 needs a stride of 400 or
    // more.
    if (!rgba || w <= 0 || h <= 0 || stride < w * 4)
        RaiseFormatError(FormatName());
    // Checked again because the size after decoding is what gets allocated below.
    CheckPixelLimit(w, h, FormatName());
    std::vector<TSequenceFrame> frames;
    frames.push_back(FrameFromRgba(rgba, w, h, size_t(stride)));
    // An embedded ICC profile ("prof" or "rICC"; an "nclx" description has none to read).
    QByteArray icc;
    // Only these two profile types carry raw ICC bytes that can be read out.
    if (Heif().heif_image_handle_get_color_profile_type(handle.get()) == heif_color_profile_type_prof ||
        Heif().heif_image_handle_get_color_profile_type(handle.get()) == heif_color_profile_type_rICC) {
        icc.resize(qsizetype(Heif().heif_image_handle_get_raw_color_profile_size(handle.get())));
        // An empty or unreadable profile is dropped, so the colours are left unconverted.
        if (icc.isEmpty() || Heif().heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code != heif_error_Ok)
            icc.clear();
    }
    ConvertFramesToSrgb(frames, icc);
    ShowFrame(*this, frames.front());
    // The ICC profile is kept as the photo metadata.
    SetPhotoMetadata({{}, icc, 0});
    Progress(ProgressStage::Ending, 100);
    Changed();
}

// Three extensions map to this reader, and the descriptor has no writer.
const FormatDescriptor& HeifFormat()
{
    static const FormatDescriptor format{
        THEIFGraphic::StaticClass(),
        "HEIF images",
        {{"HEIC", "HEIC images", true}, {"HEIF", "", true}, {"HIF", "", true, true}},
    };
    return format;
}

}  // namespace vantoric
