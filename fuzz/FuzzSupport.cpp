#include "FuzzSupport.h"

#include "codecs/Formats.h"
#include "graphics/FormatList.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>

namespace vantoric::fuzz {

namespace {

// Fonts, painting and image plugins want an application object; the offscreen platform needs no display.
// It lives until the process ends: destroying it from an exit handler, after Qt's own globals are gone,
// crashes.
void StartOnce()
{
    static QGuiApplication* app = nullptr;
    if (app)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
    // Small enough that a fuzzed header cannot make the reader allocate gigabytes.
    SetMaxPixels(4'000'000);
    RegisterFormats();
}

}  // namespace

int FuzzGraphic(const TGraphicClass& cls, const uint8_t* data, size_t size)
{
    StartOnce();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (cls.acceptsContent) {
        cls.acceptsContent(buffer);
        buffer.seek(0);
    }
    std::unique_ptr<TGraphic> graphic = cls.create();
    try {
        graphic->LoadFromStream(buffer);
        if (graphic->Empty())
            return 0;
        QImage canvas(64, 64, QImage::Format_RGB32);
        const int frames = std::min(graphic->FrameCount(), 4);
        for (int i = 0; i < frames; ++i) {
            if (i > 0)
                graphic->SetFrameIndex(i);
            QPainter painter(&canvas);
            graphic->Draw(painter, QRect(0, 0, 64, 64));
        }
    } catch (const Error&) {
        // The reader refused the data with its message: the outcome we want for bad input.
    }
    return 0;
}

}  // namespace vantoric::fuzz
