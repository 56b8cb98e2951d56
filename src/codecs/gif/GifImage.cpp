/*
 * Reads, holds, composes and writes GIF pictures. Reading goes through giflib's decoding calls
 * over an in-memory copy of the stream. Each image descriptor becomes a frame with its pixel
 * indices and the extensions read before it. Drawing replays frames from the first up to the
 * current one while applying each one's disposal method. The result is cached in composed_ until
 * ResetCache is called by anything that changes frames, screen size or settings. Writing builds
 * the GIF89a byte stream itself and hands each frame's indices to the LZW or run-length encoder.
 */
#include "codecs/gif/GifImage.h"

#include "codecs/gif/GifLzw.h"
#include "graphics/ColorReduction.h"
#include "graphics/DibGraphic.h"
#include "graphics/FormatDescriptor.h"
#include "graphics/Transforms.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <gif_lib.h>

#include <QIODevice>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace vantoric {

namespace {

const QString kGif = QStringLiteral("GIF");

// Rows of an interlaced image in the order they are stored: every 8th from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
std::vector<int> InterlacedRowOrder(int height)
{
    // Example for height 10: pass one gives 0 and 8, pass two 4, pass three 2 and 6, pass four 1,
    // 3, 5, 7 and 9, which is ten rows in all.
    std::vector<int> order;
    order.reserve(size_t(height));
    static const int start[] = {0, 4, 2, 1};
    static const int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            order.push_back(y);
    return order;
}

QByteArray Block(const GifByteType* block)
{
    // giflib's data blocks start with their length byte, followed by that many bytes.
    return QByteArray(reinterpret_cast<const char*>(block + 1), block[0]);
}

std::unique_ptr<TGIFExtension> MakeExtension(int label, std::vector<QByteArray> blocks)
{
    // In the graphic control block, bits 2 to 4 of the first byte hold the disposal, bit 1 the
    // user-input flag and bit 0 the transparency flag. They are followed by a little-endian delay
    // and the transparent index.
    if (label == GRAPHICS_EXT_FUNC_CODE && !blocks.empty() && blocks[0].size() >= 4) {
        auto gce = std::make_unique<TGIFGraphicControlExtension>();
        const auto* b = reinterpret_cast<const uint8_t*>(blocks[0].constData());
        gce->disposal = (b[0] >> 2) & 7;
        gce->userInput = (b[0] & 2) != 0;
        gce->transparent = (b[0] & 1) != 0;
        gce->delay = b[1] | b[2] << 8;
        gce->transparentIndex = b[3];
        return gce;
    }
    // A loop block is recognised only with one of the two application names and a three-byte
    // sub-block starting with 1, followed by the little-endian loop count. Every other extension
    // is kept raw with its label and blocks.
    if (label == APPLICATION_EXT_FUNC_CODE && blocks.size() == 2 &&
        (blocks[0] == "NETSCAPE2.0" || blocks[0] == "ANIMEXTS1.0") && blocks[1].size() == 3 && blocks[1][0] == 1) {
        auto loop = std::make_unique<TGIFAppExtNSLoop>();
        loop->loops = uint8_t(blocks[1][1]) | uint8_t(blocks[1][2]) << 8;
        return loop;
    }
    return std::make_unique<TGIFRawExtension>(uint8_t(label), std::move(blocks));
}

void AppendU16(QByteArray& out, int v)
{
    PutU16LE(out, uint16_t(v));
}

// Bits of the smallest power-of-two table (2 to 256 entries) holding `size` colours.
int TableBits(size_t size)
{
    // Examples: 5 colours give 3 bits (8 entries), 1 or 0 colours give 1 bit (2 entries), and
    // anything over 128 gives 8, the cap.
    int bits = 1;
    while ((size_t(1) << bits) < size && bits < 8)
        ++bits;
    return bits;
}

void AppendColorTable(QByteArray& out, const GifColorTable& table)
{
    // The table is written at its power-of-two length, with black filling the entries beyond the
    // palette.
    const size_t entries = size_t(1) << TableBits(table.size());
    for (size_t i = 0; i < entries; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
}

void AppendExtension(QByteArray& out, const TGIFExtension& ext)
{
    // Written as introducer 0x21, label, sub-blocks of at most 255 bytes each preceded by their
    // length, and a zero terminator. A 300-byte block becomes sub-blocks of 255 and 45 bytes.
    out.append(char(0x21));
    out.append(char(ext.Label()));
    for (const QByteArray& block : ext.Blocks())
        for (qsizetype pos = 0; pos < block.size(); pos += 255) {
            const qsizetype n = std::min<qsizetype>(255, block.size() - pos);
            out.append(char(n));
            out.append(block.constData() + pos, n);
        }
    out.append(char(0));
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// The read callback given to DGifOpen. It copies at most the bytes that remain and returns fewer
// at the end of the data; a negative length copies nothing.
int ReadInput(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* in = static_cast<Input*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(length, 0)), in->size - in->pos);
    std::memcpy(buffer, in->data + in->pos, n);
    in->pos += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        // The close status is collected but ignored, because the handle is being released in any
        // case.
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

GifColorTable TableOf(const ColorMapObject* map)
{
    GifColorTable table;
    if (!map)
        return table;
    table.reserve(size_t(map->ColorCount));
    for (int i = 0; i < map->ColorCount; ++i)
        table.push_back(qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    return table;
}

}  // namespace

// --- extensions ---

std::vector<QByteArray> TGIFGraphicControlExtension::Blocks() const
{
    QByteArray b;
    // Packs the fields back into the layout MakeExtension reads; delay is written as a 16-bit
    // value.
    b.append(char((disposal & 7) << 2 | (userInput ? 2 : 0) | (transparent ? 1 : 0)));
    AppendU16(b, delay);
    b.append(char(transparentIndex));
    return {b};
}

std::vector<QByteArray> TGIFAppExtNSLoop::Blocks() const
{
    QByteArray data;
    data.append(char(1));
    AppendU16(data, loops);
    // Always written under the NETSCAPE2.0 name, also for a loop read from an ANIMEXTS1.0 block.
    return {QByteArray("NETSCAPE2.0"), data};
}

std::unique_ptr<TGIFRawExtension> TGIFRawExtension::Comment(const QByteArray& text)
{
    return std::make_unique<TGIFRawExtension>(uint8_t(COMMENT_EXT_FUNC_CODE), std::vector<QByteArray>{text});
}

TGIFExtensionKind TGIFRawExtension::Kind() const
{
    // Labels not listed here are reported as Other.
    switch (label_) {
    case COMMENT_EXT_FUNC_CODE: return TGIFExtensionKind::Comment;
    case PLAINTEXT_EXT_FUNC_CODE: return TGIFExtensionKind::PlainText;
    case APPLICATION_EXT_FUNC_CODE: return TGIFExtensionKind::Application;
    default: return TGIFExtensionKind::Other;
    }
}

QByteArray TGIFRawExtension::Data() const
{
    QByteArray all;
    for (const QByteArray& b : blocks_)
        all += b;
    return all;
}

// --- frames ---

TGIFFrame::TGIFFrame(const TGIFFrame& other)
    : left(other.left), top(other.top), width(other.width), height(other.height), interlaced(other.interlaced),
      localColorTable(other.localColorTable), pixels(other.pixels)
{
    // Extensions are owned through unique pointers, so each one is cloned for the copy.
    for (const auto& e : other.extensions)
        extensions.push_back(e->Clone());
}

TGIFFrame& TGIFFrame::operator=(const TGIFFrame& other)
{
    if (this != &other) {
        // The full copy is made before *this is touched, so a copy that throws leaves this frame
        // unchanged.
        TGIFFrame copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TGIFGraphicControlExtension* TGIFFrame::GraphicControl() const
{
    // Returns the first graphic control extension in the list, or null when there is none.
    for (const auto& e : extensions)
        if (e->Kind() == TGIFExtensionKind::GraphicControl)
            return static_cast<TGIFGraphicControlExtension*>(e.get());
    return nullptr;
}

TGIFGraphicControlExtension& TGIFFrame::EnsureGraphicControl()
{
    if (TGIFGraphicControlExtension* gce = GraphicControl())
        return *gce;
    extensions.push_back(std::make_unique<TGIFGraphicControlExtension>());
    return static_cast<TGIFGraphicControlExtension&>(*extensions.back());
}

int TGIFFrame::Delay() const
{
    const TGIFGraphicControlExtension* gce = GraphicControl();
    return gce ? gce->delay : 0;
}

int TGIFFrame::Disposal() const
{
    const TGIFGraphicControlExtension* gce = GraphicControl();
    return gce ? gce->disposal : dmNone;
}

int TGIFFrame::TransparentIndex() const
{
    const TGIFGraphicControlExtension* gce = GraphicControl();
    // -1 means no transparency, whether there is no control extension or its flag is off.
    return gce && gce->transparent ? gce->transparentIndex : -1;
}

void TGIFFrame::SetTransparentIndex(int index)
{
    // A negative index only clears the flag and keeps the extension with its delay and disposal.
    if (index < 0) {
        if (TGIFGraphicControlExtension* gce = GraphicControl())
            gce->transparent = false;
        return;
    }
    // Otherwise a control extension is added when the frame has none.
    TGIFGraphicControlExtension& gce = EnsureGraphicControl();
    gce.transparent = true;
    gce.transparentIndex = index;
}

// --- the picture ---

const TGraphicClass& TGIFImage::StaticClass()
{
    return MakeGraphicClass<TGIFImage>("TGIFImage");
}

TGIFImage::~TGIFImage() = default;

void TGIFImage::ResetCache() const
{
    // composed_ and composedIndex_ are the cache that Draw fills; this forces the next draw to
    // compose again.
    composed_ = QImage();
    composedIndex_ = -1;
}

void TGIFImage::Clear()
{
    // The version and the compression, dither and reduction settings are left as they are.
    frames_.clear();
    trailing_.clear();
    globalColorTable_.clear();
    screenWidth_ = screenHeight_ = 0;
    backgroundIndex_ = 0;
    aspectRatio_ = 0;
    frameIndex_ = 0;
    ResetCache();
}

void TGIFImage::Assign(const TGraphic* source)
{
    if (source == this)
        return;
    // Another GIF is copied in depth, with frames and extensions cloned along with all settings.
    // Any other graphic becomes a single frame through Add, and a null source leaves the picture
    // empty.
    if (auto* gif = dynamic_cast<const TGIFImage*>(source)) {
        Clear();
        for (const auto& f : gif->frames_)
            frames_.push_back(std::make_unique<TGIFFrame>(*f));
        for (const auto& e : gif->trailing_)
            trailing_.push_back(e->Clone());
        globalColorTable_ = gif->globalColorTable_;
        screenWidth_ = gif->screenWidth_;
        screenHeight_ = gif->screenHeight_;
        backgroundIndex_ = gif->backgroundIndex_;
        aspectRatio_ = gif->aspectRatio_;
        version_ = gif->version_;
        frameIndex_ = gif->frameIndex_;
        compression_ = gif->compression_;
        ditherMode_ = gif->ditherMode_;
        colorReduction_ = gif->colorReduction_;
        reductionBits_ = gif->reductionBits_;
        ditherOnDraw_ = gif->ditherOnDraw_;
        ditherLowColorOnly_ = gif->ditherLowColorOnly_;
    } else {
        Clear();
        if (source)
            Add(source);
    }
    Changed();
}

void TGIFImage::SetReductionBits(int bits)
{
    // Only 3 to 8 bits per pixel are accepted for colour reduction.
    if (bits < 3 || bits > 8)
        throw EInvalidGraphicOperation(QStringLiteral("Invalid Bits Per Pixel value"));
    reductionBits_ = bits;
}

void TGIFImage::SetScreenSize(int width, int height)
{
    screenWidth_ = width;
    screenHeight_ = height;
    ResetCache();
}

bool TGIFImage::Transparent() const
{
    return std::any_of(frames_.begin(), frames_.end(), [](const auto& f) { return f->TransparentIndex() >= 0; });
}

int TGIFImage::LoopCount() const
{
    // Only the first frame's extensions are searched; -1 means no loop extension was found.
    if (frames_.empty())
        return -1;
    for (const auto& e : frames_.front()->extensions)
        if (e->Kind() == TGIFExtensionKind::Loop)
            return static_cast<const TGIFAppExtNSLoop&>(*e).loops;
    return -1;
}

const GifColorTable& TGIFImage::ColorTableOf(int i) const
{
    const TGIFFrame& f = Frame(i);
    // A frame without a local table uses the global one.
    return f.localColorTable.empty() ? globalColorTable_ : f.localColorTable;
}

Raster TGIFImage::FrameBitmap(int i) const
{
    const TGIFFrame& f = Frame(i);
    if (f.Empty())
        return Raster();
    // An 8-bit raster whose rows are copied from the frame's index bytes, with the frame's table
    // as its palette.
    Raster r(f.width, f.height, 8);
    r.Palette() = ColorTableOf(i);
    for (int y = 0; y < f.height; ++y)
        std::memcpy(r.ScanLine(y), f.pixels.data() + size_t(y) * size_t(f.width), size_t(f.width));
    return r;
}

int TGIFImage::Add(const TGraphic* source)
{
    if (!source || source->Empty())
        throw EInvalidGraphicOperation(QStringLiteral("Object type not supported for operation"));
    return Add(RasterOf(*source));
}

int TGIFImage::Add(const Raster& source)
{
    if (source.IsEmpty())
        throw EInvalidGraphicOperation(QStringLiteral("Object type not supported for operation"));
    Raster reduced;
    const Raster* r = &source;
    // Sources over 8 bits are reduced to an 8-bit palette first; sources of 8 bits or fewer keep
    // their own indices.
    if (source.BitCount() > 8) {
        reduced = ReduceToPalette(source, colorReduction_, ditherMode_, {}, reductionBits_);
        if (reduced.IsEmpty() || reduced.BitCount() != 8)
            throw EInvalidGraphicOperation(QStringLiteral("Invalid reduction method"));
        r = &reduced;
    }
    TGIFFrame frame;
    frame.width = r->Width();
    frame.height = r->Height();
    frame.pixels.resize(size_t(frame.width) * size_t(frame.height));
    // Each row is unpacked at the raster's bit count into one index byte per pixel.
    for (int y = 0; y < frame.height; ++y)
        UnpackIndices(r->ScanLine(y), r->BitCount(), frame.width, frame.pixels.data() + size_t(y) * size_t(frame.width));
    GifColorTable table = r->Palette();
    // A raster without a palette gets a grey ramp with one entry per possible index, such as 16
    // greys for 4 bits.
    if (table.empty())
        table = GreyPalette(1 << r->BitCount());
    if (table.size() > 256)
        table.resize(256);
    // The first table becomes the global one; later frames carry their own unless it is the same.
    if (frames_.empty() && globalColorTable_.empty())
        globalColorTable_ = std::move(table);
    else if (table != globalColorTable_)
        frame.localColorTable = std::move(table);
    return Add(std::move(frame));
}

int TGIFImage::Add(TGIFFrame frame)
{
    // The logical screen grows to hold the new frame but never shrinks.
    screenWidth_ = std::max(screenWidth_, frame.left + frame.width);
    screenHeight_ = std::max(screenHeight_, frame.top + frame.height);
    frames_.push_back(std::make_unique<TGIFFrame>(std::move(frame)));
    ResetCache();
    return int(frames_.size()) - 1;
}

void TGIFImage::Delete(int i)
{
    frames_.erase(frames_.begin() + i);
    // Keeps the current frame inside the list: with three frames and index 2, deleting one leaves
    // index 1. With no frames left it becomes 0.
    frameIndex_ = std::min(frameIndex_, std::max(0, FrameCount() - 1));
    ResetCache();
}

void TGIFImage::SetFrameIndex(int index)
{
    // With no frames, index 0 is still accepted.
    if (index < 0 || index >= std::max(1, FrameCount()))
        throw EInvalidGraphicOperation(QStringLiteral("Frame index %1 is out of range").arg(index));
    if (index != frameIndex_) {
        frameIndex_ = index;
        Changed();
    }
}

// --- composition ---

void TGIFImage::DrawFrame(QImage& screen, int index, int transparent) const
{
    const TGIFFrame& f = Frame(index);
    const GifColorTable& table = ColorTableOf(index);
    const QRect area = f.Rect() & screen.rect();
    // Only the part of the frame inside the screen is drawn. A frame with fewer pixels than its
    // size needs is skipped.
    if (area.isEmpty() || f.pixels.size() < size_t(f.width) * size_t(f.height))
        return;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(screen.scanLine(y));
        const uint8_t* src = f.pixels.data() + size_t(y - f.top) * size_t(f.width);
        for (int x = area.left(); x <= area.right(); ++x) {
            const int i = src[x - f.left];
            if (i == transparent)
                continue;
            // The transparent index leaves the screen pixel as it was. Indices beyond the table
            // are drawn opaque black, and table colours are made fully opaque.
            line[x] = size_t(i) < table.size() ? (table[size_t(i)] | 0xFF000000u) : 0xFF000000u;
        }
    }
}

QImage TGIFImage::ComposedFrame(int index) const
{
    // There is nothing to compose without a screen size or for an index outside the frames.
    if (screenWidth_ <= 0 || screenHeight_ <= 0 || index < 0 || index >= FrameCount())
        return QImage();
    QImage screen(screenWidth_, screenHeight_, QImage::Format_ARGB32);
    screen.fill(Qt::transparent);
    QImage saved;
    // Frames 0 to index are drawn in turn. Each earlier frame's disposal is applied after it is
    // drawn, and the requested frame is left undisposed. For example, with index 2 and frame 1 set
    // to dmPrevious, frame 1's area is saved, frame 1 is drawn, the area is restored, and then
    // frame 2 is drawn.
    for (int i = 0; i <= index; ++i) {
        const TGIFFrame& f = Frame(i);
        const int disposal = f.Disposal();
        const QRect area = f.Rect() & screen.rect();
        if (disposal == dmPrevious && i < index)
            saved = screen.copy(area);
        DrawFrame(screen, i, f.TransparentIndex());
        if (i == index || area.isEmpty())
            continue;
        if (disposal == dmBackground) {
            // Background disposal clears the area to transparent instead of the background colour.
            for (int y = area.top(); y <= area.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb*>(screen.scanLine(y)) + area.left(), area.width(), QRgb(0));
        } else if (disposal == dmPrevious) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                std::memcpy(screen.scanLine(y) + size_t(area.left()) * 4, saved.constScanLine(y - area.top()),
                            size_t(area.width()) * 4);
        }
    }
    return screen;
}

void TGIFImage::Draw(QPainter& canvas, const QRect& rect) const
{
    if (frames_.empty())
        return;
    // Composes again only when the frame index changed or the cache was cleared.
    if (composedIndex_ != frameIndex_ || composed_.isNull()) {
        composed_ = ComposedFrame(frameIndex_);
        composedIndex_ = frameIndex_;
    }
    if (!composed_.isNull())
        canvas.drawImage(rect, composed_);
}

// --- reading ---

void TGIFImage::LoadFromStream(QIODevice& stream)
{
    const QByteArray bytes = ReadRemaining(stream, kGif);
    const ByteView view(bytes, kGif);
    // 13 bytes cover the 6-byte signature and version and the 7-byte logical screen descriptor.
    if (view.Size() < 13 || std::memcmp(view.Data(), "GIF", 3) != 0)
        view.Fail();

    Input input{view.Data(), view.Size(), 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, ReadInput, &error));
    if (!gif)
        view.Fail();

    Progress(ProgressStage::Starting, 0);
    // The picture is built in result and moved into this object only after all checks, so a load
    // that stops with an error leaves the current frames in place.
    TGIFImage result;
    // The three bytes after "GIF", such as "89a".
    result.version_ = QByteArray(reinterpret_cast<const char*>(view.Data()) + 3, 3);
    result.screenWidth_ = gif->SWidth;
    result.screenHeight_ = gif->SHeight;
    result.backgroundIndex_ = gif->SBackGroundColor;
    result.aspectRatio_ = gif->AspectByte;
    result.globalColorTable_ = TableOf(gif->SColorMap);

    // A frame may be as large as the pixel limit; all frames together at most four times that, so a
    // small file cannot expand into gigabytes of frames.
    const int64_t totalLimit = MaxPixels() * 4;
    int64_t totalPixels = 0;
    std::vector<std::unique_ptr<TGIFExtension>> pending;
    std::vector<GifPixelType> line;
    // Bad or missing data after the first frame's header keeps what decoded up to there (the frame
    // it broke in, its missing pixels in the background colour) and marks the picture damaged.
    bool damaged = false;
    for (bool done = false; !done && !damaged;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            // A file cut off after complete frames (no trailer) keeps those frames.
            if (!result.frames_.empty() && input.pos >= input.size)
                break;
            if (result.frames_.empty())
                view.Fail();
            damaged = true;
            break;
        }
        switch (record) {
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
                if (result.frames_.empty())
                    view.Fail();
                damaged = true;
                break;
            }
            const GifImageDesc& desc = gif->Image;
            CheckPixelLimit(desc.Width, desc.Height, kGif);
            totalPixels += int64_t(desc.Width) * desc.Height;
            if (totalPixels > totalLimit)
                view.Fail();
            // LZW codes give at most 4096 pixels each, about 2700 per byte of data.
            if (uint64_t(desc.Width) * uint64_t(desc.Height) > uint64_t(input.size - input.pos + 1) * 4096)
                view.Fail();
            TGIFFrame frame;
            frame.left = desc.Left;
            frame.top = desc.Top;
            frame.width = desc.Width;
            frame.height = desc.Height;
            frame.interlaced = desc.Interlace;
            frame.localColorTable = TableOf(desc.ColorMap);
            const size_t tableSize = (frame.localColorTable.empty() ? result.globalColorTable_ : frame.localColorTable).size();
            // Pixels start at the background index when it lies inside this frame's table,
            // otherwise at 0.
            const auto background = GifPixelType(size_t(result.backgroundIndex_) < tableSize ? result.backgroundIndex_ : 0);
            frame.pixels.assign(size_t(desc.Width) * size_t(desc.Height), background);
            const std::vector<int> rows =
                frame.interlaced ? InterlacedRowOrder(frame.height) : std::vector<int>();
            line.resize(size_t(frame.width));
            for (int r = 0; r < frame.height && !damaged; ++r) {
                const int y = frame.interlaced ? rows[size_t(r)] : r;
                // Decoded into a line of its own: a row that breaks off keeps the background colour.
                if (DGifGetLine(gif.get(), line.data(), frame.width) == GIF_ERROR)
                    damaged = true;
                else
                    std::copy(line.begin(), line.end(), frame.pixels.begin() + ptrdiff_t(y) * frame.width);
            }
            // Extensions read since the previous frame belong to this frame.
            frame.extensions = std::move(pending);
            pending.clear();
            result.frames_.push_back(std::make_unique<TGIFFrame>(std::move(frame)));
            // Held at 99 at most, so 100 is reported only by the Ending stage.
            Progress(ProgressStage::Running, int(std::min<int64_t>(99, int64_t(input.pos) * 100 / int64_t(input.size))));
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int label = 0;
            GifByteType* block = nullptr;
            bool broken = DGifGetExtension(gif.get(), &label, &block) == GIF_ERROR;
            std::vector<QByteArray> blocks;
            while (block && !broken) {
                blocks.push_back(Block(block));
                broken = DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR;
            }
            if (broken && result.frames_.empty())
                view.Fail();
            if (broken)
                damaged = true;  // an extension that breaks off is dropped
            else
                pending.push_back(MakeExtension(label, std::move(blocks)));
            break;
        }
        case TERMINATE_RECORD_TYPE:
            done = true;
            break;
        default:
            // Any other record type is treated like broken data.
            if (result.frames_.empty())
                view.Fail();
            damaged = true;
        }
    }
    if (result.frames_.empty())
        view.Fail();
    // Extensions after the last frame are kept separately and written back after the frames.
    result.trailing_ = std::move(pending);

    // Some writers leave the logical screen at 0: take the frames' extent. Frames reaching beyond a
    // given screen are clipped when they are drawn.
    if (result.screenWidth_ == 0 || result.screenHeight_ == 0) {
        for (const auto& f : result.frames_) {
            result.screenWidth_ = std::max(result.screenWidth_, f->left + f->width);
            result.screenHeight_ = std::max(result.screenHeight_, f->top + f->height);
        }
    }
    // The screen derived from the frames must also stay within the pixel limit.
    CheckPixelLimit(result.screenWidth_, result.screenHeight_, kGif);

    frames_ = std::move(result.frames_);
    trailing_ = std::move(result.trailing_);
    globalColorTable_ = std::move(result.globalColorTable_);
    screenWidth_ = result.screenWidth_;
    screenHeight_ = result.screenHeight_;
    backgroundIndex_ = result.backgroundIndex_;
    aspectRatio_ = result.aspectRatio_;
    version_ = result.version_;
    frameIndex_ = 0;
    SetDamaged(damaged);
    ResetCache();
    Progress(ProgressStage::Ending, 100);
    Changed();
}

