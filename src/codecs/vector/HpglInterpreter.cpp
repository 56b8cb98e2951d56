/*
 * Turns plotter data into drawing elements. HP-GL and HP-GL/2 commands may be wrapped in PJL lines
 * and PCL escape sequences. Run calls Step repeatedly; Step hands each byte to PCL, PJL or HP-GL
 * handling and skips any other byte. Pen-down moves collect in path_ (or polygon_ in polygon mode)
 * until a change of pen, colour, width or line style, or a pen-up, flushes them into a polyline
 * with the attributes current at that moment. PCL raster sequences collect rows that EndRaster
 * turns into one image element. Exceeding a point, element or pixel limit throws, which ends the
 * plot at that command.
 */
#include "codecs/vector/HpglInterpreter.h"

#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QList>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

namespace vantoric::hpgl {

namespace {

// Coordinates are kept within this many plotter units of the origin (about 6.7 km), so that no sum,
// difference or turn of them leaves the range of int.
constexpr double kMaxCoordinate = 1 << 28;
// A raster row longer than this many bytes (a picture over half a million dots wide) is cut.
constexpr int kMaxRowBytes = 1 << 16;
// Plotter units per decipoint (1/720 inch).
constexpr double kUnitsPerDecipoint = 1.411;
// Width that PW sets when it has no parameters, in the same unit as the element attribute
// PenWidth.
constexpr double kDefaultPenWidth = 0.35;

// Clamping before lround keeps the result inside int for any finite input, so Round(3e9) gives
// 268435456 rather than an overflowing long.
int Round(double v)
{
    return int(std::lround(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)));
}

// Rounds after clamping to low..high, so Clamp(300.4, 0, 255) gives 255 and Clamp(-2, 0, 255)
// gives 0.
int Clamp(double v, int low, int high)
{
    return int(std::lround(std::clamp(v, double(low), double(high))));
}

// Packs a two-letter mnemonic into one int so that Command can switch on it; Key('P', 'D') is
// 0x5044.
constexpr int Key(char first, char second)
{
    return uint8_t(first) << 8 | uint8_t(second);
}

// Commands whose parameters are read and ignored: wedges, the rotation of the scaling points, raster
// fills, and the commands of text, character sets, colour ranges, Bezier curves and media that draw
// nothing here.
constexpr std::string_view kReadAndIgnored =
    "EW WG IR RF AC AD AT BR BZ CF CO CP CR CT DI DL DR DV EC ES FI FN IM LA LM LO MG MT NR PP QL RP SA SB SD SI "
    "SL SM SR ST TD UL VS WU";
// Commands ignored without reading parameters: output and status requests and the like.
constexpr std::string_view kIgnored = "DC DP FR OD OE OH OI OP OS RT SS";

// Entries are two letters and a separator, so the scan steps by three; the bound i + 1 < size
// still reaches the last entry, which has no trailing space.
bool Listed(std::string_view list, char first, char second)
{
    for (size_t i = 0; i + 1 < list.size(); i += 3)
        if (list[i] == first && list[i + 1] == second)
            return true;
    return false;
}

// Thrown when a limit or a scaling factor fails. The command in progress is left unfinished, and
// Run's loop ends after that step.
[[noreturn]] void Fail()
{
    throw EInvalidGraphic(QStringLiteral("HP-GL command failed"));
}

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// The number at the start of text ("600" of "600X600"), or 0.
double LeadingNumber(const QByteArray& text)
{
    qsizetype n = 0;
    while (n < text.size() &&
           (std::isdigit(uint8_t(text[n])) || text[n] == '.' || (n == 0 && (text[n] == '-' || text[n] == '+'))))
        ++n;
    bool ok = false;
    const double v = text.left(n).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// PCL raster rows: run-length pairs (count less one, byte).
QByteArray DecodeRunLength(const uint8_t* p, size_t n, int limit)
{
    // A trailing odd byte is ignored. Each pair appends p[i] + 1 copies, capped at the room left
    // under limit; the pair 02 FF gives three FF bytes.
    QByteArray row;
    for (size_t i = 0; i + 1 < n && row.size() < limit; i += 2)
        row.append(std::min<qsizetype>(p[i] + 1, limit - row.size()), char(p[i + 1]));
    return row;
}

// TIFF packed bits: 0 to 127 copy that many bytes plus one, -1 to -127 repeat the next byte one
// more time than the negated count, -128 does nothing.
QByteArray DecodePackBits(const uint8_t* p, size_t n, int limit)
{
    // A literal run is cut to both the input left and the room under limit, but i still advances
    // by the full count. A repeat run with control -2 appends three copies of the next byte. A
    // repeat control at the very end, with no byte after it, adds nothing.
    QByteArray row;
    size_t i = 0;
    while (i < n && row.size() < limit) {
        const int control = int8_t(p[i++]);
        if (control >= 0) {
            const size_t count = std::min<size_t>(size_t(control) + 1, n - i);
            const size_t room = size_t(limit - row.size());
            row.append(reinterpret_cast<const char*>(p + i), qsizetype(std::min(count, room)));
            i += count;
        } else if (control != -128 && i < n) {
            row.append(std::min<qsizetype>(1 - control, limit - row.size()), char(p[i++]));
        }
    }
    return row;
}

// Delta row: each command byte holds the count of bytes to replace less one (high three bits) and
// the offset from the end of the last replacement (low five bits; 31 continues in the bytes that
// follow while they are 255); the replacement bytes follow it. Everything else keeps the seed row.
QByteArray DecodeDeltaRow(const uint8_t* p, size_t n, QByteArray seed, int limit)
{
    // The seed arrives by value, so the caller's previous row is not changed. Command 0x23 (001
    // 00011) replaces 2 bytes starting 3 past the current position. Command 0x1F followed by 255
    // and 4 gives offset 31 + 255 + 4 = 290. Bytes at or past limit are consumed but not written,
    // and writes past the seed's end grow it with zero bytes.
    size_t i = 0;
    qsizetype at = 0;
    while (i < n) {
        const uint8_t command = p[i++];
        const int count = (command >> 5) + 1;
        qsizetype offset = command & 31;
        if (offset == 31) {
            uint8_t more = 255;
            while (more == 255 && i < n) {
                more = p[i++];
                offset += more;
            }
        }
        at += offset;
        for (int k = 0; k < count && i < n; ++k, ++at, ++i) {
            if (at >= limit)
                continue;
            if (at >= seed.size())
                seed.resize(at + 1, '\0');
            seed[at] = char(p[i]);
        }
    }
    return seed;
}

}  // namespace

// Pens 0 to 7 take the eight fixed colours (pen 0 white, pen 1 black); every other pen number,
// negative ones included, gives black.
QRgb DefaultPenColor(int pen)
{
    static const QRgb colours[8] = {qRgb(255, 255, 255), qRgb(0, 0, 0),     qRgb(255, 0, 0),   qRgb(0, 128, 0),
                                    qRgb(255, 255, 0),   qRgb(0, 0, 255),   qRgb(128, 0, 128), qRgb(0, 255, 255)};
    return pen >= 0 && pen < 8 ? colours[pen] : qRgb(0, 0, 0);
}

// A command's parameters: the numbers that follow it, a quoted string counting as 0.
struct TInterpreter::TParams {
    // One entry per number in the order read; a quoted string adds a 0 in its place.
    std::vector<double> values;

