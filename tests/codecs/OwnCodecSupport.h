#pragma once
// Helpers for the tests of the own codecs: loading a class from bytes, the message a load raises,
// a raster as an image to compare, and files written by other tools.

#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "platform/Raster.h"

#include "codecs/GraphicTestSupport.h"
#include "support/CodecTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

namespace vantoric::test {

template <class T>
std::unique_ptr<T> Load(const QByteArray& data)
{
    return LoadGraphic<T>(data);
}

// The message of the error a load raises, or "" when it loads.
template <class T>
QString LoadError(const QByteArray& data)
{
    return QString::fromStdString(LoadGraphicError<T>(data));
}

// Every pixel of a raster, opaque.
inline QImage ImageOf(const Raster& raster)
{
    QImage image(raster.Width(), raster.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x)
            image.setPixel(x, y, raster.Pixel(x, y) | 0xFF000000u);
    return image;
}

// Runs a tool that writes a file on its standard output and stores the output under dir/name.
inline QString ToolFile(const QString& dir, const QString& name, const QString& program, const QStringList& args,
                        const QByteArray& input = {})
{
    const QString path = dir + u'/' + name;
    WriteFile(path, RunTool(program, args, input));
    return path;
}

// A PBM (P4) of the given size whose pixel (x, y) is black when black(x, y).
inline QByteArray Pbm(int width, int height, const std::function<bool(int, int)>& black)
{
    QByteArray out = QStringLiteral("P4\n%1 %2\n").arg(width).arg(height).toLatin1();
    const int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < width; ++x)
            if (black(x, y))
                row[x / 8] = char(uint8_t(row[x / 8]) | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

}  // namespace vantoric::test
