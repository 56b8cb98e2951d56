/*
 * Runs one transition effect from the command line. It reads the options, seeds the effect random
 * numbers, and loads the new picture at 24 bits a pixel. The start buffer comes from a picture
 * file or is filled with the background colour. It calls DrawEffectStep on that buffer for each
 * progress value and can save every step as a PNG. Then it writes the final buffer to OUT.
 */
#include "cli/Effect.h"

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "convert/Writers.h"
#include "effects/Effects.h"
#include "graphics/DibGraphic.h"
#include "graphics/PictureEx.h"
#include "graphics/Transforms.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include <QDateTime>
#include <QDir>

namespace vantoric::cli {

namespace {

// The picture in file as 24 bits a pixel, the form the effects take.
Raster TrueColorPicture(const QString& file)
{
    const auto picture = Load(file);
    return ToTrueColorRaster(RasterOf(*picture->Graphic()));
}

}  // namespace

int Effect(const QStringList& args)
{
    const QString codeName = QStringLiteral("--code"), progressName = QStringLiteral("--progress"),
                  stepName = QStringLiteral("--step"), seedName = QStringLiteral("--seed"),
                  backgroundName = QStringLiteral("--background"), startName = QStringLiteral("--start"),
                  framesName = QStringLiteral("--frames");
    const CommandLine cl = CommandLine::Parse(
        args, {codeName, progressName, stepName, seedName, backgroundName, startName, framesName});
    if (cl.positional.size() != 2)
        throw UsageError{QStringLiteral("effect takes NEW and OUT")};
    // Without this check a missing code would quietly fall back to Ranged's default of 0.
    if (!cl.options.contains(codeName))
        throw UsageError{QStringLiteral("effect needs --code C (0 to 255; 1 to 138 are the effects)")};
    const int code = cl.Ranged(codeName, 0, 0, 255);
    const int last = cl.Ranged(progressName, 100, 0, 100);
    const int step = cl.Ranged(stepName, 4, 1, 100);
    const uint32_t background = cl.Color(backgroundName, 0);  // 0xRRGGBB
    QString framesDir;
    if (auto it = cl.options.find(framesName); it != cl.options.end()) {
        framesDir = it->second;
        // The frames folder is made before any work, so a path that cannot be created fails at
        // once.
        if (!QDir().mkpath(framesDir))
            throw Error(QStringLiteral("Cannot create the folder \"%1\".").arg(framesDir));
    }
    if (auto seed = cl.options.find(seedName); seed != cl.options.end()) {
        bool ok = false;
        // toUInt refuses text that is not a number, negative numbers, and values above 32 bits.
        const uint32_t value = seed->second.toUInt(&ok);
        if (!ok)
            throw UsageError{QStringLiteral("--seed needs a whole number 0 to 4294967295, not \"%1\"").arg(seed->second)};
        SeedEffectRandom(value);
    } else {
        // Without --seed the clock's milliseconds, cut to their low 32 bits, seed the effect, so
        // runs differ.
        SeedEffectRandom(uint32_t(QDateTime::currentMSecsSinceEpoch()));
    }

    Raster picture = TrueColorPicture(cl.positional[0]);
    Raster buffer;
    if (auto start = cl.options.find(startName); start != cl.options.end()) {
        buffer = TrueColorPicture(start->second);
        // The effect reads from both bitmaps at the same coordinates, so their sizes must match
        // exactly.
        if (buffer.Width() != picture.Width() || buffer.Height() != picture.Height())
            throw Error(QStringLiteral("The start picture is %1 x %2 pixels; the new picture is %3 x %4.")
                            .arg(buffer.Width())
                            .arg(buffer.Height())
                            .arg(picture.Width())
                            .arg(picture.Height()));
    } else {
        buffer = Raster(picture.Width(), picture.Height(), 24);
        for (int y = 0; y < buffer.Height(); ++y) {
            uint8_t* p = buffer.ScanLine(y);
            for (int x = 0; x < buffer.Width(); ++x, p += 3) {
                // Bytes are stored low byte first, as blue, green and red: #FF8000 becomes 00 80
                // FF.
                p[0] = uint8_t(background);
                p[1] = uint8_t(background >> 8);
                p[2] = uint8_t(background >> 16);
            }
        }
    }

    const TEffectBitmap in = TEffectBitmap::Of(picture), out = TEffectBitmap::Of(buffer);
    const ERect clip{0, 0, in.Width, in.Height};
    int call = 0;
    // Progress runs 0, step, 2·step and so on while it stays at or below last. With step 4 and
    // last 100 that is 26 calls ending at 100. With step 30 it is 0, 30, 60 and 90, so 100 is
    // never reached.
    for (int progress = 0; progress <= last; progress += step, ++call) {
        DrawEffectStep(nullptr, uint8_t(code), in, out, 0, 0, uint8_t(progress), uint8_t(step), clip);
        if (!framesDir.isEmpty())
            WriteByExtension(TBitmap(Raster(buffer)),
                             QDir(framesDir).filePath(QStringLiteral("step-%1.png").arg(call, 3, 10, QLatin1Char('0'))));
    }
    // The buffer is moved into the last write because no step follows it.
    WriteByExtension(TBitmap(std::move(buffer)), cl.positional[1]);
    return kOk;
}

}  // namespace vantoric::cli
