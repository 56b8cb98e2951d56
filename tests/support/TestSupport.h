#pragma once
// Helpers shared by the tests: fixture paths, running the tools other programs use (ImageMagick,
// netpbm) and reading what they decode.

#include "platform/Raster.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace vantoric::test {

// tests/fixtures/<name>
QString FixturePath(const QString& name);

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs program with args (no shell), feeding input on standard input. Fails the current test
// (ADD_FAILURE) when the program cannot be started.
ProcessResult RunProcess(const QString& program, const QStringList& args, const QByteArray& input = {});

#ifdef VANTORIC_CLI
// Runs the vantoric-cli that was built with the tests.
inline ProcessResult Cli(const QStringList& args, const QByteArray& input = {})
{
    return RunProcess(QStringLiteral(VANTORIC_CLI), args, input);
}

// The same, with the dynamic loader's report of every shared object it loads (LD_DEBUG=files) mixed
// into standard error.
inline ProcessResult CliReportingLoads(const QStringList& args)
{
    qputenv("LD_DEBUG", "files");
    ProcessResult r = Cli(args);
    qunsetenv("LD_DEBUG");
    return r;
}
#endif

// Decodes a file (or "file[frame]") with ImageMagick into a Format_ARGB32 image, the way that
// tool reads it. Returns a null image (and records a test failure) when it cannot.
QImage DecodeWithImageMagick(const QString& file);
// Parses a PAM (P7) or PPM/PGM (P5/P6) image as written by ImageMagick or netpbm.
QImage ParseNetpbm(const QByteArray& data);

// A 24-bit raster whose pixel (x, y) is colour(x, y).
Raster TrueColor(int width, int height, const std::function<QRgb(int, int)>& colour);

// Every pixel of a raster as 0xAARRGGBB, rows from the top.
std::vector<QRgb> Pixels(const Raster& raster);

// Writes bytes to a file, failing the test when it cannot.
void WriteFile(const QString& path, const QByteArray& data);
QByteArray ReadFile(const QString& path);

// A directory for the test's own files, removed at the end of the process.
QString TempDir();

}  // namespace vantoric::test