// --- writing ---

QByteArray TGIFImage::EncodeGif() const
{
    if (frames_.empty())
        throw EInvalidGraphicOperation(QStringLiteral("There is no picture to save"));
    int width = screenWidth_, height = screenHeight_;
    for (int i = 0; i < FrameCount(); ++i) {
        const TGIFFrame& f = Frame(i);
        // Frames must lie within 0..65535 on both axes and hold exactly width × height indices.
        if (f.Empty() || f.left < 0 || f.top < 0 || f.left + f.width > 65535 || f.top + f.height > 65535 ||
            f.pixels.size() != size_t(f.width) * size_t(f.height))
            throw EInvalidGraphicOperation(QStringLiteral("The frame does not fit the GIF format"));
        const size_t tableSize = ColorTableOf(i).size();
        const uint8_t top = *std::max_element(f.pixels.begin(), f.pixels.end());
        // Every index must exist in the frame's table. An empty table rejects any frame that uses
        // it.
        if (top >= tableSize)
            throw EInvalidGraphicOperation(QStringLiteral("Color not in color table"));
        // The written screen is widened to cover every frame, even when the stored screen size is
        // smaller.
        width = std::max(width, f.left + f.width);
        height = std::max(height, f.top + f.height);
    }

    QByteArray out;
    out.reserve(1024 + qsizetype(frames_.front()->pixels.size()));
    // Always written as version 89a, whatever version was read.
    out.append("GIF89a");
    AppendU16(out, width);
    AppendU16(out, height);
    const bool global = !globalColorTable_.empty();
    const int globalBits = TableBits(globalColorTable_.size());
    // Global table flag 0x80, colour resolution and table size both given as bits minus one. For
    // example, 16 colours give 4 bits and the byte 0xB3.
    out.append(char(global ? 0x80 | (globalBits - 1) << 4 | (globalBits - 1) : 0));
    // The background index is written only with a global table.
    out.append(char(global ? backgroundIndex_ : 0));
    out.append(char(aspectRatio_));
    if (global)
        AppendColorTable(out, globalColorTable_);

    std::vector<uint8_t> ordered;
    for (int i = 0; i < FrameCount(); ++i) {
        const TGIFFrame& f = Frame(i);
        for (const auto& e : f.extensions)
            AppendExtension(out, *e);
        out.append(char(0x2C));
        AppendU16(out, f.left);
        AppendU16(out, f.top);
        AppendU16(out, f.width);
        AppendU16(out, f.height);
        const bool local = !f.localColorTable.empty();
        const int localBits = TableBits(f.localColorTable.size());
        // Local table flag 0x80, interlace flag 0x40 and the table size as bits minus one. For
        // example, a 200-colour local table without interlacing gives 0x87.
        out.append(char((local ? 0x80 | (localBits - 1) : 0) | (f.interlaced ? 0x40 : 0)));
        if (local)
            AppendColorTable(out, f.localColorTable);

        const uint8_t* pixels = f.pixels.data();
        // Interlaced frames are encoded in stored row order, so their rows are copied into that
        // order first. The buffer is reused across frames.
        if (f.interlaced) {
            ordered.resize(f.pixels.size());
            uint8_t* dst = ordered.data();
            for (int y : InterlacedRowOrder(f.height)) {
                std::memcpy(dst, f.pixels.data() + size_t(y) * size_t(f.width), size_t(f.width));
                dst += f.width;
            }
            pixels = ordered.data();
        }
        const int codeSize = GifMinCodeSize(int(ColorTableOf(i).size()));
        // A compression value of 1 selects the run-length encoder; every other value uses LZW.
        if (compression_ == 1)
            EncodeGifRunLength(pixels, f.pixels.size(), codeSize, out);
        else
            EncodeGifLzw(pixels, f.pixels.size(), codeSize, out);
    }
    for (const auto& e : trailing_)
        AppendExtension(out, *e);
    // 0x3B ends the GIF stream.
    out.append(char(0x3B));
    return out;
}

void TGIFImage::SaveToStream(QIODevice& stream) const
{
    WriteAll(stream, EncodeGif());
}

// Built once on first use. The writer callback copies compression, dithering, reduction method and
// reduction bits from the picture options; invalid bits throw through SetReductionBits.
const FormatDescriptor& GifFormat()
{
    static const FormatDescriptor format{
        TGIFImage::StaticClass(),
        "CompuServe (87a, 89a)",
        {{"GIF"}},
        true,
        WriterInfo{"GIF", "CompuServe (87a, 89a)", 2, okGif, &CreateGraphic<TGIFImage>,
                   [](TGraphic& writer, const TPictureOption& o) {
                       auto& gif = static_cast<TGIFImage&>(writer);
                       gif.SetCompression(o.GifCompression);
                       gif.SetDitherMode(o.GifDitherMode);
                       gif.SetColorReduction(o.GifColorReduction);
                       gif.SetReductionBits(o.GifReductionBits);
                   }},
    };
    return format;
}

}  // namespace vantoric
