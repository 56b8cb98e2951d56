// Whole-command operations for bench/run-codecs.sh, so the program is timed the same way as the
// tools it is compared with: start, read the file, work, write the file.
//
//   vantoric-bench resize IN OUT WIDTH HEIGHT FILTER   (FILTER 0 = stretch, 1..6 = resampling filters)
//   vantoric-bench clip IN      (bench/run-avi.sh: every frame of an AVI clip, in order, as the raster the
//                                window draws; prints the number of frames)
//   vantoric-bench effects W H [REPEATS] [CODE...]
//                               (bench/run-effects.sh: the 26 steps of each transition effect on a W x H
//                                picture, each transition run REPEATS times (default 3); prints per effect
//                                the median and the slowest step in ms, a step's time being its median
//                                over the repeats)
//   vantoric-bench dxf IN OUT W H [REPEATS]
//                               (bench/run-dxf.sh: reads a DXF drawing, draws it REPEATS times (default 5)
//                                into a white W x H raster and writes the last one as PNG; prints the read
//                                time and the median draw time in ms, wall clock and processor time)

#include "codecs/Formats.h"
#include "codecs/avi/AviGraphic.h"
#include "codecs/vector/DxfImage.h"
#include "convert/Writers.h"
#include "effects/Effects.h"
#include "graphics/DibGraphic.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "graphics/Transforms.h"
#include "platform/Errors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace vantoric;

namespace {

// A picture with detail everywhere, so no effect meets a uniform shortcut.
Raster BenchPicture(int width, int height)
{
    Raster r(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = r.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = uint8_t(x * 3 + y);
            p[1] = uint8_t(y * 5 - x);
            p[2] = uint8_t((x ^ y) + 40);
        }
    }
    return r;
}

// Counts what the window would be told to repaint, as the slide show's control does.
class CountingControl final : public TEffectControl {
public:
    void InvalidateRect(const ERect&) override { ++count; }
    long count = 0;
};

int Effects(const QStringList& args)
{
    const int width = args.value(2).toInt(), height = args.value(3).toInt();
    const int repeats = args.size() > 4 ? std::max(1, args[4].toInt()) : 3;
    if (width <= 0 || height <= 0)
        return 2;
    std::vector<int> codes;
    for (qsizetype i = 5; i < args.size(); ++i)
        codes.push_back(args[i].toInt());
    if (codes.empty())
        for (int code = 1; code <= kEffectCount; ++code)
            codes.push_back(code);

    Raster fresh = BenchPicture(width, height);
    Raster buffer(width, height, 24);
    const TEffectBitmap in = TEffectBitmap::Of(fresh), out = TEffectBitmap::Of(buffer);
    const ERect clip{0, 0, width, height};
    CountingControl control;
    SeedEffectRandom(1);
    std::printf("%-5s %-46s %9s %9s\n", "code", "effect", "median", "slowest");
    double worst = 0;
    int worstCode = 0;
    for (int code : codes) {
        std::vector<std::vector<double>> steps(26);
        for (int r = 0; r < repeats; ++r) {
            std::fill(buffer.Bits(), buffer.Bits() + buffer.SizeBytes(), uint8_t(0));
            for (int progress = 0, i = 0; progress <= 100; progress += 4, ++i) {
                const auto start = std::chrono::steady_clock::now();
                DrawEffectStep(&control, uint8_t(code), in, out, 0, 0, uint8_t(progress), 4, clip);
                const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
                steps[size_t(i)].push_back(took.count());
            }
        }
        std::vector<double> medians;
        for (auto& times : steps) {
            std::sort(times.begin(), times.end());
            medians.push_back(times[times.size() / 2]);
        }
        const double slowest = *std::max_element(medians.begin(), medians.end());
        std::sort(medians.begin(), medians.end());
        std::printf("%-5d %-46s %6.3f ms %6.3f ms\n", code, qPrintable(EffectName(code - 1)), medians[13], slowest);
        if (slowest > worst) {
            worst = slowest;
            worstCode = code;
        }
    }
    std::printf("slowest step of all: %.3f ms (code %d, %s)\n", worst, worstCode, qPrintable(EffectName(worstCode - 1)));
    return 0;
}

// The processor time this process has used, in ms: on a machine shared with other work the wall time
// of a step says more about the neighbours than about the step.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Times the two halves of showing a drawing: reading it once, then drawing it as the window does at
// each zoom.
int Dxf(const QStringList& args)
{
    const int width = args.value(4).toInt(), height = args.value(5).toInt();
    const int repeats = args.size() > 6 ? std::max(1, args[6].toInt()) : 5;
    if (width <= 0 || height <= 0)
        return 2;
    try {
        TDXFImage drawing;
        const double readCpu = CpuMs();
        const auto start = std::chrono::steady_clock::now();
        drawing.LoadFromFile(args[2]);
        const std::chrono::duration<double, std::milli> read = std::chrono::steady_clock::now() - start;
        const double readCpuMs = CpuMs() - readCpu;
        QImage canvas(width, height, QImage::Format_RGB32);
        std::vector<double> draws, drawsCpu;
        for (int r = 0; r < repeats; ++r) {
            canvas.fill(Qt::white);
            const double drawCpu = CpuMs();
            const auto drawStart = std::chrono::steady_clock::now();
            QPainter painter(&canvas);
            drawing.Draw(painter, canvas.rect());
            painter.end();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - drawStart;
            draws.push_back(took.count());
            drawsCpu.push_back(CpuMs() - drawCpu);
        }
        std::sort(draws.begin(), draws.end());
        std::sort(drawsCpu.begin(), drawsCpu.end());
        if (!canvas.save(args[3]))
            return 1;
        std::printf("read %.1f ms (cpu %.1f ms), draw %.1f ms (cpu %.1f ms), medians of %d draws\n", read.count(),
                    readCpuMs, draws[draws.size() / 2], drawsCpu[drawsCpu.size() / 2], repeats);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("effects"))
        return Effects(args);
    if (args.size() >= 6 && args[1] == QLatin1String("dxf"))
        return Dxf(args);
    if (args.size() == 3 && args[1] == QLatin1String("clip")) {
        try {
            TAVIGraphic clip;
            clip.LoadFromFile(args[2]);
            for (int n = 0; n < clip.FrameCount(); ++n)
                if (clip.Frame(n).isNull()) {
                    std::fprintf(stderr, "frame %d cannot be decoded\n", n);
                    return 1;
                }
            std::printf("%d\n", clip.FrameCount());
        } catch (const Error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (args.size() != 7 || args[1] != QLatin1String("resize")) {
        std::fprintf(stderr, "usage: vantoric-bench resize IN OUT WIDTH HEIGHT FILTER\n"
                             "       vantoric-bench clip IN\n"
                             "       vantoric-bench effects W H [REPEATS] [CODE...]\n"
                             "       vantoric-bench dxf IN OUT W H [REPEATS]\n");
        return 2;
    }
    try {
        RegisterFormats();
        TPictureEx picture;
        picture.LoadFromFile(args[2]);
        TDibGraphic dib;
        dib.Assign(picture.Graphic());
        const int filter = args[6].toInt();
        TResizeTransform resize(args[4].toInt(), args[5].toInt(), filter > 0,
                                filter > 0 ? TResizeFilter(filter) : TResizeFilter::Triangle);
        resize.Apply(dib);
        WriteByExtension(dib, args[3]);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