    size_t Count() const { return values.size(); }
    double operator[](size_t i) const { return values[i]; }
    // Supplies a default for a missing parameter; SP with no value reads Or(0, 0) and selects pen
    // 0.
    double Or(size_t i, double otherwise) const { return i < values.size() ? values[i] : otherwise; }
};

// Only a pointer into data is kept, so the array must stay alive and unchanged while the
// interpreter runs. All 256 pens get their default colours (black from pen 8 up). The snapshot in
// savedPens_ is what a PCL palette pop restores before any push.
TInterpreter::TInterpreter(const QByteArray& data, TElementList& elements)
    : data_(reinterpret_cast<const uint8_t*>(data.constData())), size_(size_t(data.size())), elements_(elements)
{
    for (int i = 0; i < 256; ++i)
        pens_[size_t(i)].Color = DefaultPenColor(i);
    savedPens_ = pens_;
}

// step gets the byte position after every Step, including one that failed. If step returns false,
// Run returns false at once and the pending path is not flushed. Otherwise the last pen-down path
// becomes an element; a limit failure at that point is swallowed and the path is dropped. The
// return value is true whenever no step aborted.
bool TInterpreter::Run(const TStep& step)
{
    while (pos_ < size_ && !completed_) {
        bool go;
        try {
            go = Step();
        } catch (const Error&) {
            // A command that fails ends the plot; what was read before it stays.
            go = false;
        }
        if (step && !step(qint64(pos_)))
            return false;
        if (!go)
            break;
    }
    try {
        FlushPath();
    } catch (const Error&) {
    }
    return true;
}

// Escape (27) starts PCL, '@' may start a PJL line, and an upper-case letter starts an HP-GL
// mnemonic. Every other byte, including lower-case letters, digits and separators left over from
// an ignored command, is passed over one at a time.
bool TInterpreter::Step()
{
    const uint8_t c = data_[pos_];
    if (c == 27)
        return Pcl();
    if (c == '@')
        return Pjl();
    if (c >= 'A' && c <= 'Z')
        return Command();
    ++pos_;
    return true;
}

// Digits, signs and dots build one token; blanks, tabs, line ends and commas separate tokens. Any
// other byte, such as the next mnemonic's first letter, ends the list without being consumed,
// except ';', which is consumed. "PD10,20;" yields {10, 20}. The token stops growing at 65
// characters, and a token over 64 characters counts as 0. Non-finite numbers also become 0.
TInterpreter::TParams TInterpreter::ReadParams()
{
    TParams params;
    QByteArray token;
    bool pending = false;
    const auto flush = [&] {
        if (pending) {
            bool ok = false;
            const double v = token.size() <= 64 ? token.toDouble(&ok) : 0;
            params.values.push_back(ok && std::isfinite(v) ? v : 0);
        }
        token.clear();
        pending = false;
    };
    while (pos_ < size_) {
        const uint8_t c = data_[pos_];
        if (c == '"') {
            // A quoted string is one value, taken whole up to its closing quote.
            flush();
            // With no closing quote, everything to the end of the data belongs to the string.
            const auto* close = static_cast<const uint8_t*>(std::memchr(data_ + pos_ + 1, '"', size_ - pos_ - 1));
            pos_ = close ? size_t(close - data_) + 1 : size_;
            params.values.push_back(0);
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            flush();
            ++pos_;
        } else if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            if (token.size() <= 64)
                token.append(char(c));
            pending = true;
            ++pos_;
        } else {
            break;
        }
    }
    flush();
    if (pos_ < size_ && data_[pos_] == ';')
        ++pos_;
    return params;
}

// Copies count bytes starting at from; every caller keeps from + count within size_.
QByteArray TInterpreter::Bytes(size_t from, size_t count) const
{
    return QByteArray(reinterpret_cast<const char*>(data_ + from), qsizetype(count));
}

// Used for PCL data blocks whose length is the parameter. Zero or negative counts skip nothing,
// and the skip stops at the end of the data.
void TInterpreter::SkipBytes(double count)
{
    if (count > 0)
        pos_ += size_t(std::min(count, double(size_ - pos_)));
}

// Each user value is rounded before the SC factor is applied and rounded again after the current
// position is added. With factor 2.5, x 3.4 from position 100 gives 3, then 7.5, then 107.5, and
// finally 108.
QPoint TInterpreter::ToPlot(double x, double y, bool relative) const
{
    double px = Round(x), py = Round(y);
    if (scaling_) {
        px *= factorX_;
        py *= factorY_;
    }
    if (relative) {
        px += at_.x();
        py += at_.y();
    }
    return QPoint(Round(px), Round(py));
}

// Only points stored in buffers or elements are turned; at_ stays unrotated so that relative moves
// and arc centres are computed in the plot's own frame. At 90 degrees (x, y) becomes (-y, x).
QPoint TInterpreter::Rotate(QPoint p) const
{
    switch (rotation_) {
    case 90:
        return QPoint(-p.y(), p.x());
    case 180:
        return QPoint(-p.x(), -p.y());
    case 270:
        return QPoint(p.y(), -p.x());
    default:
        return p;
    }
}

// The points already in the list plus both buffers must stay below kMaxPoints; reaching it throws,
// so the point is not stored.
void TInterpreter::Append(THpNodeList& buffer, QPoint p)
{
    if (elements_.PointCount() + path_.size() + polygon_.size() >= kMaxPoints)
        Fail();
    buffer.push_back(p);
}

