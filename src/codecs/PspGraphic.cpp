/*
 * Reads a whole Paint Shop Pro file into memory, walks its chain of "~BK\0" blocks and builds one
 * raster. The image attributes block must come before every other block. Later blocks give the
 * palette, the composite image banks and the layer banks. Reader keeps the attributes and palette
 * that all decoding shares. It takes the first full composite a bank offers, either as channels or
 * as an embedded JPEG. Failing that, it decodes each visible raster layer to RGBA and composes it
 * over a transparent canvas. The RGBA result becomes 8-bit grey or 24-bit colour, with alpha when
 * any pixel is not opaque.
 */
#include "codecs/PspGraphic.h"

#include "codecs/ContentChecks.h"
#include "codecs/JpegGraphic.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QBuffer>
#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace vantoric {

namespace {

const QString kPsp = QStringLiteral("PSP");
// The first 25 header bytes are the signature text, and the major version is at offset 32.
constexpr size_t kFileHeaderSize = 36;
// Size of a version 3 layer information chunk; the layer's channel blocks start right after it.
constexpr size_t kV3LayerInfoSize = 375;

enum BlockId : int {
    kImageBlock = 0,
    kColourBlock = 2,
    kLayerStartBlock = 3,
    kLayerBlock = 4,
    kChannelBlock = 5,
    kCompositeImageBlock = 9,
    kCompositeBankBlock = 16,
    kCompositeAttributesBlock = 17,
    kJpegBlock = 18,
};
enum Compression : int { kNone = 0, kRle = 1, kLz77 = 2, kJpeg = 3 };
enum BitmapType : int { kDibImage = 0, kDibTransMask = 1, kDibComposite = 7, kDibCompositeTransMask = 8 };
enum LayerType : int { kLayerUndefined = 0, kLayerRaster = 1, kLayerFloatingRaster = 2 };

struct Block {
    int id = -1;
    ByteView body;
};

// Walks the blocks that fill `v`: "~BK\0", a 16-bit id and, in version 3 files, an initial length
// before the total length of the body.
class BlockReader {
public:
    BlockReader(ByteView v, int major) : v_(std::move(v)), major_(major) {}
    bool AtEnd() const { return pos_ >= v_.Size(); }
    Block Next()
    {
        // Anything other than the marker where a block should start fails rather than being
        // skipped.
        if (std::memcmp(v_.At(pos_, 4), "~BK\0", 4) != 0)
            v_.Fail();
        const int id = v_.U16LE(pos_ + 4);
        // In version 3 the id is followed by an initial length at 6 and the total at 10; later
        // versions have only the total, at 6, so the body of a block at 0 starts at 10.
        const size_t lengthAt = pos_ + (major_ <= 3 ? 10 : 6);
        const uint32_t length = v_.U32LE(lengthAt);
        // Sub fails when the body runs past v_; the next block starts right after this body.
        const ByteView body = v_.Sub(lengthAt + 4, length);
        pos_ = lengthAt + 4 + length;
        return {id, body};
    }

private:
    ByteView v_;
    int major_;
    size_t pos_ = 0;
};

// The body after its leading chunk: version 4 and later files open most chunks with their own
// length, version 3 files give it as the block's initial length (here: the fixed size).
size_t ChunkEnd(const ByteView& body, int major, size_t v3Size)
{
    // Callers that pass 4 as major always get the chunk's own length field; with version 3 the
    // fixed v3Size is used instead.
    const size_t size = major <= 3 ? v3Size : body.U32LE(0);
    body.Require(0, size);
    return size;
}

struct Attributes {
    int width = 0;
    int height = 0;
    int compression = kNone;
    int bitDepth = 24;
    bool greyscale = false;
    double resolution = 0;
    int metric = 0;
};

struct Channel {
    int bitmapType = 0;
    int channelType = 0;
    std::vector<uint8_t> data;  // uncompressed
};

// A layer or composite picture: its rectangle on the canvas and its decoded samples as RGBA.
struct Layer {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

void Inflate(const ByteView& v, const uint8_t* in, size_t inSize, std::vector<uint8_t>& out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        v.Fail();
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(inSize);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_FINISH);
    // Output that fills out counts as success even without reaching the stream's end, and anything
    // beyond out's size is dropped; running short fails.
    const bool filled = z.avail_out == 0;
    inflateEnd(&z);
    if (status != Z_STREAM_END && !filled)
        v.Fail();
}

// A run count above 128 repeats the next byte (count - 128) times; any other count copies that
// many bytes.
void UnRle(const ByteView& v, const uint8_t* p, size_t size, std::vector<uint8_t>& out)
{
    const uint8_t* end = p + size;
    size_t n = 0;
    // Stops exactly when out, presized by the caller to the uncompressed length, is full.
    while (n < out.size()) {
        if (p >= end)
            v.Fail();
        const unsigned c = *p++;
        // A count of 130 repeats the next byte twice; a count of 0 uses up only the header byte.
        if (c > 128) {
            const size_t count = c - 128;
            if (p >= end || out.size() - n < count)
                v.Fail();
            std::memset(out.data() + n, *p++, count);
            n += count;
        } else {
            if (size_t(end - p) < c || out.size() - n < c)
                v.Fail();
            std::memcpy(out.data() + n, p, c);
            p += c;
            n += c;
        }
    }
}

// One channel block's body: its chunk, then the compressed samples.
Channel ReadChannel(const ByteView& body, int major, int compression, size_t maxBytes)
{
    // From version 4 the chunk opens with its own 4-byte length, shifting the fields by 4.
    const size_t base = major <= 3 ? 0 : 4;
    const size_t chunkEnd = ChunkEnd(body, major, 12);
    const uint32_t compressed = body.U32LE(base);
    const uint32_t uncompressed = body.U32LE(base + 4);
    Channel ch;
    ch.bitmapType = body.U16LE(base + 8);
    ch.channelType = body.U16LE(base + 10);
    // Also refuses lengths no compressed data of this size can give (deflate: 1032 to 1).
    const uint64_t ratio = compression == kNone ? 1 : compression == kRle ? 64 : 1032;
    if (uncompressed > maxBytes || uncompressed > uint64_t(compressed) * ratio)
        body.Fail();
    const uint8_t* in = body.At(chunkEnd, compressed);
    // The buffer is sized before decoding; UnRle and Inflate must fill exactly this size.
    ch.data.assign(uncompressed, 0);
    switch (compression) {
    case kNone:
        // Raw data must supply at least the uncompressed length; any surplus is ignored.
        if (compressed < uncompressed)
            body.Fail();
        if (uncompressed > 0)
            std::memcpy(ch.data.data(), in, uncompressed);
        break;
    case kRle: UnRle(body, in, compressed, ch.data); break;
    case kLz77: Inflate(body, in, compressed, ch.data); break;
    // JPEG and unknown values fail here; JPEG is read only from JPEG blocks in a composite bank.
    default: body.Fail();
    }
    return ch;
}

class Reader {
public:
    Reader(const ByteView& v, int major) : v_(v), major_(major) {}

