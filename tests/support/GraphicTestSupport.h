#pragma once
// Helpers shared by the tests of the readers and writers: small source pictures (netpbm, PBM),
// loading a class from bytes and the message a load or save raises, a picture's pixels as an image
// to compare, files written by other tools, and the progress reports of a load.

#include "graphics/DibGraphic.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "platform/Raster.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace vantoric::test {


// A directory under the test's temporary directory.
inline QString CodecDir(const QString& name)
{
    const QString dir = TempDir() + u'/' + name;
    QDir().mkpath(dir);
    return dir;
}

// A PPM (channels 3) or PGM (channels 1) of the given size and maximum value, whose samples come from
// sample(x, y, channel); values above maxval wrap around.
inline QByteArray Netpbm(int width, int height, int channels, int maxval, const std::function<int(int, int, int)>& sample)
{
    QByteArray out = QStringLiteral("P%1\n%2 %3\n%4\n").arg(channels == 1 ? 5 : 6).arg(width).arg(height).arg(maxval).toLatin1();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const int v = sample(x, y, c) % (maxval + 1);
                if (maxval > 255)
                    out.append(char(v >> 8));
                out.append(char(v & 0xFF));
            }
    return out;
}

// A colourful 23 x 17 picture: odd sizes exercise the row padding of every pixel format.
inline QByteArray ColourfulPpm(int width = 23, int height = 17)
{
    return Netpbm(width, height, 3, 255, [](int x, int y, int c) {
        return c == 0 ? x * 11 + y * 3 : c == 1 ? y * 15 + x : x * y * 7 + 40;
    });
}

// A picture of class T loaded from bytes; a library raster reads the given page.
template <class T>
std::unique_ptr<T> LoadGraphic(const QByteArray& data, int page = 1)
{
    auto g = std::make_unique<T>();
    if constexpr (requires(T& t) { t.SetPageNumber(page); })
        g->SetPageNumber(page);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    g->LoadFromStream(buffer);
    return g;
}

template <class T>
std::unique_ptr<T> LoadGraphicFile(const QString& path, int page = 1)
{
    return LoadGraphic<T>(ReadFile(path), page);
}

// The message of the error a load raises, or "" when it loads.
template <class T>
QString LoadGraphicError(const QByteArray& data)
{
    try {
        LoadGraphic<T>(data);
        return {};
    } catch (const Error& e) {
        return e.message();
    }
}

inline QByteArray SaveCodec(const TGraphic& g)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    g.SaveToStream(buffer);
    return buffer.data();
}

// The message of the error a save raises, or "" when it saves.
inline QString SaveCodecError(const TGraphic& g)
{
    try {
        SaveCodec(g);
        return {};
    } catch (const Error& e) {
        return e.message();
    }
}

// The picture's pixels as 0xAARRGGBB, with the alpha channel when it has one.
inline QImage PixelsOf(const TDibGraphic& g)
{
    const Raster& r = g.Bitmap();
    QImage image(r.Width(), r.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            QRgb c = r.Pixel(x, y);
            if (g.HasAlpha())
                c = (c & 0xFFFFFF) | uint32_t(g.AlphaChannel()[size_t(y) * size_t(r.Width()) + size_t(x)]) << 24;
            image.setPixel(x, y, c);
        }
    return image;
}

// The mean difference per colour channel between two pictures of the same size.
inline double MeanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The message of the Error that f raises; empty when it raises none.
template <class F>
QString ErrorOf(F&& f)
{
    try {
        f();
        return {};
    } catch (const Error& e) {
        return e.message();
    }
}

// Compares two pictures channel by channel; reports the first pixel that differs by more than
// tolerance in any channel.
inline ::testing::AssertionResult SamePixels(const QImage& expected, const QImage& actual, int tolerance = 0)
{
    if (expected.isNull() || actual.isNull())
        return ::testing::AssertionFailure() << "missing picture";
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", expected "
                                             << expected.width() << "x" << expected.height();
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb e = expected.pixel(x, y), a = actual.pixel(x, y);
            if (std::abs(qRed(e) - qRed(a)) > tolerance || std::abs(qGreen(e) - qGreen(a)) > tolerance ||
                std::abs(qBlue(e) - qBlue(a)) > tolerance || std::abs(qAlpha(e) - qAlpha(a)) > tolerance)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << a << ", expected " << e;
        }
    return ::testing::AssertionSuccess();
}

// Runs a tool and fails the test unless it exits with 0.
inline QByteArray RunTool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    const ProcessResult r = RunProcess(program, args, input);
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << " " << args.join(u' ').toStdString() << ": " << r.err.toStdString();
    return r.out;
}

// Progress reports of one load, as "stage:percent".
struct ProgressLog {
    QStringList events;
    void Attach(TGraphic& g)
    {
        g.SetOnProgress([this](TGraphic&, ProgressStage stage, int percent, const QRect&) {
            events << QStringLiteral("%1:%2").arg(int(stage)).arg(percent);
        });
    }
    // Starting first, Ending with 100 last, Running in between and never going back.
    ::testing::AssertionResult Complete() const
    {
        if (events.size() < 3 || events.first() != "0:0" || events.last() != "2:100")
            return ::testing::AssertionFailure() << events.join(u' ').toStdString();
        int last = 0;
        for (qsizetype i = 1; i + 1 < events.size(); ++i) {
            const QStringList parts = events[i].split(u':');
            if (parts[0] != "1" || parts[1].toInt() < last || parts[1].toInt() > 100)
                return ::testing::AssertionFailure() << events.join(u' ').toStdString();
            last = parts[1].toInt();
        }
        return ::testing::AssertionSuccess();
    }
};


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

// A device over bytes that hands out at most `chunk` bytes a read, as a pipe or a slow disk may. A
// sequential one does not tell its size. For readers that take their data from the stream in blocks.
class TrickleDevice : public QIODevice {
public:
    TrickleDevice(QByteArray data, qint64 chunk, bool sequential)
        : data_(std::move(data)), chunk_(chunk), sequential_(sequential)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return sequential_; }
    qint64 size() const override { return sequential_ ? QIODevice::size() : data_.size(); }
    qint64 bytesAvailable() const override { return data_.size() - at_ + QIODevice::bytesAvailable(); }
    bool seek(qint64 pos) override
    {
        if (sequential_ || pos < 0 || pos > data_.size())
            return false;
        at_ = pos;
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 n = std::min({max, chunk_, data_.size() - at_});
        std::memcpy(out, data_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 chunk_;
    bool sequential_;
    qint64 at_ = 0;
};

// Loads data through a TrickleDevice; gives the picture's raster, or the error's message.
template <class T>
std::pair<Raster, QString> LoadTrickled(const QByteArray& data, qint64 chunk, bool sequential)
{
    try {
        auto g = std::make_unique<T>();
        TrickleDevice device(data, chunk, sequential);
        g->LoadFromStream(device);
        return {g->Bitmap(), QString()};
    } catch (const Error& e) {
        return {Raster(), e.message()};
    }
}

}  // namespace vantoric::test
