#include "codecs/PngGraphic.h"

#include "codecs/HeaderReaders.h"
#include "graphics/FormatDescriptor.h"
#include "graphics/PictureHeader.h"
#include "photo/PhotoAdjust.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace vantoric {

namespace {

QString FormatName() { return QStringLiteral("PNG"); }

// The deflated size of data with zlib's level and strategy.
size_t DeflatedSize(const std::vector<uint8_t>& data, int level, int strategy)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy) != Z_OK)
        return SIZE_MAX;
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    const size_t size = z.total_out;
    deflateEnd(&z);
    return result == Z_STREAM_END ? size : SIZE_MAX;
}

// Whether a true-colour raster packs as small with run-length matching as with deflate's full string
// matching, tried on a band of rows from its middle. That holds for photographs, where the full matching
// finds almost nothing and costs most of the time; drawings, screenshots and patterns repeat themselves
// and keep it.
bool RunLengthSuffices(const Raster& raster, int level)
{
    const size_t bytes = size_t(raster.Width()) * 3;
    const int rows = int(std::min<size_t>(size_t(raster.Height()), std::max<size_t>(1, (256 * 1024) / bytes)));
    if (rows < 2 || bytes * size_t(rows) < 16 * 1024)
        return false;  // small pictures take no time either way
    // The band as the Paeth filter leaves it, the filter libpng mostly picks for such rows.
    std::vector<uint8_t> band;
    band.reserve(bytes * size_t(rows));
    const int first = (raster.Height() - rows) / 2;
    for (int y = first; y < first + rows; ++y) {
        const uint8_t* row = raster.ScanLine(y);
        const uint8_t* above = y > 0 ? raster.ScanLine(y - 1) : nullptr;
        for (size_t x = 0; x < bytes; ++x) {
            const int a = x >= 3 ? row[x - 3] : 0, b = above ? above[x] : 0, c = above && x >= 3 ? above[x - 3] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            band.push_back(uint8_t(row[x] - predicted));
        }
    }
    const size_t matched = DeflatedSize(band, level, Z_FILTERED);
    const size_t runs = DeflatedSize(band, level, Z_RLE);
    return runs != SIZE_MAX && matched != SIZE_MAX && runs <= matched + matched / 100;
}

[[noreturn]] void Fail() { RaiseFormatError(FormatName()); }

// libpng reports a fatal error by calling the error function, which must not return: ours jumps back
// to the step that called into the library (png_jmpbuf). Each step is a function of its own that
// sets the return point first and keeps nothing with a destructor on its frame; the callbacks below
// have none either, so the jump skips no C++ clean-up. The owning objects live in the caller.
struct Diagnostics {
    char message[200];
    int warnings;
};

void OnError(png_structp png, png_const_charp text)
{
    auto* d = static_cast<Diagnostics*>(png_get_error_ptr(png));
    std::snprintf(d->message, sizeof d->message, "%s", text);
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp text)
{
    auto* d = static_cast<Diagnostics*>(png_get_error_ptr(png));
    std::snprintf(d->message, sizeof d->message, "%s", text);
    ++d->warnings;
}

// The file is read from the stream as libpng asks for it, never held whole in memory.
struct Source {
    QIODevice* device;
};

void ReadData(png_structp png, png_bytep out, size_t length)
{
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (s->device->read(reinterpret_cast<char*>(out), qint64(length)) != qint64(length))
        png_error(png, "the file ends early");
}

// The largest ancillary chunk read (text, profile, EXIF...); picture data is not held whole.
constexpr png_alloc_size_t kMaxChunkBytes = 16 * 1024 * 1024;

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Diagnostics diag{};
    Source source{};
    Reader()
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &diag, OnError, OnWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

// Reads the chunks after the picture data, where an eXIf chunk may also stand. The pixels are
// complete by then, so a fault in these chunks loses nothing: it only leaves their data unread.
void ReadEnd(Reader* r)
{
    if (setjmp(png_jmpbuf(r->png)))
        return;
    png_read_end(r->png, r->info);
}

// The picture's metadata for the photo adjustments: the eXIf block and the iCCP profile.
TPhotoMetadata PhotoMetadataOf(const Reader& r)
{
    TPhotoMetadata photo;
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(r.png, r.info, &exifLength, &exif) && exif)
        photo.exif = QByteArray(reinterpret_cast<const char*>(exif), qsizetype(exifLength));
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &length) && profile)
        photo.icc = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length));
    return photo;
}

