/*
 * Reads and writes TIFF pictures through libtiff, presenting a QIODevice to libtiff as a client
 * file whose offsets start where the TIFF starts. Loading switches to the requested page's
 * directory and reads its tags into a PageLayout. Palette, grey and RGB pages are then decoded
 * band by band through RowReader, and every other kind through libtiff's RGBA conversion. Bands
 * that cannot be read leave black rows, and the result goes into the graphic with alpha,
 * resolution and photo metadata. Saving converts each raster row into an in-memory TIFF and copies
 * the bytes to the stream only once the file is complete. Every open gets handlers that keep
 * libtiff's last message; CountPages and ReadTiffHeader open the same way but decode no pixels.
 */
#include "codecs/TiffGraphic.h"

#include "codecs/HeaderReaders.h"
#include "graphics/FormatDescriptor.h"
#include "graphics/PictureHeader.h"
#include "graphics/Services.h"
#include "photo/Orientation.h"
#include "photo/PhotoAdjust.h"
#include "photo/TiffExif.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QBuffer>
#include <QDateTime>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tiffio.h>

namespace vantoric {

namespace {

QString FormatName() { return QStringLiteral("TIF"); }

// Raises the shared format error for TIF and never returns, so callers need no code after it.
[[noreturn]] void Fail() { RaiseFormatError(FormatName()); }

// Written into the Software tag of every saved file.
const char kSoftware[] = "Vantoric picture viewer";

// ---- libtiff plumbing: messages, the stream as a libtiff file ----

// libtiff reports through handlers that print to standard error by default. Each open file gets
// handlers that keep the last message; the process-wide ones, which libtiff uses before a file
// exists, drop theirs.
void DropMessage(const char*, const char*, va_list) {}

// Replaces libtiff's process-wide error and warning handlers once per process; call_once makes
// concurrent first opens install them a single time.
void QuietGlobalHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(DropMessage);
        TIFFSetWarningHandler(DropMessage);
    });
}

// Filled by the per-file handlers with the last error or warning text and the number of errors.
// The saver refuses a file whose count is above zero even when every call it made returned
// success.
struct Messages {
    std::string last;
    int errors = 0;
};

// Formats into a 512-byte buffer, so longer messages are cut to 511 characters. When there is a
// module name it comes first, as "module: text".
int KeepMessage(TIFF*, void* user, const char* module, const char* fmt, va_list ap, bool error)
{
    auto* m = static_cast<Messages*>(user);
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    m->last = module && *module ? std::string(module) + ": " + text : std::string(text);
    if (error)
        ++m->errors;
    return 1;  // handled: the process-wide handler is not called
}

// Adapters with libtiff's handler signature; only the error one raises the count.
int KeepError(TIFF* tif, void* user, const char* module, const char* fmt, va_list ap)
{
    return KeepMessage(tif, user, module, fmt, ap, true);
}

int KeepWarning(TIFF* tif, void* user, const char* module, const char* fmt, va_list ap)
{
    return KeepMessage(tif, user, module, fmt, ap, false);
}

// The stream as libtiff's file: offsets count from where the TIFF starts in the stream.
struct Client {
    // The Qt device that every callback reads, writes and seeks.
    QIODevice* device;
    // The device position of the TIFF's first byte. libtiff's offset 0 maps onto it, so a TIFF
    // that follows other data in the stream still finds its directories.
    qint64 base;
};

// Returns what QIODevice::read returns, so libtiff sees a short count or -1 unchanged.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* c = static_cast<Client*>(handle);
    return tmsize_t(c->device->read(static_cast<char*>(buffer), qint64(size)));
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* c = static_cast<Client*>(handle);
    return tmsize_t(c->device->write(static_cast<const char*>(buffer), qint64(size)));
}

// Converts libtiff's offset to a device position and back: with base 100, SEEK_SET 8 seeks the
// device to 108 and returns 8. SEEK_CUR and SEEK_END start from the device's own position and
// size, which already include base. An unknown whence returns -1, libtiff's failure value.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* c = static_cast<Client*>(handle);
    qint64 target = 0;
    switch (whence) {
    case SEEK_SET: target = c->base + qint64(offset); break;
    case SEEK_CUR: target = c->device->pos() + qint64(offset); break;
    case SEEK_END: target = c->device->size() + qint64(offset); break;
    default: return toff_t(-1);
    }
    // Past the end only while writing (the device grows); a reader asking for it has a broken file.
    if (target < c->base || (target > c->device->size() && !c->device->isWritable()) || !c->device->seek(target))
        return toff_t(-1);
    return toff_t(target - c->base);
}

// Closing leaves the device alone: the caller owns it and keeps using it after the handle is gone,
// as CountPages does when it seeks back and the saver does when it copies the buffer.
int CloseProc(thandle_t) { return 0; }

// libtiff sees only the part after base, and never a negative size.
toff_t SizeProc(thandle_t handle)
{
    auto* c = static_cast<Client*>(handle);
    return toff_t(std::max<qint64>(0, c->device->size() - c->base));
}

