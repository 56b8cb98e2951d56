#pragma once
// Reading Windows metafiles (WMF, with or without the placeable header) and enhanced metafiles
// (EMF): the header with the picture's size, and playback of the records onto a MetafileDc.

#include "codecs/metafile/MetafileDc.h"
#include "platform/Bytes.h"

#include <QRectF>

namespace vantoric::metafile {

struct Header {
    bool enhanced = false;
    int width = 0;           // pixels at 96 dots per inch
    int height = 0;
    size_t recordsStart = 0;
    size_t recordsEnd = 0;   // end of the last record that fits in the data
    size_t objectCount = 0;  // object table size the header asks for
    // WMF: the logical rectangle that fills the picture.
    QRectF window;
    // EMF: the picture frame in reference device units, and that device's resolution.
    QRectF frame;
    double pixelsPerMmX = 96 / 25.4;
    double pixelsPerMmY = 96 / 25.4;
};

// Whether data starts like an enhanced metafile (EMR_HEADER with its signature).
bool LooksEnhanced(const ByteView& data);

// Parses the header and checks that every record lies inside the data. Throws the format error
// (named by data's format name) for a damaged file and the pixel-limit error for a picture too large.
Header ReadHeader(const ByteView& data);

// Plays the records, mapping the picture onto target (painter coordinates). A record whose
// contents do not fit it is skipped.
void Play(const ByteView& data, const Header& header, MetafileDc& dc, const QRectF& target);

// Shared by the two players.
// A device-independent bitmap stored as header and colour table, then pixels (possibly apart);
// null when it cannot be read. bottomUp tells how the rows are stored. With premultiplied, a
// 32-bit picture keeps its fourth byte as premultiplied alpha; otherwise that byte is unused.
struct Dib {
    QImage image;
    bool bottomUp = true;
};
Dib DecodeDib(const ByteView& bmi, const ByteView& bits, bool premultiplied = false);
Dib DecodeDib(const ByteView& packed);
// 8-bit text in the code page of the font's character set.
QString DecodeAnsi(const uint8_t* data, size_t size, uint8_t charset);
// RGNDATA: its rectangles, in device units, as the file lists them. Throws the format error when
// they lie outside data.
std::vector<QRect> ReadRegionData(const ByteView& data);

}  // namespace vantoric::metafile