// Whether the picture has transparency: an alpha channel, or a tRNS chunk (for a palette, only one
// that makes some entry less than opaque).
bool HasTransparency(const Reader& r, int colorType)
{
    if ((colorType & PNG_COLOR_MASK_ALPHA) != 0)
        return true;
    if (!png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        return false;
    png_bytep trans = nullptr;
    int transCount = 0;
    png_color_16p transColor = nullptr;
    png_get_tRNS(r.png, r.info, &trans, &transCount, &transColor);
    if (colorType != PNG_COLOR_TYPE_PALETTE)
        return true;
    for (int i = 0; i < transCount && trans; ++i)
        if (trans[i] != 255)
            return true;
    return false;
}

bool ReadInfo(Reader* r)
{
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    png_set_read_fn(r->png, &r->source, ReadData);
    // Compressed data is read in small pieces, so that a file cut inside a long data chunk still
    // inflates up to about its last kilobyte.
    png_set_compression_buffer_size(r->png, 1024);
    // The program's own pixel limit decides; libpng's default of a million per side would not.
    png_set_user_limits(r->png, 0x7fffffff, 0x7fffffff);
    // libpng allocates and clears a text or palette-suggestion chunk whole, at the length its header
    // claims, before reading it: a few bytes claiming 2 GB cost 2 GB and seconds. None of them is used
    // here, so they are skipped unread; other chunks kept whole are capped.
    static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0sPLT";
    png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_NEVER, kUnused, 4);
    png_set_chunk_malloc_max(r->png, kMaxChunkBytes);
    png_read_info(r->png, r->info);
    return true;
}