    void ReadAttributes(const ByteView& body)
    {
        const size_t b = major_ <= 3 ? 0 : 4;
        // Only checks that the chunk is present: 38 bytes in version 3, or its own length later.
        ChunkEnd(body, major_, 38);
        a_.width = body.I32LE(b);
        a_.height = body.I32LE(b + 4);
        // The resolution is a little-endian double, low word first.
        const uint64_t bits = uint64_t(body.U32LE(b + 8)) | uint64_t(body.U32LE(b + 12)) << 32;
        std::memcpy(&a_.resolution, &bits, 8);
        a_.metric = body.U8(b + 16);
        a_.compression = body.U16LE(b + 17);
        a_.bitDepth = body.U16LE(b + 19);
        a_.greyscale = body.U8(b + 27) != 0;
        const int d = a_.bitDepth;
        // Compression above LZ77 is refused for the file-wide setting.
        if (a_.compression > kLz77 || !KnownDepth(d))
            body.Fail();
        CheckPixelLimit(a_.width, a_.height, kPsp);
        // Set last, so a failure above leaves it false.
        haveAttributes_ = true;
    }

    void ReadPalette(const ByteView& body)
    {
        const size_t b = major_ <= 3 ? 0 : 4;
        // After the count come 4-byte entries with blue, green and red first.
        const size_t chunkEnd = ChunkEnd(body, major_, 4);
        const uint32_t count = body.U32LE(b);
        // The palette always has 256 entries: entries past count stay black, and counts above 256
        // are cut off. A later palette block replaces an earlier one.
        palette_.assign(256, qRgb(0, 0, 0));
        for (uint32_t i = 0; i < count && i < 256; ++i) {
            const uint8_t* q = body.At(chunkEnd + size_t(i) * 4, 4);
            palette_[i] = qRgb(q[2], q[1], q[0]);
        }
    }

