/*
 * Reads icons through the platform's TIcon class into a true-colour raster, and writes them by
 * flattening the picture over black and fitting it with renderMethod_. IconImage and EncodeIcon
 * share that flattening, so the written file matches the image IconImage returns.
 */
#include "codecs/IconGraphic.h"

#include "graphics/FormatDescriptor.h"
#include "graphics/Transforms.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Icon.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vantoric {

const TGraphicClass& TIconGraphic::StaticClass()
{
    return MakeGraphicClass<TIconGraphic>("TIconGraphic");
}

void TIconGraphic::LoadFromStream(QIODevice& stream)
{
    TIcon icon;
    icon.LoadFromStream(stream);
    SetRaster(RasterOf(icon), pfTrueColor);
    // The resolution is set to zero rather than taken from the icon.
    SetResolution(0, 0);
    Changed();
}

Raster TIconGraphic::IconImage() const
{
    return FitIconImage(FlattenOverBlack(*this), renderMethod_);
}

QByteArray TIconGraphic::EncodeIcon() const
{
    return EncodeIconFile(FlattenOverBlack(*this), renderMethod_);
}

void TIconGraphic::SaveToStream(QIODevice& stream) const
{
    WriteAll(stream, EncodeIcon());
}

const FormatDescriptor& IconFormat()
{
    // Reading is registered under TIcon's class, while the writer creates a TIconGraphic with save
    // index 5.
    static const FormatDescriptor format{
        TIcon::StaticClass(),
        "Windows icons",
        {{"ICO"}},
        true,
        WriterInfo{"ICO", "Windows icons", 5, okIcon, &CreateGraphic<TIconGraphic>,
                   [](TGraphic& writer, const TPictureOption& o) {
                       // The cast holds because the writer object is the one created by
                       // CreateGraphic<TIconGraphic>.
                       static_cast<TIconGraphic&>(writer).SetRenderMethod(o.IconRenderMethod);
                   }},
    };
    return format;
}

}  // namespace vantoric
