#include "codecs/JpegEncoder.h"

#include "codecs/JpegErrors.h"

#include <jerror.h>

namespace vantoric::jpeg {

namespace {

// The compressed data goes to the sink in blocks of one reused buffer, as it comes (libjpeg's memory
// destination would grow a copy of the whole file, doubling and copying it). A refused write ends the
// compression.
struct SinkDestination {
    jpeg_destination_mgr pub;  // first member: libjpeg sees a jpeg_destination_mgr*
    ByteSink sink;
    void* context;
    bool refused;
    JOCTET buffer[64 * 1024];
};

void InitDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<SinkDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = sizeof dest->buffer;
}

void WriteDestination(j_compress_ptr cinfo, size_t count)
{
    auto* dest = reinterpret_cast<SinkDestination*>(cinfo->dest);
    if (count && !dest->sink(dest->context, dest->buffer, count)) {
        dest->refused = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<SinkDestination*>(cinfo->dest);
    WriteDestination(cinfo, sizeof dest->buffer);  // libjpeg asks only when the whole buffer is full
    InitDestination(cinfo);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<SinkDestination*>(cinfo->dest);
    WriteDestination(cinfo, sizeof dest->buffer - dest->pub.free_in_buffer);
}

}  // namespace

struct RowEncoder::State {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    SinkDestination destination{};
};

namespace {

// The steps that call into libjpeg, each with its own return point (see ErrorManager).
bool StartCompress(RowEncoder::State* s, int width, int height, J_COLOR_SPACE samples, const EncoderSettings* settings)
{
    if (setjmp(s->err.jump))
        return false;
    jpeg_create_compress(&s->cinfo);
    s->destination.pub.init_destination = InitDestination;
    s->destination.pub.empty_output_buffer = EmptyOutputBuffer;
    s->destination.pub.term_destination = TermDestination;
    s->cinfo.dest = &s->destination.pub;
    s->cinfo.image_width = JDIMENSION(width);
    s->cinfo.image_height = JDIMENSION(height);
    s->cinfo.input_components = samples == JCS_GRAYSCALE ? 1 : 3;
    s->cinfo.in_color_space = samples;
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, settings->quality, TRUE);
    if (settings->progressive)
        jpeg_simple_progression(&s->cinfo);
    s->cinfo.optimize_coding = settings->optimizeHuffman ? TRUE : FALSE;
    s->cinfo.write_JFIF_header = TRUE;
    if (settings->xDpi || settings->yDpi) {
        s->cinfo.density_unit = 1;
        s->cinfo.X_density = settings->xDpi ? settings->xDpi : settings->yDpi;
        s->cinfo.Y_density = settings->yDpi ? settings->yDpi : settings->xDpi;
    } else {
        s->cinfo.density_unit = 0;
        s->cinfo.X_density = s->cinfo.Y_density = 1;
    }
    jpeg_start_compress(&s->cinfo, TRUE);
    return true;
}

bool WriteRows(RowEncoder::State* s, JSAMPARRAY rows, JDIMENSION count)
{
    if (setjmp(s->err.jump))
        return false;
    return jpeg_write_scanlines(&s->cinfo, rows, count) == count;
}

bool FinishCompress(RowEncoder::State* s)
{
    if (setjmp(s->err.jump))
        return false;
    jpeg_finish_compress(&s->cinfo);
    return true;
}

}  // namespace

RowEncoder::RowEncoder(ByteSink sink, void* context) : s_(std::make_unique<State>())
{
    InstallErrorManager(reinterpret_cast<j_common_ptr>(&s_->cinfo), s_->err);
    s_->destination.sink = sink;
    s_->destination.context = context;
}

RowEncoder::~RowEncoder()
{
    jpeg_destroy_compress(&s_->cinfo);  // nothing to free before jpeg_create_compress
}

bool RowEncoder::Start(int width, int height, Samples samples, const EncoderSettings& settings)
{
    const J_COLOR_SPACE space = samples == Samples::Grey ? JCS_GRAYSCALE : samples == Samples::Rgb ? JCS_RGB : JCS_EXT_BGR;
    return StartCompress(s_.get(), width, height, space, &settings);
}

bool RowEncoder::Write(uint8_t* const* rows, int count)
{
    // libjpeg only reads the rows it is given.
    return WriteRows(s_.get(), const_cast<JSAMPARRAY>(rows), JDIMENSION(count));
}

bool RowEncoder::Finish()
{
    return FinishCompress(s_.get());
}

bool RowEncoder::SinkRefused() const
{
    return s_->destination.refused;
}

}  // namespace vantoric::jpeg