    // Depths 24 and 48 are spread over three channels, giving 8 or 16 bits each; 1, 4 and 8 are
    // per channel already.
    static size_t SampleBits(int bitDepth) { return bitDepth == 24 ? 8 : bitDepth == 48 ? 16 : size_t(bitDepth); }

    // Decodes the channels of one picture of the given size and bit depth into RGBA.
    Layer Assemble(const std::vector<Channel>& channels, int left, int top, int width, int height, int bitDepth,
                    int imageType, int maskType)
    {
        Layer bm{left, top, width, height, {}};
        bm.rgba.assign(size_t(width) * size_t(height) * 4, 255);
        const size_t bits = SampleBits(bitDepth);
        bool haveColour = false;
        for (const Channel& ch : channels) {
            int target;
            // A mask goes to alpha (3). Image channel type 0 gets -1 and is resolved to grey or a
            // palette colour. Types 1 to 3 go to red, green and blue (0 to 2). Other channels are
            // skipped.
            if (ch.bitmapType == maskType)
                target = 3;
            else if (ch.bitmapType == imageType && ch.channelType <= 3)
                target = ch.channelType == 0 ? -1 : ch.channelType - 1;
            else
                continue;
            const bool isMask = target == 3;
            // Masks are always read at 8 bits.
            const size_t chBits = isMask ? 8 : bits;
            const size_t chPacked = (size_t(width) * chBits + 7) / 8;
            const size_t chPadded = (chPacked + 3) & ~size_t(3);
            // Rows are packed, or padded to 4 bytes as some writers store them; the length shows
            // which.
            size_t stride;
            // Width 10 at 8 bits gives 10 packed and 12 padded bytes per row; with height 5, 50 to
            // 59 bytes are packed, 60 or more padded, and fewer than 50 fail.
            if (ch.data.size() >= chPacked * size_t(height) && ch.data.size() < chPadded * size_t(height))
                stride = chPacked;
            else if (ch.data.size() >= chPadded * size_t(height))
                stride = chPadded;
            else
                v_.Fail();
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = ch.data.data() + size_t(y) * stride;
                uint8_t* out = bm.rgba.data() + size_t(y) * size_t(width) * 4;
                for (int x = 0; x < width; ++x, out += 4) {
                    unsigned s;
                    if (chBits == 8)
                        s = row[x];
                    else if (chBits == 16)
                        s = (unsigned(row[2 * x] | row[2 * x + 1] << 8) + 128) / 257;
                    else if (chBits == 4)
                        s = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
                    else
                        s = (row[x / 8] >> (7 - x % 8)) & 1;
                    if (target >= 0) {
                        out[target] = uint8_t(s);
                    } else if (bitDepth == 8 && (a_.greyscale || palette_.empty())) {
                        out[0] = out[1] = out[2] = uint8_t(s);
                    } else {
                        const QRgb c = s < palette_.size() ? palette_[s] : qRgb(0, 0, 0);
                        out[0] = uint8_t(qRed(c));
                        out[1] = uint8_t(qGreen(c));
                        out[2] = uint8_t(qBlue(c));
                    }
                }
            }
            haveColour = haveColour || !isMask;
        }
        // A picture with masks only, or with no matching channels, fails.
        if (!haveColour)
            v_.Fail();
        return bm;
    }

    // Channel blocks that follow a chunk inside a body.
    std::vector<Channel> ReadChannels(const ByteView& body, size_t from, int compression, size_t maxBytes)
    {
        std::vector<Channel> channels;
        // Colour blocks found among the channels are read only if no palette has been read yet.
        const ByteView rest = body.Sub(from, body.Size() - from);
        BlockReader blocks(rest, major_);
        while (!blocks.AtEnd()) {
            const Block b = blocks.Next();
            if (b.id == kChannelBlock)
                channels.push_back(ReadChannel(b.body, major_, compression, maxBytes));
            else if (b.id == kColourBlock && palette_.empty())
                ReadPalette(b.body);
        }
        return channels;
    }