// Mapping always declines, so libtiff reads through ReadProc; the "m" in the read modes asks for
// the same.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// TIFFClose flushes a file open for writing and frees the handle. TiffPtr closes the file on every
// way out, including the exceptions thrown by the fail lambdas.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Opens the TIFF at the device's current position ("r" or "w").
TiffPtr OpenTiff(Client& client, const char* mode, Messages& messages)
{
    // Called before the first open, since libtiff reports through the process-wide handlers
    // whenever no per-file handler applies.
    QuietGlobalHandlers();
    // Null here is treated by callers like a file that libtiff refuses.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, KeepWarning, &messages);
    // libtiff's own buffers (strips, tiles, tables) stay within what a picture at the limit needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::max<int64_t>(MaxPixels() * 8, int64_t(64) << 20)));
    // The client handle is the Client itself, and messages receives the reports, so both must
    // outlive the returned handle. Every caller declares them before its TiffPtr, which means they
    // are destroyed after it.
    TIFF* tif = TIFFClientOpenExt("stream", mode, &client, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                  MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    return TiffPtr(tif);
}

// ---- reading rows ----

// Delivers the rows of the current directory with their samples interleaved, whether the file keeps
// them in strips or tiles, contiguous or one plane per sample. Decodes one band of rows (a strip or
// a row of tiles) at a time.
class RowReader {
public:
    // Planes past `samplesUsed` are not read (separate planes only).
    bool Init(TIFF* tif, uint32_t width, uint32_t height, int spp, int bps, bool separate, int samplesUsed)
    {
        tif_ = tif;
        width_ = width;
        height_ = height;
        spp_ = spp;
        bps_ = bps;
        // A single sample is laid out the same way in both planar modes, so it is read as
        // contiguous.
        separate_ = separate && spp > 1;
        samplesUsed_ = std::min(samplesUsed, spp);
        // Bytes in one interleaved row, rounded up to whole bytes. Width 10 with one 1-bit sample
        // gives (10+7)/8 = 2; width 100 with three 8-bit samples gives 300.
        rowBytes_ = (uint64_t(width) * uint64_t(spp) * uint64_t(bps) + 7) / 8;
        // Interleave moves whole bytes per sample, so separate planes need 8- or 16-bit samples.
        if (separate_ && bps != 8 && bps != 16)
            return false;
        tiled_ = TIFFIsTiled(tif) != 0;
        if (tiled_) {
            if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandHeight_))
                return false;
            // Tile widths must be non-zero multiples of 16. That keeps each tile's left edge (x
            // times spp times bps bits) on a whole byte even at 1 bit per sample, which the offset
            // arithmetic in LoadTiles depends on.
            if (tileWidth_ == 0 || bandHeight_ == 0 || tileWidth_ % 16 != 0)
                return false;
            // The tile area is bounded by the picture pixel limit, which also bounds chunk_.
            if (uint64_t(tileWidth_) * bandHeight_ > uint64_t(MaxPixels()))
                return false;
            // chunk_ receives whole decoded tiles, edge tiles included, so it is sized for one
            // full tile.
            chunkSize_ = uint64_t(TIFFTileSize64(tif));
            if (chunkSize_ == 0)
                return false;
        } else {
            uint32_t rows = 0;
            // When the tag is absent, TIFF's default is one strip for the whole picture. Clamping
            // to 1..height turns that huge value into the height, and a zero into 1.
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
            bandHeight_ = std::clamp<uint32_t>(rows, 1, height);
            // Contiguous strips decode straight into the band; separate ones one plane at a time.
            chunkSize_ = separate_ ? uint64_t(width) * uint64_t(bps / 8) * bandHeight_ : 0;
        }
        // band_ holds bandHeight_ rows; the last band of the page may fill fewer of them.
        band_.assign(size_t(rowBytes_ * bandHeight_), 0);
        chunk_.assign(size_t(chunkSize_), 0);
        return true;
    }

    size_t RowBytes() const { return size_t(rowBytes_); }

    // Returns a pointer into band_ that stays valid until a row from another band is asked for.
    // Bands load on demand: with bandHeight_ 16, y 37 gives start 32, and rows 32 to 47 all come
    // from one decode. bandStart_ starts at UINT32_MAX, which no band start can equal, so the
    // first call always loads.
    const uint8_t* Row(uint32_t y)
    {
        const uint32_t start = y - y % bandHeight_;
        if (start != bandStart_) {
            // A band whose strips or tiles cannot be read (cut off, bad compressed data) keeps what
            // the decoder wrote before it stopped and is black beyond.
            std::fill(band_.begin(), band_.end(), uint8_t(0));
            if (tiled_ ? LoadTiles(start) : LoadStrips(start))
                decoded_ = true;
            else
                broken_ = true;
            // Set even after a failed load, so the other rows of a broken band do not retry the
            // decode.
            bandStart_ = start;
        }
        return band_.data() + size_t(y - start) * size_t(rowBytes_);
    }

    // Whether some band could not be read, and whether any could.
    bool Broken() const { return broken_; }
    bool Decoded() const { return decoded_; }

