#pragma once
// TCursorGraphic: a Windows cursor file (CUR) shown as a 32 x 32 true-colour picture: the image that
// suits a 32 x 32 cursor, scaled to that size when the file has none, drawn through its masks onto
// white. Reads only; the hot spot plays no part.

#include "codecs/RasterPicture.h"

namespace vantoric {

struct FormatDescriptor;

class TCursorGraphic : public TRasterPicture {
public:
    // The cursor size of the screen the picture is drawn for.
    static constexpr int kCursorSize = 32;

    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Another cursor picture is copied; anything else goes through source->AssignTo.
    void Assign(const TGraphic* source) override;
    bool Empty() const override { return empty_; }

    // Throws EInvalidGraphic with the CUR format error for data that is no cursor or icon file.
    void LoadFromStream(QIODevice& stream) override;
    // Cursors are not written: writes nothing.
    void SaveToStream(QIODevice& stream) const override;

    // Bitmap(): 24 bits, white where the cursor is transparent.

private:
    bool empty_ = true;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& CursorFormat();

}  // namespace vantoric