    // The full composite of a composite image bank, if it holds one: attribute blocks, then the
    // images in the same order.
    std::optional<Layer> ReadCompositeBank(const ByteView& body)
    {
        // Passing at least 4 makes the bank chunk always use its own length field, whatever the
        // version.
        const size_t chunkEnd = ChunkEnd(body, std::max(major_, 4), 8);
        BlockReader blocks(body.Sub(chunkEnd, body.Size() - chunkEnd), major_);
        struct Kind {
            int width, height, bitDepth, compression, type;
        };
        std::vector<Kind> kinds;
        size_t image = 0;
        while (!blocks.AtEnd()) {
            const Block b = blocks.Next();
            if (b.id == kCompositeAttributesBlock) {
                ChunkEnd(b.body, 4, 24);
                const ByteView& c = b.body;
                // Takes width, height, bit depth, compression and type from offsets 4, 8, 12, 14
                // and 22 of the attributes chunk.
                kinds.push_back({c.I32LE(4), c.I32LE(8), c.U16LE(12), c.U16LE(14), c.U16LE(22)});
                continue;
            }
            if (b.id != kCompositeImageBlock && b.id != kJpegBlock)
                continue;
            // The nth image or JPEG block pairs with the nth attributes block; only type 0 is
            // decoded and the others are passed over.
            const size_t index = image++;
            if (index >= kinds.size() || kinds[index].type != 0)
                continue;
            const Kind& k = kinds[index];
            // Checks the limit against the composite's own size, which can differ from the image
            // attributes.
            CheckPixelLimit(k.width, k.height, kPsp);
            if (b.id == kJpegBlock)
                return ReadJpeg(b.body);
            if (!KnownDepth(k.bitDepth))
                b.body.Fail();
            const size_t end = ChunkEnd(b.body, 4, 8);
            const auto channels = ReadChannels(b.body, end, k.compression, MaxChannelBytes(k.width, k.height, k.bitDepth));
            return Assemble(channels, 0, 0, k.width, k.height, k.bitDepth, kDibComposite, kDibCompositeTransMask);
        }
        return std::nullopt;
    }