private:
    // Copies one plane of `rows` rows (rows of `planeRowBytes`) into the band as sample s.
    void Interleave(const uint8_t* plane, size_t planeRowBytes, uint32_t rows, uint32_t columns, size_t dstOffset, int s)
    {
        // Sample s of column x lands dstOffset + (x*spp_ + s)*bytes into its band row. For 16-bit
        // RGB, the green of column 2 is at (2*3+1)*2 = 14 bytes past dstOffset.
        const int bytes = bps_ / 8;
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* src = plane + r * planeRowBytes;
            uint8_t* dst = band_.data() + r * size_t(rowBytes_) + dstOffset + size_t(s) * size_t(bytes);
            for (uint32_t x = 0; x < columns; ++x, src += bytes, dst += size_t(spp_) * size_t(bytes))
                std::memcpy(dst, src, size_t(bytes));
        }
    }

    // Band starts are multiples of rows per strip, so each band is exactly one strip, or one strip
    // per plane when planes are separate. The last strip has only height - start rows, and only
    // their bytes are asked for.
    bool LoadStrips(uint32_t start)
    {
        const uint32_t rows = std::min(bandHeight_, height_ - start);
        if (!separate_) {
            const tmsize_t want = tmsize_t(rowBytes_ * rows);
            const tmsize_t got = TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, start, 0), band_.data(), want);
            // A strip that yields fewer bytes than wanted counts as failed; whatever it wrote
            // before stopping stays in the band.
            return got >= want;
        }
        const size_t planeRowBytes = size_t(width_) * size_t(bps_ / 8);
        const tmsize_t want = tmsize_t(planeRowBytes * rows);
        // Only the first samplesUsed_ planes are read. Any further extra samples stay zero in the
        // band, and the loader steps over them with its stride.
        for (int s = 0; s < samplesUsed_; ++s) {
            if (TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, start, uint16_t(s)), chunk_.data(), want) < want)
                return false;
            Interleave(chunk_.data(), planeRowBytes, rows, width_, 0, s);
        }
        return true;
    }

    // Walks the row of tiles whose top is start, from left to right; columns clips the rightmost
    // tile to the picture width.
    bool LoadTiles(uint32_t start)
    {
        const uint32_t rows = std::min(bandHeight_, height_ - start);
        for (uint32_t x = 0; x < width_; x += tileWidth_) {
            const uint32_t columns = std::min(tileWidth_, width_ - x);
            if (!separate_) {
                // For tiles only a negative result counts as failure, unlike the byte count that
                // strips are checked against.
                if (TIFFReadEncodedTile(tif_, TIFFComputeTile(tif_, x, start, 0, 0), chunk_.data(), tmsize_t(chunkSize_)) < 0)
                    return false;
                const size_t tileRowBytes = (size_t(tileWidth_) * size_t(spp_) * size_t(bps_) + 7) / 8;
                const size_t offset = size_t(x) * size_t(spp_) * size_t(bps_) / 8;
                // The rightmost tile may reach past the picture, so only its part inside is
                // copied. Width 100 with 64-wide 8-bit RGB tiles: the tile at x 64 has offset 192
                // and copies min(192, 300-192) = 108 bytes per row.
                const size_t count = std::min(tileRowBytes, size_t(rowBytes_) - offset);
                // Only rows inside the page are copied, though each tile is bandHeight_ rows tall.
                for (uint32_t r = 0; r < rows; ++r)
                    std::memcpy(band_.data() + r * size_t(rowBytes_) + offset, chunk_.data() + r * tileRowBytes, count);
            } else {
                const size_t tileRowBytes = size_t(tileWidth_) * size_t(bps_ / 8);
                for (int s = 0; s < samplesUsed_; ++s) {
                    if (TIFFReadEncodedTile(tif_, TIFFComputeTile(tif_, x, start, 0, uint16_t(s)), chunk_.data(), tmsize_t(chunkSize_)) < 0)
                        return false;
                    // The destination offset is this tile's first column in the interleaved row.
                    Interleave(chunk_.data(), tileRowBytes, rows, columns, size_t(x) * size_t(spp_) * size_t(bps_ / 8), s);
                }
            }
        }
        return true;
    }

    TIFF* tif_ = nullptr;
    uint32_t width_ = 0, height_ = 0;
    int spp_ = 1, bps_ = 1, samplesUsed_ = 1;
    bool separate_ = false, tiled_ = false;
    uint64_t rowBytes_ = 0, chunkSize_ = 0;
    uint32_t bandHeight_ = 1, tileWidth_ = 0;
    uint32_t bandStart_ = UINT32_MAX;
    bool broken_ = false, decoded_ = false;
    // band_ is one decoded band of interleaved rows; chunk_ holds one tile, or one plane's strip,
    // before it is copied in.
    std::vector<uint8_t> band_, chunk_;
};

// Reads a 16-bit sample in host byte order and maps 0..65535 onto 0..255 with rounding: 65535
// gives 255, 32768 gives 128, 128 gives 0.
uint8_t Scale16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return uint8_t((unsigned(v) + 128) / 257);
}

// Unpacks 1- or 2-bit samples into 4-bit indexes, mapping each value through map.
void WidenToNibbles(const uint8_t* src, uint8_t* dst, uint32_t width, int bits, const uint8_t* map)
{
    // Samples are packed from the most significant bit: with 2 bits, x 0 sits in bits 7–6 of the
    // first byte (shift 6) and x 3 in bits 1–0. An even x starts a new output byte in its high
    // nibble and clears the low one; an odd x ORs into the low nibble. dst therefore needs
    // (width+1)/2 bytes.
    const int perByte = 8 / bits;
    const int mask = (1 << bits) - 1;
    for (uint32_t x = 0; x < width; ++x) {
        const int shift = 8 - bits * (int(x % uint32_t(perByte)) + 1);
        const int v = map[(src[x / uint32_t(perByte)] >> shift) & mask];
        if (x & 1)
            dst[x >> 1] = uint8_t(dst[x >> 1] | v);
        else
            dst[x >> 1] = uint8_t(v << 4);
    }
}

// Undoes premultiplied colour with rounding and clamps the result to 255: c 64 at a 128 gives
// (16320+64)/128 = 128. Zero alpha has no colour left to recover and gives 0.
uint8_t Unpremultiply(unsigned c, unsigned a)
{
    if (a == 0)
        return 0;
    return uint8_t(std::min(255u, (c * 255 + a / 2) / a));
}

// The loader's result before it goes into the graphic. alpha stays empty unless the page has an
// alpha sample; otherwise it holds one byte per pixel, row by row.
struct Decoded {
    Raster raster;
    int pixelFormat = pfTrueColor;
    std::vector<uint8_t> alpha;
};

// The photometric kinds that map onto palette, grey and true-colour rasters without conversion.
enum class Route { Palette, Grey, Rgb, Generic };

// What the tags of the current directory say about decoding it: the loader and the header reader
// both take the route and the pixel format from here.
struct PageLayout {
    uint32_t width = 0, height = 0;
    uint16_t bps = 1, spp = 1, planar = PLANARCONFIG_CONTIG, sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE, photometric = 0;
    bool hasAlpha = false;    // the first extra sample is alpha
    bool associated = false;  // and premultiplied
    // Generic means libtiff's RGBA conversion decodes the page.
    Route route = Route::Generic;
    int pixelFormat = pfTrueColor;  // of the raster the route gives
};