// Checks the signature and reads the chunks up to the first image data.
void OpenReader(QIODevice& stream, Reader& r)
{
    png_byte signature[8];
    if (stream.read(reinterpret_cast<char*>(signature), 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        Fail();
    if (!r.png || !r.info)
        throw Error(QStringLiteral("Out of memory"));
    r.source = {&stream};
    png_set_sig_bytes(r.png, 8);
    if (!ReadInfo(&r))
        Fail();
}

// How decoded rows reach the raster.
enum class Layout {
    Direct,  // libpng's rows are the raster's rows
    Nibbles, // one byte per pixel (0..3 or 0..1) widened into 4-bit indexes, times `scale`
    Alpha,   // blue, green, red, alpha split into the raster and the alpha channel
};

struct ReadPlan {
    Layout layout = Layout::Direct;
    int bitCount = 8;
    int pixelFormat = pfGray256;
    int scale = 1;
    // libpng transformations
    bool expand = false, grayToRgb = false, scale16 = false, bgr = false, packing = false;
};

// Applies the transformations and the interlace handling; returns the number of passes, 0 on error.
int PrepareRows(Reader* r, const ReadPlan* plan)
{
    if (setjmp(png_jmpbuf(r->png)))
        return 0;
    if (plan->expand)
        png_set_expand(r->png);
    if (plan->grayToRgb)
        png_set_gray_to_rgb(r->png);
    if (plan->scale16)
        png_set_scale_16(r->png);
    if (plan->bgr)
        png_set_bgr(r->png);
    if (plan->packing)
        png_set_packing(r->png);
    const int passes = png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    return passes;
}

// Reads the next count rows of the current pass; *done counts the rows that arrived whole, also when
// the data breaks off (libpng fills a row only once it is complete).
bool ReadRows(Reader* r, png_bytep* rows, int count, int* done)
{
    *done = 0;
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    for (int i = 0; i < count; ++i, ++*done)
        png_read_row(r->png, rows[i], nullptr);
    return true;
}

int BandHeight(int height)
{
    return std::clamp(height / 100, 16, 256);
}

void WidenToNibbles(const uint8_t* src, uint8_t* dst, int width, int scale)
{
    for (int x = 0; x + 1 < width; x += 2)
        dst[x >> 1] = uint8_t(((src[x] * scale) << 4) | ((src[x + 1] * scale) & 0x0F));
    if (width & 1)
        dst[width >> 1] = uint8_t((src[width - 1] * scale) << 4);
}

void SplitAlpha(const uint8_t* src, uint8_t* dst, uint8_t* alpha, int width)
{
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        alpha[x] = src[3];
    }
}

// ---- writing ----

void WriteData(png_structp png, png_bytep data, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    const bool ok = device->write(reinterpret_cast<const char*>(data), qint64(length)) == qint64(length);
    if (!ok)
        png_error(png, "cannot write to the stream");
}

void FlushData(png_structp) {}

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Diagnostics diag{};
    Writer()
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &diag, OnError, OnWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~Writer() { png_destroy_write_struct(&png, &info); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
};

struct Header {
    png_uint_32 width, height;
    int bitDepth, colorType;
    bool interlaced;
    png_color palette[256];
    int paletteSize;
    png_byte transAlpha[256];
    int transCount;  // palette alpha entries; 0 for none
    bool transColorOn;
    png_color_16 transColor;
    bool backgroundOn;
    png_color_16 background;
    double gamma;
    int level;
    int strategy;
    bool physOn;
    png_uint_32 xPpm, yPpm;
    bool bgr;
};

int WriteHeader(Writer* w, QIODevice* device, const Header* h)
{
    if (setjmp(png_jmpbuf(w->png)))
        return 0;
    png_set_write_fn(w->png, device, WriteData, FlushData);
    png_set_compression_level(w->png, h->level);
    png_set_compression_strategy(w->png, h->strategy);
    png_set_IHDR(w->png, w->info, h->width, h->height, h->bitDepth, h->colorType,
                 h->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (h->colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(w->png, w->info, h->palette, h->paletteSize);
    if (h->gamma > 0)
        png_set_gAMA(w->png, w->info, h->gamma);
    if (h->transCount > 0)
        png_set_tRNS(w->png, w->info, h->transAlpha, h->transCount, nullptr);
    else if (h->transColorOn)
        png_set_tRNS(w->png, w->info, nullptr, 0, &h->transColor);
    if (h->backgroundOn)
        png_set_bKGD(w->png, w->info, &h->background);
    if (h->physOn)
        png_set_pHYs(w->png, w->info, h->xPpm, h->yPpm, PNG_RESOLUTION_METER);
    png_write_info(w->png, w->info);
    if (h->bgr)
        png_set_bgr(w->png);
    return png_set_interlace_handling(w->png);
}

bool WriteRows(Writer* w, png_bytep* rows, int count)
{
    if (setjmp(png_jmpbuf(w->png)))
        return false;
    for (int i = 0; i < count; ++i)
        png_write_row(w->png, rows[i]);
    return true;
}

bool WriteEnd(Writer* w)
{
    if (setjmp(png_jmpbuf(w->png)))
        return false;
    png_write_end(w->png, w->info);
    return true;
}

int NearestEntry(const std::vector<QRgb>& palette, int entries, uint32_t rgb)
{
    const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < std::min<int>(entries, int(palette.size())); ++i) {
        const QRgb c = palette[size_t(i)];
        const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

}  // namespace

const TGraphicClass& TPngGraphic::StaticClass()
{
    return MakeGraphicClass<TPngGraphic>("TPngGraphic");
}

void TPngGraphic::SetCompression(int index)
{
    compression_ = std::clamp(index, 0, 2);
}

void TPngGraphic::SetTransparency(bool on, uint32_t color)
{
    transparent_ = on;
    transparentColor_ = color & 0xFFFFFF;
}

void TPngGraphic::SetBackground(bool on, uint32_t color)
{
    background_ = on;
    backgroundColor_ = color & 0xFFFFFF;
}

void TPngGraphic::LoadFromStream(QIODevice& stream)
{
    Reader r;
    OpenReader(stream, r);

    png_uint_32 w32 = 0, h32 = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &w32, &h32, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    CheckPixelLimit(w32, h32, FormatName());
    const int width = int(w32), height = int(h32);

    const bool alpha = HasTransparency(r, colorType);

    ReadPlan plan;
    std::vector<QRgb> palette;
    if (alpha) {
        plan.layout = Layout::Alpha;
        plan.bitCount = 24;
        plan.pixelFormat = pfTrueColor;
        plan.expand = true;
        plan.grayToRgb = (colorType & PNG_COLOR_MASK_COLOR) == 0;
        plan.scale16 = bitDepth == 16;
        plan.bgr = true;
    } else if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (!png_get_PLTE(r.png, r.info, &entries, &count))
            Fail();
        const int size = bitDepth == 8 ? 256 : 16;
        palette.assign(size_t(size), qRgb(0, 0, 0));
        for (int i = 0; i < std::min(count, size); ++i)
            palette[size_t(i)] = qRgb(entries[i].red, entries[i].green, entries[i].blue);
        plan.bitCount = bitDepth == 8 ? 8 : 4;
        plan.pixelFormat = bitDepth == 8 ? pfColor256 : pfColor16;
        if (bitDepth < 4) {
            plan.layout = Layout::Nibbles;
            plan.packing = true;
        }
    } else if (colorType == PNG_COLOR_TYPE_GRAY) {
        switch (bitDepth) {
        case 1:
            plan.bitCount = 1;
            plan.pixelFormat = pfBlackWhite;
            palette = BlackWhitePalette();
            break;
        case 2:
        case 4:
            plan.bitCount = 4;
            plan.pixelFormat = pfGray16;
            palette = GreyPalette(16);
            if (bitDepth == 2) {
                plan.layout = Layout::Nibbles;
                plan.packing = true;
                plan.scale = 5;  // 0..3 onto 0, 5, 10, 15 of the 16-grey ramp
            }
            break;
        default:
            plan.bitCount = 8;
            plan.pixelFormat = pfGray256;
            palette = GreyPalette(256);
            plan.scale16 = bitDepth == 16;
            break;
        }
    } else {
        plan.bitCount = 24;
        plan.pixelFormat = pfTrueColor;
        plan.scale16 = bitDepth == 16;
        plan.bgr = true;
    }

    const int passes = PrepareRows(&r, &plan);
    if (passes < 1)
        Fail();
    const size_t rowBytes = png_get_rowbytes(r.png, r.info);

    Raster raster(width, height, plan.bitCount);
    raster.Palette() = palette;
    std::vector<uint8_t> alphaChannel;
    switch (plan.layout) {
    case Layout::Direct:
        if (rowBytes > raster.Stride())
            Fail();
        break;
    case Layout::Nibbles:
        if (rowBytes != size_t(width))
            Fail();
        break;
    case Layout::Alpha:
        if (rowBytes != size_t(width) * 4)
            Fail();
        alphaChannel.resize(size_t(width) * size_t(height));
        break;
    }

    // Rows that need converting are decoded into a buffer first: a band of rows, or the whole picture
    // when it is interlaced (every pass adds pixels to every row).
    const bool interlaced = passes > 1;
    const int band = BandHeight(height);
    std::vector<uint8_t> buffer;
    if (plan.layout != Layout::Direct)
        buffer.resize(rowBytes * size_t(interlaced ? height : band));
    auto convert = [&](int y, const uint8_t* src) {
        if (plan.layout == Layout::Nibbles)
            WidenToNibbles(src, raster.ScanLine(y), width, plan.scale);
        else if (plan.layout == Layout::Alpha)
            SplitAlpha(src, raster.ScanLine(y), alphaChannel.data() + size_t(y) * size_t(width), width);
    };

    std::vector<png_bytep> rows(static_cast<size_t>(band));
    Progress(ProgressStage::Starting, 0);
    // Pixel data that is cut short or does not inflate keeps the rows (or passes) before it; the rest
    // stay at zero, and the picture is marked damaged.
    bool broken = false;
    for (int pass = 0; pass < passes && !broken; ++pass) {
        for (int y = 0; y < height && !broken; y += band) {
            const int count = std::min(band, height - y);
            for (int i = 0; i < count; ++i) {
                if (plan.layout == Layout::Direct)
                    rows[size_t(i)] = raster.ScanLine(y + i);
                else
                    rows[size_t(i)] = buffer.data() + rowBytes * size_t(interlaced ? y + i : i);
            }
            int done = 0;
            broken = !ReadRows(&r, rows.data(), count, &done);
            if (!interlaced)
                for (int i = 0; i < done; ++i)
                    convert(y + i, rows[size_t(i)]);
            Progress(ProgressStage::Running, int((int64_t(pass) * height + y + count) * 100 / (int64_t(passes) * height)));
        }
    }
    if (interlaced && plan.layout != Layout::Direct)
        for (int y = 0; y < height; ++y)
            convert(y, buffer.data() + rowBytes * size_t(y));

    uint16_t xDpi = 0, yDpi = 0;
    png_uint_32 xPpm = 0, yPpm = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &xPpm, &yPpm, &unit) && unit == PNG_RESOLUTION_METER) {
        xDpi = uint16_t(std::min(65535.0, std::round(xPpm * 0.0254)));
        yDpi = uint16_t(std::min(65535.0, std::round(yPpm * 0.0254)));
    }

    SetRaster(std::move(raster), plan.pixelFormat);
    SetDamaged(broken);
    if (plan.layout == Layout::Alpha)
        SetAlphaChannel(std::move(alphaChannel));
    SetResolution(xDpi, yDpi);
    ReadEnd(&r);
    ApplyPhotoMetadata(*this, PhotoMetadataOf(r));
    Progress(ProgressStage::Ending, 100);
    Changed();
}

