#pragma once
// The FFmpeg functions the AVI reader and writer call, taken from the libraries the first time a clip
// is read or written (see platform/RuntimeLibrary.h). Call them as Ffmpeg().avcodec_open2(...).

#include "platform/RuntimeLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace vantoric {

#define VANTORIC_FFMPEG_FUNCTIONS(X)                                                                           \
    X(av_codec_get_tag) X(av_codec_is_encoder) X(av_codec_iterate) X(av_find_input_format) X(av_frame_alloc) \
    X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_frame_move_ref) X(av_frame_unref) \
    X(av_free) X(av_freep) X(av_log_set_level) X(av_malloc) X(av_packet_alloc) X(av_packet_free)             \
    X(av_packet_unref) X(av_pix_fmt_desc_get) X(av_read_frame) X(av_reduce) X(av_seek_frame)                 \
    X(avcodec_alloc_context3) X(avcodec_find_best_pix_fmt_of_list) X(avcodec_find_decoder)                    \
    X(avcodec_find_encoder_by_name) X(avcodec_flush_buffers) X(avcodec_free_context) X(avcodec_open2)         \
    X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_receive_packet) X(avcodec_send_frame) \
    X(avcodec_send_packet) X(avformat_alloc_context) X(avformat_close_input) X(avformat_get_riff_video_tags) \
    X(avformat_index_get_entry) X(avformat_index_get_entry_from_timestamp) X(avformat_open_input)             \
    X(avformat_seek_file) X(avio_alloc_context) X(avio_context_free) X(sws_freeContext)                      \
    X(sws_getCachedContext) X(sws_getCoefficients) X(sws_getColorspaceDetails) X(sws_getContext)              \
    X(sws_isSupportedOutput) X(sws_scale) X(sws_setColorspaceDetails)

struct TFfmpeg {
    VANTORIC_FFMPEG_FUNCTIONS(VANTORIC_FUNCTION_POINTER)
};

// Loads the libraries on the first call (thread-safe) and sets their messages quiet: FFmpeg's reports
// about damaged files are noise in a viewer. Throws EInvalidGraphicOperation, naming the library,
// when FFmpeg is missing; a later call tries again.
const TFfmpeg& Ffmpeg();

}  // namespace vantoric