// Counts the buffered path and polygon points together with the new element's points, so a flush
// cannot push the total past kMaxPoints.
void TInterpreter::AddElement(std::unique_ptr<TCustomElem> element)
{
    if (elements_.Count() >= kMaxElements ||
        elements_.PointCount() + element->Points().size() + path_.size() + polygon_.size() > kMaxPoints)
        Fail();
    elements_.Add(std::move(element));
}

// Records only with the pen down and a non-negative pen. The start point is added only when the
// buffer does not already end there, so successive PD segments join into one path. The position
// moves whether or not anything is drawn.
void TInterpreter::MoveTo(QPoint target)
{
    if (penDown_ && pen_ >= 0) {
        THpNodeList& buffer = polygonMode_ ? polygon_ : path_;
        const QPoint from = Rotate(at_);
        if (buffer.empty() || buffer.back() != from)
            Append(buffer, from);
        Append(buffer, Rotate(target));
    }
    at_ = target;
}

// Values are taken in pairs, and a trailing odd value is ignored. In relative mode each pair is
// measured from the position the previous pair reached.
void TInterpreter::MovePairs(const TParams& params)
{
    for (size_t i = 0; i + 1 < params.Count(); i += 2)
        MoveTo(ToPlot(params[i], params[i + 1], relative_));
}

// A path of fewer than two points is discarded; the swap hands the points to the element and
// leaves path_ empty for the next stroke.
void TInterpreter::FlushPath()
{
    if (path_.size() >= 2) {
        THpNodeList points;
        points.swap(path_);
        AddElement(std::make_unique<TPolyline>(std::move(points)));
    }
    path_.clear();
}

// Flushing first keeps the lines drawn so far in the old pen's attributes. A pen outside 0 to 255
// leaves colour and width unchanged, and a negative pen also stops MoveTo from recording. A pen
// whose stored width is negative leaves the current width as it is.
void TInterpreter::SelectPen(int pen)
{
    FlushPath();
    pen_ = pen;
    if (pen < 0 || pen > 255)
        return;
    elements_.Current.PenColor = pens_[size_t(pen)].Color;
    if (pens_[size_t(pen)].Width >= 0)
        elements_.Current.PenWidth = pens_[size_t(pen)].Width;
}

// IN and BP pass true, which also restores P1/P2, the palette colours and the origin; DF passes
// false and keeps them. In both cases buffered path and polygon points are dropped without
// becoming elements. Stored pen widths survive either way.
void TInterpreter::Initialise(bool full)
{
    if (full) {
        p1_ = kDefaultP1;
        p2_ = kDefaultP2;
        for (int i = 0; i < 256; ++i)
            pens_[size_t(i)].Color = DefaultPenColor(i);
        if (pen_ >= 0 && pen_ <= 255)
            elements_.Current.PenColor = pens_[size_t(pen_)].Color;
        at_ = QPoint();
    }
    rotation_ = 0;
    scaling_ = false;
    path_.clear();
    polygon_.clear();
    polygonMode_ = false;
    relative_ = false;
    penDown_ = false;
}

// Does nothing while SC is off. The factor is the P1 to P2 span divided by the user range: P1
// (0,0), P2 (10000,7500) with SC 0,100,0,75 gives 100 on both axes. An empty user range gives an
// infinite or NaN factor and throws.
void TInterpreter::UpdateScaling()
{
    if (!scaling_)
        return;
    const double fx = (p2_.x() - p1_.x()) / (userMaxX_ - userMinX_);
    const double fy = (p2_.y() - p1_.y()) / (userMaxY_ - userMinY_);
    if (!std::isfinite(fx) || !std::isfinite(fy))
        Fail();
    factorX_ = fx;
    factorY_ = fy;
}

// Once the page or frame is wider than it is long, the plot is turned 90 degrees, and
// widerThanLong_ makes later RO angles absolute rather than added. Zero or negative sizes are
// ignored.
void TInterpreter::TurnIfWide(double width, double length)
{
    if (width > 0 && length > 0 && width > length) {
        rotation_ = 90;
        widerThanLong_ = true;
    }
}