void TPngGraphic::SaveToStream(QIODevice& stream) const
{
    const int format = PixelFormat();
    const bool greyFormat = format == pfBlackWhite || format == pfGray16 || format == pfGray256;
    if (transparent_ && greyFormat)
        throw EInvalidGraphic(QStringLiteral("Gray scale transparent PNG images are not supported.\r"
                                             "Use the ifColor16 or ifColor256 image format instead."));
    const Raster& raster = Bitmap();
    if (raster.IsEmpty())
        throw EInvalidGraphicOperation(QStringLiteral("Cannot save an empty picture"));
    const int width = raster.Width();
    const int height = raster.Height();
    const std::vector<QRgb>& palette = raster.Palette();

    static const int kLevels[] = {1, 5, 9};
    Header h{};
    h.width = png_uint_32(width);
    h.height = png_uint_32(height);
    h.interlaced = interlaced_;
    h.gamma = gamma_;
    h.level = kLevels[std::clamp(compression_, 0, 2)];
    h.strategy = Z_FILTERED;  // what libpng picks for filtered rows
    if (XDpi() || YDpi()) {
        h.physOn = true;
        h.xPpm = png_uint_32(std::lround((XDpi() ? XDpi() : YDpi()) / 0.0254));
        h.yPpm = png_uint_32(std::lround((YDpi() ? YDpi() : XDpi()) / 0.0254));
    }

    // Grey pictures are written as grey levels; a palette that is not the plain ramp (or, in black and
    // white, lists white first) is mapped onto it row by row.
    std::vector<uint8_t> lut;  // raster index -> written value, when the rows need mapping
    const int grey = qGray(int(backgroundColor_ >> 16 & 0xFF), int(backgroundColor_ >> 8 & 0xFF), int(backgroundColor_ & 0xFF));
    switch (format) {
    case pfBlackWhite:
        h.bitDepth = 1;
        h.colorType = PNG_COLOR_TYPE_GRAY;
        if (palette.size() >= 2 && qGray(palette[0]) > qGray(palette[1]))
            lut = {1, 0};
        h.background.gray = png_uint_16((grey + 127) / 255);
        break;
    case pfGray16:
        h.bitDepth = 4;
        h.colorType = PNG_COLOR_TYPE_GRAY;
        if (!IsGreyPalette(palette, 16)) {
            lut.assign(16, 0);
            for (size_t i = 0; i < std::min<size_t>(16, palette.size()); ++i)
                lut[i] = uint8_t((qGray(palette[i]) + 8) / 17);
        }
        h.background.gray = png_uint_16((grey + 8) / 17);
        break;
    case pfGray256:
        h.bitDepth = 8;
        h.colorType = PNG_COLOR_TYPE_GRAY;
        if (!IsGreyPalette(palette, 256)) {
            lut.assign(256, 0);
            for (size_t i = 0; i < std::min<size_t>(256, palette.size()); ++i)
                lut[i] = uint8_t(qGray(palette[i]));
        }
        h.background.gray = png_uint_16(grey);
        break;
    case pfColor16:
    case pfColor256: {
        const int entries = format == pfColor16 ? 16 : 256;
        h.bitDepth = format == pfColor16 ? 4 : 8;
        h.colorType = PNG_COLOR_TYPE_PALETTE;
        h.paletteSize = entries;
        for (int i = 0; i < entries; ++i) {
            const QRgb c = size_t(i) < palette.size() ? palette[size_t(i)] : qRgb(0, 0, 0);
            h.palette[i] = {png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))};
            h.transAlpha[i] = (c & 0xFFFFFF) == transparentColor_ ? 0 : 255;
        }
        if (transparent_)
            h.transCount = entries;
        h.background.index = png_byte(NearestEntry(palette, entries, backgroundColor_));
        break;
    }
    default:
        h.bitDepth = 8;
        h.colorType = PNG_COLOR_TYPE_RGB;
        h.bgr = true;
        // "High" keeps the full matching whatever the picture.
        if (compression_ < 2 && RunLengthSuffices(raster, h.level))
            h.strategy = Z_RLE;
        h.transColorOn = transparent_;
        h.transColor.red = png_uint_16(transparentColor_ >> 16 & 0xFF);
        h.transColor.green = png_uint_16(transparentColor_ >> 8 & 0xFF);
        h.transColor.blue = png_uint_16(transparentColor_ & 0xFF);
        h.background.red = png_uint_16(backgroundColor_ >> 16 & 0xFF);
        h.background.green = png_uint_16(backgroundColor_ >> 8 & 0xFF);
        h.background.blue = png_uint_16(backgroundColor_ & 0xFF);
        break;
    }
    h.backgroundOn = background_;

    Writer w;
    if (!w.png || !w.info)
        throw Error(QStringLiteral("Out of memory"));
    const int passes = WriteHeader(&w, &stream, &h);
    if (passes < 1)
        Fail();

    const size_t rowBytes = (size_t(width) * size_t(h.bitDepth) * (h.colorType == PNG_COLOR_TYPE_RGB ? 3 : 1) + 7) / 8;
    const int band = BandHeight(height);
    std::vector<png_bytep> rows(static_cast<size_t>(band));
    std::vector<uint8_t> mapped(lut.empty() ? 0 : rowBytes * size_t(band));
    auto mapRow = [&](const uint8_t* src, uint8_t* dst) {
        switch (h.bitDepth) {
        case 1:
            for (size_t i = 0; i < rowBytes; ++i)
                dst[i] = uint8_t(~src[i]);
            break;
        case 4:
            for (size_t i = 0; i < rowBytes; ++i)
                dst[i] = uint8_t(lut[src[i] >> 4] << 4 | lut[src[i] & 0x0F]);
            break;
        default:
            for (size_t i = 0; i < rowBytes; ++i)
                dst[i] = lut[src[i]];
            break;
        }
    };
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; y += band) {
            const int count = std::min(band, height - y);
            for (int i = 0; i < count; ++i) {
                const uint8_t* src = raster.ScanLine(y + i);
                if (lut.empty()) {
                    rows[size_t(i)] = const_cast<png_bytep>(src);  // libpng copies rows before transforming them
                } else {
                    uint8_t* dst = mapped.data() + rowBytes * size_t(i);
                    mapRow(src, dst);
                    rows[size_t(i)] = dst;
                }
            }
            if (!WriteRows(&w, rows.data(), count))
                Fail();
        }
    }
    if (!WriteEnd(&w))
        Fail();
}

