/*
 * Turns a raw EXIF block into labelled, formatted fields for a properties view, using libexif.
 * ExifFields puts a JPEG APP1 header in front of the block so libexif can parse it. It then wraps
 * the result in a Reader that fetches entries by directory and tag in the block's byte order. Each
 * value goes through a small formatting helper, and a field that is missing or malformed is
 * skipped rather than failing the list. OrientationName maps the orientation number to text and
 * also serves as the check that decides whether that field is shown.
 */
#include "photo/ExifFields.h"

#include <QRegularExpression>

#include <libexif/exif-data.h>

#include <cmath>
#include <memory>
#include <optional>

namespace vantoric {

namespace {

struct ExifDataUnref {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

class Reader {
public:
    explicit Reader(ExifData* data) : data_(data), order_(exif_data_get_byte_order(data)) {}

    // A tag missing from the directory gives null, which every getter below turns into an empty or
    // absent result.
    ExifEntry* Entry(ExifIfd ifd, int tag) const { return exif_content_get_entry(data_->ifd[ifd], ExifTag(tag)); }

    QString Text(ExifIfd ifd, int tag) const
    {
        const ExifEntry* e = Entry(ifd, tag);
        if (!e || e->format != EXIF_FORMAT_ASCII || !e->data)
            return {};
        qsizetype n = 0;
        // The length stops at the first NUL or at the entry's size, whichever comes first, so text
        // without a terminator never reads past its data.
        while (n < qsizetype(e->size) && e->data[n])
            ++n;
        return QString::fromUtf8(reinterpret_cast<const char*>(e->data), n).trimmed();
    }

    // One unsigned whole number (BYTE, SHORT or LONG), value index i.
    std::optional<uint32_t> Number(ExifIfd ifd, int tag, unsigned i = 0) const
    {
        const ExifEntry* e = Entry(ifd, tag);
        if (!e || !e->data || i >= e->components)
            return std::nullopt;
        // Values are spaced by their format's size: value 1 of a SHORT entry starts at byte 2, of
        // a LONG entry at byte 4.
        const unsigned char* p = e->data + i * exif_format_get_size(e->format);
        switch (e->format) {
        case EXIF_FORMAT_BYTE: return *p;
        case EXIF_FORMAT_SHORT: return exif_get_short(p, order_);
        case EXIF_FORMAT_LONG: return exif_get_long(p, order_);
        default: return std::nullopt;
        }
    }

