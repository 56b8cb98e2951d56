/*
 * Applies a photograph's collected metadata to its decoded picture and then stores the metadata on
 * the graphic. Colour conversion runs first, then the turn upright, each only when the viewer's
 * setting allows it.
 */
#include "photo/PhotoAdjust.h"

#include "graphics/Services.h"
#include "photo/ColorProfile.h"
#include "photo/Orientation.h"

#include <utility>

namespace vantoric {

int OrientationOf(const TPhotoMetadata& metadata)
{
    // A value set by the reader wins over the EXIF block.
    if (metadata.orientation >= 1 && metadata.orientation <= 8)
        return metadata.orientation;
    return ExifOrientation(metadata.exif);
}

QByteArray ExifOfApp1(const QByteArray& segment)
{
    static const QByteArray header = QByteArrayLiteral("Exif\0\0");
    return segment.startsWith(header) ? segment.mid(header.size()) : QByteArray();
}

void ApplyPhotoMetadata(TDibGraphic& graphic, TPhotoMetadata metadata)
{
    const TViewerServices& services = ViewerServices();
    if (!metadata.icc.isEmpty() && services.GetColorManage())
        ConvertToSrgb(graphic.Bitmap(), metadata.icc);

    const int orientation = OrientationOf(metadata);
    // Orientation 0 or 1 leaves the picture as it is.
    if (orientation >= 2 && services.GetAutoOrient() && !graphic.Empty()) {
        const int width = graphic.Width(), height = graphic.Height();
        // The alpha plane is turned using the stored width and height, read before SetRaster
        // replaces the raster and changes them.
        std::vector<uint8_t> alpha = OrientPlane(graphic.AlphaChannel(), width, height, orientation);
        const int pixelFormat = graphic.PixelFormat();
        graphic.SetRaster(OrientRaster(graphic.Bitmap(), orientation), pixelFormat);
        // An empty result, meaning no alpha channel, leaves the graphic's alpha untouched.
        if (!alpha.empty())
            graphic.SetAlphaChannel(std::move(alpha));
        if (OrientationSwapsSides(orientation))
            graphic.SetResolution(graphic.YDpi(), graphic.XDpi());
    }
    graphic.SetPhotoMetadata(std::move(metadata));
}

}  // namespace vantoric