// Reads the layout of the current directory; false when it has no size or its compression is not
// built in. JPEG-compressed YCbCr is set to come out of the JPEG decoder as RGB.
bool ReadPageLayout(TIFF* tif, PageLayout& l)
{
    // Width and length have no default, so a directory that lacks either is refused.
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // Zero samples per pixel, or a compression this libtiff build has no codec for, ends here. The
    // photometric guess just before treats three or more samples as RGB and fewer as black-is-zero
    // grey.
    if (l.spp == 0 || !TIFFIsCODECConfigured(l.compression))
        return false;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    // Only the first extra sample is checked for alpha; any later extra samples are carried along
    // and skipped.
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    l.hasAlpha = extraCount > 0 && extraTypes &&
                 (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    l.associated = l.hasAlpha && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    // RGBA with one extra sample gives 4 - 1 = 3 colour samples.
    const int colorSamples = int(l.spp) - int(extraCount);

    // With this colour mode, libtiff's JPEG decoder returns RGB, so the page can take the Rgb
    // route. YCbCr stored in separate planes keeps its photometric value and goes the generic way.
    if (l.compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR && l.planar == PLANARCONFIG_CONTIG) {
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l.photometric = PHOTOMETRIC_RGB;
    }

    const uint16_t bps = l.bps, photometric = l.photometric;
    l.route = Route::Generic;
    // Only unsigned samples, or void ones read as unsigned, can take a direct route; signed and
    // floating-point samples go generic.
    if (l.sampleFormat == SAMPLEFORMAT_UINT || l.sampleFormat == SAMPLEFORMAT_VOID) {
        if (photometric == PHOTOMETRIC_PALETTE && l.spp == 1 && (bps == 1 || bps == 2 || bps == 4 || bps == 8))
            l.route = Route::Palette;
        else if ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && colorSamples == 1 &&
                 ((l.spp == 1 && (bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 16)) ||
                  (l.hasAlpha && (bps == 8 || bps == 16))))
            l.route = Route::Grey;
        else if (photometric == PHOTOMETRIC_RGB && colorSamples == 3 && (bps == 8 || bps == 16))
            l.route = Route::Rgb;
    }
    // Palettes and plain greys keep their pixel format; grey with alpha and the rest are true colour.
    if (l.route == Route::Palette)
        l.pixelFormat = bps == 8 ? pfColor256 : pfColor16;
    else if (l.route == Route::Grey && !l.hasAlpha)
        l.pixelFormat = bps == 1 ? pfBlackWhite : bps <= 4 ? pfGray16 : pfGray256;
    else
        l.pixelFormat = pfTrueColor;
    return true;
}

}  // namespace

// Registers the class under the name "TTiffGraphic" through the shared helper.
const TGraphicClass& TTiffGraphic::StaticClass()
{
    return MakeGraphicClass<TTiffGraphic>("TTiffGraphic");
}

// Indexes 0 to 6 name the same compressions, in the same order, as the kCompression table in
// SaveToStream. Any other value comes back as its number, so 9 gives "9".
QString TTiffGraphic::CompressionName(int compression)
{
    static const char* const names[] = {"None", "Packbits", "CCITT Group 3, 1D", "CCITT Group 3, 2D",
                                        "CCITT Group 4", "ZLib", "JPEG"};
    if (compression < 0 || compression > 6)
        return QString::number(compression);
    return QString::fromLatin1(names[compression]);
}

// Black and white takes every value from tcNone to tcDeflate. 8-bit grey and true colour also take
// JPEG. All other pixel formats take none, PackBits or Deflate only.
bool TTiffGraphic::CompressionAccepted(int compression, int pixelFormat)
{
    switch (pixelFormat) {
    case pfBlackWhite: return compression >= tcNone && compression <= tcDeflate;
    case pfGray256:
    case pfTrueColor:
        return compression == tcNone || compression == tcPackBits || compression == tcDeflate || compression == tcJpeg;
    default: return compression == tcNone || compression == tcPackBits || compression == tcDeflate;
    }
}

// Only the range is checked here; whether the picture's pixel format allows the value waits for
// CheckCompression when saving.
void TTiffGraphic::SetCompression(int compression)
{
    if (compression < tcNone || compression > tcJpeg)
        throw Error(QStringLiteral("Invalid TIFF compression %1").arg(compression));
    compression_ = compression;
}

void TTiffGraphic::CheckCompression() const
{
    if (!CompressionAccepted(compression_, PixelFormat()))
        throw EInvalidGraphic(QStringLiteral("%1 compression not supported with %2 images")
                                  .arg(CompressionName(compression_), PixelFormatDescription(PixelFormat())));
}

// Counts directories without decoding any pixels and puts the stream back where it was. A
// sequential stream cannot seek, so it is not touched and gives 0 pages, as does data libtiff
// cannot open.
int TTiffGraphic::CountPages(QIODevice& stream)
{
    const qint64 start = stream.pos();
    int pages = 0;
    {
        Client client{&stream, start};
        Messages messages;
        TiffPtr tif = stream.isSequential() ? nullptr : OpenTiff(client, "rm", messages);
        if (tif)
            pages = int(TIFFNumberOfDirectories(tif.get()));
    }
    // The block above has already closed the handle, so libtiff's reading is over before the
    // position is restored.
    if (!stream.isSequential())
        stream.seek(start);
    return pages;
}

