#include "codecs/avi/Ffmpeg.h"

#include "platform/RuntimeLibrary.h"

namespace vantoric {

namespace {

TFfmpeg Load()
{
    // The sonames are those of the libraries we were built against, so the structures the headers
    // describe are the ones the libraries use.
    const TRuntimeLibraries libraries(QStringLiteral("Reading and writing AVI clips"),
                                      {VANTORIC_SONAME_AVFORMAT, VANTORIC_SONAME_AVCODEC, VANTORIC_SONAME_AVUTIL,
                                       VANTORIC_SONAME_SWSCALE});
    TFfmpeg api;
    VANTORIC_FFMPEG_FUNCTIONS(VANTORIC_RESOLVE_FUNCTION)
    api.av_log_set_level(AV_LOG_QUIET);
    return api;
}

}  // namespace

const TFfmpeg& Ffmpeg()
{
    static const TFfmpeg api = Load();
    return api;
}

}  // namespace vantoric
