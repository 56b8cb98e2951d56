#include "codecs/JpegGraphic.h"

#include "codecs/HeaderReaders.h"
#include "codecs/JpegEncoder.h"
#include "codecs/JpegErrors.h"
#include "graphics/FormatDescriptor.h"
#include "graphics/LoadHint.h"
#include "graphics/PictureHeader.h"
#include "graphics/Services.h"
#include "photo/Orientation.h"
#include "photo/PhotoAdjust.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace vantoric {

namespace {

using jpeg::ErrorManager;
using jpeg::InstallErrorManager;

QString FormatName() { return QStringLiteral("JPG"); }

// No encoder writes anywhere near this many scans; a file with more is built to stall the decoder.
constexpr int kMaxScans = 1000;

void MonitorScans(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        cinfo->err->msg_code = JERR_NOTIMPL;
        (*cinfo->err->error_exit)(cinfo);
    }
}

// The compressed data comes from the stream in blocks, so a file is never held whole in memory. At the
// stream's end the source gives the decoder an end-of-image marker with a warning, as libjpeg's own
// sources do, so a cut-off file keeps the rows it has.
struct StreamSource {
    jpeg_source_mgr pub;  // first member: libjpeg sees a jpeg_source_mgr*
    QIODevice* device;
    bool started;
    JOCTET buffer[64 * 1024];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    qint64 n = src->device->read(reinterpret_cast<char*>(src->buffer), qint64(sizeof src->buffer));
    if (n <= 0) {
        if (!src->started)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    src->started = true;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (size_t(count) > src->pub.bytes_in_buffer) {
        count -= long(src->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    StreamSource source{};
    JOCTET* icc = nullptr;  // the embedded colour profile, joined from its APP2 segments (malloc)
    unsigned int iccSize = 0;
    Decoder() { InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err); }
    ~Decoder()
    {
        jpeg_destroy_decompress(&cinfo);  // safe on a structure that was never created
        std::free(icc);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

bool ReadHeader(Decoder* d, QIODevice* device)
{
    if (setjmp(d->err.jump))
        return false;
    jpeg_create_decompress(&d->cinfo);
    d->progress.progress_monitor = MonitorScans;
    d->cinfo.progress = &d->progress;
    d->source.pub.init_source = InitSource;
    d->source.pub.fill_input_buffer = FillInputBuffer;
    d->source.pub.skip_input_data = SkipInputData;
    d->source.pub.resync_to_restart = jpeg_resync_to_restart;
    d->source.pub.term_source = TermSource;
    d->source.device = device;
    d->cinfo.src = &d->source.pub;
    // The EXIF block (APP1) and the colour profile (APP2) are kept for the photo adjustments.
    jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d->cinfo, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&d->cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!jpeg_read_icc_profile(&d->cinfo, &d->icc, &d->iccSize))
        d->icc = nullptr;
    return true;
}

TPhotoMetadata PhotoMetadataOf(const Decoder& d)
{
    TPhotoMetadata photo;
    for (jpeg_saved_marker_ptr m = d.cinfo.marker_list; m && photo.exif.isEmpty(); m = m->next)
        if (m->marker == JPEG_APP0 + 1)
            photo.exif = ExifOfApp1(QByteArray(reinterpret_cast<const char*>(m->data), qsizetype(m->data_length)));
    if (d.icc)
        photo.icc = QByteArray(reinterpret_cast<const char*>(d.icc), qsizetype(d.iccSize));
    return photo;
}

// The header read and checked as a load does: one or three components, within the pixel limit.
void ReadCheckedHeader(Decoder& d, QIODevice& stream)
{
    if (!ReadHeader(&d, &stream))
        RaiseFormatError(FormatName());
    const int components = d.cinfo.num_components;
    if (components != 1 && components != 3)
        throw EInvalidGraphic(QStringLiteral("Invalid number of samples, %1").arg(components));
    CheckPixelLimit(d.cinfo.image_width, d.cinfo.image_height, FormatName());
}

// The picture's size as the readers give it: upright when its orientation tag turns it.
QSize UprightSize(const Decoder& d)
{
    const QSize stored(int(d.cinfo.image_width), int(d.cinfo.image_height));
    if (ViewerServices().GetAutoOrient() && OrientationSwapsSides(OrientationOf(PhotoMetadataOf(d))))
        return stored.transposed();
    return stored;
}

// scaleDenom 1, 2, 4 or 8: the picture is decoded at that fraction of its size (libjpeg's scaled
// inverse transform, which costs less than decoding it whole).
bool StartDecompress(Decoder* d, J_COLOR_SPACE outSpace, unsigned scaleDenom)
{
    if (setjmp(d->err.jump))
        return false;
    d->cinfo.out_color_space = outSpace;
    d->cinfo.scale_num = 1;
    d->cinfo.scale_denom = scaleDenom;
    return jpeg_start_decompress(&d->cinfo) == TRUE;
}

// The largest reduction (1/2, 1/4, 1/8) that keeps the picture at least twice the hint on both sides,
// so the thumbnail resize that follows still has every detail it keeps; 1 without a hint.
unsigned ScaleForHint(JDIMENSION width, JDIMENSION height, QSize hint)
{
    if (hint.isEmpty())
        return 1;
    unsigned denom = 1;
    for (const unsigned d : {2u, 4u, 8u})
        if ((width + d - 1) / d >= JDIMENSION(hint.width()) * 2 && (height + d - 1) / d >= JDIMENSION(hint.height()) * 2)
            denom = d;
    return denom;
}

// The raster of the decoder's output size and the pointers to its rows: the decoder writes straight
// into the raster.
Raster OutputRaster(const Decoder& d, bool grey, std::vector<JSAMPROW>& rows)
{
    const int height = int(d.cinfo.output_height);
    Raster raster(int(d.cinfo.output_width), height, grey ? 8 : 24);
    if (grey)
        raster.Palette() = GreyPalette(256);
    rows.resize(size_t(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = raster.ScanLine(y);
    return raster;
}

// Reads exactly count rows into rows[0..count).
bool ReadRows(Decoder* d, JSAMPARRAY rows, JDIMENSION count)
{
    if (setjmp(d->err.jump))
        return false;
    for (JDIMENSION done = 0; done < count;) {
        const JDIMENSION n = jpeg_read_scanlines(&d->cinfo, rows + done, count - done);
        if (n == 0)
            return false;  // a memory source never suspends; treat it as broken data
        done += n;
    }
    return true;
}

uint16_t DensityToDpi(int unit, int density)
{
    double dpi = 0;
    if (unit == 1)
        dpi = density;
    else if (unit == 2)
        dpi = std::round(density * 2.54);
    return uint16_t(std::clamp(dpi, 0.0, 65535.0));
}

// Rows handed to libjpeg per call: enough to keep its row groups filled, few enough for a
// progress report every percent or so on large pictures.
int BandHeight(int height)
{
    return std::clamp(height / 100, 16, 256);
}

}  // namespace

const TGraphicClass& TJpegGraphic::StaticClass()
{
    return MakeGraphicClass<TJpegGraphic>("TJpegGraphic");
}

void TJpegGraphic::SetQuality(int quality)
{
    quality_ = std::clamp(quality, 1, 100);
}

void TJpegGraphic::LoadFromStream(QIODevice& stream)
{
    Decoder d;
    ReadCheckedHeader(d, stream);

    const int headerWarnings = int(d.err.pub.num_warnings);

    const bool grey = d.cinfo.num_components == 1;
    const unsigned scale = ScaleForHint(d.cinfo.image_width, d.cinfo.image_height, LoadSizeHint());
    if (!StartDecompress(&d, grey ? JCS_GRAYSCALE : JCS_EXT_BGR, scale))
        RaiseFormatError(FormatName());
    const int width = int(d.cinfo.output_width);
    const int height = int(d.cinfo.output_height);
    if (width != int((d.cinfo.image_width + scale - 1) / scale) || height != int((d.cinfo.image_height + scale - 1) / scale) ||
        d.cinfo.output_components != (grey ? 1 : 3))
        RaiseFormatError(FormatName());

    std::vector<JSAMPROW> rows;
    Raster raster = OutputRaster(d, grey, rows);

    Progress(ProgressStage::Starting, 0);
    const int band = BandHeight(height);
    bool broken = false;
    for (int y = 0; y < height && !broken; y += band) {
        const int count = std::min(band, height - y);
        // Data the decoder cannot go on with keeps the rows decoded before it; the rest stay black.
        broken = !ReadRows(&d, rows.data() + y, JDIMENSION(count));
        Progress(ProgressStage::Running, int(int64_t(y + count) * 100 / height));
    }

    // The decoder warns of data it had to make up (the file ends early, a scan breaks off); warnings
    // of the header (colour transforms, markers it does not know) say nothing about the pixels.
    warnings_ = int(d.err.pub.num_warnings);
    SetDamaged(broken || warnings_ > headerWarnings);
    const uint16_t xDpi = DensityToDpi(d.cinfo.density_unit, d.cinfo.X_density);
    const uint16_t yDpi = DensityToDpi(d.cinfo.density_unit, d.cinfo.Y_density);
    SetRaster(std::move(raster), grey ? pfGray256 : pfTrueColor);
    SetResolution(xDpi, yDpi);
    ApplyPhotoMetadata(*this, PhotoMetadataOf(d));
    Progress(ProgressStage::Ending, 100);
    Changed();
}

struct TJpegRowWriter::State {
    explicit State(QIODevice& stream) : stream(stream), encoder(Sink, this) {}

    static bool Sink(void* context, const uint8_t* data, size_t size)
    {
        QIODevice& stream = static_cast<State*>(context)->stream;
        return stream.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
    }

    void Check(bool done) const
    {
        if (done)
            return;
        if (encoder.SinkRefused())
            RaiseWriteError(stream);
        RaiseFormatError(FormatName());
    }

    QIODevice& stream;
    jpeg::RowEncoder encoder;
};

TJpegRowWriter::TJpegRowWriter(QIODevice& stream, int width, int height, Samples samples, const TJpegGraphic& settings)
    : s_(std::make_unique<State>(stream))
{
    jpeg::EncoderSettings e;
    e.quality = settings.Quality();
    e.progressive = settings.Progressive();
    e.optimizeHuffman = settings.OptimizeHuffman();
    e.xDpi = uint16_t(settings.XDpi());
    e.yDpi = uint16_t(settings.YDpi());
    const auto kind = samples == Samples::Grey  ? jpeg::RowEncoder::Samples::Grey
                      : samples == Samples::Rgb ? jpeg::RowEncoder::Samples::Rgb
                                                : jpeg::RowEncoder::Samples::Bgr;
    s_->Check(s_->encoder.Start(width, height, kind, e));
}

TJpegRowWriter::~TJpegRowWriter() = default;

void TJpegRowWriter::Write(uint8_t* const* rows, int count)
{
    s_->Check(s_->encoder.Write(rows, count));
}

void TJpegRowWriter::Finish()
{
    s_->Check(s_->encoder.Finish());
}

void TJpegGraphic::SaveToStream(QIODevice& stream) const
{
    const int format = PixelFormat();
    if (format != pfGray256 && format != pfTrueColor)
        throw EInvalidGraphic(QStringLiteral("JPEG image must be gray scale or true color"));
    const Raster& raster = Bitmap();
    if (raster.IsEmpty())
        throw EInvalidGraphicOperation(QStringLiteral("Cannot save an empty picture"));
    const bool grey = format == pfGray256;

    // A grey picture whose palette is not the plain ramp is written through its palette's greys.
    std::vector<uint8_t> lut;
    if (grey) {
        const auto& palette = raster.Palette();
        if (!IsGreyPalette(palette, 256)) {
            lut.resize(256, 0);
            for (size_t i = 0; i < std::min<size_t>(256, palette.size()); ++i)
                lut[i] = uint8_t(qGray(palette[i]));
        }
    }

    TJpegRowWriter writer(stream, raster.Width(), raster.Height(),
                          grey ? TJpegRowWriter::Samples::Grey : TJpegRowWriter::Samples::Bgr, *this);
    const int height = raster.Height();
    const int band = BandHeight(height);
    std::vector<uint8_t*> rows(static_cast<size_t>(band));
    std::vector<uint8_t> converted(lut.empty() ? 0 : size_t(band) * size_t(raster.Width()));
    for (int y = 0; y < height; y += band) {
        const int count = std::min(band, height - y);
        for (int i = 0; i < count; ++i) {
            const uint8_t* src = raster.ScanLine(y + i);
            if (lut.empty()) {
                rows[size_t(i)] = const_cast<uint8_t*>(src);  // only read
            } else {
                uint8_t* dst = converted.data() + size_t(i) * size_t(raster.Width());
                for (int x = 0; x < raster.Width(); ++x)
                    dst[x] = lut[src[x]];
                rows[size_t(i)] = dst;
            }
        }
        writer.Write(rows.data(), count);
    }
    writer.Finish();
}

void ReadJpegHeader(QIODevice& stream, int, TPictureHeader& header)
{
    Decoder d;
    ReadCheckedHeader(d, stream);
    const QSize size = UprightSize(d);
    header.width = size.width();
    header.height = size.height();
    header.pixelFormat = d.cinfo.num_components == 1 ? pfGray256 : pfTrueColor;
}

QSize JpegPictureSize(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    Decoder d;
    ReadCheckedHeader(d, buffer);
    return UprightSize(d);
}

Raster ReadJpegReduced(const QByteArray& data, int denominator)
{
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8)
        throw EInvalidGraphicOperation(QStringLiteral("Invalid JPEG scale 1/%1").arg(denominator));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    Decoder d;
    ReadCheckedHeader(d, buffer);
    const bool grey = d.cinfo.num_components == 1;
    // A quick look: the fast inverse transform and plain chroma upsampling save a quarter of the time.
    d.cinfo.dct_method = JDCT_IFAST;
    d.cinfo.do_fancy_upsampling = FALSE;
    if (!StartDecompress(&d, grey ? JCS_GRAYSCALE : JCS_EXT_BGR, unsigned(denominator)))
        RaiseFormatError(FormatName());
    const int width = int(d.cinfo.output_width);
    const int height = int(d.cinfo.output_height);
    if (d.cinfo.output_components != (grey ? 1 : 3) || width <= 0 || height <= 0)
        RaiseFormatError(FormatName());
    std::vector<JSAMPROW> rows;
    Raster raster = OutputRaster(d, grey, rows);
    if (!ReadRows(&d, rows.data(), JDIMENSION(height)))
        RaiseFormatError(FormatName());
    // Turned and coloured as the whole picture will be, so the quick look matches what replaces it.
    TJpegGraphic look;
    look.SetRaster(std::move(raster), grey ? pfGray256 : pfTrueColor);
    ApplyPhotoMetadata(look, PhotoMetadataOf(d));
    return std::move(look.Bitmap());
}

const FormatDescriptor& JpegFormat()
{
    static const FormatDescriptor format{
        TJpegGraphic::StaticClass(),
        "JPEG images",
        {{"JFIF", "JFIF images", false, true},
         {"JIF", "JFIF images", false, true},
         {"JPG", "JPEG images"},
         {"JPE", "JPE images", false, true},
         {"JPEG", "JPEG images"}},
        true,
        WriterInfo{"JPG", "JPEG images", 1, okJpeg, &CreateGraphic<TJpegGraphic>,
                   [](TGraphic& writer, const TPictureOption& o) {
                       auto& jpeg = static_cast<TJpegGraphic&>(writer);
                       jpeg.SetQuality(o.JpegQuality);
                       jpeg.SetProgressive(o.JpegProgressive);
                       jpeg.SetOptimizeHuffman(o.JpegOptimizeHuffman);
                   },
                   PixelFormatBit(pfGray256) | PixelFormatBit(pfTrueColor)},
    };
    return format;
}

}  // namespace vantoric
