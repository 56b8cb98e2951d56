/*
 * Defines ReduceToPalette so that it ignores every argument and returns an empty Raster.
 */
#include "formats/ColorReduction.h"

namespace vantoric {

Raster ReduceToPalette(const Raster&, int, int, const Palette&, int)
{
    return {};
}

}  // namespace vantoric
