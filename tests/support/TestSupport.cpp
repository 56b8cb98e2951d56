/*
 * Implements the shared test helpers: fixture paths, running outside programs with timeouts,
 * turning ImageMagick's PAM output into ARGB32 images, building and flattening rasters, file I/O
 * and a per-process temporary directory. DecodeWithImageMagick runs convert through RunProcess and
 * passes its standard output to ParseNetpbm, which reads the header with ReadHeaderToken. Failures
 * are recorded with gtest's ADD_FAILURE or ASSERT rather than thrown, so callers get an empty
 * result and the test keeps running.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace vantoric::test {

QString FixturePath(const QString& name)
{
    return QStringLiteral(VANTORIC_FIXTURES "/") + name;
}

// The program gets 10 s to start and 120 s to finish; on either failure, or on a crash, exitCode
// stays -1.
ProcessResult RunProcess(const QString& program, const QStringList& args, const QByteArray& input)
{
    QProcess process;
    process.start(program, args);
    ProcessResult result;
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    // Closing standard input lets a tool that reads it see the end of its input; without this,
    // such a tool would wait until the 120 s timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Skips white space and '#' comments up to their newline, then collects characters up to the next
// white space, leaving pos on that white space; returns false at the end of the data.
static bool ReadHeaderToken(const QByteArray& data, qsizetype& pos, QByteArray& token)
{
    token.clear();
    while (pos < data.size()) {
        const char c = data[pos];
        if (c == '#') {
            while (pos < data.size() && data[pos] != '\n')
                ++pos;
        } else if (isspace(uchar(c))) {
            ++pos;
        } else {
            break;
        }
    }
    while (pos < data.size() && !isspace(uchar(data[pos])))
        token.append(data[pos++]);
    return !token.isEmpty();
}

QImage ParseNetpbm(const QByteArray& data)
{
    qsizetype pos = 0;
    QByteArray magic;
    if (!ReadHeaderToken(data, pos, magic))
        return {};
    int width = 0, height = 0, depth = 0, maxval = 0;
    if (magic == "P7") {
        QByteArray key, value;
        // Keys are read with their values until ENDHDR; keys not listed below, such as TUPLTYPE,
        // are skipped along with their value.
        while (ReadHeaderToken(data, pos, key) && key != "ENDHDR") {
            ReadHeaderToken(data, pos, value);
            if (key == "WIDTH") width = value.toInt();
            else if (key == "HEIGHT") height = value.toInt();
            else if (key == "DEPTH") depth = value.toInt();
            else if (key == "MAXVAL") maxval = value.toInt();
        }
    } else if (magic == "P5" || magic == "P6") {
        QByteArray w, h, m;
        ReadHeaderToken(data, pos, w);
        ReadHeaderToken(data, pos, h);
        ReadHeaderToken(data, pos, m);
        width = w.toInt();
        height = h.toInt();
        maxval = m.toInt();
        depth = magic == "P5" ? 1 : 3;
    } else {
        return {};
    }
    ++pos;  // the single white-space character after the header
    // Only 8-bit samples are accepted; depths 1 to 4 become grey, grey with alpha, RGB and RGBA in
    // the switch below.
    if (width <= 0 || height <= 0 || depth < 1 || depth > 4 || maxval != 255)
        return {};
    // Checks that the data holds every sample; for example, a 23 x 17 RGB image needs 1173 bytes
    // after the header.
    if (data.size() - pos < qsizetype(width) * height * depth)
        return {};
    QImage img(width, height, QImage::Format_ARGB32);
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + pos);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x, p += depth) {
            switch (depth) {
            case 1: line[x] = qRgb(p[0], p[0], p[0]); break;
            case 2: line[x] = qRgba(p[0], p[0], p[0], p[1]); break;
            case 3: line[x] = qRgb(p[0], p[1], p[2]); break;
            default: line[x] = qRgba(p[0], p[1], p[2], p[3]); break;
            }
        }
    }
    return img;
}

QImage DecodeWithImageMagick(const QString& file)
{
    const ProcessResult r = RunProcess(QStringLiteral("convert"), {file, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("pam:-")});
    if (r.exitCode != 0) {
        ADD_FAILURE() << "ImageMagick cannot read " << file.toStdString() << ": " << r.err.toStdString();
        return {};
    }
    QImage img = ParseNetpbm(r.out);
    if (img.isNull())
        ADD_FAILURE() << "unexpected ImageMagick output for " << file.toStdString();
    return img;
}

Raster TrueColor(int width, int height, const std::function<QRgb(int, int)>& colour)
{
    Raster r(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = r.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const QRgb c = colour(x, y);
            // Each pixel is stored in the scan line as blue, green, red.
            p[0] = uint8_t(qBlue(c));
            p[1] = uint8_t(qGreen(c));
            p[2] = uint8_t(qRed(c));
        }
    }
    return r;
}

std::vector<QRgb> Pixels(const Raster& raster)
{
    std::vector<QRgb> out;
    out.reserve(size_t(raster.Width()) * size_t(raster.Height()));
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x)
            out.push_back(raster.Pixel(x, y));
    return out;
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    // A failed ASSERT here only returns from WriteFile, so the caller keeps running after the
    // failure is recorded.
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

QString TempDir()
{
    // Being static, the directory is created on the first call, shared by every test in the
    // process and removed when static objects are destroyed at exit.
    static QTemporaryDir dir;
    return dir.path();
}

}  // namespace vantoric::test