// Returning false ends the plot. A letter with no second byte consumes the rest of the data.
// Mnemonics in kIgnored return without reading parameters, so their numbers are then passed over
// byte by byte by Step.
bool TInterpreter::Command()
{
    if (pos_ + 1 >= size_) {
        pos_ = size_;
        return false;
    }
    const char first = char(data_[pos_]), second = char(data_[pos_ + 1]);
    pos_ += 2;
    TElemAttributes& current = elements_.Current;
    switch (Key(first, second)) {
    // IN's parameters are read and discarded.
    case Key('I', 'N'):
        ReadParams();
        Initialise(true);
        return true;
    case Key('D', 'F'):
        ReadParams();
        Initialise(false);
        return true;
    case Key('B', 'P'):
        Initialise(true);
        ReadParams();
        return true;
    // Setting completed_ makes Run's loop stop before the next step.
    case Key('P', 'G'):
        completed_ = true;
        return true;
    case Key('P', 'A'):
    // The absolute or relative mode persists for later PD and PU pairs.
    case Key('P', 'R'): {
        relative_ = second == 'R';
        MovePairs(ReadParams());
        return true;
    }
    // The pen goes down before the pairs are moved through, so they draw.
    case Key('P', 'D'): {
        const TParams params = ReadParams();
        penDown_ = true;
        MovePairs(params);
        return true;
    }
    // Outside polygon mode the stroke ends here. In polygon mode the polygon keeps growing, but
    // pen-up moves are not recorded in it.
    case Key('P', 'U'): {
        const TParams params = ReadParams();
        if (!polygonMode_)
            FlushPath();
        penDown_ = false;
        MovePairs(params);
        return true;
    }
    case Key('P', 'E'):
        EncodedPolyline();
        return true;
    case Key('A', 'A'):
    case Key('A', 'R'):
        Arc(ReadParams(), second == 'R');
        return true;
    case Key('C', 'I'):
        Circle(ReadParams());
        return true;
    case Key('E', 'A'):
    case Key('E', 'R'):
        Rectangle(ReadParams(), second == 'R', false);
        return true;
    case Key('R', 'A'):
    case Key('R', 'R'):
        Rectangle(ReadParams(), second == 'R', true);
        return true;
    // Mode 0 starts a polygon at the current position; mode 2 leaves polygon mode but keeps its
    // points for a later EP or FP. Mode 1, like any other value, changes nothing.
    case Key('P', 'M'): {
        const int mode = Round(ReadParams().Or(0, 0));
        if (mode == 0) {
            FlushPath();
            polygon_.clear();
            Append(polygon_, Rotate(at_));
            polygonMode_ = true;
        } else if (mode == 2) {
            polygonMode_ = false;
        }
        return true;
    }
    // The polygon is copied, so EP and FP can both use the same one. A polygon needs more than two
    // points, and EP closes the outline if its ends differ.
    case Key('E', 'P'):
    case Key('F', 'P'): {
        ReadParams();
        if (polygon_.size() > 2 && pen_ >= 0) {
            THpNodeList points = polygon_;
            if (first == 'E') {
                if (points.front() != points.back())
                    points.push_back(points.front());
                AddElement(std::make_unique<TPolyline>(std::move(points)));
            } else {
                AddElement(std::make_unique<TPolygon>(std::move(points)));
            }
        }
        return true;
    }
    // Four values set both points, and two move P1 while keeping the P1 to P2 size: P1 (0,0), P2
    // (1000,500) with IP 200,100 gives P2 (1200,600). Three values count as two, and one value
    // changes nothing. Scaling is then recomputed.
    case Key('I', 'P'): {
        const TParams params = ReadParams();
        if (params.Count() >= 4) {
            p1_ = QPoint(Round(params[0]), Round(params[1]));
            p2_ = QPoint(Round(params[2]), Round(params[3]));
        } else if (params.Count() >= 2) {
            const QPoint size = p2_ - p1_;
            p1_ = QPoint(Round(params[0]), Round(params[1]));
            p2_ = QPoint(Round(double(p1_.x()) + size.x()), Round(double(p1_.y()) + size.y()));
        } else if (params.Count() == 0) {
            p1_ = kDefaultP1;
            p2_ = kDefaultP2;
        }
        UpdateScaling();
        return true;
    }
    // A fifth value of 2 with the second and fourth both 1 turns scaling off. Any other set of
    // four or more values is taken as x min, x max, y min, y max.
    case Key('S', 'C'): {
        const TParams params = ReadParams();
        if (params.Count() < 4) {
            scaling_ = false;
        } else if (params.Count() >= 5 && Round(params[4]) == 2 && params[1] == 1 && params[3] == 1) {
            scaling_ = false;
        } else {
            userMinX_ = params[0];
            userMaxX_ = params[1];
            userMinY_ = params[2];
            userMaxY_ = params[3];
            scaling_ = true;
            UpdateScaling();
        }
        return true;
    }
    // Corners pass through scaling and rotation like drawn points; with no values the window is
    // reset. One to three values are ignored.
    case Key('I', 'W'): {
        const TParams params = ReadParams();
        if (params.Count() >= 4) {
            const QPoint a = Rotate(ToPlot(params[0], params[1], false));
            const QPoint b = Rotate(ToPlot(params[2], params[3], false));
            window_ = {a, b};
            AddElement(std::make_unique<TWindow>(a, b));
        } else if (params.Count() == 0) {
            window_.clear();
            AddElement(std::make_unique<TFullWindow>());
        }
        return true;
    }
    // The angle is brought into 0 to 359 (-90 becomes 270), and angles that are not multiples of
    // 90 are ignored. Without an earlier turn for a wide page the angle adds up: 90 and then RO
    // 180 give 270.
    case Key('R', 'O'): {
        int angle = Round(ReadParams().Or(0, 0)) % 360;
        if (angle < 0)
            angle += 360;
        if (angle % 90 == 0)
            rotation_ = widerThanLong_ ? angle : (rotation_ + angle) % 360;
        return true;
    }
    // The first value is the length and the second the width.
    case Key('P', 'S'): {
        const TParams params = ReadParams();
        if (params.Count() >= 2) {
            plotLength_ = params[0];
            plotWidth_ = params[1];
            TurnIfWide(plotWidth_, plotLength_);
        }
        return true;
    }
    // In plain HP-GL, pen 0 ends the plot. Only a PJL LANGUAGE=HPGL2 line sets hpgl2_, and then
    // pen 0 is selected like any other pen.
    case Key('S', 'P'): {
        const TParams params = ReadParams();
        const int pen = Round(params.Or(0, 0));
        if (pen == 0 && !hpgl2_) {
            completed_ = true;
            return true;
        }
        SelectPen(pen);
        return true;
    }
    // Four values give red, green and blue clamped to 0 to 255, one value restores that pen's
    // default colour, and none restores every pen. Two or three values are ignored. Recolouring
    // the pen in use flushes the path so earlier lines keep their colour.
    case Key('P', 'C'): {
        const TParams params = ReadParams();
        const auto recolour = [this](int pen, QRgb colour) {
            if (pen < 0 || pen > 255)
                return;
            pens_[size_t(pen)].Color = colour;
            if (pen == pen_) {
                FlushPath();
                elements_.Current.PenColor = colour;
            }
        };
        if (params.Count() >= 4) {
            recolour(Round(params[0]),
                     qRgb(Clamp(params[1], 0, 255), Clamp(params[2], 0, 255), Clamp(params[3], 0, 255)));
        } else if (params.Count() == 1) {
            recolour(Round(params[0]), DefaultPenColor(Round(params[0])));
        } else if (params.Count() == 0) {
            for (int i = 0; i < 256; ++i)
                recolour(i, DefaultPenColor(i));
        }
        return true;
    }
    // The width is clamped to 0 to 1000 and always becomes the current width. A valid pen number
    // as the second value also stores the width in that pen, so a later SP brings it back.
    case Key('P', 'W'): {
        const TParams params = ReadParams();
        const double width = std::clamp(params.Or(0, kDefaultPenWidth), 0.0, 1000.0);
        FlushPath();
        current.PenWidth = width;
        if (params.Count() >= 2) {
            const int pen = Round(params[1]);
            if (pen >= 0 && pen <= 255)
                pens_[size_t(pen)].Width = width;
        }
        return true;
    }
    // The count is clamped to 0 to 256, where 0 means 256 and no value means 8.
    case Key('N', 'P'): {
        const int count = Clamp(ReadParams().Or(0, 8), 0, 256);
        numberOfPens_ = count == 0 ? 256 : count;
        return true;
    }
    // The sign of the type is ignored, and types above 7 keep the current style. The path is
    // flushed only when the style really changes, so repeated LT commands do not split a stroke.
    case Key('L', 'T'): {
        const TParams params = ReadParams();
        TLineStyle style = current.LineStyle;
        if (params.Count() == 0) {
            style = TLineStyle::Solid;
        } else {
            switch (std::abs(Round(params[0]))) {
            case 0:
                style = TLineStyle::Solid;
                break;
            case 1:
                style = TLineStyle::Dotted;
                break;
            case 2:
            case 3:
                style = TLineStyle::Dashed;
                break;
            case 4:
            case 5:
                style = TLineStyle::DashDot;
                break;
            case 6:
            case 7:
                style = TLineStyle::DashDotDot;
                break;
            default:
                break;
            }
        }
        if (style != current.LineStyle) {
            FlushPath();
            current.LineStyle = style;
        }
        return true;
    }
    // Types 3 and 4 take their angle from the third value, and type 10 takes its level from the
    // second (100 by default). Unknown types leave the fill unchanged.
    case Key('F', 'T'): {
        const TParams params = ReadParams();
        const int type = Round(params.Or(0, 1));
        const int angle = Clamp(params.Or(2, 0), -1'000'000, 1'000'000);
        if (type == 1 || type == 2) {
            current.FillKind = TFillKind::Solid;
        } else if (type == 3 || type == 4) {
            current.FillKind = type == 3 ? TFillKind::Hatch : TFillKind::CrossHatch;
            current.FillParameter = angle;
        } else if (type == 10) {
            current.FillKind = TFillKind::Shading;
            current.FillParameter = Clamp(params.Or(1, 100), -1'000'000, 1'000'000);
        } else if (type == 11) {
            current.FillKind = TFillKind::User;
        }
        return true;
    }
    // Type 21 maps options 1 to 4 to hatching at 0, 90, 45 and 135 degrees, and options 5 and 6 to
    // cross-hatching at 0 and 45; SV21,3 gives hatching at 45. Other types and options change
    // nothing.
    case Key('S', 'V'): {
        const TParams params = ReadParams();
        const int type = Round(params.Or(0, 0));
        const int option = Round(params.Or(1, 0));
        if (type == 0) {
            current.FillKind = TFillKind::Solid;
        } else if (type == 1) {
            current.FillKind = TFillKind::Shading;
            current.FillParameter = Clamp(params.Or(1, 100), -1'000'000, 1'000'000);
        } else if (type == 21 && option >= 1 && option <= 6) {
            static const int angles[6] = {0, 90, 45, 135, 0, 45};
            current.FillKind = option <= 4 ? TFillKind::Hatch : TFillKind::CrossHatch;
            current.FillParameter = angles[option - 1];
        }
        return true;
    }
    // TR with no value turns transparency on.
    case Key('T', 'R'):
        current.Transparent = ReadParams().Or(0, 1) != 0;
        return true;
    case Key('M', 'C'):
        current.Merge = ReadParams().Or(0, 0) != 0;
        return true;
    case Key('D', 'T'):
        Terminator();
        return true;
    case Key('L', 'B'):
        Label();
        return true;
    default:
        if (Listed(kReadAndIgnored, first, second)) {
            ReadParams();
            return true;
        }
        // Not a command of the table: the plot ends here with what was read.
        return Listed(kIgnored, first, second);
    }
}