    // A RATIONAL as numerator and denominator; nothing for a zero denominator.
    std::optional<ExifRational> Rational(ExifIfd ifd, int tag, unsigned i = 0) const
    {
        const ExifEntry* e = Entry(ifd, tag);
        if (!e || !e->data || e->format != EXIF_FORMAT_RATIONAL || i >= e->components)
            return std::nullopt;
        // A RATIONAL is two 4-byte numbers, hence the step of 8 bytes per value.
        const ExifRational r = exif_get_rational(e->data + i * 8, order_);
        // Rejecting a zero denominator here means ValueOf never divides by zero.
        if (r.denominator == 0)
            return std::nullopt;
        return r;
    }

private:
    ExifData* data_;
    ExifByteOrder order_;
};

double ValueOf(ExifRational r)
{
    return double(r.numerator) / double(r.denominator);
}

QString Trimmed(double value, int precision)
{
    // Fixed-point text with trailing zeros and a bare point removed: precision 1 turns 2.8 into
    // "2.8" and 50 into "50.0" and then "50".
    return QString::number(value, 'f', precision).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// "YYYY:MM:DD HH:MM:SS" as "YYYY-MM-DD HH:MM:SS"; other text as it is.
QString DateText(QString date)
{
    if (date.size() >= 10 && date[4] == u':' && date[7] == u':') {
        date[4] = u'-';
        date[7] = u'-';
    }
    return date;
}

QString ExposureText(ExifRational r)
{
    const double seconds = ValueOf(r);
    if (seconds <= 0)
        return {};
    // Under a second, the reciprocal is shown: 0.004 s gives 250.0, trimmed to "1/250 s". Longer
    // times are shown as seconds, so 2.5 gives "2.5 s".
    if (seconds < 1)
        return QStringLiteral("1/%1 s").arg(Trimmed(1.0 / seconds, 1));
    return QStringLiteral("%1 s").arg(Trimmed(seconds, 1));
}

// Degrees, minutes and seconds with their reference letter as signed decimal degrees' text.
std::optional<QString> Coordinate(const Reader& r, int refTag, int valueTag)
{
    const QString ref = r.Text(EXIF_IFD_GPS, refTag);
    const auto d = r.Rational(EXIF_IFD_GPS, valueTag, 0);
    const auto m = r.Rational(EXIF_IFD_GPS, valueTag, 1);
    const auto s = r.Rational(EXIF_IFD_GPS, valueTag, 2);
    // All three parts and a reference are needed, and only the reference's first letter is shown.
    if (ref.isEmpty() || !d || !m || !s)
        return std::nullopt;
    // 48/1, 51/1 and 2976/100 give 48 + 0.85 + 0.0082667, shown as "48.858267° N".
    const double degrees = ValueOf(*d) + ValueOf(*m) / 60 + ValueOf(*s) / 3600;
    return QStringLiteral("%1\u00B0 %2").arg(QString::number(degrees, 'f', 6), ref.left(1));
}

}  // namespace

QString OrientationName(int orientation)
{
    static const char* const names[] = {"Normal", "Mirror horizontal", "Rotate 180", "Mirror vertical",
                                        "Mirror horizontal and rotate 270 CW", "Rotate 90 CW",
                                        "Mirror horizontal and rotate 90 CW", "Rotate 270 CW"};
    // Any other number gives an empty string, which ExifFields uses to leave the orientation field
    // out.
    return orientation >= 1 && orientation <= 8 ? QString::fromLatin1(names[orientation - 1]) : QString();
}

std::vector<TExifField> ExifFields(const QByteArray& exif)
{
    std::vector<TExifField> fields;
    // Eight bytes is the size of a TIFF header with its first directory offset, so anything
    // shorter cannot be parsed.
    if (exif.size() < 8)
        return fields;
    // libexif finds the block by the header of a JPEG segment.
    const QByteArray block = QByteArrayLiteral("Exif\0\0") + exif;
    const std::unique_ptr<ExifData, ExifDataUnref> data(
        exif_data_new_from_data(reinterpret_cast<const unsigned char*>(block.constData()), unsigned(block.size())));
    if (!data)
        return fields;
    const Reader r(data.get());
    // Empty values are dropped, so a helper that returns empty text is enough to leave its field
    // out.
    auto add = [&fields](const char* key, const char* label, const QString& value) {
        if (!value.isEmpty())
            fields.push_back({QString::fromLatin1(key), QString::fromLatin1(label), value});
    };

    add("make", "Camera make", r.Text(EXIF_IFD_0, EXIF_TAG_MAKE));
    add("model", "Camera model", r.Text(EXIF_IFD_0, EXIF_TAG_MODEL));
    const QString lens = r.Text(EXIF_IFD_EXIF, 0xa434);  // LensModel
    add("lens", "Lens", lens);
    // DateTimeOriginal is preferred, and IFD0's DateTime is used only when it is absent.
    QString date = r.Text(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
    if (date.isEmpty())
        date = r.Text(EXIF_IFD_0, EXIF_TAG_DATE_TIME);
    add("date-taken", "Date taken", DateText(date));
    if (const auto t = r.Rational(EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME))
        add("exposure-time", "Exposure time", ExposureText(*t));
    if (const auto f = r.Rational(EXIF_IFD_EXIF, EXIF_TAG_FNUMBER))
        add("aperture", "Aperture", QStringLiteral("f/%1").arg(Trimmed(ValueOf(*f), 1)));
    // Only the first value of the ISO entry is shown.
    if (const auto iso = r.Number(EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS))
        add("iso", "ISO speed", QString::number(*iso));
    if (const auto fl = r.Rational(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH))
        add("focal-length", "Focal length", QStringLiteral("%1 mm").arg(Trimmed(ValueOf(*fl), 1)));
    const auto latitude = Coordinate(r, EXIF_TAG_GPS_LATITUDE_REF, EXIF_TAG_GPS_LATITUDE);
    const auto longitude = Coordinate(r, EXIF_TAG_GPS_LONGITUDE_REF, EXIF_TAG_GPS_LONGITUDE);
    if (latitude && longitude)
        add("gps-position", "GPS position", *latitude + QStringLiteral(", ") + *longitude);
    auto w = r.Number(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION);
    auto h = r.Number(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION);
    // If either EXIF dimension is missing, both are taken from IFD0, so width and height always
    // come from the same directory.
    if (!w || !h) {
        w = r.Number(EXIF_IFD_0, EXIF_TAG_IMAGE_WIDTH);
        h = r.Number(EXIF_IFD_0, EXIF_TAG_IMAGE_LENGTH);
    }
    if (w && h)
        add("size", "Size", QStringLiteral("%1 x %2").arg(*w).arg(*h));
    // The name is checked first so that a value outside 1 to 8 adds nothing.
    if (const auto o = r.Number(EXIF_IFD_0, EXIF_TAG_ORIENTATION); o && !OrientationName(int(*o)).isEmpty())
        add("orientation", "Orientation", QStringLiteral("%1 (%2)").arg(*o).arg(OrientationName(int(*o))));
    return fields;
}

}  // namespace vantoric
