#include "codecs/vector/SlideGraphic.h"

#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vantoric {

namespace {

const QString kFormatName = QStringLiteral("SLD");

// "AutoCAD Slide", CR, LF, Ctrl-Z and the terminating zero: the first 17 bytes of every slide.
constexpr char kSignature[] = "AutoCAD Slide\r\n\x1a";
static_assert(sizeof kSignature == 17);
constexpr int kLevelOffset = 18;
constexpr int kHighXOffset = 19;
constexpr int kHighYOffset = 21;
constexpr int kTestNumberOffset = 29;
constexpr uint16_t kTestNumber = 0x1234;

// Mapped points further out than this are clipped before they become the painter's integer points:
// a slide of one dot drawn tens of thousands of pixels wide puts its 16-bit coordinates past what an
// int holds.
constexpr double kCoordLimit = 1 << 20;

[[noreturn]] void Invalid()
{
    throw Error(QStringLiteral("Invalid slide file"));
}

uint16_t U16At(const QByteArray& bytes, int offset)
{
    return uint16_t(uint8_t(bytes[offset]) | uint8_t(bytes[offset + 1]) << 8);
}

// The record kind of a first word's high byte; throws "Invalid slide file" for 128 to 250, which
// name no kind.
TSlideRecordKind KindOf(uint8_t high)
{
    if (high < 128)
        return TSlideRecordKind::Vector;
    switch (high) {
    case 251: return TSlideRecordKind::OffsetVector;
    case 252: return TSlideRecordKind::EndOfFile;
    case 253: return TSlideRecordKind::SolidFill;
    case 254: return TSlideRecordKind::CommonEndpoint;
    case 255: return TSlideRecordKind::NewColour;
    default: Invalid();
    }
}

// Rounds to the nearest integer, halves to the even neighbour, whatever the floating-point
// environment's rounding mode.
double RoundHalfEven(double v)
{
    const double below = std::floor(v);
    const double fraction = v - below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0))
        return below + 1;
    return below;
}

bool Inside(const QPointF& p)
{
    return std::abs(p.x()) <= kCoordLimit && std::abs(p.y()) <= kCoordLimit;
}

// Cuts the segment a-b to the square of kCoordLimit (Liang-Barsky); false when nothing of it is left.
bool ClipSegment(QPointF& a, QPointF& b)
{
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() + kCoordLimit, kCoordLimit - a.x(), a.y() + kCoordLimit, kCoordLimit - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPointF start = a;
    a = start + QPointF(dx, dy) * t0;
    b = start + QPointF(dx, dy) * t1;
    return true;
}

// Cuts a polygon to the square of kCoordLimit (Sutherland-Hodgman). Clipping against a convex area
// keeps the crossing count of every point inside it, so what is filled on the canvas stays the same
// whichever fill rule applies; the new edges along the square lie far outside any canvas.
std::vector<QPointF> ClipPolygon(std::vector<QPointF> points)
{
    for (int edge = 0; edge < 4 && !points.empty(); ++edge) {
        const bool vertical = edge < 2;        // edges x = -L, x = L, then y = -L, y = L
        const double sign = edge % 2 ? 1 : -1;  // the inside lies where sign * coordinate <= L
        const auto coord = [&](const QPointF& p) { return vertical ? p.x() : p.y(); };
        const auto inside = [&](const QPointF& p) { return sign * coord(p) <= kCoordLimit; };
        const auto cross = [&](const QPointF& a, const QPointF& b) {
            const double t = (sign * kCoordLimit - coord(a)) / (coord(b) - coord(a));
            return a + (b - a) * t;
        };
        std::vector<QPointF> out;
        out.reserve(points.size() + 4);
        for (size_t i = 0; i < points.size(); ++i) {
            const QPointF& current = points[i];
            const QPointF& previous = points[(i + points.size() - 1) % points.size()];
            if (inside(current)) {
                if (!inside(previous))
                    out.push_back(cross(previous, current));
                out.push_back(current);
            } else if (inside(previous)) {
                out.push_back(cross(previous, current));
            }
        }
        points = std::move(out);
    }
    return points;
}

// Draws the records of one slide onto a canvas: slide coordinates to pixels, the last point, the
// colours and the polygon being collected.
class SlidePainter {
public:
    SlidePainter(QPainter& canvas, const QRect& rect, QPoint extent)
        : canvas_(canvas),
          left_(rect.left()),
          bottom_(double(rect.top()) + rect.height()),
          sx_(float(rect.width()) / float(extent.x())),
          sy_(float(rect.height()) / float(extent.y())),
          penColour_(canvas.pen().color()),
          brushColour_(canvas.brush().color())
    {
    }