// The first two values are the centre (relative to the position for AR), the third is the sweep in
// degrees, and any chord value is ignored. The radius is the distance from the current position to
// the centre. A sweep of 450 becomes 90, while exactly 360 stays a full turn. In polygon mode the
// arc becomes points every 5 degrees plus its end, so a 12-degree sweep adds points at 5 and 10
// and then the end. A zero sweep or a radius under half a unit draws nothing, but the position
// still moves to the arc's end.
void TInterpreter::Arc(const TParams& params, bool relative)
{
    if (params.Count() < 3)
        return;
    const QPoint centre = ToPlot(params[0], params[1], relative);
    // A sweep past a whole turn either way is reduced to less than one.
    double sweep = params[2];
    if (std::abs(sweep) > 360)
        sweep = std::fmod(sweep, 360);
    const double dx = double(at_.x()) - centre.x(), dy = double(at_.y()) - centre.y();
    const double radius = std::min(std::hypot(dx, dy), kMaxCoordinate);
    const double start = std::atan2(dy, dx);
    const auto on = [&](double angle) {
        return QPoint(Round(centre.x() + radius * std::cos(angle)), Round(centre.y() + radius * std::sin(angle)));
    };
    const QPoint end = on(start + Radians(sweep));
    if (polygonMode_) {
        if (penDown_ && pen_ >= 0) {
            const double direction = sweep < 0 ? -1 : 1;
            for (double step = 5; step < std::abs(sweep); step += 5)
                MoveTo(on(start + Radians(direction * step)));
            MoveTo(end);
        }
    } else if (penDown_ && pen_ >= 0 && sweep != 0 && radius >= 0.5) {
        FlushPath();
        // The arc runs counter-clockwise from its start, so a clockwise sweep is drawn from its end.
        const QPoint from = Rotate(sweep < 0 ? end : at_), to = Rotate(sweep < 0 ? at_ : end);
        AddElement(std::make_unique<TArc>(Rotate(centre), Round(radius), from, to));
    }
    at_ = end;
}

// Only the x factor scales the radius, and the position does not move. In polygon mode 73 points
// from 0 to 360 degrees are added whether or not the pen is down. Otherwise a circle is drawn with
// the pen up or down, as long as a pen is selected.
void TInterpreter::Circle(const TParams& params)
{
    if (params.Count() < 1)
        return;
    double radius = std::abs(params[0]);
    if (scaling_)
        radius *= std::abs(factorX_);
    radius = std::min(radius, kMaxCoordinate);
    if (polygonMode_) {
        for (int angle = 0; angle <= 360; angle += 5)
            Append(polygon_, Rotate(QPoint(Round(at_.x() + radius * std::cos(Radians(angle))),
                                           Round(at_.y() + radius * std::sin(Radians(angle))))));
    } else if (pen_ >= 0 && radius >= 0.5) {
        // Drawn as a whole turn of an arc, starting at 0 degrees.
        FlushPath();
        const QPoint start = Rotate(QPoint(Round(at_.x() + radius), at_.y()));
        AddElement(std::make_unique<TArc>(Rotate(at_), Round(radius), start, start));
    }
}

// The rectangle spans from the current position to the given corner, and the position stays where
// it was. It is drawn whether the pen is up or down; fill gives a four-corner polygon.
void TInterpreter::Rectangle(const TParams& params, bool relative, bool fill)
{
    if (params.Count() < 2 || pen_ < 0)
        return;
    const QPoint a = at_, c = ToPlot(params[0], params[1], relative);
    THpNodeList corners = {Rotate(a), Rotate(QPoint(c.x(), a.y())), Rotate(c), Rotate(QPoint(a.x(), c.y()))};
    FlushPath();
    if (fill) {
        AddElement(std::make_unique<TPolygon>(std::move(corners)));
    } else {
        // The outline is closed: all four sides are drawn.
        corners.push_back(corners.front());
        AddElement(std::make_unique<TPolyline>(std::move(corners)));
    }
}

