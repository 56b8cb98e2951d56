#pragma once
// TJpegGraphic: JPEG/JFIF pictures through libjpeg. One-component files read as 256 greys,
// three-component files as true colour; the JFIF density gives the resolution; the EXIF orientation
// and an embedded colour profile apply as the settings allow (photo/PhotoAdjust.h). Writing takes
// 256 greys and true colour only, and writes no EXIF block.

#include "codecs/JpegEncoder.h"
#include "graphics/DibGraphic.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <memory>

namespace vantoric {

struct FormatDescriptor;

class TJpegGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Reads the JPEG from the stream's position to its end. A file whose entropy-coded data stops
    // early loads with what the decoder recovered (the missing part comes out grey, as other viewers
    // show it) and counts as a warning; a file that breaks off before its first scan, or whose data
    // the decoder rejects, fails with the JPG format error.
    void LoadFromStream(QIODevice& stream) override;
    // Throws "JPEG image must be gray scale or true color" for the other pixel formats.
    void SaveToStream(QIODevice& stream) const override;

    // Decoder warnings of the last load (corrupt or missing entropy-coded data); 0 for a clean file.
    int LoadWarnings() const { return warnings_; }

    int Quality() const { return quality_; }
    void SetQuality(int quality);  // 1 to 100; values outside are clamped
    bool Progressive() const { return progressive_; }
    void SetProgressive(bool progressive) { progressive_ = progressive; }
    bool OptimizeHuffman() const { return optimizeHuffman_; }
    void SetOptimizeHuffman(bool optimize) { optimizeHuffman_ = optimize; }

private:
    int quality_ = jpeg::EncoderSettings{}.quality;
    bool progressive_ = jpeg::EncoderSettings{}.progressive;
    bool optimizeHuffman_ = jpeg::EncoderSettings{}.optimizeHuffman;
    int warnings_ = 0;
};

// The encoder SaveToStream uses (jpeg::RowEncoder on a stream), given rows as they come: for a converter
// that does not hold the picture (ConvertStreaming in convert/ConvertFmt.h). The constructor writes the
// start of the file with the quality, progressive, Huffman and resolution settings of `settings`; Write
// takes the next rows top down, as blue-green-red or red-green-blue triples or as greys; Finish ends
// the file. Each fails with the JPG format error, or with EFileError "Write error: ..." when the
// stream refuses the data.
class TJpegRowWriter {
public:
    enum class Samples { Bgr, Rgb, Grey };
    TJpegRowWriter(QIODevice& stream, int width, int height, Samples samples, const TJpegGraphic& settings);
    ~TJpegRowWriter();
    TJpegRowWriter(const TJpegRowWriter&) = delete;
    TJpegRowWriter& operator=(const TJpegRowWriter&) = delete;

    void Write(uint8_t* const* rows, int count);
    void Finish();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// A quick look at a JPEG for a view that shows it reduced. JpegPictureSize reads the header only;
// ReadJpegReduced decodes the picture at 1/denominator of its size (2, 4 or 8, each side rounded up),
// which libjpeg does while it decodes, for a fraction of a full decode's work, with its fast inverse
// transform and plain chroma upsampling (djpeg's -dct fast -nosmooth): 24 bits, or 256 greys.
// Both fail as TJpegGraphic::LoadFromStream does.
QSize JpegPictureSize(const QByteArray& data);
Raster ReadJpegReduced(const QByteArray& data, int denominator);

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& JpegFormat();

}  // namespace vantoric
