#pragma once
// TAviWriter: writes one video stream into a RIFF AVI file of our own making (no OpenDML extension,
// so files stay under 1 GB). Frames arrive as packed device-independent bitmaps; they are stored as
// they are ('00db' chunks), or converted with libswscale and encoded with a libavcodec encoder that
// has an AVI FOURCC ('00dc' chunks). Every frame is a key frame and is indexed as one in 'idx1'.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace vantoric {

// The stream header values the caller chooses; frames per second are rate / scale. frame is the
// stream's rectangle (0, 0, width, height), each edge stored as a 16-bit value.
struct TAviStreamHeader {
    uint32_t scale = 1, rate = 10, suggestedBufferSize = 0;
    QRect frame;
};

// The largest file the writer produces: RIFF readers without the OpenDML extension stop at 1 GB.
constexpr qint64 kAviMaxFileSize = qint64(1) << 30;

class TAviWriter {
public:
    // codec empty (or "rawvideo"): the DIB frames are stored uncompressed. Otherwise the name of a
    // libavcodec video encoder that AviEncoders() lists. Throws EInvalidGraphicOperation
    // "Unknown AVI codec '<name>'" for any other name, and "Failed to create AVI stream" for a rate or
    // scale of 0 or a frame rectangle that does not fit 16 bits; nothing is written to out here.
    // out must be open for writing and seekable, and stays open: the writer never closes or commits it.
    TAviWriter(QIODevice& out, const TAviStreamHeader& header, QString codec = {});
    ~TAviWriter();
    TAviWriter(const TAviWriter&) = delete;
    TAviWriter& operator=(const TAviWriter&) = delete;

    // The stream format: a packed bitmap header (BITMAPINFOHEADER, 40 bytes, bottom-up, uncompressed,
    // 8 or 24 bits per pixel) followed by its colour table. Opens the encoder at the bitmap's size and
    // writes the file's headers. Call it once, before the first frame. Throws EInvalidGraphicOperation
    // "Failed to set AVI stream format" for any other header, or when the encoder refuses that size.
    void SetFormat(const QByteArray& bitmapInfo);
    // One frame: the packed DIB pixels (bottom-up rows padded to 4 bytes) in the format set above,
    // exactly one image's bytes. Throws EInvalidGraphicOperation "Failed to add frame to AVI" for a
    // wrong size, an encoder failure, or a frame that would take the file past its size limit.
    void WriteFrame(const QByteArray& dibPixels);
    // Drains the encoder, writes the index and fills in the sizes and counts of the headers; leaves
    // out positioned at the end of the file. Must be called once after the last frame.
    void Finish();

    // Frames written so far (for an encoder that holds frames back, those it has given out).
    int FramesWritten() const;
    // Lowers the size limit below kAviMaxFileSize (used to exercise the limit with small files).
    void SetMaxFileSize(qint64 bytes);

private:
    struct State;
    std::unique_ptr<State> d_;
};

// An encoder the AVI writer can use: libavcodec's name for it and its long name.
struct TAviCodecInfo {
    QString name, description;
};

// The video encoders of libavcodec whose codec has an AVI FOURCC, that run without special hardware
// and are not experimental, plus "rawvideo" (the uncompressed frames); sorted by name.
std::vector<TAviCodecInfo> AviEncoders();

// A packed bitmap header (BITMAPINFOHEADER, bottom-up, uncompressed) with its colour table for image:
// bitCount 8 takes an indexed image (Format_Indexed8) with its colour table (up to 256 entries; other
// formats are converted to indexed first), bitCount 24 draws any image as RGB888 with no colour table.
// Throws EInvalidGraphicOperation "Failed to retrieve bitmap info" for a null image, an indexed image
// without colours, or a bit count other than 8 and 24.
QByteArray DibHeader(const QImage& image, int bitCount);
// The pixel rows that go with DibHeader(image, bitCount): bottom row first, each padded to 4 bytes;
// 24-bit pixels in blue, green, red order. Same failures as DibHeader.
QByteArray DibPixels(const QImage& image, int bitCount);

}  // namespace vantoric
