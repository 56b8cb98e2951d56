/*
 * Decodes the first frame of a JPEG XL file through libjxl, whose functions are looked up at run
 * time. The whole input is given at once, and the decoder's events are handled in a loop. Basic
 * info gives the upright size and the pixel-limit check. The colour encoding gives the ICC profile
 * of the output pixels. The output buffer is set to packed 8-bit RGBA, and the first full image
 * ends the loop. That frame is then converted to sRGB when a profile was given, and shown.
 */
#include "codecs/modern/JxlGraphic.h"

#include "codecs/modern/ModernSupport.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/RuntimeLibrary.h"

#include <QIODevice>

#include <memory>
#include <utility>
#include <vector>

#include <jxl/decode.h>

namespace vantoric {

namespace {

// The library's functions, taken from it when the first picture is read (platform/RuntimeLibrary.h).
#define VANTORIC_JXL_FUNCTIONS(X) \
    X(JxlDecoderCloseInput) X(JxlDecoderCreate) X(JxlDecoderDestroy) X(JxlDecoderGetBasicInfo) \
    X(JxlDecoderGetColorAsEncodedProfile) X(JxlDecoderGetColorAsICCProfile) X(JxlDecoderGetICCProfileSize) \
    X(JxlDecoderImageOutBufferSize) X(JxlDecoderProcessInput) X(JxlDecoderSetImageOutBuffer) \
    X(JxlDecoderSetInput) X(JxlDecoderSubscribeEvents)

// One function pointer per name in the list above, filled by the resolver in Jxl().
struct TJxlLibrary {
    VANTORIC_JXL_FUNCTIONS(VANTORIC_FUNCTION_POINTER)
};

// Every call into libjxl in this file goes through the table this returns.
const TJxlLibrary& Jxl()
{
    return LoadFunctions<TJxlLibrary>("Reading JPEG XL pictures", {VANTORIC_SONAME_JXL},
                                      [](const TRuntimeLibraries& libraries, TJxlLibrary& api) {
                                          VANTORIC_JXL_FUNCTIONS(VANTORIC_RESOLVE_FUNCTION)
                                      });
}

QString FormatName() { return QStringLiteral("JXL"); }

// Frees the decoder through the loaded library when the unique_ptr goes out of scope.
struct DecoderDeleter {
    void operator()(JxlDecoder* d) const { Jxl().JxlDecoderDestroy(d); }
};

// The ICC profile of the pixels the decoder gives, for a file that embeds an ICC profile; empty for one
// that describes its colours by name (sRGB, or a gamma as a PNG's gAMA gives it), whose pixels are left
// as they are, as a PNG's gAMA and cHRM are.
QByteArray DataProfile(const JxlDecoder* decoder)
{
    // The encoding is read from the original target. When it succeeds, the colours have a name, so
    // there is no profile to apply.
    JxlColorEncoding encoding;
    if (Jxl().JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &encoding) == JXL_DEC_SUCCESS)
        return {};
    size_t size = 0;
    // The data target gives the profile of the pixels as they come out of the decoder, which may
    // differ from the one the file stores. A size of 0 gives an empty profile.
    if (Jxl().JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS || size == 0)
        return {};
    QByteArray icc(qsizetype(size), Qt::Uninitialized);
    if (Jxl().JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       reinterpret_cast<uint8_t*>(icc.data()), size) != JXL_DEC_SUCCESS)
        return {};
    return icc;
}

}  // namespace

// Matches either a two-byte signature at the start or a 12-byte signature compared whole. The
// length is given explicitly because the bytes contain zeros. A stream shorter than 12 bytes fails
// the longer signature.
bool AcceptsJxlContent(QIODevice& stream)
{
    const QByteArray head = stream.peek(12);
    return head.startsWith("\xFF\x0A") || head == QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12);
}

const TGraphicClass& TJXLGraphic::StaticClass()
{
    static const TGraphicClass cls{QStringLiteral("TJXLGraphic"), [] { return std::unique_ptr<TGraphic>(new TJXLGraphic); },
                                   AcceptsJxlContent};
    return cls;
}

void TJXLGraphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray bytes = ReadRemaining(stream, FormatName());
    // A null argument means the decoder uses its default memory manager.
    const std::unique_ptr<JxlDecoder, DecoderDeleter> decoder(Jxl().JxlDecoderCreate(nullptr));
    if (!decoder ||
        Jxl().JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        Jxl().JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())) !=
            JXL_DEC_SUCCESS)
        RaiseFormatError(FormatName());
    // Closing the input means that running out of bytes is reported as a status, and the loop
    // below turns that status into the format error.
    Jxl().JxlDecoderCloseInput(decoder.get());

    // The format is 4 channels of unsigned 8-bit samples with no row alignment, so rows are packed
    // width * 4 bytes apart.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    QByteArray icc;
    for (;;) {
        const JxlDecoderStatus status = Jxl().JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (Jxl().JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                RaiseFormatError(FormatName());
            width = int(info.xsize);
            height = int(info.ysize);
            // The orientations from JXL_ORIENT_TRANSPOSE upward swap the axes. For example, a 4000
            // x 3000 picture with such an orientation comes out 3000 x 4000.
            if (info.orientation >= JXL_ORIENT_TRANSPOSE)  // the decoder turns the picture upright
                std::swap(width, height);
            // The stored size is checked here; swapping the two sides does not change their
            // product.
            CheckPixelLimit(info.xsize, info.ysize, FormatName());
            Progress(ProgressStage::Starting, 0);
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            icc = DataProfile(decoder.get());
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t size = 0;
            // A width of 0 means no basic info has arrived yet. The buffer must match the upright
            // size exactly; for example, 3000 x 4000 needs 48,000,000 bytes.
            if (width <= 0 || Jxl().JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) != JXL_DEC_SUCCESS ||
                size != size_t(width) * size_t(height) * 4)
                RaiseFormatError(FormatName());
            rgba.assign(size, 0);
            if (Jxl().JxlDecoderSetImageOutBuffer(decoder.get(), &format, rgba.data(), rgba.size()) != JXL_DEC_SUCCESS)
                RaiseFormatError(FormatName());
        } else if (status == JXL_DEC_FULL_IMAGE) {
            // Any later frames are never decoded.
            break;  // the first frame is the picture
        } else {
            // JXL_DEC_SUCCESS before a frame, an error, or input that ends early.
            RaiseFormatError(FormatName());
        }
    }
    // One frame, with rows packed as the pixel format above asks.
    std::vector<TSequenceFrame> frames;
    frames.push_back(FrameFromRgba(rgba.data(), width, height, size_t(width) * 4));
    ConvertFramesToSrgb(frames, icc);
    ShowFrame(*this, frames.front());
    // The ICC profile is kept as the photo metadata.
    SetPhotoMetadata({{}, icc, 0});
    Progress(ProgressStage::Ending, 100);
    Changed();
}

const FormatDescriptor& JxlFormat()
{
    // A single extension maps to this reader, and the descriptor has no writer.
    static const FormatDescriptor format{TJXLGraphic::StaticClass(), "JPEG XL images", {{"JXL", "", true}}};
    return format;
}

}  // namespace vantoric
