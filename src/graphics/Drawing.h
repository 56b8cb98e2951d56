#pragma once
// What the drawings that keep no background of their own (slides, DXF drawings) offer the conversion:
// a switch that makes Draw fill its rectangle first, so a raster made from them gets that background.

#include "platform/Graphic.h"

#include <QRgb>

namespace vantoric {

class TBackgroundFill {
public:
    virtual ~TBackgroundFill() = default;

    bool FillBackground = false;      // when set, Draw fills the target rectangle with BackgroundColor first
    QRgb BackgroundColor = qRgb(0, 0, 0);
};

// Switches a drawing's background filling on for its own lifetime and off again afterwards; does
// nothing for a picture that is not such a drawing.
class TScopedBackgroundFill {
public:
    // The conversion is handed the picture as const; the switch is the one state it changes, and it is
    // put back before the conversion returns.
    TScopedBackgroundFill(const TGraphic& graphic, QRgb color)
        : fill_(dynamic_cast<TBackgroundFill*>(const_cast<TGraphic*>(&graphic)))
    {
        if (fill_) {
            fill_->FillBackground = true;
            fill_->BackgroundColor = color;
        }
    }
    ~TScopedBackgroundFill()
    {
        if (fill_)
            fill_->FillBackground = false;
    }
    TScopedBackgroundFill(const TScopedBackgroundFill&) = delete;
    TScopedBackgroundFill& operator=(const TScopedBackgroundFill&) = delete;

private:
    TBackgroundFill* fill_;
};

}  // namespace vantoric
