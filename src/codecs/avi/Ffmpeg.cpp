#include "codecs/avi/Ffmpeg.h"

#include "platform/RuntimeLibrary.h"

namespace vantoric {

const TFfmpeg& Ffmpeg()
{
    // The sonames are those of the libraries we were built against, so the structures the headers
    // describe are the ones the libraries use.
    return LoadFunctions<TFfmpeg>("Reading and writing AVI clips",
                                  {VANTORIC_SONAME_AVFORMAT, VANTORIC_SONAME_AVCODEC, VANTORIC_SONAME_AVUTIL,
                                   VANTORIC_SONAME_SWSCALE},
                                  [](const TRuntimeLibraries& libraries, TFfmpeg& api) {
                                      VANTORIC_FFMPEG_FUNCTIONS(VANTORIC_RESOLVE_FUNCTION)
                                      api.av_log_set_level(AV_LOG_QUIET);
                                  });
}

}  // namespace vantoric
