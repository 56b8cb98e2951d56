#include "codecs/Formats.h"
#include "codecs/JpegGraphic.h"
#include "convert/ConvertFmt.h"
#include "graphics/LoadHint.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Peak signal-to-noise ratio of a true-colour raster against a reference of the same size, in dB.
double Psnr(const Raster& a, const Raster& reference)
{
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width() * 3; ++x) {
            const double d = double(a.ScanLine(y)[x]) - double(reference.ScanLine(y)[x]);
            sum += d * d;
        }
    const double mse = sum / (double(a.Width()) * a.Height() * 3);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

// The exact area average of a true-colour raster over blocks of factor x factor pixels.
Raster BoxAverage(const Raster& src, int factor)
{
    Raster out(src.Width() / factor, src.Height() / factor, 24);
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < factor; ++j)
                    for (int i = 0; i < factor; ++i)
                        sum += src.ScanLine(y * factor + j)[(x * factor + i) * 3 + c];
                out.ScanLine(y)[x * 3 + c] = uint8_t((sum + factor * factor / 2) / (factor * factor));
            }
    return out;
}

std::unique_ptr<TJpegGraphic> LoadJpeg(const QString& path)
{
    auto g = std::make_unique<TJpegGraphic>();
    g->LoadFromFile(path);
    return g;
}

}  // namespace

// A thumbnail made from a JPEG decoded at 1/8 of its size is as close to the true reduction of the
// photograph as the one made from the whole picture (never more than 0.5 dB further), whatever the
// resize filter.
TEST(ShrinkOnLoad, ThumbnailsStayWithinHalfADecibelOfTheExactPath)
{
    RegisterFormats();
    const QString dir = CodecDir(QStringLiteral("shrink-on-load"));
    const QString photo = dir + QStringLiteral("/photo.jpg");
    // Fractal plasma, softened as a lens would: the detail and gradients of a photograph.
    RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("2048x1536"), QStringLiteral("-seed"),
                                        QStringLiteral("11"), QStringLiteral("plasma:fractal"), QStringLiteral("-blur"),
                                        QStringLiteral("0x1"), QStringLiteral("-quality"), QStringLiteral("92"), photo});
    const auto full = LoadJpeg(photo);
    ASSERT_EQ(full->Width(), 2048);
    std::unique_ptr<TJpegGraphic> shrunk;
    {
        const TScopedLoadSizeHint hint(QSize(128, 96));
        shrunk = LoadJpeg(photo);
    }
    EXPECT_EQ(QSize(shrunk->Width(), shrunk->Height()), QSize(256, 192));
    {
        // Never below twice the hint on either side.
        const TScopedLoadSizeHint hint(QSize(700, 96));
        EXPECT_EQ(LoadJpeg(photo)->Width(), 2048);
    }
    EXPECT_EQ(LoadJpeg(photo)->Width(), 2048) << "the hint ends with its scope";

    const Raster reference = BoxAverage(full->Bitmap(), 16);
    TPictureOption options = DefaultPictureOption;
    options.Kind = okJpeg;
    options.JpegQuality = 100;
    for (const int filter : {0, 1, 5}) {
        SCOPED_TRACE(filter);
        QSize exactSize(128, 96), shrunkSize(128, 96);
        const QString exactFile = dir + QStringLiteral("/exact.jpg"), shrunkFile = dir + QStringLiteral("/shrunk.jpg");
        ASSERT_TRUE(SaveThumbnail(full.get(), exactFile, options, 0, filter | kThumbnailKeepAspect, exactSize));
        ASSERT_TRUE(SaveThumbnail(shrunk.get(), shrunkFile, options, 0, filter | kThumbnailKeepAspect, shrunkSize));
        EXPECT_EQ(shrunkSize, exactSize);
        const double exact = Psnr(LoadJpeg(exactFile)->Bitmap(), reference);
        const double reduced = Psnr(LoadJpeg(shrunkFile)->Bitmap(), reference);
        EXPECT_GE(reduced, exact - 0.5) << "exact path " << exact << " dB, reduced decode " << reduced << " dB";
        RecordProperty("psnr-filter-" + std::to_string(filter), QStringLiteral("%1 / %2").arg(exact).arg(reduced).toStdString());
        std::printf("filter %d: exact path %.2f dB, reduced decode %.2f dB\n", filter, exact, reduced);
    }
}
