// HP-GL plots: the commands as elements in plotter units (a table of small plots), the PJL and PCL
// wrappers and PCL raster rows, drawing into a rectangle (the view, y up, paper, line types, fills,
// widths, windows), the errors and progress of a load, and a plot written by pstoedit drawn where
// hp2xx draws it.

#include "codecs/Formats.h"
#include "codecs/vector/HpglGraphic.h"
#include "graphics/FormatDescriptor.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QPainter>
#include <QStandardPaths>

#include <cmath>
#include <numbers>
#include <set>

using namespace vantoric;
using namespace vantoric::hpgl;
using namespace vantoric::test;

namespace {

constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kGround = qRgb(60, 70, 80);  // the canvas outside the drawing's rectangle

std::unique_ptr<THPGL2Graphic> Plot(const QByteArray& data)
{
    return LoadGraphic<THPGL2Graphic>(data);
}

// The elements in a line each: a letter for the kind (L polyline, P polygon, A arc, W window, F full
// window, I image), then what differs from black, solid, 0.35 mm and solid fill, then the points.
QString Summary(const TElementList& list)
{
    QStringList out;
    for (size_t i = 0; i < list.Count(); ++i) {
        const TCustomElem& e = list[i];
        const TElemAttributes& a = e.Attributes();
        static const QMap<TElemKind, QString> letters = {{TElemKind::Polyline, "L"}, {TElemKind::Polygon, "P"},
                                                        {TElemKind::Arc, "A"},      {TElemKind::Window, "W"},
                                                        {TElemKind::FullWindow, "F"}, {TElemKind::Image, "I"}};
        QString s = letters.value(e.Kind(), "?");
        if (a.PenColor != kBlack)
            s += u'#' + QString::number(a.PenColor & 0xFFFFFF, 16).rightJustified(6, u'0');
        if (a.LineStyle != TLineStyle::Solid)
            s += u'/' + QString::number(int(a.LineStyle));
        if (e.Kind() == TElemKind::Polygon && a.FillKind != TFillKind::Solid)
            s += QStringLiteral("~%1:%2").arg(int(a.FillKind)).arg(a.FillParameter);
        if (a.PenWidth != 0.35)
            s += u'@' + QString::number(a.PenWidth);
        if (a.Merge)
            s += QStringLiteral("+m");
        if (e.Kind() == TElemKind::Arc) {
            const auto& arc = static_cast<const TArc&>(e);
            s += QStringLiteral(" %1,%2 r%3 %4,%5>%6,%7")
                     .arg(arc.Centre().x()).arg(arc.Centre().y()).arg(arc.Radius())
                     .arg(arc.Start().x()).arg(arc.Start().y()).arg(arc.End().x()).arg(arc.End().y());
        } else {
            for (const QPoint& p : e.Points())
                s += QStringLiteral(" %1,%2").arg(p.x()).arg(p.y());
        }
        out << s;
    }
    return out.join(QStringLiteral(" | "));
}

// A number of an encoded polyline: the sign in the lowest bit, six bits a character (five in base
// 32), the last character marked.
QByteArray Encoded(int v, int base = 64)
{
    uint32_t n = uint32_t(std::abs(v)) * 2 + (v < 0 ? 1 : 0);
    QByteArray out;
    while (n >= uint32_t(base)) {
        out += char(63 + n % base);
        n /= base;
    }
    out += char((base == 64 ? 191 : 95) + n);
    return out;
}

// What Draw shows in rect on a canvas of the ground colour.
QImage Drawn(const THPGL2Graphic& plot, QSize canvasSize, QRect rect)
{
    QImage canvas(canvasSize, QImage::Format_RGB32);
    canvas.fill(kGround);
    QPainter painter(&canvas);
    plot.Draw(painter, rect);
    return canvas;
}

QImage Drawn(const THPGL2Graphic& plot, int size)
{
    return Drawn(plot, QSize(size, size), QRect(0, 0, size, size));
}

// The lengths of the runs of pixels other than paper along row y.
std::vector<int> InkRuns(const QImage& image, int y, QRgb paper = kWhite)
{
    std::vector<int> runs;
    int run = 0;
    for (int x = 0; x <= image.width(); ++x) {
        if (x < image.width() && image.pixel(x, y) != paper) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

int CountPixels(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

}  // namespace

// The commands each plot uses, as the elements they leave.
TEST(HpglCommands, MakeTheirElements)
{
    const QByteArray pe =
        "IN;SP1;PE<=" + Encoded(10) + Encoded(10) + Encoded(90) + Encoded(0) + Encoded(0) + Encoded(90) + ";PU;";
    const QByteArray pe32 = "IN;SP1;PE7:" + Encoded(2, 32) + "<=" + Encoded(10, 32) + Encoded(10, 32) +
                            Encoded(-500, 32) + Encoded(40, 32) + ";";
    const struct {
        const char* name;
        QByteArray plot;
        const char* elements;
    } cases[] = {
        {"one-inch square's two sides", "IN;SP1;PA0,0;PD1016,0,1016,1016;PU;", "L 0,0 1016,0 1016,1016"},
        {"relative moves", "IN;SP1;PU100,100;PR;PD50,0,0,50;PU;", "L 100,100 150,100 150,150"},
        {"user scaling multiplies by (P2 - P1) / (max - min)", "IN;SP1;SC0,10,0,10;PU1,1;PD2,3;PU;",
         "L 4877,3658 9754,10973"},
        {"scaling points moved by IP", "IN;IP0,0,1000,1000;SC0,10,0,10;SP1;PU1,1;PD2,3;PU;", "L 100,100 200,300"},
        {"point-factor scaling of 1 stays off", "IN;SP1;SC0,1,0,1,2;PU1,1;PD2,3;PU;", "L 1,1 2,3"},
        {"rotation 90 maps (x, y) to (-y, x)", "IN;RO90;SP1;PU10,0;PD100,20;PU;", "L 0,10 -20,100"},
        {"rotations add up", "IN;RO90;RO90;SP1;PU10,0;PD100,20;PU;", "L -10,0 -100,-20"},
        {"a plot size wider than long turns by 90", "IN;PS100,200;SP1;PU10,0;PD100,20;PU;", "L 0,10 -20,100"},
        {"edge rectangle, closed", "IN;SP1;PU10,10;EA30,20;", "L 10,10 30,10 30,20 10,20 10,10"},
        {"relative fill rectangle", "IN;SP1;PU10,10;RR20,10;", "P 10,10 30,10 30,20 10,20"},
        {"arc counter-clockwise", "IN;SP1;PU100,0;PD;AA0,0,90;PU;", "A 0,0 r100 100,0>0,100"},
        {"clockwise arc drawn from its end", "IN;SP1;PU100,0;PD;AR-100,0,-90;PU;", "A 0,0 r100 0,-100>100,0"},
        {"sweep above 360 reduced", "IN;SP1;PU100,0;PD;AA0,0,450;PU;", "A 0,0 r100 100,0>0,100"},
        {"arc with the pen up only moves", "IN;SP1;PU100,0;AA0,0,90;PD0,200;PU;", "L 0,100 0,200"},
        {"circle outside polygon mode: a whole turn", "IN;SP1;PU50,50;CI25;", "A 50,50 r25 75,50>75,50"},
        {"arc points every 5 degrees in polygon mode", "IN;SP1;PU100,0;PM0;PD;AA0,0,15;PM2;FP;",
         "P 100,0 100,9 98,17 97,26"},
        {"outline of the polygon buffer, closed", "IN;SP1;PU0,0;PM0;PD100,0,100,100;PM2;EP;",
         "L 0,0 100,0 100,100 0,0"},
        {"two points are no polygon", "IN;SP1;PU0,0;PM0;PD100,0;PM2;FP;EP;PD0,9;PU;", "L 100,0 0,9"},
        {"encoded polyline", pe, "L 10,10 100,10 100,100"},
        {"encoded polyline in base 32, pen chosen by ':'", pe32, "L#ff0000 10,10 -490,50"},
        {"label text read up to the terminator", "IN;SP1;DT*;LBPD9,9*PU0,0;PD10,0;PU;", "L 0,0 10,0"},
        {"pen-down path left open at the end", "IN;SP1;PU0,0;PD10,0", "L 0,0 10,0"},
        {"XX stops the plot", "IN;SP1;PU0,0;PD10,0;PU;XX;PU0,0;PD0,10;PU;", "L 0,0 10,0"},
        {"SP 0 completes the plot", "IN;SP1;PU0,0;PD10,0;PU;SP0;PU0,0;PD0,10;PU;", "L 0,0 10,0"},
        {"PG completes the plot", "IN;SP1;PU0,0;PD10,0;PU;PG;PU0,0;PD0,10;PU;", "L 0,0 10,0"},
        {"a negative pen draws nothing", "IN;SP-1;PU0,0;PD10,0;PU;SP1;PD0,10;PU;", "L 10,0 0,10"},
        {"pens 2 and 3 by default", "IN;SP2;PU0,0;PD10,0;PU;SP3;PD0,10;PU;", "L#ff0000 0,0 10,0 | L#008000 10,0 0,10"},
        {"PC makes pen 1 red", "IN;PC1,255,0,0;SP1;PU0,0;PD10,0;PU;", "L#ff0000 0,0 10,0"},
        {"PC of the pen in use recolours what follows", "IN;SP1;PU0,0;PD10,0;PC1,0,0,255;PD0,10;PU;",
         "L 0,0 10,0 | L#0000ff 10,0 0,10"},
        {"line types", "IN;SP1;LT1;PU0,0;PD1,0;LT2;PD2,0;LT-4;PD3,0;LT7;PD4,0;LT9;PD5,0;LT;PD6,0;PU;",
         "L/1 0,0 1,0 | L/2 1,0 2,0 | L/3 2,0 3,0 | L/4 3,0 4,0 5,0 | L 5,0 6,0"},
        {"pen widths: current, and kept with the pen", "IN;PW0.7,2;SP2;PU0,0;PD1,0;PW1.5;PD2,0;SP1;PD3,0;PU;",
         "L#ff0000@0.7 0,0 1,0 | L#ff0000@1.5 1,0 2,0 | L@1.5 2,0 3,0"},
        {"fill types", "IN;SP1;FT3,5,45;RA10,10;FT4,5,0;RA20,20;FT10,30;RA30,30;FT1;RA40,40;",
         "P~1:45 0,0 10,0 10,10 0,10 | P~2:0 0,0 20,0 20,20 0,20 | P~3:30 0,0 30,0 30,30 0,30 | "
         "P 0,0 40,0 40,40 0,40"},
        {"screened vectors", "IN;SP1;SV21,3;RA10,10;SV21,6;RA20,20;SV1,40;RA30,30;SV;RA40,40;",
         "P~1:45 0,0 10,0 10,10 0,10 | P~2:45 0,0 20,0 20,20 0,20 | P~3:40 0,0 30,0 30,30 0,30 | "
         "P 0,0 40,0 40,40 0,40"},
        {"merge control", "IN;SP1;MC1;RA10,10;MC0;RA20,20;", "P+m 0,0 10,0 10,10 0,10 | P 0,0 20,0 20,20 0,20"},
        {"input window and its removal", "IN;IW0,0,50,50;SP1;PU0,0;PD100,100;PU;IW;",
         "W 0,0 50,50 | L 0,0 100,100 | F"},
        {"ignored commands and their parameters", "IN;CO\"SP0;PG\";SP1;EW5,0,90;LO1;SS;PU0,0;PD10,0;PU;", "L 0,0 10,0"},
        {"PJL and PCL around HP-GL/2, where SP 0 goes on",
         "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE = HPGL2\r\n\x1b" "E\x1b%0BIN;SP1;PU0,0;PD10,0;PU;"
         "SP0;PD0,10;PU;\x1b%0A\x1b" "E\x1b%-12345X@PJL EOJ\r\n",
         "L 0,0 10,0 | L#ffffff 10,0 0,10"},
        {"PJL paper wider than long turns by 90",
         "@PJL SET PAPERLENGTH=100\n@PJL SET PAPERWIDTH=200\nSP1;PU10,0;PD100,20;PU;", "L 0,10 -20,100"},
        {"PJL end of job completes the plot", "IN;SP1;PU0,0;PD10,0;PU;\n@PJL EOJ\nPU0,0;PD0,10;PU;", "L 0,0 10,0"},
        {"PCL data bytes are passed over", "IN;SP1;\x1b&b4WPD99\x1b*c2WXY\x1b(s0p3WAAAPU0,0;PD10,0;PU;", "L 0,0 10,0"},
        {"PCL pen colour by palette", "IN;\x1b*v255a0b0c2I\x1b*v2SPU0,0;PD10,0;PU;", "L#ff0000 0,0 10,0"},
        {"pen position from the PCL cursor", "IN;SP1;\x1b%1A\x1b*p300x-300Y\x1b%1BPD0,0;PU;", "L 1016,1016 0,0"},
        {"a raster row longer than the file", "IN;SP1;PU0,0;PD9,9;PU;\x1b*b99999999999999999999W", "L 0,0 9,9"},
        {"a sweep of many turns", "IN;SP1;PU100,0;PM0;PD;AA0,0,-3610;PM2;FP;", "P 100,0 100,-9 98,-17"},
        {"an unknown PCL mode stops the plot", "IN;SP1;PU0,0;PD10,0;PU;\x1b%0ZPD0,10;PU;", "L 0,0 10,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<THPGL2Graphic> plot;
        ASSERT_NO_THROW(plot = Plot(c.plot));
        EXPECT_EQ(Summary(plot->Elements()), c.elements);
    }
}

TEST(HpglCommands, PolygonModeCircleFillsThroughPenPositionAndCirclePoints)
{
    auto plot = Plot("IN;SP1;PU1000,1000;PM0;CI500;PM2;FP;");
    ASSERT_EQ(plot->Elements().Count(), 1u);
    const TCustomElem& polygon = plot->Elements()[0];
    EXPECT_EQ(polygon.Kind(), TElemKind::Polygon);
    const THpNodeList& points = polygon.Points();
    ASSERT_EQ(points.size(), 1u + 73u);  // the pen position, then 0, 5, ..., 360 degrees
    EXPECT_EQ(points[0], QPoint(1000, 1000));
    for (int i = 0; i <= 72; ++i) {
        const double a = i * 5 * std::numbers::pi / 180;
        const QPoint expected(int(std::lround(1000 + 500 * std::cos(a))), int(std::lround(1000 + 500 * std::sin(a))));
        EXPECT_EQ(points[size_t(i) + 1], expected) << i * 5 << " degrees";
    }
    // Drawn, it is a filled disc: the centre and points inside are ink, the corners of its box paper.
    const QImage image = Drawn(*plot, 101);
    for (QPoint inside : {QPoint(50, 50), QPoint(50, 5), QPoint(95, 50), QPoint(20, 80)})
        EXPECT_EQ(image.pixel(inside), kBlack) << inside.x() << "," << inside.y();
    for (QPoint outside : {QPoint(3, 3), QPoint(97, 3), QPoint(3, 97), QPoint(97, 97)})
        EXPECT_EQ(image.pixel(outside), kWhite) << outside.x() << "," << outside.y();
}

TEST(HpglLoading, RefusesWhatDrawsNothing)
{
    const struct {
        QByteArray data;
        const char* error;
    } cases[] = {
        {"", "File size is zero bytes"},
        {"IN;", "Empty element list"},
        {"IN;SP1;PU0,0;PD;PU;", "Empty element list"},  // a pen that went down without moving
        {"XXIN;SP1;PU0,0;PD10,10;PU;", "Empty element list"},
        {"SP0;SP1;PU0,0;PD10,10;PU;", "Empty element list"},
        // A raster picture without its image data configured keeps none of its rows.
        {"\x1b*r16S\x1b*r0A\x1b*b2W\xff\xff\x1b*rC", "Empty element list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        EXPECT_EQ(LoadGraphicError<THPGL2Graphic>(c.data), c.error);
    }
    THPGL2Graphic plot;
    EXPECT_TRUE(plot.Empty());
    EXPECT_EQ(ErrorOf([&] {
                  QBuffer buffer;
                  buffer.setData("IN;");
                  buffer.open(QIODevice::ReadOnly);
                  plot.LoadFromStream(buffer);
              }),
              "Empty element list");
    EXPECT_TRUE(plot.Empty());
}

TEST(HpglLoading, OneInchSquareIsOneInchAtScreenResolution)
{
    auto plot = Plot("IN;SP1;PA0,0;PD1016,0,1016,1016;PU;");
    EXPECT_TRUE(plot->PlotReady());
    EXPECT_FALSE(plot->Empty());
    EXPECT_EQ(plot->Kind(), TGraphicKind::Vector);
    EXPECT_EQ(plot->Width(), int(std::lround(ScreenPixelsPerInch(true))));
    EXPECT_EQ(plot->Height(), int(std::lround(ScreenPixelsPerInch(false))));
    // Whole inches, rounded: 2.4 by 0.6 inches.
    auto wide = Plot("IN;SP1;PA0,0;PD2438,610;PU;");
    EXPECT_EQ(wide->Width(), int(std::lround(2 * ScreenPixelsPerInch(true))));
    EXPECT_EQ(wide->Height(), int(std::lround(ScreenPixelsPerInch(false))));

    int changes = 0;
    plot->SetOnChange([&](TGraphic&) { ++changes; });
    plot->SetWidth(plot->Width());
    EXPECT_EQ(changes, 0);
    plot->SetWidth(300);
    plot->SetHeight(200);
    EXPECT_EQ(QSize(plot->Width(), plot->Height()), QSize(300, 200));
    EXPECT_EQ(changes, 2);
}

TEST(HpglLoading, ReportsProgressEveryIncrementAndStopsWhenAborted)
{
    QByteArray data = "IN;SP1;";
    for (int i = 0; i < 400; ++i)
        data += QStringLiteral("PU%1,0;PD%1,100;").arg(i * 10).toLatin1();
    data += "PU;";

    THPGL2Graphic plot;
    ProgressLog log;
    log.Attach(plot);
    plot.SetIncrement(25);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    plot.LoadFromStream(buffer);
    EXPECT_TRUE(log.Complete());
    EXPECT_EQ(log.events, QStringList({"0:0", "1:25", "1:50", "1:75", "1:100", "2:100"}));
    EXPECT_EQ(plot.DataDone(), data.size());
    EXPECT_EQ(plot.Elements().Count(), 400u);

    // Aborted from a progress report: the load stops and leaves no elements, without an error.
    THPGL2Graphic aborted;
    aborted.SetIncrement(0);  // becomes 10
    QStringList seen;
    aborted.SetOnProgress([&](TGraphic&, ProgressStage stage, int percent, const QRect&) {
        seen << QString::number(percent);
        if (stage == ProgressStage::Running && percent >= 30)
            aborted.SetAborted(true);
    });
    buffer.seek(0);
    EXPECT_NO_THROW(aborted.LoadFromStream(buffer));
    EXPECT_EQ(seen, QStringList({"0", "10", "20", "30", "100"}));
    EXPECT_EQ(aborted.Increment(), 10);
    EXPECT_TRUE(aborted.Aborted());
    EXPECT_TRUE(aborted.Empty());
    EXPECT_LT(aborted.DataDone(), data.size() / 2);
}

// The view is the rectangle less its right column and bottom row; the plot's lower-left corner sits at
// its lower-left corner, y points up, and both axes share the smaller scale.
TEST(HpglDrawing, FitsThePlotIntoTheViewFromItsLowerLeftCorner)
{
    auto square = Plot("IN;SP1;PA0,0;PD1016,0,1016,1016;PU;");
    const QImage image = Drawn(*square, QSize(120, 120), QRect(5, 7, 101, 101));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool inside = x >= 5 && x <= 105 && y >= 7 && y <= 107;
            const bool line = inside && (y == 107 || x == 105);
            ASSERT_EQ(image.pixel(x, y), !inside ? kGround : line ? kBlack : kWhite) << x << "," << y;
        }

    // Twice as wide as high into a square: the lower half, from the left edge.
    auto wide = Plot("IN;SP1;PA0,0;PD2032,0,2032,1016,0,1016,0,0;PU;");
    const QImage shown = Drawn(*wide, 201);
    EXPECT_EQ(InkRuns(shown, 200), std::vector<int>{201});
    EXPECT_EQ(InkRuns(shown, 100), std::vector<int>{201});
    EXPECT_EQ(InkRuns(shown, 150), std::vector<int>({1, 1}));
    EXPECT_EQ(InkRuns(shown, 99), std::vector<int>{});
    EXPECT_EQ(shown.pixel(0, 150), kBlack);
    EXPECT_EQ(shown.pixel(200, 150), kBlack);
}

TEST(HpglDrawing, PaperLineTypesColoursAndWidths)
{
    // Three horizontal lines, dotted at the bottom, dashed in the middle, solid on top, and a red
    // vertical one in pen 1 recoloured.
    auto plot = Plot("IN;SP1;LT1;PU0,0;PD1000,0;PU;LT2;PU0,500;PD1000,500;PU;LT;PU0,1000;PD1000,1000;PU;"
                     "PC2,255,0,0;SP2;PU500,100;PD500,400;PU;");
    plot->SetPaperColor(qRgb(255, 255, 200));
    EXPECT_EQ(plot->Elements().BackgroundColor, qRgb(255, 255, 200));
    const QRgb paper = qRgb(255, 255, 200);
    QImage image = Drawn(*plot, 201);
    const std::vector<int> dotted = InkRuns(image, 200, paper), dashed = InkRuns(image, 100, paper);
    EXPECT_EQ(InkRuns(image, 0, paper), std::vector<int>{201});
    EXPECT_GT(dotted.size(), 40u);
    EXPECT_LE(*std::max_element(dotted.begin(), dotted.end()), 2);
    EXPECT_GT(dashed.size(), 10u);
    EXPECT_GE(*std::min_element(dashed.begin(), dashed.end() - 1), 3);
    EXPECT_LT(dashed.size(), dotted.size());
    EXPECT_EQ(image.pixel(100, 150), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(50, 50), paper);

    // The conversion's background fill takes the place of the paper colour.
    plot->FillBackground = true;
    plot->BackgroundColor = qRgb(0, 0, 90);
    image = Drawn(*plot, 201);
    EXPECT_EQ(image.pixel(50, 50), qRgb(0, 0, 90));
    plot->FillBackground = false;

    // LineWidth widens every line; RealWidth draws each pen's width in millimetres at the plot's scale
    // (40 plotter units a millimetre).
    plot->SetLineWidth(5);
    EXPECT_EQ(Drawn(*plot, 201).pixel(100, 150), qRgb(255, 0, 0));
    EXPECT_EQ(InkRuns(Drawn(*plot, 201), 150, paper), std::vector<int>{5});
    plot->SetLineWidth(40);
    EXPECT_EQ(plot->LineWidth(), 10);
    plot->SetLineWidth(1);

    auto pens = Plot("IN;SP1;PW2;PU0,0;PD0,4000;PU;PW0.5;PU2000,0;PD2000,4000;PU;");
    pens->SetRealWidth(true);
    for (const int side : {1001, 2001}) {
        QImage canvas(side, side, QImage::Format_RGB32);
        canvas.fill(kGround);
        {
            QPainter painter(&canvas);
            pens->Draw(painter, canvas.rect());  // the scale is side / 4000 pixels per plotter unit
        }
        const double scale = (side - 1) / 4000.0;
        const std::vector<int> widths = InkRuns(canvas, side / 2);
        ASSERT_EQ(widths.size(), 2u);
        EXPECT_NEAR(widths[0], 2 * 40 * scale / 2 + 1, 1) << side;  // half of the first line lies left of the view
        EXPECT_NEAR(widths[1], 0.5 * 40 * scale, 1) << side;
    }
}

TEST(HpglDrawing, FillsShadingsHatchesAndMergedPolygons)
{
    // Shading at 20 % lightens red by 204 on each channel, up to 255; a horizontal hatch leaves paper
    // between its lines.
    auto plot = Plot("IN;SP2;FT10,20;PU0,0;RA100,100;SP1;FT3,8,0;PU100,0;RA200,100;");
    const QImage image = Drawn(*plot, 201);
    EXPECT_EQ(image.pixel(50, 150), qRgb(255, 204, 204));
    std::set<QRgb> column;
    for (int y = 110; y < 190; ++y) {
        column.insert(image.pixel(150, y));
        EXPECT_EQ(image.pixel(150, y), image.pixel(170, y)) << y;  // horizontal lines
    }
    EXPECT_EQ(column, std::set<QRgb>({kBlack, kWhite}));

    // A white polygon over a black line hides it, unless merge control leaves the paper colour out.
    const QByteArray line = "IN;SP1;PU0,50;PD100,50;PU;PC1,255,255,255;PU0,0;";
    EXPECT_EQ(Drawn(*Plot(line + "RA100,100;"), 101).pixel(50, 50), kWhite);
    EXPECT_EQ(Drawn(*Plot(line + "MC1;RA100,100;"), 101).pixel(50, 50), kBlack);
}

TEST(HpglDrawing, InputWindowClipsWhatFollowsUntilRemoved)
{
    auto plot = Plot("IN;SP1;IW0,0,500,1000;PU0,0;PD1000,0;PU;IW;PU0,1000;PD1000,1000;PU;");
    const QImage image = Drawn(*plot, 101);
    EXPECT_EQ(InkRuns(image, 100), std::vector<int>{51});
    EXPECT_EQ(InkRuns(image, 0), std::vector<int>{101});

    // A canvas that was clipped before keeps its clip through the windows.
    QImage canvas(101, 101, QImage::Format_RGB32);
    canvas.fill(kGround);
    {
        QPainter painter(&canvas);
        painter.setClipRect(QRect(0, 0, 31, 101));
        plot->Draw(painter, canvas.rect());
        EXPECT_EQ(painter.clipBoundingRect().toRect(), QRect(0, 0, 31, 101));
    }
    EXPECT_EQ(InkRuns(canvas, 0, kGround), std::vector<int>{31});
    EXPECT_EQ(canvas.pixel(40, 50), kGround);
}

TEST(HpglDrawing, DrawsNothingForAFlatPlotOrWhenAborted)
{
    auto flat = Plot("IN;SP1;PU0,0;PD1000,0;PU;");
    EXPECT_EQ(flat->Elements().Count(), 1u);
    EXPECT_EQ(flat->Height(), 0);
    const QImage image = Drawn(*flat, 50);
    EXPECT_EQ(CountPixels(image, kWhite), 50 * 50);

    auto plot = Plot("IN;SP1;PU0,0;PD1000,1000;PU;");
    plot->SetAborted(true);
    EXPECT_EQ(CountPixels(Drawn(*plot, 50), kWhite), 50 * 50);
    plot->SetAborted(false);
    EXPECT_EQ(CountPixels(Drawn(*plot, 50), kBlack), 50);
    // An empty rectangle draws nothing at all.
    EXPECT_EQ(CountPixels(Drawn(*plot, QSize(10, 10), QRect(2, 2, 0, 5)), kGround), 100);
}

// PCL raster pictures: the rows of every compression mode, placed at the cursor, combined with what
// is below by AND.
TEST(HpglRaster, DecodesEachCompressionAndAndsThePictureOntoThePlot)
{
    const struct {
        QByteArray pcl;
        uint16_t row;  // 16 dots, the leftmost in the high bit
    } rows[] = {
        {QByteArray("\x1b*b0m2W\xf0\x0f", 9), 0xF00F},             // unencoded
        {QByteArray("\x1b*b1m4W\x00\x81\x00\x01", 11), 0x8101},     // runs of (count - 1, byte)
        {QByteArray("\x1b*b2m3W\xff\xaa\x80", 10), 0xAAAA},         // packed bits: a repeat, then a no-op
        {QByteArray("\x1b*b2m3W\x01\x12\x34", 10), 0x1234},         // packed bits: a literal run
        {QByteArray("\x1b*b3m2W\x01\xff", 9), 0x12FF},              // delta of the row before: byte 1 replaced
        {QByteArray("\x1b*b4m6W\x00\x00\x00\x10\xc3\x3c", 13), 0xC33C},  // width, then unencoded
        {QByteArray("\x1b*b1Y", 5), 0x0000},                        // a skipped row
    };
    // A red line under the picture's second row; the picture at the cursor (0, 0), 4 plotter units a dot.
    QByteArray data = "IN;SP2;PU0,-6;PD64,-6;PU;\x1b%0A\x1b*t254R\x1b*v6W";
    data += QByteArray("\x00\x01\x01\x08\x08\x08", 6);
    data += "\x1b*r16S\x1b*r1A";
    for (const auto& r : rows)
        data += r.pcl;
    data += "\x1b*rC\x1b%0B";
    auto plot = Plot(data);
    ASSERT_EQ(plot->Elements().Count(), 2u);
    const auto& picture = static_cast<const THpImage&>(plot->Elements()[1]);
    ASSERT_EQ(picture.Kind(), TElemKind::Image);
    ASSERT_EQ(picture.PixelWidth(), 16);
    ASSERT_EQ(picture.PixelHeight(), int(std::size(rows)));
    EXPECT_EQ(Summary(plot->Elements()), "L#ff0000 0,-6 64,-6 | I#ff0000 0,0 64,-28");
    for (int y = 0; y < picture.PixelHeight(); ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(picture.Ink(x, y), (rows[y].row >> (15 - x) & 1) != 0) << "row " << y << " dot " << x;

    // One plotter unit a pixel: each dot is 4 x 4 pixels from the top left; ink is black, and paper
    // leaves the red line below it.
    const QImage image = Drawn(*plot, QSize(65, 29), QRect(0, 0, 65, 29));
    for (int y = 0; y < picture.PixelHeight(); ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb below = y == 1 ? qRgb(255, 0, 0) : kWhite;
            EXPECT_EQ(image.pixel(4 * x + 2, 4 * y + 2), picture.Ink(x, y) ? kBlack : below) << x << "," << y;
        }
}

TEST(HpglFormat, FiveExtensionsReadPlots)
{
    for (const char* extension : {"HGL", "PLT", "HG", "HPG", "PLO"}) {
        const FormatDescriptor* format = FormatOfExtension(QLatin1String(extension));
        ASSERT_TRUE(format) << extension;
        EXPECT_EQ(format, &HpglFormat());
        EXPECT_EQ(&format->readerClass, &THPGL2Graphic::StaticClass());
    }
    EXPECT_STREQ(HpglFormat().classDescription, "HPGL Graphic");
    EXPECT_FALSE(HpglFormat().inContainer);
    EXPECT_FALSE(HpglFormat().writer.has_value());

    // A file read from where the stream stands.
    const QString path = CodecDir(QStringLiteral("hpgl")) + QStringLiteral("/square.plt");
    WriteFile(path, "IN;SP1;PA0,0;PD1016,0,1016,1016;PU;");
    THPGL2Graphic plot;
    plot.LoadFromFile(path);
    EXPECT_EQ(plot.FileName(), path);
    EXPECT_EQ(plot.Elements().Count(), 1u);
    QBuffer buffer;
    buffer.setData("XX;IN;SP1;PU0,0;PD5,5;PU;");  // "XX" would end the plot at once
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(3);
    plot.LoadFromStream(buffer);
    EXPECT_EQ(Summary(plot.Elements()), "L 0,0 5,5");
}

// A plot that pstoedit writes from PostScript (a stroked rectangle twice as wide as high, a diagonal,
// a circle and a filled triangle) lands where hp2xx draws it: both rasters are brought to the box of
// hp2xx's ink, and every drawn pixel of each has one of the other within two pixels.
TEST(HpglSecondOpinion, PstoeditPlotLandsWhereHp2xxDrawsIt)
{
    for (const char* tool : {"pstoedit", "hp2xx"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (Debian: pstoedit, hp2xx)";
    const QString dir = CodecDir(QStringLiteral("hpgl-second-opinion"));
    WriteFile(dir + QStringLiteral("/shapes.ps"),
              "%!PS\n0 setlinewidth\n"
              "newpath 20 20 moveto 220 20 lineto 220 120 lineto 20 120 lineto closepath stroke\n"
              "newpath 20 20 moveto 220 120 lineto stroke\n"
              "newpath 170 70 30 0 360 arc closepath stroke\n"
              "newpath 40 100 moveto 100 100 lineto 70 40 lineto closepath fill\n"
              "showpage\n");
    const QString plt = dir + QStringLiteral("/shapes.plt"), pbm = dir + QStringLiteral("/shapes.pbm");
    RunTool(QStringLiteral("pstoedit"), {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("hpgl"),
                                         dir + QStringLiteral("/shapes.ps"), plt});
    // hp2xx fits the plot into 200 x 200 mm at 75 dots per inch, with a margin of its own.
    RunTool(QStringLiteral("hp2xx"),
            {QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("pbm"), QStringLiteral("-f"), pbm, plt});
    const QImage reference = QImage(pbm).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reference.isNull());
    QRect box;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            if (reference.pixel(x, y) == kBlack)
                box |= QRect(x, y, 1, 1);
    ASSERT_GT(box.width(), 300);
    EXPECT_NEAR(double(box.width()) / box.height(), 2.0, 0.03);

    auto plot = LoadGraphicFile<THPGL2Graphic>(plt);
    const QImage ours = Drawn(*plot, reference.size(), box);
    const auto within = [](const QImage& image, QPoint p, int reach) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                if (image.rect().contains(q) && image.pixel(q) == kBlack)
                    return true;
            }
        return false;
    };
    int inkOurs = 0, inkTheirs = 0, strayOurs = 0, strayTheirs = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            if (ours.pixel(x, y) == kBlack) {
                ++inkOurs;
                strayOurs += !within(reference, QPoint(x, y), 2);
            }
            if (reference.pixel(x, y) == kBlack) {
                ++inkTheirs;
                strayTheirs += !within(ours, QPoint(x, y), 2);
            }
        }
    EXPECT_GT(inkOurs, 1500);
    EXPECT_EQ(strayOurs, 0) << "of " << inkOurs << " pixels we drew";
    EXPECT_EQ(strayTheirs, 0) << "of " << inkTheirs << " pixels hp2xx drew";
}
