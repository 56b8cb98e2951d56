#pragma once
// The rows of a picture whose file stores them one after another after its header (Windows bitmaps,
// the portable maps, PCX, TARGA, SGI, RLA, Photoshop, WBMP). A file cut short inside its pixel data,
// or broken there, shows the rows that decoded whole; the rest of the picture stays as the raster was
// allocated, zero, which every reader shows as its background. The reader marks the picture damaged.

#include "platform/Errors.h"

namespace vantoric {

// Calls decodeRow(i) for i = 0 .. count - 1, the rows in the order the file stores them. decodeRow
// raises the reader's format error (EInvalidGraphic, as ByteView does) when the row's data breaks off
// or cannot be decoded, and has then written nothing of that row to the picture (it decodes into a
// line of its own first). Returns the number of rows decoded whole: count for an intact file, fewer
// for a damaged one. When the first row already breaks, the error goes on and the file is refused: a
// header followed by nothing that decodes is as likely to be no such file at all.
template <class DecodeRow>
int DecodeRowsInOrder(int count, DecodeRow&& decodeRow)
{
    for (int i = 0; i < count; ++i) {
        try {
            decodeRow(i);
        } catch (const EInvalidGraphic&) {
            if (i == 0)
                throw;
            return i;
        }
    }
    return count;
}

}  // namespace vantoric
