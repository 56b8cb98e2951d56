#pragma once
// TTiffGraphic: TIFF pictures through libtiff. Reads the page (image directory) named by the page
// number from any of the common variants; writes one page in one of seven compressions.

#include "graphics/DibGraphic.h"

#include <QString>

namespace vantoric {

struct FormatDescriptor;

enum TTiffCompression : int {
    tcNone = 0,
    tcPackBits = 1,
    tcGroup3_1D = 2,
    tcGroup3_2D = 3,
    tcGroup4 = 4,
    tcDeflate = 5,
    tcJpeg = 6,
};

class TTiffGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Reads page PageNumber() of the TIFF that starts at the stream's current position (offsets in
    // the file count from there, so a TIFF embedded in a larger file reads in place). Palette and
    // grey pictures keep palette and grey pixel formats; RGB becomes true colour, with the alpha
    // channel when the file has one; CMYK, YCbCr and the other photometric kinds are converted to
    // true colour. Any failure gives the TIF format error.
    void LoadFromStream(QIODevice& stream) override;
    // Writes one page. Checks the compression against the pixel format first (CheckCompression).
    // Throws "TIFFOpen" or "TIFFWriteScanLine" when libtiff cannot start or write the file.
    void SaveToStream(QIODevice& stream) const override;

    // The number of image directories in the file this picture was last loaded from; 1 before that.
    int PageCount() const override { return pageCount_; }
    // The number of image directories of the TIFF at the stream's position; 0 when it is no TIFF or
    // the stream cannot seek. Leaves the stream's position where it was.
    static int CountPages(QIODevice& stream);

    int Compression() const { return compression_; }
    // One of TTiffCompression (0 to 6); throws for any other value.
    void SetCompression(int compression);
    // Throws "<compression> compression not supported with <pixel format> images" unless the
    // compression suits the current pixel format: black and white takes 0 to 5, 256 greys and true
    // colour take none, PackBits, ZLib and JPEG, the other formats none, PackBits and ZLib.
    void CheckCompression() const;
    static bool CompressionAccepted(int compression, int pixelFormat);
    // "None", "Packbits", "CCITT Group 3, 1D", "CCITT Group 3, 2D", "CCITT Group 4", "ZLib", "JPEG".
    static QString CompressionName(int compression);

    // What libtiff said last (errors and warnings are collected here instead of being printed).
    const QString& LibraryMessage() const { return libraryMessage_; }

private:
    int compression_ = tcNone;
    int pageCount_ = 1;
    mutable QString libraryMessage_;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& TiffFormat();

}  // namespace vantoric
