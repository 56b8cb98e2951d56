#pragma once
// TIconGraphic: the library's icon picture. Writing produces a Windows icon of the standard icon
// size (32 x 32) with one 24-bit image and an all-opaque mask; the picture is fitted into it by the
// render method. Reading loads the icon through the platform's icon class and draws it onto a
// true-colour raster of the icon's size that starts black.

#include "graphics/DibGraphic.h"
#include "platform/Icon.h"

#include <QByteArray>

namespace vantoric {

struct FormatDescriptor;

class TIconGraphic : public TDibGraphic {
public:
    static constexpr int kIconSize = TIcon::kStandardSize;

    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    int RenderMethod() const { return renderMethod_; }
    // Values outside 0 to 2 are taken as crop.
    void SetRenderMethod(int method) { renderMethod_ = method; }

    // Throws EInvalidGraphic with the ICO format error.
    void LoadFromStream(QIODevice& stream) override;
    // Throws EInvalidGraphicOperation for an empty picture.
    void SaveToStream(QIODevice& stream) const override;

    // The 32 x 32 true-colour image the icon holds: the picture (over black where it has alpha)
    // fitted by the render method, black where it does not reach.
    Raster IconImage() const;
    // The icon file of this picture.
    QByteArray EncodeIcon() const;

private:
    int renderMethod_ = irCrop;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& IconFormat();

}  // namespace vantoric
