/*
 * Reads picture headers for GIF and Windows bitmaps without decoding pixels, and attaches these
 * readers plus the JPEG, PNG and TIFF ones to their classes. The GIF reader walks every record,
 * seeking past colour tables and data sub-blocks, to count frames. The bitmap reader takes a
 * bounded prefix and leaves the parsing to PeekBitmapFile.
 */
#include "codecs/HeaderReaders.h"

#include "codecs/JpegGraphic.h"
#include "codecs/PngGraphic.h"
#include "codecs/TiffGraphic.h"
#include "codecs/gif/GifImage.h"
#include "graphics/PictureHeader.h"
#include "platform/BitmapHeader.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vantoric {

namespace {

// Reads exactly count bytes or raises the format error.
void ReadExactly(QIODevice& stream, void* out, qint64 count, const QString& format)
{
    // A short read raises the error rather than leaving the buffer partly filled.
    if (stream.read(static_cast<char*>(out), count) != count)
        RaiseFormatError(format);
}

// Skips a chain of GIF data sub-blocks up to its terminator; false when the file ends inside it.
bool SkipSubBlocks(QIODevice& stream)
{
    for (;;) {
        char size = 0;
        if (!stream.getChar(&size))
            return false;
        if (size == 0)
            return true;
        // Each sub-block starts with its length byte. A target past the end returns false instead
        // of seeking beyond the data.
        const qint64 target = stream.pos() + uint8_t(size);
        if (target > stream.size() || !stream.seek(target))
            return false;
    }
}

}  // namespace

void ReadGifHeader(QIODevice& stream, int, TPictureHeader& header)
{
    const QString gif = QStringLiteral("GIF");
    uint8_t screen[13];
    ReadExactly(stream, screen, sizeof screen, gif);
    if (std::memcmp(screen, "GIF", 3) != 0)
        RaiseFormatError(gif);
    // The logical screen width and height are little-endian values at bytes 6 to 9.
    int width = screen[6] | screen[7] << 8;
    int height = screen[8] | screen[9] << 8;
    const auto skipTable = [&](uint8_t flags) {
        if (flags & 0x80) {
            // A table holds 2^(n+1) RGB entries, where n is the low 3 bits of the flags. For
            // example, flags 0x87 give 3 * 256 = 768 bytes.
            const qint64 target = stream.pos() + 3 * (qint64(2) << (flags & 7));
            if (target > stream.size() || !stream.seek(target))
                RaiseFormatError(gif);
        }
    };
    skipTable(screen[10]);

    // The records as the full load walks them: frames and extensions up to the trailer; a file cut off
    // after complete frames keeps them.
    int frames = 0;
    int frameRight = 0, frameBottom = 0;
    for (bool done = false; !done;) {
        char record = 0;
        // End of data without the 0x3B trailer is accepted once at least one frame is complete.
        if (!stream.getChar(&record)) {
            if (frames > 0)
                break;
            RaiseFormatError(gif);
        }
        switch (uint8_t(record)) {
        case 0x2C: {
            uint8_t desc[9];
            // The image descriptor holds left, top, width, height and flags. An LZW code size byte
            // and the data sub-blocks follow it.
            ReadExactly(stream, desc, sizeof desc, gif);
            const int left = desc[0] | desc[1] << 8, top = desc[2] | desc[3] << 8;
            const int w = desc[4] | desc[5] << 8, h = desc[6] | desc[7] << 8;
            CheckPixelLimit(w, h, gif);
            skipTable(desc[8]);
            char codeSize = 0;
            if (!stream.getChar(&codeSize) || !SkipSubBlocks(stream))
                RaiseFormatError(gif);
            ++frames;
            // Tracks the extent of the frames, which is used when the screen size is zero.
            frameRight = std::max(frameRight, left + w);
            frameBottom = std::max(frameBottom, top + h);
            break;
        }
        case 0x21: {
            char label = 0;
            if (!stream.getChar(&label) || !SkipSubBlocks(stream))
                RaiseFormatError(gif);
            break;
        }
        case 0x3B:
            done = true;
            break;
        // An unknown record byte means the file is not GIF.
        default:
            RaiseFormatError(gif);
        }
    }
    if (frames == 0)
        RaiseFormatError(gif);
    // A zero screen size is replaced by the frames' extent. For example, a 0 x 0 screen with a 20
    // x 30 frame at (10, 5) becomes 30 x 35.
    if (width == 0 || height == 0) {
        width = std::max(width, frameRight);
        height = std::max(height, frameBottom);
    }
    CheckPixelLimit(width, height, gif);
    header.width = width;
    header.height = height;
    header.frames = frames;
}

void ReadBitmapHeader(QIODevice& stream, int, TPictureHeader& header)
{
    // File header, info header, masks and colour table: the pixels start after at most this much.
    const qint64 start = stream.pos();
    // 14 + 124 + 16 + 1024 = 1178 bytes covers every header part that can come before the pixels.
    const QByteArray head = stream.read(14 + 124 + 16 + 256 * 4);
    // A sequential device has no size, so the bytes read so far are taken as the whole file.
    const qint64 fileSize = stream.isSequential() ? start + head.size() : stream.size();
    const DibSize size = PeekBitmapFile(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()),
                                        uint64_t(fileSize - start));
    header.width = size.width;
    header.height = size.height;
    header.pixelFormat = size.bitCount;
}

void RegisterHeaderReaders()
{
    RegisterHeaderReader(TJpegGraphic::StaticClass(), ReadJpegHeader);
    RegisterHeaderReader(TPngGraphic::StaticClass(), ReadPngHeader);
    RegisterHeaderReader(TTiffGraphic::StaticClass(), ReadTiffHeader);
    RegisterHeaderReader(TGIFImage::StaticClass(), ReadGifHeader);
    RegisterHeaderReader(TBitmap::StaticClass(), ReadBitmapHeader);
}

}  // namespace vantoric
