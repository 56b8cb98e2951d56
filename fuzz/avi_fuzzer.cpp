// AVI clips: load through LoadFromStream, then draw the first and the last frame, so that both the
// decoding from the start and a seek to the end run on every input.

#include "codecs/avi/AviGraphic.h"
#include "FuzzSupport.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vantoric;
    // The shared body sets up the application and the small pixel limit on its first call; an empty
    // input does that and nothing else.
    static const int started = fuzz::FuzzGraphic(TAVIGraphic::StaticClass(), nullptr, 0);
    (void)started;

    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    TAVIGraphic clip;
    try {
        clip.LoadFromStream(buffer);
        QImage canvas(32, 32, QImage::Format_RGB32);
        QPainter painter(&canvas);
        clip.SetIndex(0);
        clip.Draw(painter, canvas.rect());
        clip.SetIndex(clip.FrameCount() - 1);
        clip.Draw(painter, canvas.rect());
    } catch (const Error&) {
        // The reader refused the data with its message: the outcome we want for bad input.
    }
    return 0;
}
