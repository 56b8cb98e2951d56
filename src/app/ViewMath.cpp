#include "app/ViewMath.h"

#include <cmath>

namespace vantoric {

int ScaledExtent(double zoom, int size)
{
    const long double product = static_cast<long double>(zoom) * static_cast<long double>(size);
    return static_cast<int>(std::trunc(product));
}

int ZoomPercent(double zoom)
{
    return ScaledExtent(zoom, 100);
}

double ZoomedIn(double zoom)
{
    return static_cast<double>(static_cast<long double>(zoom) * 1.4L);
}

double ZoomedOut(double zoom)
{
    return static_cast<double>(static_cast<long double>(zoom) / 1.4L);
}

std::optional<double> BestFitZoom(int width, int height, int areaWidth, int areaHeight)
{
    if (int64_t(width) * areaHeight < int64_t(height) * areaWidth)
        return double(areaHeight) / double(height);
    if (width > 0)
        return double(areaWidth) / double(width);
    return std::nullopt;
}

QPoint CenteredOffset(QSize displayed, QSize area)
{
    const int x = displayed.width() < area.width() ? (area.width() - displayed.width()) / 2 : 0;
    const int y = displayed.height() < area.height() ? (area.height() - displayed.height()) / 2 : 0;
    return {x, y};
}

int ClampOffset(int offset, int displayed, int area)
{
    const int low = area - displayed;
    if (offset < low)
        offset = low;
    if (offset > 0)
        offset = 0;
    return offset;
}

QString FormatLoadTime(int64_t milliseconds)
{
    if (milliseconds <= 0)
        return QStringLiteral("0.0");
    // The time is a whole number of milliseconds, so all rounding is done on integers: to three
    // significant digits or to tenths, whichever keeps fewer, half away from zero.
    int digits = 0;
    for (int64_t v = milliseconds; v > 0; v /= 10)
        ++digits;
    int64_t unit = 1;
    for (int i = 0; i < digits - 3; ++i)
        unit *= 10;
    if (unit < 100)
        unit = 100;
    const int64_t rounded = (milliseconds + unit / 2) / unit * unit;
    if (rounded >= 1000000) {
        // Three significant digits of the seconds with the exponent.
        int exponent = 0;
        int64_t mantissa = rounded / 1000;  // whole seconds, at least 1000
        while (mantissa >= 1000) {
            mantissa = (mantissa + 5) / 10;
            ++exponent;
        }
        exponent += 2;
        return QStringLiteral("%1.%2E+%3").arg(mantissa / 100).arg(mantissa % 100, 2, 10, QLatin1Char('0')).arg(exponent);
    }
    const int64_t tenths = rounded / 100;
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

}  // namespace vantoric