    void Play(const std::vector<TSlideRecord>& records)
    {
        for (const TSlideRecord& r : records) {
            const uint8_t* b = r.bytes.data();
            switch (r.kind) {
            case TSlideRecordKind::Vector: {
                const int64_t fromX = Word(b, 0), fromY = Word(b, 2), toX = Word(b, 4), toY = Word(b, 6);
                Line(fromX, fromY, toX, toY);
                lastX_ = fromX, lastY_ = fromY;
                break;
            }
            case TSlideRecordKind::OffsetVector: {
                const int64_t fromX = lastX_ + int8_t(b[0]), fromY = lastY_ + int8_t(b[2]);
                Line(fromX, fromY, lastX_ + int8_t(b[3]), lastY_ + int8_t(b[4]));
                lastX_ = fromX, lastY_ = fromY;
                break;
            }
            case TSlideRecordKind::CommonEndpoint: {
                const int64_t toX = lastX_ + int8_t(b[0]), toY = lastY_ + int8_t(b[2]);
                Line(lastX_, lastY_, toX, toY);
                lastX_ = toX, lastY_ = toY;
                break;
            }
            case TSlideRecordKind::NewColour:
                penColour_ = brushColour_ = QColor(SlideColour(b[0]));
                linePenSet_ = false;
                break;
            case TSlideRecordKind::SolidFill:
                Fill(int16_t(Word(b, 2)), int16_t(Word(b, 4)));
                break;
            case TSlideRecordKind::EndOfFile:
                break;
            }
        }
        // A polygon still open when the records end is not drawn.
    }

private:
    static uint16_t Word(const uint8_t* b, int offset) { return uint16_t(b[offset] | b[offset + 1] << 8); }

    QPointF Map(int64_t x, int64_t y) const
    {
        return {left_ + RoundHalfEven(double(x) * double(sx_)), bottom_ - RoundHalfEven(double(y) * double(sy_))};
    }

    // A line with both end pixels set: the painter's own end pixel depends on the pen's cap, so the last
    // pixel is set explicitly.
    void Line(int64_t fromX, int64_t fromY, int64_t toX, int64_t toY)
    {
        QPointF from = Map(fromX, fromY), to = Map(toX, toY);
        const QPointF end = to;
        if (!linePenSet_) {
            canvas_.setPen(QPen(penColour_, 0, Qt::SolidLine, Qt::SquareCap));
            canvas_.setBrush(Qt::NoBrush);
            linePenSet_ = true;
        }
        if ((Inside(from) && Inside(to)) || ClipSegment(from, to))
            canvas_.drawLine(from.toPoint(), to.toPoint());
        if (Inside(end))
            canvas_.drawPoint(end.toPoint());
    }

    // The first solid-fill record opens a polygon, the next ones add their vertices, and one with a
    // negative Y closes and draws it.
    void Fill(int x, int y)
    {
        if (!polygonOpen_) {
            polygonOpen_ = true;
            vertices_.clear();
            return;
        }
        if (y >= 0) {
            vertices_.push_back(Map(x, y));
            return;
        }
        polygonOpen_ = false;
        if (vertices_.empty())
            return;
        if (!std::all_of(vertices_.begin(), vertices_.end(), Inside))
            vertices_ = ClipPolygon(std::move(vertices_));
        QPolygon polygon;
        polygon.reserve(qsizetype(vertices_.size()));
        for (const QPointF& p : vertices_)
            polygon << p.toPoint();
        canvas_.setPen(QPen(penColour_, 0, Qt::SolidLine, Qt::SquareCap));
        canvas_.setBrush(QBrush(brushColour_, Qt::SolidPattern));
        linePenSet_ = false;
        canvas_.drawPolygon(polygon);
    }

    QPainter& canvas_;
    const double left_;
    const double bottom_;
    const float sx_;
    const float sy_;
    QColor penColour_;
    QColor brushColour_;
    int64_t lastX_ = 0;
    int64_t lastY_ = 0;
    bool polygonOpen_ = false;
    std::vector<QPointF> vertices_;
    bool linePenSet_ = false;  // the canvas holds the pen and the clear brush of lines in penColour_
};

}  // namespace

int TSlideRecord::RecordSize(TSlideRecordKind kind)
{
    switch (kind) {
    case TSlideRecordKind::Vector: return 8;
    case TSlideRecordKind::OffsetVector: return 5;
    case TSlideRecordKind::EndOfFile: return 2;
    case TSlideRecordKind::SolidFill: return 6;
    case TSlideRecordKind::CommonEndpoint: return 3;
    case TSlideRecordKind::NewColour: return 2;
    }
    return 2;
}

const TGraphicClass& Tslide::StaticClass()
{
    return MakeGraphicClass<Tslide>("Tslide");
}

void Tslide::Assign(const TGraphic* source)
{
    const auto* other = dynamic_cast<const Tslide*>(source);
    if (!other)
        throw Error(QStringLiteral("Tslide.Assign can only assign from other Tslide's"));
    if (other == this)
        return;
    records_.clear();
    empty_ = true;
    if (other->empty_)
        return;
    records_ = other->records_;
    extent_ = other->extent_;
    scale_ = other->scale_;
    empty_ = false;
    DeriveSize();
    Changed();
}

void Tslide::Draw(QPainter& canvas, const QRect& rect) const
{
    if (empty_)
        return;
    canvas.save();  // the pen, the brush and the render hints come back at the end
    canvas.setRenderHint(QPainter::Antialiasing, false);
    if (FillBackground)
        canvas.fillRect(rect, QColor(BackgroundColor));
    SlidePainter(canvas, rect, extent_).Play(records_);
    canvas.restore();
}