// Reads PE data up to and including ';'. ':' makes the next number a pen, '<' or '>' lifts the pen
// for the next pair, '=' makes the next pair absolute, and '7' switches to base 32 for the rest.
// Unrecognised bytes are passed over. Pairs are relative unless marked, and the flags clear after
// each pair. When the command ends, the pen returns to the state it had before, and a pen that is
// up then flushes the path.
void TInterpreter::EncodedPolyline()
{
    const bool wasDown = penDown_;
    bool absolute = false, lift = false, selectPen = false;
    bool haveX = false;
    double x = 0;
    // Base 64: digits 63 to 126, the last digit 191 to 254; base 32: digits 63 to 94, the last 95 to 126.
    int bits = 6, lastBase = 191;
    const auto IsDigit = [&](uint8_t d) { return d >= 63 && d < 63 + (1 << bits); };
    const auto IsLastDigit = [&](uint8_t d) { return d >= lastBase && d < lastBase + (1 << bits); };
    while (pos_ < size_) {
        const uint8_t c = data_[pos_];
        if (c == ';') {
            ++pos_;
            break;
        }
        if (c == ':' || c == '<' || c == '>' || c == '=' || c == '7') {
            ++pos_;
            selectPen = c == ':';
            lift = lift || c == '<' || c == '>';
            absolute = absolute || c == '=';
            if (c == '7') {
                bits = 5;
                lastBase = 95;
            }
            continue;
        }
        if (!IsDigit(c) && !IsLastDigit(c)) {
            ++pos_;
            continue;
        }
        // One number: digits least significant first, the last one marked; the lowest bit of the
        // value is its sign.
        uint64_t value = 0;
        // In base 64, 200 (the number 100, sign bit clear) is the digit 63 + 8 followed by the
        // last digit 191 + 3, since 8 + 3 × 64 = 200. Digits past 60 bits are read but not added,
        // so the shift cannot overflow.
        for (int shift = 0; pos_ < size_ && (IsDigit(data_[pos_]) || IsLastDigit(data_[pos_])); shift += bits) {
            const uint8_t d = data_[pos_++];
            const bool last = IsLastDigit(d);
            if (shift < 60)
                value |= uint64_t(d - (last ? lastBase : 63)) << shift;
            if (last)
                break;
        }
        // The low bit is the sign, so 200 gives 100 and 201 gives -100.
        const double number = value & 1 ? -double(value >> 1) : double(value >> 1);
        if (selectPen) {
            selectPen = false;
            // Pen numbers outside 0 to 17 are read and skipped without changing the pen.
            if (number >= 0 && number <= 17)
                SelectPen(int(number));
            continue;
        }
        if (!haveX) {
            x = number;
            haveX = true;
            continue;
        }
        haveX = false;
        const QPoint target = ToPlot(x, number, !absolute);
        if (lift) {
            if (!polygonMode_)
                FlushPath();
            penDown_ = false;
        } else {
            penDown_ = true;
        }
        MoveTo(target);
        lift = absolute = false;
    }
    penDown_ = wasDown;
    if (!penDown_ && !polygonMode_)
        FlushPath();
}

// Label text is skipped up to and past the terminator. A label with no terminator consumes the
// rest of the data.
void TInterpreter::Label()
{
    const auto* end = static_cast<const uint8_t*>(std::memchr(data_ + pos_, terminator_, size_ - pos_));
    pos_ = end ? size_t(end - data_) + 1 : size_;
}

// "DT;" sets the terminator to 3. Any other byte becomes the terminator, followed by an optional
// ",mode" (ReadParams also takes its ';') or a bare ';'. DT at the end of the data keeps the old
// terminator.
void TInterpreter::Terminator()
{
    if (pos_ >= size_)
        return;
    const uint8_t c = data_[pos_++];
    if (c == ';') {
        terminator_ = 3;
        return;
    }
    terminator_ = c;
    // The mode that may follow (",1") and the closing semicolon.
    if (pos_ < size_ && data_[pos_] == ',')
        ReadParams();
    else if (pos_ < size_ && data_[pos_] == ';')
        ++pos_;
}

// An '@' not starting "@PJL" (any case) is passed over alone. The line up to the newline is
// upper-cased, and '=' is padded so that "KEY=VALUE" and "KEY = VALUE" split alike. "@PJL EOJ"
// ends the plot. Paper sizes are decipoints: PAPERWIDTH=8640 becomes about 12191 plotter units.
// Any LANGUAGE other than HPGL2 clears hpgl2_. The plot is turned only when a size actually
// changed.
bool TInterpreter::Pjl()
{
    if (size_ - pos_ < 4 || Bytes(pos_, 4).toUpper() != "@PJL") {
        ++pos_;
        return true;
    }
    const auto* newline = static_cast<const uint8_t*>(std::memchr(data_ + pos_, '\n', size_ - pos_));
    const size_t end = newline ? size_t(newline - data_) : size_;
    QByteArray line = Bytes(pos_, end - pos_).toUpper();
    pos_ = std::min(end + 1, size_);
    line.replace('=', " = ");
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() >= 2 && words[1] == "EOJ")
        completed_ = true;
    double width = plotWidth_, length = plotLength_;
    for (qsizetype i = 1; i + 1 < words.size(); ++i) {
        if (words[i] != "=")
            continue;
        const QByteArray& key = words[i - 1];
        const QByteArray& value = words[i + 1];
        if (key == "PAPERWIDTH") {
            width = LeadingNumber(value) * kUnitsPerDecipoint;
        } else if (key == "PAPERLENGTH") {
            length = LeadingNumber(value) * kUnitsPerDecipoint;
        } else if (key == "RESOLUTION") {
            const double dpi = LeadingNumber(value);
            if (dpi >= 1 && dpi <= 100'000)
                resolution_ = dpi;
        } else if (key == "LANGUAGE") {
            hpgl2_ = value == "HPGL2";
        }
    }
    if (width != plotWidth_ || length != plotLength_) {
        plotWidth_ = width;
        plotLength_ = length;
        TurnIfWide(plotWidth_, plotLength_);
    }
    return true;
}