    Layer ReadJpeg(const ByteView& body)
    {
        const size_t end = ChunkEnd(body, 4, 14);
        const uint32_t size = body.U32LE(4);
        const uint8_t* p = body.At(end, size);
        QBuffer buffer;
        buffer.setData(reinterpret_cast<const char*>(p), qsizetype(size));
        buffer.open(QIODevice::ReadOnly);
        TJpegGraphic jpeg;
        // Format errors from the JPEG reader pass through unchanged; any other Error becomes the
        // PSP format error.
        try {
            jpeg.LoadFromStream(buffer);
        } catch (const EInvalidGraphic&) {
            throw;
        } catch (const Error&) {
            body.Fail();
        }
        const Raster& r = jpeg.Bitmap();
        // The decoded JPEG is expanded to opaque RGBA.
        Layer bm{0, 0, r.Width(), r.Height(), {}};
        bm.rgba.resize(size_t(r.Width()) * size_t(r.Height()) * 4);
        uint8_t* out = bm.rgba.data();
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x, out += 4) {
                const QRgb c = r.Pixel(x, y);
                out[0] = uint8_t(qRed(c)), out[1] = uint8_t(qGreen(c)), out[2] = uint8_t(qBlue(c)), out[3] = 255;
            }
        return bm;
    }

    static bool KnownDepth(int d) { return d == 1 || d == 4 || d == 8 || d == 24 || d == 48; }

    // The most a channel of this size may hold: rows padded to 4 bytes, masks at 8 bits.
    static size_t MaxChannelBytes(int width, int height, int bitDepth)
    {
        // Masks need 8 bits, so at least 8 is used: depth 1, width 10, height 3 gives 10 bytes
        // padded to 12 per row, 36 in all.
        const size_t bits = std::max<size_t>(SampleBits(bitDepth), 8);
        return (((size_t(width) * bits + 7) / 8 + 3) & ~size_t(3)) * size_t(height);
    }

    // Each layer block: its information chunk, (from version 4) a bitmap chunk, then its channels.
    void ReadLayers(const ByteView& body)
    {
        BlockReader blocks(body, major_);
        while (!blocks.AtEnd()) {
            const Block b = blocks.Next();
            if (b.id != kLayerBlock)
                continue;
            ++layerCount_;
            const ByteView& l = b.body;
            // f: the layer type, the first field after the name; the saved rectangle, opacity and
            // flags follow the image rectangle.
            size_t f, channelsAt;
            int type = kLayerRaster;
            if (major_ <= 3) {
                // In version 3 the name fills the first 256 bytes, and type is not read, so it
                // stays raster.
                l.Require(0, kV3LayerInfoSize);
                f = 256;
                channelsAt = kV3LayerInfoSize;
            } else {
                // Only reached from version 4, so the chunk's own length is used and 0 never
                // applies.
                const size_t infoEnd = ChunkEnd(l, major_, 0);
                // The name length is at 4 and the name starts at 6; fields are read up to f + 35,
                // hence the f + 36 check.
                f = 6 + l.U16LE(4);
                if (infoEnd < f + 36)
                    l.Fail();
                type = l.U8(f);
                // Then the bitmap chunk (bitmap and channel counts).
                channelsAt = infoEnd + ChunkEnd(l.Sub(infoEnd, l.Size() - infoEnd), major_, 0);
            }
            const int saveLeft = l.I32LE(f + 17), saveTop = l.I32LE(f + 21);
            const int saveRight = l.I32LE(f + 25), saveBottom = l.I32LE(f + 29);
            const int opacity = l.U8(f + 33);
            const bool visible = (l.U8(f + 35) & 1) != 0;
            // Layers of other types are counted in layerCount_ but not drawn.
            if (type != kLayerUndefined && type != kLayerRaster && type != kLayerFloatingRaster)
                continue;
            // Width and height come from the saved rectangle, computed in 64 bits so that extreme
            // coordinates cannot overflow.
            const int64_t w = int64_t(saveRight) - saveLeft, h = int64_t(saveBottom) - saveTop;
            // Empty, hidden and fully transparent layers are skipped without reading their
            // channels.
            if (w <= 0 || h <= 0 || !visible || opacity == 0)
                continue;
            CheckPixelLimit(w, h, kPsp);
            // Layers use the file-wide compression and bit depth from the attributes.
            const auto channels = ReadChannels(l, channelsAt, a_.compression, MaxChannelBytes(int(w), int(h), a_.bitDepth));
            Merge(Assemble(channels, saveLeft, saveTop, int(w), int(h), a_.bitDepth, kDibImage, kDibTransMask), opacity);
        }
    }

    // Composes a layer over the canvas in normal mode; the canvas starts transparent.
    void Merge(const Layer& layer, int opacity)
    {
        const int width = a_.width, height = a_.height;
        if (canvas_.empty())
            canvas_.assign(size_t(width) * size_t(height) * 4, 0);
        // Clips the layer to the canvas; left and top can be negative.
        const int x0 = std::max(layer.left, 0), x1 = int(std::min<int64_t>(int64_t(layer.left) + layer.width, width));
        const int y0 = std::max(layer.top, 0), y1 = int(std::min<int64_t>(int64_t(layer.top) + layer.height, height));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* s = layer.rgba.data() + (size_t(y - layer.top) * size_t(layer.width) + size_t(x - layer.left)) * 4;
                uint8_t* d = canvas_.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
                // Rounds the layer's alpha scaled by opacity: alpha 255 at opacity 128 gives 128.
                const unsigned sa = (s[3] * unsigned(opacity) + 127) / 255;
                if (sa == 0)
                    continue;
                // With sa 128 over an opaque pixel, da = 255 * 127 = 32385 and oa = 65025, so the
                // alpha stays 255. A source 200 over 0 gives (6528000 + 32512) / 65025 = 100.
                const unsigned da = d[3] * (255 - sa);  // both scaled by 255
                const unsigned oa = sa * 255 + da;
                for (int c = 0; c < 3; ++c)
                    d[c] = uint8_t((s[c] * sa * 255 + d[c] * da + oa / 2) / oa);
                d[3] = uint8_t((oa + 127) / 255);
            }
    }

    const Attributes& attributes() const { return a_; }
    // These three are read by LoadFromStream: whether attributes were seen, the layer count and
    // the merged canvas.
    bool haveAttributes_ = false;
    int layerCount_ = 0;  // layer blocks seen
    std::vector<uint8_t> canvas_;

private:
    // Held by reference, so the ByteView must outlive the Reader.
    const ByteView& v_;
    int major_;
    Attributes a_;
    std::vector<QRgb> palette_;
};

}  // namespace