void TTiffGraphic::LoadFromStream(QIODevice& stream)
{
    // libtiff seeks; a stream that cannot is read into memory first.
    QByteArray copy;
    // copy and buffer live for the whole load, because both the handle and the EXIF reading go
    // through device.
    QBuffer buffer;
    QIODevice* device = &stream;
    if (stream.isSequential()) {
        copy = ReadRemaining(stream, FormatName());
        buffer.setBuffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        device = &buffer;
    }
    // Offsets count from the current position, so a TIFF that follows other data still opens; for
    // the in-memory copy that position is 0.
    Client client{device, device->pos()};
    Messages messages;
    TiffPtr handle = OpenTiff(client, "rm", messages);
    // Stores libtiff's last message in libraryMessage_ before raising the format error, and the
    // message stays there after the throw.
    auto fail = [&]() {
        libraryMessage_ = QString::fromStdString(messages.last);
        Fail();
    };
    if (!handle)
        fail();
    TIFF* tif = handle.get();

    const int pages = int(TIFFNumberOfDirectories(tif));
    // PageNumber counts from 1. A page outside 1..pages, or a directory libtiff cannot switch to,
    // is refused.
    if (PageNumber() < 1 || PageNumber() > pages || !TIFFSetDirectory(tif, tdir_t(PageNumber() - 1)))
        fail();

    PageLayout layout;
    if (!ReadPageLayout(tif, layout))
        fail();
    const uint32_t width = layout.width, height = layout.height;
    // Runs before any buffer sized from width and height is made.
    CheckPixelLimit(width, height, FormatName());
    const uint16_t bps = layout.bps, spp = layout.spp, photometric = layout.photometric;
    const bool hasAlpha = layout.hasAlpha, associated = layout.associated;
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE;
    const Route route = layout.route;

    Decoded out;
    out.pixelFormat = layout.pixelFormat;
    // Strips or tiles that cannot be read leave their rows black and mark the picture damaged; a page
    // of which nothing at all can be read is refused.
    bool broken = false, decoded = false;
    Progress(ProgressStage::Starting, 0);
    if (route == Route::Generic) {
        // Everything else (CMYK, YCbCr stored without JPEG, Lab, odd sample sizes) goes through
        // libtiff's RGBA conversion, in the file's own row order.
        char reason[1024] = {0};
        // When libtiff cannot convert the page, reason holds its explanation, which becomes the
        // kept message.
        TIFFRGBAImage img{};
        if (!TIFFRGBAImageOK(tif, reason) || !TIFFRGBAImageBegin(&img, tif, 1, reason)) {
            messages.last = reason;
            fail();
        }
        // Ends the conversion state on every way out, including the exception thrown by fail().
        struct EndImage {
            TIFFRGBAImage* img;
            ~EndImage() { TIFFRGBAImageEnd(img); }
        } endImage{&img};
        // Asking for the file's own orientation keeps libtiff from turning the rows; the
        // orientation tag goes on in photo further down instead.
        img.req_orientation = img.orientation;
        const bool alpha = img.alpha != 0;
        uint32_t unit = 0;
        if (TIFFIsTiled(tif))
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
        else
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
        unit = std::clamp<uint32_t>(unit, 1, height);
        // Rows per TIFFRGBAImageGet call: the smallest multiple of the strip or tile height that
        // is at least 64, capped at the page height. Unit 16 gives 64, unit 100 gives 100, unit 1
        // gives 64, and a 30-row page stored as one strip gives 30.
        const uint32_t chunk = std::min(height, ((std::max<uint32_t>(64, unit) + unit - 1) / unit) * unit);
        out.raster = Raster(int(width), int(height), 24);
        if (alpha)
            out.alpha.resize(size_t(width) * height);
        // One chunk of packed 32-bit pixels, taken apart with TIFFGetR and its siblings.
        std::vector<uint32_t> pixels(size_t(width) * chunk);
        for (uint32_t y = 0; y < height; y += chunk) {
            const uint32_t rows = std::min(chunk, height - y);
            // row_offset sets the page row this call starts from. A chunk that fails stays zero,
            // which is black and transparent, while the other chunks still come through.
            img.row_offset = int(y);
            img.col_offset = 0;
            std::fill(pixels.begin(), pixels.end(), 0u);
            if (TIFFRGBAImageGet(&img, pixels.data(), width, rows))
                decoded = true;
            else
                broken = true;
            for (uint32_t r = 0; r < rows; ++r) {
                const uint32_t* src = pixels.data() + size_t(r) * width;
                uint8_t* dst = out.raster.ScanLine(int(y + r));
                uint8_t* a = alpha ? out.alpha.data() + size_t(y + r) * width : nullptr;
                for (uint32_t x = 0; x < width; ++x, dst += 3) {
                    const uint32_t p = src[x];
                    unsigned red = TIFFGetR(p), green = TIFFGetG(p), blue = TIFFGetB(p);
                    if (a) {
                        // libtiff hands out premultiplied colour; the alpha channel is straight.
                        const unsigned av = TIFFGetA(p);
                        a[x] = uint8_t(av);
                        red = Unpremultiply(red, av);
                        green = Unpremultiply(green, av);
                        blue = Unpremultiply(blue, av);
                    }
                    // Raster rows store blue, green, red.
                    dst[0] = uint8_t(blue);
                    dst[1] = uint8_t(green);
                    dst[2] = uint8_t(red);
                }
            }
            // Percent of rows done, so 128 of 512 rows gives 25. The 64-bit product keeps tall
            // pages from overflowing before the division.
            Progress(ProgressStage::Running, int(uint64_t(y + rows) * 100 / height));
        }
    } else {
        // The samples each route reads: 3 for RGB, 1 for grey, plus one with alpha. Extra samples
        // beyond these are never needed.
        const int samplesUsed = route == Route::Rgb ? (hasAlpha ? 4 : 3) : (hasAlpha ? 2 : 1);
        RowReader reader;
        // Init refuses separate planes that are not 8 or 16 bits, and bad tile geometry.
        if (!reader.Init(tif, width, height, spp, bps, separate, samplesUsed))
            fail();
        const bool minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
        const int bytes = bps / 8;  // 1 or 2 for the sample sizes that reach a per-sample loop
        // The identity mapping serves palette indices; the 2- and 4-bit grey case rewrites it for
        // 2-bit rows.
        uint8_t map[4] = {0, 1, 2, 3};
        if (route == Route::Palette) {
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
                fail();
            // A 4-bit palette has 16 entries, an 8-bit one 256.
            const int entries = 1 << bps;
            // Some writers store 8-bit colour maps; 16-bit ones are scaled down.
            bool eightBit = true;
            // eightBit stays true only when no entry in the three tables exceeds 255. Otherwise
            // entries are scaled down with rounding: 65535 becomes 255 and 32768 becomes 128.
            for (int i = 0; i < entries; ++i)
                eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
            auto level = [eightBit](uint16_t v) { return eightBit ? int(v) : int((unsigned(v) + 128) / 257); };
            // Palettes of 1, 2 and 4 bits all become 4-bit rasters, the 1- and 2-bit ones widened
            // by WidenToNibbles. Palette slots past 1 << bps stay black.
            out.raster = Raster(int(width), int(height), bps == 8 ? 8 : 4);
            auto& palette = out.raster.Palette();
            palette.assign(bps == 8 ? 256 : 16, qRgb(0, 0, 0));
            for (int i = 0; i < entries; ++i)
                palette[size_t(i)] = qRgb(level(red[i]), level(green[i]), level(blue[i]));
        } else if (route == Route::Grey && !hasAlpha) {
            switch (bps) {
            // 1-bit grey keeps its layout: each row is copied as is, or inverted for
            // white-is-zero.
            case 1:
                out.raster = Raster(int(width), int(height), 1);
                out.raster.Palette() = BlackWhitePalette();
                break;
            // 2- and 4-bit greys share the 16-grey raster, but only 2-bit rows go through map. A
            // white-is-zero 2-bit value of 2 becomes (3-2)*5 = 5; 4-bit rows are copied,
            // bit-inverted for white-is-zero.
            case 2:
            case 4:
                out.raster = Raster(int(width), int(height), 4);
                out.raster.Palette() = GreyPalette(16);
                for (int v = 0; v < 4; ++v)  // 0..3 onto 0, 5, 10, 15 of the 16-grey ramp
                    map[v] = uint8_t((minIsWhite ? 3 - v : v) * 5);
                break;
            // 8- and 16-bit grey; 16-bit samples are scaled down to 8.
            default:
                out.raster = Raster(int(width), int(height), 8);
                out.raster.Palette() = GreyPalette(256);
                break;
            }
        } else {
            // Grey with alpha, and RGB with or without alpha.
            out.raster = Raster(int(width), int(height), 24);
            if (hasAlpha)
                out.alpha.resize(size_t(width) * height);
        }

        // The stride is spp, not samplesUsed, because every pixel in a band row spans all its
        // samples, read or not.
        const int stepSamples = int(spp);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* src = reader.Row(y);
            uint8_t* dst = out.raster.ScanLine(int(y));
            // Palette and plain grey rasters take their packed rows directly.
            if (route == Route::Palette || (route == Route::Grey && !hasAlpha)) {
                const bool invert = route == Route::Grey && minIsWhite;
                // Only 1-bit palettes are widened; 1-bit grey falls through to the final branch
                // with its 1-bit raster.
                if (bps == 1 && route == Route::Palette) {
                    WidenToNibbles(src, dst, width, 1, map);
                } else if (bps == 2) {
                    WidenToNibbles(src, dst, width, 2, map);
                } else if (bps == 16) {
                    for (uint32_t x = 0; x < width; ++x) {
                        const uint8_t v = Scale16(src + size_t(x) * 2);
                        dst[x] = invert ? uint8_t(255 - v) : v;
                    }
                } else {
                    // The final branch covers 1-, 4- and 8-bit grey and 4- and 8-bit palettes,
                    // whose file rows already have the raster's layout. Each row is one copy, or a
                    // bitwise NOT for white-is-zero grey, which turns an 8-bit 0 into 255.
                    const size_t n = reader.RowBytes();
                    if (invert)
                        for (size_t i = 0; i < n; ++i)
                            dst[i] = uint8_t(~src[i]);
                    else
                        std::memcpy(dst, src, n);
                }
            } else {
                // Grey with alpha, or RGB with or without alpha: blue, green, red and the alpha channel.
                uint8_t* a = hasAlpha ? out.alpha.data() + size_t(y) * width : nullptr;
                const bool grey = route == Route::Grey;
                for (uint32_t x = 0; x < width; ++x, dst += 3) {
                    // Pixel x begins x*spp*bytes into the band row.
                    const uint8_t* p = src + size_t(x) * size_t(stepSamples) * size_t(bytes);
                    auto sample = [&](int s) { return bytes == 2 ? Scale16(p + s * 2) : p[s]; };
                    unsigned r, g, b;
                    if (grey) {
                        // Grey with alpha spreads its one level over all three channels.
                        r = g = b = minIsWhite ? 255u - sample(0) : sample(0);
                    } else {
                        r = sample(0);
                        g = sample(1);
                        b = sample(2);
                    }
                    if (a) {
                        // The alpha sample follows the colour: index 1 for grey, 3 for RGB.
                        const unsigned av = sample(grey ? 1 : 3);
                        a[x] = uint8_t(av);
                        // Only associated alpha is unpremultiplied; colour stored with
                        // unassociated alpha is already straight.
                        if (associated) {
                            r = Unpremultiply(r, av);
                            g = Unpremultiply(g, av);
                            b = Unpremultiply(b, av);
                        }
                    }
                    dst[0] = uint8_t(b);
                    dst[1] = uint8_t(g);
                    dst[2] = uint8_t(r);
                }
            }
            // Reports progress every 64 rows and on the last row.
            if ((y & 63) == 63 || y + 1 == height)
                Progress(ProgressStage::Running, int(uint64_t(y + 1) * 100 / height));
        }
        // Taken from the reader only after all rows, since bands load lazily inside Row.
        broken = reader.Broken();
        decoded = reader.Decoded();
    }
    // A page with no band or chunk decoded at all is refused; a partly readable one goes on and is
    // marked damaged.
    if (!decoded)
        fail();

    // Resolution in dots per inch; a resolution without a unit says nothing about size.
    float xRes = 0, yRes = 0;
    // Inches unless the tag says otherwise.
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes);
    // Inches pass through, and centimetres are multiplied by 2.54, so 118.11 per cm gives 300 dpi.
    // No unit, other units, zero, negative and non-finite values all give 0. Results are rounded
    // and capped at 65535.
    auto toDpi = [unit](float res) -> uint16_t {
        double dpi = unit == RESUNIT_INCH ? res : unit == RESUNIT_CENTIMETER ? res * 2.54 : 0.0;
        if (!std::isfinite(dpi) || dpi <= 0)
            return 0;
        return uint16_t(std::min(65535.0, std::round(dpi)));
    };

    // The page's orientation and colour profile for the photo adjustments, and its EXIF fields for the
    // properties (read from the directories by offset: the pixels are not read again).
    TPhotoMetadata photo;
    // The directory offset libtiff reports counts from base, so base is passed alongside it.
    photo.exif = TiffExifBlock(*device, client.base, uint64_t(TIFFCurrentDirOffset(tif)));
    uint16_t orientation = 0;
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation))
        photo.orientation = orientation;
    uint32_t iccSize = 0;
    void* icc = nullptr;
    // The profile bytes are copied out, because the pointer refers to memory of the open handle.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
        photo.icc = QByteArray(static_cast<const char*>(icc), qsizetype(iccSize));

    // Warnings from a load that succeeded are kept too.
    libraryMessage_ = QString::fromStdString(messages.last);
    pageCount_ = pages;
    SetRaster(std::move(out.raster), out.pixelFormat);
    SetDamaged(broken);
    if (!out.alpha.empty())
        SetAlphaChannel(std::move(out.alpha));
    SetResolution(toDpi(xRes), toDpi(yRes));
    ApplyPhotoMetadata(*this, std::move(photo));
    Progress(ProgressStage::Ending, 100);
    // Comes last, once raster, damage flag, alpha, resolution and photo metadata are all in place.
    Changed();
}