// PCL's y axis grows downward, so y is negated. At a resolution_ of 300, one inch of plotter units
// becomes 300 dots.
QPointF TInterpreter::PenToCursor(QPoint p) const
{
    return QPointF(p.x() * resolution_ / kPlotterUnitsPerInch, -p.y() * resolution_ / kPlotterUnitsPerInch);
}

// The inverse of PenToCursor, rounded and clamped like any plot coordinate.
QPoint TInterpreter::CursorToPen(QPointF cursor) const
{
    return QPoint(Round(cursor.x() * kPlotterUnitsPerInch / resolution_),
                  Round(-cursor.y() * kPlotterUnitsPerInch / resolution_));
}

// "%1A" enters PCL with the cursor at the pen position, and "%1B" returns to HP-GL/2 with the pen
// at the cursor. Other numbers only switch modes, and an X letter changes nothing. Any other
// letter ends the plot. Bytes 0x21 to 0x2F start a parameterised sequence with an optional
// lower-case group letter. An escape followed by any other byte consumes only the escape.
bool TInterpreter::Pcl()
{
    ++pos_;  // the escape
    if (pos_ >= size_)
        return true;
    const uint8_t c = data_[pos_];
    if (c == '%') {
        ++pos_;
        // A signed number and a letter: enter PCL (A), enter HP-GL/2 (B), or the universal exit (X).
        size_t start = pos_;
        if (pos_ < size_ && (data_[pos_] == '-' || data_[pos_] == '+'))
            ++pos_;
        while (pos_ < size_ && std::isdigit(data_[pos_]))
            ++pos_;
        const int value = Round(LeadingNumber(Bytes(start, pos_ - start)));
        if (pos_ >= size_)
            return true;
        const uint8_t letter = data_[pos_++];
        if (letter == 'A') {
            pclMode_ = true;
            if (value == 1)
                cursor_ = PenToCursor(at_);
        } else if (letter == 'B') {
            pclMode_ = false;
            if (value == 1)
                at_ = CursorToPen(cursor_);
        } else if (letter != 'X') {
            return false;
        }
        return true;
    }
    if (c == '.') {
        // A plotter's device control: its letter is passed over, its numbers are skipped as data.
        pos_ = std::min(pos_ + 2, size_);
        return true;
    }
    if (c >= 0x21 && c <= 0x2F) {
        ++pos_;
        uint8_t group = 0;
        if (pos_ < size_ && data_[pos_] >= 0x60 && data_[pos_] <= 0x7E)
            group = data_[pos_++];
        return PclGroup(c, group);
    }
    if (c >= 0x30 && c <= 0x7E)
        ++pos_;  // a two-character sequence such as the printer reset
    return true;
}

bool TInterpreter::PclGroup(uint8_t kind, uint8_t group)
{
    while (pos_ < size_) {
        const size_t start = pos_;
        bool sign = false;
        if (data_[pos_] == '+' || data_[pos_] == '-') {
            sign = true;
            ++pos_;
        }
        while (pos_ < size_ && (std::isdigit(data_[pos_]) || data_[pos_] == '.'))
            ++pos_;
        if (pos_ >= size_)
            return true;
        const uint8_t letter = data_[pos_];
        if (letter < 0x40 || letter > 0x7E)
            return true;  // not a parameter: the sequence ends before it
        ++pos_;
        bool ok = false;
        double value = Bytes(start, pos_ - 1 - start).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            value = 0;
        const bool last = letter < 0x60;  // an upper-case letter ends the sequence, a lower-case one continues it
        if (!PclParameter(kind, group, value, sign, char(std::toupper(letter))))
            return false;
        if (last)
            return true;
    }
    return true;
}

