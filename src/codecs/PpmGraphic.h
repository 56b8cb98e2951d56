#pragma once
// TPPMGraphic: the Netpbm formats P1 to P6. Bitmaps become 1 bit (index 0 white, 1 black), grey
// maps 8 bits with 256 greys, pixel maps 24 bits. Samples of a maximum value up to 255 are taken as
// they are, without scaling; 16-bit files (maximum value above 255) are scaled to 8 bits.

#include "graphics/DibGraphic.h"

#include <cstdint>
#include <memory>

namespace vantoric {

struct FormatDescriptor;

class TPPMGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // From the stream's position. Data that fails the content check raises the format error for
    // "PBM, PGM or PPM"; data that ends before the picture is complete "Stream read error in PPM
    // file.".
    void LoadFromStream(QIODevice& stream) override;
};

// A raw grey or pixel map of samples up to 255 (P5 or P6) read a band of rows at a time, without
// holding the picture: for a converter that passes rows on as they come (ConvertStreaming in
// convert/ConvertFmt.h).
class TPortableMapRows {
public:
    // Reads the header at the stream's position and checks it as TPPMGraphic does, failing as it
    // fails (the pixel limit included). Null for the other kinds (text samples, bitmaps, samples of
    // two bytes), which only TPPMGraphic reads.
    static std::unique_ptr<TPortableMapRows> Open(QIODevice& stream);
    ~TPortableMapRows();

    int Width() const;
    int Height() const;
    bool Grey() const;
    // The next count rows, top down, into rows[0] to rows[count - 1], as the file holds them (red,
    // green, blue triples or greys). Returns how many were there whole: fewer only where the data
    // ends, and the rows from the one it ended in are cleared to black, as TPPMGraphic shows them.
    int Read(uint8_t* const* rows, int count);

private:
    struct State;
    explicit TPortableMapRows(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& PpmFormat();

}  // namespace vantoric