void TTiffGraphic::SaveToStream(QIODevice& stream) const
{
    // An unsupported compression and pixel-format pair throws before any work is done.
    CheckCompression();
    const Raster& raster = Bitmap();
    if (raster.IsEmpty())
        throw EInvalidGraphicOperation(QStringLiteral("Cannot save an empty picture"));
    const int format = PixelFormat();
    const uint32_t width = uint32_t(raster.Width());
    const uint32_t height = uint32_t(raster.Height());
    const std::vector<QRgb>& palette = raster.Palette();

    // Indexed by compression_. Both Group 3 kinds map to CCITTFAX3 and differ only in
    // GROUP3OPTIONS below.
    static const uint16_t kCompression[] = {COMPRESSION_NONE,      COMPRESSION_PACKBITS, COMPRESSION_CCITTFAX3,
                                            COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4, COMPRESSION_DEFLATE,
                                            COMPRESSION_JPEG};
    const bool ccitt = compression_ == tcGroup3_1D || compression_ == tcGroup3_2D || compression_ == tcGroup4;

    uint16_t bps = 8, spp = 1, photometric = PHOTOMETRIC_MINISBLACK;
    // How a raster row becomes a file row.
    bool invertBits = false;       // black and white: flip every bit
    std::vector<uint8_t> lut;      // grey pictures whose palette is not the plain ramp
    // The red table, then the green table, then the blue table, each with one 16-bit value per
    // palette entry.
    std::vector<uint16_t> colorMap;
    switch (format) {
    case pfBlackWhite: {
        bps = 1;
        // CCITT files are written white-is-zero, the others black-is-zero. Bits are flipped when
        // the raster's palette order disagrees: a black-first palette is inverted only for CCITT,
        // and a white-first one only otherwise.
        photometric = ccitt ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
        const bool whiteFirst = palette.size() >= 2 && qGray(palette[0]) > qGray(palette[1]);
        invertBits = ccitt != whiteFirst;
        break;
    }
    case pfGray16:
    case pfGray256: {
        // When the palette is not the plain ramp, lut maps each index to its grey. For 16 levels
        // that is (grey+8)/17, so grey 128 gives 8 and 255 gives 15; indexes past the palette give
        // 0.
        const int entries = format == pfGray16 ? 16 : 256;
        bps = format == pfGray16 ? 4 : 8;
        if (!IsGreyPalette(palette, entries)) {
            lut.assign(size_t(entries), 0);
            for (size_t i = 0; i < std::min(size_t(entries), palette.size()); ++i)
                lut[i] = uint8_t(entries == 16 ? (qGray(palette[i]) + 8) / 17 : qGray(palette[i]));
        }
        break;
    }
    case pfColor16:
    case pfColor256: {
        const int entries = format == pfColor16 ? 16 : 256;
        bps = format == pfColor16 ? 4 : 8;
        photometric = PHOTOMETRIC_PALETTE;
        colorMap.assign(size_t(entries) * 3, 0);
        for (int i = 0; i < entries && size_t(i) < palette.size(); ++i) {
            // Multiplying by 257 widens 8 bits to 16: 255 becomes 65535, 128 becomes 32896.
            colorMap[size_t(i)] = uint16_t(qRed(palette[size_t(i)]) * 257);
            colorMap[size_t(entries + i)] = uint16_t(qGreen(palette[size_t(i)]) * 257);
            colorMap[size_t(2 * entries + i)] = uint16_t(qBlue(palette[size_t(i)]) * 257);
        }
        break;
    }
    default:
        // Every other format is written as three 8-bit samples taken from 24-bit rows.
        spp = 3;
        photometric = PHOTOMETRIC_RGB;
        break;
    }

    // The file is built in memory, and the stream receives bytes only after every step has
    // succeeded, so a failure leaves the stream unwritten.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    // ReadWrite because TIFFSetDirectory below reads back the directory just written. Base 0 is
    // the start of the buffer.
    Client client{&buffer, 0};
    Messages messages;
    TiffPtr handle = OpenTiff(client, "w", messages);
    // The text names the stage that failed; libtiff's own message is kept in libraryMessage_.
    auto fail = [&](const char* what) {
        libraryMessage_ = QString::fromStdString(messages.last);
        throw Error(QString::fromLatin1(what));
    };
    if (!handle)
        fail("TIFFOpen");
    TIFF* tif = handle.get();

    // The DateTime tag's "YYYY:MM:DD HH:MM:SS" form, in local time.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy:MM:dd hh:mm:ss"));
    // The && chain stops at the first tag that libtiff refuses.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, unsigned(bps)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, unsigned(spp)) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, unsigned(photometric)) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, unsigned(kCompression[compression_])) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, unsigned(PLANARCONFIG_CONTIG)) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(compression_ == tcJpeg ? 8 : 16)) &&
              TIFFSetField(tif, TIFFTAG_SOFTWARE, kSoftware) &&
              TIFFSetField(tif, TIFFTAG_DATETIME, now.toLatin1().constData()) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unsigned(RESUNIT_INCH)) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(XDpi())) &&
              TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(YDpi()));
    // Both Group 3 kinds carry the options tag, and only the 2D kind sets the 2D encoding bit.
    if (ok && (compression_ == tcGroup3_1D || compression_ == tcGroup3_2D))
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(compression_ == tcGroup3_2D ? GROUP3OPT_2DENCODING : 0));
    if (ok && !colorMap.empty()) {
        // colorMap holds three tables, so each one is a third of its length.
        const size_t entries = colorMap.size() / 3;
        ok = TIFFSetField(tif, TIFFTAG_COLORMAP, colorMap.data(), colorMap.data() + entries, colorMap.data() + 2 * entries);
    }
    // The directory goes before the pixel data, so that a file cut short still says what the picture
    // is and shows the strips it holds: written first with room for the strip offsets and sizes, which
    // are filled in once the strips are written. JPEG compression adds its tables to the directory only
    // as it encodes the first strip, so those files keep the directory after the strips.
    const bool directoryFirst = compression_ != tcJpeg;
    if (ok && directoryFirst)
        ok = TIFFDeferStrileArrayWriting(tif) && TIFFWriteCheck(tif, 0, "SaveToStream") && TIFFWriteDirectory(tif) &&
             TIFFSetDirectory(tif, 0) && TIFFForceStrileArrayWriting(tif);
    // Any failed tag or directory step ends the save before a single row is written.
    if (!ok)
        fail("TIFFOpen");

    // libtiff may change a row while encoding it, so every row goes through a copy.
    const size_t rowBytes = (size_t(width) * spp * bps + 7) / 8;
    // 24-bit width 100 gives 300 bytes per row; 1-bit width 10 gives 2.
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = raster.ScanLine(int(y));
        // The raster stores blue, green, red; TIFF RGB wants red first.
        if (spp == 3) {
            for (uint32_t x = 0; x < width; ++x) {
                row[x * 3] = src[x * 3 + 2];
                row[x * 3 + 1] = src[x * 3 + 1];
                row[x * 3 + 2] = src[x * 3];
            }
        } else if (invertBits) {
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = uint8_t(~src[i]);
        } else if (!lut.empty() && bps == 4) {
            // Each byte holds two 4-bit pixels, the high nibble first, and each nibble is looked
            // up on its own.
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = uint8_t(lut[src[i] >> 4] << 4 | lut[src[i] & 0x0F]);
        } else if (!lut.empty()) {
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = lut[src[i]];
        } else {
            std::memcpy(row.data(), src, rowBytes);
        }
        // Rows are written in ascending order from 0, as libtiff's scanline writing requires.
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
            fail("TIFFWriteScanLine");
    }
    // With the directory written first, the strip offsets and sizes still have to be filled in
    // after the data; otherwise the whole directory goes out now.
    const bool finished =
        directoryFirst ? TIFFFlushData(tif) && TIFFForceStrileArrayWriting(tif) : TIFFWriteDirectory(tif) != 0;
    if (!finished)
        fail("TIFFWriteScanLine");
    // Closing flushes the last data, and errors reported while closing land in messages, which is
    // why the count is checked only after the reset.
    handle.reset();
    if (messages.errors > 0)
        fail("TIFFWriteScanLine");
    // Only here does the caller's stream receive the finished file.
    WriteAll(stream, bytes);
}

