// Whole-command operations for bench/run-codecs.sh, so the program is timed the same way as the
// tools it is compared with: start, read the file, work, write the file.
//
//   vantoric-bench resize IN OUT WIDTH HEIGHT FILTER   (FILTER 0 = stretch, 1..6 = resampling filters)
//   vantoric-bench clip IN      (bench/run-avi.sh: every frame of an AVI clip, in order, as the raster the
//                                window draws; prints the number of frames)

#include "codecs/Formats.h"
#include "codecs/avi/AviGraphic.h"
#include "convert/Writers.h"
#include "graphics/DibGraphic.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "graphics/Transforms.h"
#include "platform/Errors.h"

#include <QGuiApplication>

#include <cstdio>

using namespace vantoric;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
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
                             "       vantoric-bench clip IN\n");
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