void ReadPngHeader(QIODevice& stream, int, TPictureHeader& header)
{
    Reader r;
    OpenReader(stream, r);
    png_uint_32 w32 = 0, h32 = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(r.png, r.info, &w32, &h32, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    CheckPixelLimit(w32, h32, FormatName());
    // The pixel format LoadFromStream gives: transparency makes true colour with an alpha channel.
    const bool alpha = HasTransparency(r, colorType);
    if (alpha || colorType == PNG_COLOR_TYPE_RGB)
        header.pixelFormat = pfTrueColor;
    else if (colorType == PNG_COLOR_TYPE_PALETTE)
        header.pixelFormat = bitDepth == 8 ? pfColor256 : pfColor16;
    else
        header.pixelFormat = bitDepth == 1 ? pfBlackWhite : bitDepth < 8 ? pfGray16 : pfGray256;
    header.width = int(w32);
    header.height = int(h32);
}

const FormatDescriptor& PngFormat()
{
    static const FormatDescriptor format{
        TPngGraphic::StaticClass(),
        "Portable network graphic",
        {{"PNG"}},
        true,
        WriterInfo{"PNG", "Portable network graphic", 3, okPng, &CreateGraphic<TPngGraphic>,
                   [](TGraphic& writer, const TPictureOption& o) {
                       auto& png = static_cast<TPngGraphic&>(writer);
                       png.SetGamma(o.PngGamma);
                       png.SetCompression(o.PngCompression);
                       png.SetInterlaced(o.PngProgressive);
                       png.SetTransparency(o.PngTransparent, o.PngTransparentColor);
                       png.SetBackground(o.PngBackground, o.PngBackgroundColor);
                   }},
    };
    return format;
}

}  // namespace vantoric