// Returning false ends the plot; this happens for letters not handled in the groups c, p, t, r, v
// and b of '*'. In "&a", H moves the cursor by decipoints converted to dots (720 decipoints are
// resolution_ dots), relative when signed. In other sequences only W's data block is skipped.
bool TInterpreter::PclParameter(uint8_t kind, uint8_t group, double value, bool sign, char letter)
{
    const double dots = std::clamp(value, -1e9, 1e9);
    if (kind == '&' && group == 'a') {
        if (letter == 'H') {
            const double x = dots * resolution_ / 720;
            cursor_.setX(sign ? cursor_.x() + x : x);
        }
        return true;
    }
    if (kind != '*' || group == 0 || !std::strchr("cptvrb", group)) {
        // Any other sequence: data that follows it is passed over.
        if (letter == 'W')
            SkipBytes(value);
        return true;
    }
    switch (group) {
    case 'c':
        if (letter == 'X' || letter == 'Y') {
            (letter == 'X' ? frameWidth_ : frameLength_) = dots * kUnitsPerDecipoint;
            TurnIfWide(frameWidth_, frameLength_);
        } else if (letter == 'W') {
            SkipBytes(value);
        } else if (letter != 'G' && letter != 'Q' && letter != 'T') {
            return false;
        }
        return true;
    case 'p':
        if (letter == 'X')
            cursor_.setX(sign ? cursor_.x() + dots : dots);
        else if (letter == 'Y')
            cursor_.setY(sign ? cursor_.y() + dots : dots);
        else if (letter == 'P' && std::lround(dots) == 0)
            savedPens_ = pens_;
        else if (letter == 'P' && std::lround(dots) == 1)
            pens_ = savedPens_;
        else if (letter != 'P')
            return false;
        return true;
    case 't':
        if (letter == 'R') {
            if (dots >= 1 && dots <= 100'000)
                rasterResolution_ = dots;
        } else if (letter != 'H' && letter != 'J' && letter != 'V') {
            return false;
        }
        return true;
    case 'r':
        if (letter == 'A')
            StartRaster(int(std::lround(dots)));
        else if (letter == 'S')
            rasterWidth_ = Clamp(dots, 0, kMaxRowBytes * 8);
        else if (letter == 'T')
            rasterHeight_ = Clamp(dots, 0, 1 << 24);
        else if (letter == 'C')
            EndRaster();
        else if (letter != 'U')
            return false;
        return true;
    case 'v': {
        const int v = Clamp(dots, -1, 1 << 24);
        switch (letter) {
        case 'A':
            red_ = std::clamp(v, 0, 255);
            break;
        case 'B':
            green_ = std::clamp(v, 0, 255);
            break;
        case 'C':
            blue_ = std::clamp(v, 0, 255);
            break;
        case 'I':
            if (v >= 0 && v <= 255) {
                pens_[size_t(v)].Color = qRgb(red_, green_, blue_);
                if (v == pen_)
                    elements_.Current.PenColor = pens_[size_t(v)].Color;
            }
            break;
        case 'S':
            if (v >= 0 && v <= 255)
                SelectPen(v);
            break;
        case 'W': {
            // The first 18 bytes of the configuration are kept and the rest skipped. An empty
            // block becomes one zero byte, because RasterRow accepts rows only while imageConfig_
            // is not empty.
            const size_t count = value > 0 ? size_t(std::min(value, double(size_ - pos_))) : 0;
            imageConfig_ = Bytes(pos_, std::min<size_t>(count, 18));
            if (imageConfig_.isEmpty())
                imageConfig_ = QByteArray(1, '\0');
            pos_ += count;
            break;
        }
        case 'N':
        case 'O':
        case 'T':
            break;
        default:
            return false;
        }
        return true;
    }
    case 'b':
        if (letter == 'M')
            compression_ = Clamp(dots, -1, 1000);
        else if (letter == 'W')
            RasterRow(qint64(std::clamp(value, 0.0, 1e15)));
        else if (letter == 'Y')
            AddRasterRows(QByteArray(), qint64(std::clamp(value, 0.0, 1e9)));
        else if (letter == 'V')
            SkipBytes(value);
        else
            return false;
        return true;
    default:
        return true;
    }
}

// Left values 0 and 3 start the image at x 0, and any other value starts it at the cursor. The top
// is always the cursor's y. Rows and the delta seed start empty.
void TInterpreter::StartRaster(int left)
{
    rasterActive_ = true;
    rasterLeft_ = left == 0 || left == 3 ? 0 : cursor_.x();
    rasterTop_ = cursor_.y();
    rasterRows_.clear();
    seedRow_.clear();
    rasterRowCount_ = 0;
}

// The row's bytes are consumed even when no raster is active or configured. A width of 1000 dots
// limits a row to 125 bytes, and an unknown width allows kMaxRowBytes. Mode 3 applies its changes
// to the previous row. Mode 4 starts with a big-endian width that is used only while the width is
// unknown. Other modes drop the row.
void TInterpreter::RasterRow(qint64 count)
{
    const size_t n = size_t(std::min<qint64>(count, qint64(size_ - pos_)));
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    if (!rasterActive_ || imageConfig_.isEmpty())
        return;
    const int limit = rasterWidth_ > 0 ? (rasterWidth_ + 7) / 8 : kMaxRowBytes;
    QByteArray row;
    switch (compression_) {
    case 0:
        row = QByteArray(reinterpret_cast<const char*>(p), qsizetype(std::min<size_t>(n, size_t(limit))));
        break;
    case 1:
        row = DecodeRunLength(p, n, limit);
        break;
    case 2:
        row = DecodePackBits(p, n, limit);
        break;
    case 3:
        row = DecodeDeltaRow(p, n, seedRow_, limit);
        break;
    case 4:
        if (n < 4)
            return;
        if (rasterWidth_ == 0) {
            const uint32_t width = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            rasterWidth_ = int(std::min<uint32_t>(width, kMaxRowBytes * 8));
        }
        row = QByteArray(reinterpret_cast<const char*>(p + 4), qsizetype(std::min<size_t>(n - 4, size_t(limit))));
        break;
    default:
        return;
    }
    AddRasterRows(row, 1);
}

// Without a width, the first non-empty row sets it: 125 bytes give 1000 dots. The count is cut to
// the rows left under the declared height (or 2^24). Limits are checked before storing, with
// earlier images' pixels counted in imagePixels_. Each copy is cut or zero-padded to the row size,
// and the last one becomes the seed for delta rows.
void TInterpreter::AddRasterRows(const QByteArray& row, qint64 count)
{
    if (!rasterActive_ || count <= 0)
        return;
    if (rasterWidth_ == 0) {
        if (row.isEmpty())
            return;  // blank rows before the width is known: nothing to place them in
        rasterWidth_ = int(row.size()) * 8;
    }
    const qsizetype rowBytes = (rasterWidth_ + 7) / 8;
    const qint64 limit = rasterHeight_ > 0 ? rasterHeight_ : qint64(1) << 24;
    count = std::min(count, limit - rasterRowCount_);
    if (count <= 0)
        return;
    CheckPixelLimit(rasterWidth_, int64_t(rasterRowCount_) + count, QStringLiteral("HGL"));
    if (imagePixels_ + int64_t(rasterWidth_) * (rasterRowCount_ + count) > MaxPixels())
        Fail();
    QByteArray fitted = row.left(rowBytes);
    fitted.resize(rowBytes, '\0');
    for (qint64 i = 0; i < count; ++i)
        rasterRows_.append(fitted);
    rasterRowCount_ += int(count);
    seedRow_ = fitted;
}

// The height is the declared one, or the rows received when none was declared. The image spans its
// dots at the raster resolution (the page resolution if none was set), so 600 dots at 300 dpi are
// one inch on each side of 300 dpi... more exactly, 600 dots at 300 dpi span two inches. Its
// corner comes from the start position in page dots, with y flipped. Afterwards the cursor moves
// down by the image's height in page dots: 150 rows at 150 dpi on a 300 dpi page move it 300 dots.
void TInterpreter::EndRaster()
{
    if (!rasterActive_)
        return;
    rasterActive_ = false;
    const int height = rasterHeight_ > 0 ? rasterHeight_ : rasterRowCount_;
    if (rasterWidth_ <= 0 || height <= 0 || rasterRowCount_ == 0)
        return;
    CheckPixelLimit(rasterWidth_, height, QStringLiteral("HGL"));
    imagePixels_ += int64_t(rasterWidth_) * height;
    if (imagePixels_ > MaxPixels())
        Fail();
    const double rasterDpi = rasterResolution_ > 0 ? rasterResolution_ : resolution_;
    const double perDot = kPlotterUnitsPerInch / resolution_, perRasterDot = kPlotterUnitsPerInch / rasterDpi;
    const double left = rasterLeft_ * perDot, top = -rasterTop_ * perDot;
    const QPoint topLeft(Round(left), Round(top));
    const QPoint bottomRight(Round(left + rasterWidth_ * perRasterDot), Round(top - height * perRasterDot));
    AddElement(std::make_unique<THpImage>(topLeft, bottomRight, rasterWidth_, height, rasterRows_));
    rasterRows_.clear();
    cursor_.setY(cursor_.y() + height * resolution_ / rasterDpi);
}

}  // namespace vantoric::hpgl