void Tslide::SetWidth(int width)
{
    if (extent_.x() == 0)
        return;
    scale_ = float(double(width) / std::abs(extent_.x()));
    DeriveSize();
    Changed();
}

void Tslide::SetHeight(int height)
{
    if (extent_.y() == 0)
        return;
    scale_ = float(double(height) / std::abs(extent_.y()));
    DeriveSize();
    Changed();
}

void Tslide::DeriveSize()
{
    const auto side = [this](int extent) {
        const double v = RoundHalfEven(double(std::abs(extent)) * double(scale_));
        return int(std::clamp(v, 0.0, 32767.0));
    };
    width_ = side(extent_.x());
    height_ = side(extent_.y());
}

void Tslide::LoadFromStream(QIODevice& stream)
{
    Progress(ProgressStage::Starting, 0);
    // The slide starts where the stream stands (a container's inner file, or a whole file at 0).
    if (!stream.isSequential() && stream.size() - stream.pos() > kMaxFileSize)
        throw Error(QStringLiteral("Slide file too large"));
    const QByteArray data = ReadRemaining(stream, kFormatName, kMaxFileSize);

    // A file shorter than the header leaves the rest of it zero, which no test accepts.
    header_ = data.left(kHeaderSize);
    header_.append(kHeaderSize - header_.size(), '\0');
    if (std::memcmp(header_.constData(), kSignature, sizeof kSignature) != 0)
        Invalid();
    if (header_[kLevelOffset] == 1)
        throw Error(QStringLiteral("unsupported level 1 slide"));
    if (U16At(header_, kTestNumberOffset) != kTestNumber)
        throw Error(QStringLiteral("SLD file not from an Intel-based machine"));

    extent_ = QPoint(U16At(header_, kHighXOffset) + 1, U16At(header_, kHighYOffset) + 1);
    records_.clear();
    empty_ = true;

    std::vector<TSlideRecord> records;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const qsizetype size = data.size();
    qsizetype pos = kHeaderSize;
    int reported = 0;
    while (pos + 2 <= size) {
        TSlideRecord record;
        record.kind = KindOf(bytes[pos + 1]);
        const int n = record.Size();
        if (pos + n > size)
            break;  // cut short by the end of the file
        std::memcpy(record.bytes.data(), bytes + pos, size_t(n));
        records.push_back(record);
        pos += n;
        if (record.kind == TSlideRecordKind::EndOfFile)
            break;
        const int percent = int(pos * 100 / size);
        if (percent > reported) {
            reported = percent;
            Progress(ProgressStage::Running, percent);
        }
    }

    records_ = std::move(records);
    empty_ = false;
    DeriveSize();
    Progress(ProgressStage::Ending, 100);
    Changed();
}

void Tslide::SaveToStream(QIODevice& stream) const
{
    if (empty_)
        return;
    QByteArray out = header_;
    for (const TSlideRecord& r : records_)
        out.append(reinterpret_cast<const char*>(r.bytes.data()), r.Size());
    WriteAll(stream, out);
    // Whatever the stream held beyond the slide goes.
    if (!stream.isSequential() && stream.size() > stream.pos()) {
        if (auto* file = qobject_cast<QFileDevice*>(&stream))
            file->resize(file->pos());
        else if (auto* buffer = qobject_cast<QBuffer*>(&stream))
            buffer->buffer().resize(buffer->pos());
    }
}

QRgb SlideColour(int number)
{
    // Numbers 0 to 9; 1 to 6 are the pure colours the hues run between.
    static constexpr uint8_t kLow[10][3] = {{0, 0, 0},     {255, 0, 0},     {255, 255, 0}, {0, 255, 0},
                                            {0, 255, 255}, {0, 0, 255},     {255, 0, 255}, {0, 0, 0},
                                            {132, 132, 132}, {186, 186, 186}};
    // Numbers 250 to 255.
    static constexpr uint8_t kGreys[6] = {0, 41, 90, 132, 188, 173};
    const int n = number & 0xFF;
    if (n < 10)
        return qRgb(kLow[n][0], kLow[n][1], kLow[n][2]);
    if (n >= 250)
        return qRgb(kGreys[n - 250], kGreys[n - 250], kGreys[n - 250]);
    const int t = n / 10, u = n % 10;
    const int h1 = (t - 1) / 4 + 1;
    const int h2 = h1 == 6 ? 1 : h1 + 1;
    const int w = t % 4 == 0 ? 4 : t % 4;
    int channel[3];
    for (int c = 0; c < 3; ++c) {
        int v = ((w - 1) * kLow[h2][c] + (5 - w) * kLow[h1][c]) / 4;
        if (u % 2)
            v = std::min(255, v / 2 + 129);
        for (int i = 0; i < u / 2; ++i)
            v = v * 7 / 10;
        channel[c] = v;
    }
    return qRgb(channel[0], channel[1], channel[2]);
}

const FormatDescriptor& SldFormat()
{
    static const FormatDescriptor format{Tslide::StaticClass(), "Autodesk SLD Images", {{"SLD"}}, true};
    return format;
}

}  // namespace vantoric