const TGraphicClass& TPSPGraphic::StaticClass()
{
    static const TGraphicClass cls{QStringLiteral("TPSPGraphic"), [] { return std::unique_ptr<TGraphic>(new TPSPGraphic); },
                                   AcceptsPspContent};
    return cls;
}

void TPSPGraphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray data = ReadRemaining(stream, kPsp);
    const ByteView v(data, kPsp);
    v.Require(0, kFileHeaderSize);
    // Upper and lower case are both accepted in the first 25 bytes.
    if (data.left(25).toLower() != QByteArray("paint shop pro image file"))
        v.Fail();
    const int major = v.U16LE(32);
    if (major < 3)
        v.Fail();

    Progress(ProgressStage::Starting, 0);
    Reader reader(v, major);
    const ByteView blocksView = v.Sub(kFileHeaderSize, v.Size() - kFileHeaderSize);
    BlockReader blocks(blocksView, major);
    std::optional<Layer> composite;
    std::vector<ByteView> layerBanks;
    while (!blocks.AtEnd()) {
        const Block b = blocks.Next();
        // Every block other than the image attributes fails if it comes before them; a later
        // attributes block replaces the earlier one.
        if (b.id == kImageBlock)
            reader.ReadAttributes(b.body);
        else if (!reader.haveAttributes_)
            v.Fail();
        else if (b.id == kColourBlock)
            reader.ReadPalette(b.body);
        else if (b.id == kCompositeBankBlock && !composite)
            composite = reader.ReadCompositeBank(b.body);
        else if (b.id == kLayerStartBlock)
            layerBanks.push_back(b.body);
    }
    if (!reader.haveAttributes_)
        v.Fail();
    Progress(ProgressStage::Running, 50);

    const Attributes& a = reader.attributes();
    int width = a.width, height = a.height;
    std::vector<uint8_t> rgba;
    // The composite's own size replaces the attributes' size.
    if (composite) {
        width = composite->width;
        height = composite->height;
        rgba = std::move(composite->rgba);
    } else {
        for (const ByteView& bank : layerBanks)
            reader.ReadLayers(bank);
        // A file with no layer block at all fails; layers that were all skipped give a transparent
        // picture.
        if (reader.layerCount_ == 0)
            v.Fail();
        rgba = std::move(reader.canvas_);
        if (rgba.empty())  // every layer hidden or empty
            rgba.assign(size_t(width) * size_t(height) * 4, 0);
    }

    bool opaque = true;
    // Stops at the first alpha value below 255.
    for (size_t i = 3; i < rgba.size() && opaque; i += 4)
        opaque = rgba[i] == 255;
    // The greyscale flag gives an 8-bit grey raster only when every pixel is opaque, taking the
    // red sample; otherwise colour is kept with alpha.
    const bool grey = a.greyscale && opaque;
    Raster raster(width, height, grey ? 8 : 24);
    if (grey)
        raster.Palette() = GreyPalette(256);
    std::vector<uint8_t> alpha;
    if (!opaque)
        alpha.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = rgba.data() + size_t(y) * size_t(width) * 4;
        uint8_t* d = raster.ScanLine(y);
        for (int x = 0; x < width; ++x, s += 4) {
            if (grey) {
                d[x] = s[0];
                continue;
            }
            // The raster stores blue, green, red.
            d[3 * x] = s[2];
            d[3 * x + 1] = s[1];
            d[3 * x + 2] = s[0];
            if (!opaque)
                alpha[size_t(y) * size_t(width) + size_t(x)] = s[3];
        }
    }
    SetRaster(std::move(raster));
    uint16_t dpi = 0;
    if (a.resolution > 0 && std::isfinite(a.resolution)) {
        // Metric 2 is converted as per centimetre: 118.11 × 2.54 gives 300.
        const double perInch = a.metric == 2 ? a.resolution * 2.54 : a.resolution;
        // Caps the value at 65535 before rounding, then clamps it to the uint16_t range.
        dpi = uint16_t(std::clamp(std::lround(std::min(perInch, 65535.0)), 0L, 65535L));
    }
    SetResolution(dpi, dpi);
    if (!opaque)
        SetAlphaChannel(std::move(alpha));
    Progress(ProgressStage::Ending, 100);
    Changed();
}

const FormatDescriptor& PspFormat()
{
    static const FormatDescriptor format{TPSPGraphic::StaticClass(), "Paintshop Pro images", {{"PSP", "", true}}};
    return format;
}

}  // namespace vantoric