// Gives the size, pixel format and page count without decoding pixels, using the same PageLayout
// as the loader so that both agree on the pixel format. A sequential stream is refused, since
// libtiff must seek.
void ReadTiffHeader(QIODevice& stream, int page, TPictureHeader& header)
{
    if (stream.isSequential())
        Fail();
    // Offsets count from the current position, as in the loader.
    Client client{&stream, stream.pos()};
    Messages messages;
    TiffPtr handle = OpenTiff(client, "rm", messages);
    if (!handle)
        Fail();
    TIFF* tif = handle.get();
    const int pages = int(TIFFNumberOfDirectories(tif));
    if (page < 1 || page > pages || !TIFFSetDirectory(tif, tdir_t(page - 1)))
        Fail();
    PageLayout layout;
    if (!ReadPageLayout(tif, layout))
        Fail();
    CheckPixelLimit(layout.width, layout.height, FormatName());
    header.pixelFormat = layout.pixelFormat;
    header.width = int(layout.width);
    header.height = int(layout.height);
    // The size the reader gives: upright when the orientation tag turns the page.
    uint16_t orientation = 0;
    // Width and height are swapped only when auto-orientation is on and the tag turns the page by
    // a quarter.
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && ViewerServices().GetAutoOrient() &&
        OrientationSwapsSides(orientation))
        std::swap(header.width, header.height);
    header.pages = pages;
}

const FormatDescriptor& TiffFormat()
{
    // A function-local static, built on the first call. The writer's option hook passes
    // TiffCompression to SetCompression, which checks the range only.
    static const FormatDescriptor format{
        TTiffGraphic::StaticClass(),
        "Tagged image file format",
        {{"TIFF", "Macintosh TIFF", false, true}, {"TIF", "PC TIF images"}},
        true,
        WriterInfo{"TIF", "Tagged image file format", 4, okTiff, &CreateGraphic<TTiffGraphic>,
                   [](TGraphic& writer, const TPictureOption& o) {
                       // Checked against the picture's pixel format when the file is written.
                       static_cast<TTiffGraphic&>(writer).SetCompression(o.TiffCompression);
                   }},
    };
    return format;
}

}  // namespace vantoric
