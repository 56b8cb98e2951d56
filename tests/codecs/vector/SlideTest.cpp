// AutoCAD slides built here from bytes: the header checks and their messages, the records and what
// ends them, the size and its scaling, the mapping into a rectangle with halves rounded to even, the
// relative records, colours, filled polygons, the background switch, assignment, and the writer
// giving back the bytes it read.

#include "codecs/vector/SlideGraphic.h"
#include "codecs/Formats.h"
#include "codecs/TxtGraphic.h"
#include "graphics/Drawing.h"
#include "graphics/FormatDescriptor.h"
#include "graphics/PictureEx.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <initializer_list>
#include <set>
#include <utility>

using namespace vantoric;
using namespace vantoric::test;

namespace {

void Word(QByteArray& out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// A level 2 header with the given high dots; the test number is hex 1234 stored little-endian.
QByteArray Header(int highX, int highY)
{
    QByteArray h("AutoCAD Slide\r\n\x1a", 17);
    h.append(char(0x56));  // type indicator
    h.append(char(2));     // level
    Word(h, highX);
    Word(h, highY);
    h.append("\x80\x96\x98\x00", 4);  // aspect ratio 1.0 x 10,000,000
    Word(h, 2);                       // hardware fill
    Word(h, 0x1234);
    return h;
}

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v & 0xFF));
    return out;
}

QByteArray Vec(int fromX, int fromY, int toX, int toY)
{
    QByteArray r;
    Word(r, fromX), Word(r, fromY), Word(r, toX), Word(r, toY);
    return r;
}
QByteArray Offset(int dx0, int dy0, int dx1, int dy1)
{
    return Bytes({dx0, 251, dy0, dx1, dy1});
}
QByteArray Common(int dx, int dy)
{
    return Bytes({dx, 254, dy});
}
QByteArray Fill(int x, int y)
{
    QByteArray r = Bytes({0, 253});
    Word(r, x), Word(r, y);
    return r;
}
QByteArray Colour(int n)
{
    return Bytes({n, 255});
}
QByteArray End()
{
    return Bytes({0, 252});
}

// What the slide draws into rect on a white canvas of the given size, with the canvas's pen black.
QImage Drawn(const Tslide& slide, QSize size, QRect rect)
{
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    slide.Draw(painter, rect);
    painter.end();
    return canvas;
}

// A white canvas with the given pixels set to colour.
QImage Expected(QSize size, const std::set<std::pair<int, int>>& pixels, QRgb colour = qRgb(0, 0, 0))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (const auto& [x, y] : pixels)
        image.setPixel(x, y, colour);
    return image;
}

// The pixels of a horizontal or vertical run, both ends included.
void AddRun(std::set<std::pair<int, int>>& pixels, int x0, int y0, int x1, int y1)
{
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            pixels.insert({x, y});
}

}  // namespace

TEST(Slide, RefusesHeadersWithTheirMessages)
{
    const QByteArray good = Header(639, 349) + Vec(0, 0, 10, 10) + End();
    const auto with = [&](int offset, QByteArray bytes) { return QByteArray(good).replace(offset, bytes.size(), bytes); };
    struct Case {
        const char* name;
        QByteArray data;
        const char* message;  // "" when it loads
    };
    const Case cases[] = {
        {"14th byte not 13", with(13, "\x0c"), "Invalid slide file"},
        {"Ctrl-Z missing", with(15, "\x1b"), "Invalid slide file"},
        {"name in lower case", with(0, "autocad"), "Invalid slide file"},
        {"level 1", with(18, "\x01"), "unsupported level 1 slide"},
        {"test number stored as 12 34", with(29, "\x12\x34"), "SLD file not from an Intel-based machine"},
        {"only the signature", good.left(17), "SLD file not from an Intel-based machine"},
        {"nothing", {}, "Invalid slide file"},
        {"record of high byte 128", Header(9, 9) + QByteArray("\x00\x80", 2) + End(), "Invalid slide file"},
        {"record of high byte 250", Header(9, 9) + Vec(1, 1, 2, 2) + QByteArray("\x00\xfa", 2), "Invalid slide file"},
        {"level 0 and another type indicator", with(17, QByteArray("\x41\x00", 2)), ""},
        {"level 3", with(18, "\x03"), ""},
        {"header only", Header(9, 9), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadGraphicError<Tslide>(c.data), QLatin1String(c.message)) << c.name;
}

TEST(Slide, KeepsRecordsUpToTheEndOfFileRecord)
{
    const QByteArray body = Vec(1, 2, 3, 4) + Offset(1, -1, 2, -2) + Common(-1, 5) + Colour(30) + Fill(7, -1) + End();
    struct Case {
        const char* name;
        QByteArray tail;  // after the body
        int records;
    };
    const Case cases[] = {
        {"nothing after the end record", {}, 6},
        {"anything after the end record is ignored", QByteArray("\x00\xc8junk", 6) + Vec(9, 9, 9, 9), 6},
    };
    for (const Case& c : cases) {
        auto slide = LoadGraphic<Tslide>(Header(99, 49) + body + c.tail);
        ASSERT_EQ(slide->Records().size(), size_t(c.records)) << c.name;
        EXPECT_EQ(slide->Records()[2].kind, TSlideRecordKind::CommonEndpoint);
        EXPECT_EQ(slide->Records()[5].kind, TSlideRecordKind::EndOfFile);
    }
    // Without an end record the records run to the end of the file; a record cut short is left out.
    for (int cut = 1; cut < 8; ++cut) {
        auto slide = LoadGraphic<Tslide>(Header(99, 49) + Colour(1) + Vec(5, 6, 7, 8).left(cut));
        ASSERT_EQ(slide->Records().size(), 1u) << cut;
        EXPECT_EQ(slide->Records()[0].kind, TSlideRecordKind::NewColour);
    }
    const auto kinds = LoadGraphic<Tslide>(Header(99, 49) + body)->Records();
    const TSlideRecordKind expected[] = {TSlideRecordKind::Vector,   TSlideRecordKind::OffsetVector,
                                         TSlideRecordKind::CommonEndpoint, TSlideRecordKind::NewColour,
                                         TSlideRecordKind::SolidFill, TSlideRecordKind::EndOfFile};
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(kinds[i].kind, expected[i]) << i;
}

TEST(Slide, SizeIsTheExtentTimesTheScale)
{
    auto slide = LoadGraphic<Tslide>(Header(639, 349) + End());
    EXPECT_FALSE(slide->Empty());
    EXPECT_EQ(slide->Kind(), TGraphicKind::Vector);
    EXPECT_EQ(QSize(slide->Width(), slide->Height()), QSize(640, 350));
    int changes = 0;
    slide->SetOnChange([&](TGraphic&) { ++changes; });
    slide->SetWidth(320);
    EXPECT_EQ(QSize(slide->Width(), slide->Height()), QSize(320, 175));
    slide->SetHeight(700);
    EXPECT_EQ(QSize(slide->Width(), slide->Height()), QSize(1280, 700));
    EXPECT_EQ(changes, 2);

    // The scale survives a load.
    QBuffer again;
    again.setData(Header(99, 9) + End());
    again.open(QIODevice::ReadOnly);
    slide->LoadFromStream(again);
    EXPECT_EQ(QSize(slide->Width(), slide->Height()), QSize(200, 20));

    // Halves round to even, and each side stops at 32767.
    struct Case {
        int highX, highY, width;
        QSize expected;
    };
    const Case cases[] = {
        {1, 0, 5, {5, 2}},       // the height is 1 x 2.5
        {1, 0, 3, {3, 2}},       // 1 x 1.5
        {1, 0, 1, {1, 0}},       // 1 x 0.5
        {65535, 9, 65536, {32767, 10}},
        {9, 65535, 10, {10, 32767}},
    };
    for (const Case& c : cases) {
        auto s = LoadGraphic<Tslide>(Header(c.highX, c.highY) + End());
        s->SetWidth(c.width);
        EXPECT_EQ(QSize(s->Width(), s->Height()), c.expected) << c.highX << " " << c.highY << " " << c.width;
    }
}

TEST(Slide, VectorRunsUpwardsWithBothEndPixelsSet)
{
    // From (0, 0) to (639, 349) in (0, 0, 640, 350): from (0, 350) to (639, 1). The canvas is one
    // pixel larger each way so that the row 350 shows.
    auto slide = LoadGraphic<Tslide>(Header(639, 349) + Vec(0, 0, 639, 349) + End());
    const QImage image = Drawn(*slide, {641, 352}, {0, 0, 640, 350});
    const QRgb black = qRgb(0, 0, 0);
    EXPECT_EQ(image.pixel(0, 350), black);
    EXPECT_EQ(image.pixel(639, 1), black);
    EXPECT_NE(image.pixel(639, 0), black);
    EXPECT_NE(image.pixel(640, 0), black);
    EXPECT_NE(image.pixel(0, 351), black);
    // One unbroken line: every column holds a pixel of it, and nothing else is drawn.
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        int inColumn = 0;
        for (int y = 0; y < image.height(); ++y)
            inColumn += image.pixel(x, y) == black;
        EXPECT_EQ(inColumn > 0, x < 640) << x;
        count += inColumn;
    }
    EXPECT_LE(count, 640 + 350);
}

TEST(Slide, MapsPointsRoundingHalvesToEven)
{
    // An 8 x 8 slide into a 4 x 4 rectangle at (10, 20): every coordinate is halved, so the odd ones
    // fall on halves. A zero-length vector sets the one pixel of its point.
    struct Case {
        int x, y;
        QPoint pixel;
    };
    const Case cases[] = {
        {1, 1, {10, 24}},  // 0.5 rounds down to 0
        {3, 3, {12, 22}},  // 1.5 rounds up to 2
        {5, 7, {12, 20}},  // 2.5 to 2, 3.5 to 4
        {7, 5, {14, 22}},
        {2, 6, {11, 21}},
    };
    for (const Case& c : cases) {
        auto slide = LoadGraphic<Tslide>(Header(7, 7) + Vec(c.x, c.y, c.x, c.y) + End());
        EXPECT_TRUE(SamePixels(Expected({32, 32}, {{c.pixel.x(), c.pixel.y()}}), Drawn(*slide, {32, 32}, {10, 20, 4, 4})))
            << c.x << " " << c.y;
    }
}

TEST(Slide, RelativeRecordsMoveFromTheLastPoint)
{
    // 32 x 32 into 32 x 32: slide (x, y) is pixel (x, 32 - y).
    const QByteArray records = Vec(4, 4, 12, 4)       // last point (4, 4), the from point
                               + Common(-1, 0)        // to (3, 4): dx -1 is the byte 255
                               + Common(0, 6)         // to (3, 10), now the last point
                               + Offset(2, 0, 2, -3)  // (5, 10) to (5, 7); the last point becomes (5, 10)
                               + Common(4, 0)         // (5, 10) to (9, 10)
                               + End();
    auto slide = LoadGraphic<Tslide>(Header(31, 31) + records);
    std::set<std::pair<int, int>> pixels;
    AddRun(pixels, 4, 28, 12, 28);
    AddRun(pixels, 3, 28, 4, 28);
    AddRun(pixels, 3, 28, 3, 22);
    AddRun(pixels, 5, 22, 5, 25);
    AddRun(pixels, 5, 22, 9, 22);
    EXPECT_TRUE(SamePixels(Expected({32, 32}, pixels), Drawn(*slide, {32, 32}, {0, 0, 32, 32})));
}

TEST(Slide, ColourNumbers)
{
    struct Case {
        int number;
        QRgb rgb;
    };
    const Case cases[] = {
        {0, qRgb(0, 0, 0)},        {1, qRgb(255, 0, 0)},       {4, qRgb(0, 255, 255)},     {6, qRgb(255, 0, 255)},
        {7, qRgb(0, 0, 0)},        {8, qRgb(132, 132, 132)},   {9, qRgb(186, 186, 186)},   {250, qRgb(0, 0, 0)},
        {251, qRgb(41, 41, 41)},   {253, qRgb(132, 132, 132)}, {254, qRgb(188, 188, 188)}, {255, qRgb(173, 173, 173)},
        {30, qRgb(255, 127, 0)},   {51, qRgb(255, 255, 129)},  {12, qRgb(178, 0, 0)},
        {10, qRgb(255, 0, 0)},     {40, qRgb(255, 191, 0)},    {50, qRgb(255, 255, 0)},    // along the first hues
        {210, qRgb(255, 0, 255)},  {220, qRgb(255, 0, 191)},   // the last hues run from magenta back to red
        {249, qRgb(60, 30, 37)},   // lightened (odd), then darkened four times
    };
    for (const Case& c : cases)
        EXPECT_EQ(SlideColour(c.number), c.rgb) << c.number;
}

TEST(Slide, LinesTakeTheCanvasPenUntilTheFirstColour)
{
    // Three vertical lines: the canvas's pen colour, then colour 255, then colour 7.
    auto slide = LoadGraphic<Tslide>(Header(15, 15) + Vec(2, 2, 2, 12) + Colour(255) + Vec(6, 2, 6, 12) + Colour(7) +
                                     Vec(10, 2, 10, 12) + End());
    QImage canvas(16, 16, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    const QPen pen(QColor(0, 128, 0), 3, Qt::DashLine);
    const QBrush brush(QColor(200, 200, 0), Qt::Dense4Pattern);
    painter.setPen(pen);
    painter.setBrush(brush);
    slide->Draw(painter, canvas.rect());
    // The canvas keeps its pen and brush.
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush(), brush);
    painter.end();
    std::set<std::pair<int, int>> green, grey, black;
    AddRun(green, 2, 4, 2, 14);
    AddRun(grey, 6, 4, 6, 14);
    AddRun(black, 10, 4, 10, 14);
    QImage expected = Expected({16, 16}, green, qRgb(0, 128, 0));
    for (const auto& [x, y] : grey)
        expected.setPixel(x, y, qRgb(173, 173, 173));
    for (const auto& [x, y] : black)
        expected.setPixel(x, y, qRgb(0, 0, 0));
    EXPECT_TRUE(SamePixels(expected, canvas));
}

TEST(Slide, SolidFillRecordsDrawClosedPolygons)
{
    // The opening record's point is not a vertex; the vertices follow; a negative Y closes. The square
    // (4, 4) to (20, 20) is pixels (4, 12) to (20, 28), filled and outlined in colour 3.
    const QByteArray square = Fill(0, 31) + Fill(4, 4) + Fill(20, 4) + Fill(20, 20) + Fill(4, 20) + Fill(0, -1);
    std::set<std::pair<int, int>> pixels;
    AddRun(pixels, 4, 12, 20, 28);
    const QImage green = Expected({32, 32}, pixels, qRgb(0, 255, 0));
    struct Case {
        const char* name;
        QByteArray records;
        QImage expected;
    };
    const Case cases[] = {
        {"one polygon", Colour(3) + square + End(), green},
        {"a second polygon opens anew after the first closed", Colour(3) + square + Fill(31, 31) + Fill(0, 31) + End(),
         green},
        {"open at the end: not drawn", Colour(3) + square.left(square.size() - 6) + End(), Expected({32, 32}, {})},
        {"closed before a vertex: nothing", Colour(3) + Fill(4, 4) + Fill(1, -5) + End(), Expected({32, 32}, {})},
    };
    for (const Case& c : cases) {
        auto slide = LoadGraphic<Tslide>(Header(31, 31) + c.records);
        EXPECT_TRUE(SamePixels(c.expected, Drawn(*slide, {32, 32}, {0, 0, 32, 32}))) << c.name;
    }
}

TEST(Slide, FarPointsAreClippedWithoutLosingWhatShows)
{
    // A slide of one dot drawn 70000 pixels wide puts its 16-bit coordinates billions of pixels out,
    // past what an int holds; the canvas shows the first 64 columns.
    const QRect wide(0, 0, 70000, 64);
    auto line = LoadGraphic<Tslide>(Header(0, 0) + Vec(0, 1, 65535, 1) + End());
    std::set<std::pair<int, int>> row;
    AddRun(row, 0, 0, 63, 0);
    EXPECT_TRUE(SamePixels(Expected({64, 64}, row), Drawn(*line, {64, 64}, wide)));

    // A triangle from the bottom-left corner to the top-left corner and far out to the right along the
    // bottom covers the whole canvas.
    auto triangle =
        LoadGraphic<Tslide>(Header(0, 0) + Colour(5) + Fill(0, 0) + Fill(0, 0) + Fill(32767, 0) + Fill(0, 1) + Fill(0, -1));
    QImage blue(64, 64, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    EXPECT_TRUE(SamePixels(blue, Drawn(*triangle, {64, 64}, wide)));
}

TEST(Slide, BackgroundFillingForConversions)
{
    auto slide = LoadGraphic<Tslide>(Header(9, 9) + Vec(0, 0, 0, 0) + End());
    EXPECT_FALSE(slide->FillBackground);
    std::set<std::pair<int, int>> rect;
    AddRun(rect, 2, 3, 11, 12);
    QImage expected = Expected({16, 16}, rect, qRgb(255, 0, 0));
    expected.setPixel(2, 13, qRgb(0, 0, 0));  // the point (0, 0): just below the rectangle
    {
        const TScopedBackgroundFill fill(*slide, qRgb(255, 0, 0));
        EXPECT_TRUE(slide->FillBackground);
        EXPECT_TRUE(SamePixels(expected, Drawn(*slide, {16, 16}, {2, 3, 10, 10})));
    }
    EXPECT_FALSE(slide->FillBackground);
    EXPECT_EQ(slide->BackgroundColor, qRgb(255, 0, 0));
    EXPECT_TRUE(SamePixels(Expected({16, 16}, {{2, 13}}), Drawn(*slide, {16, 16}, {2, 3, 10, 10})));

    // An empty slide draws nothing, not even its background.
    Tslide empty;
    empty.FillBackground = true;
    EXPECT_TRUE(SamePixels(Expected({16, 16}, {}), Drawn(empty, {16, 16}, {0, 0, 16, 16})));
}

TEST(Slide, AssignCopiesTheDrawingButNotTheHeader)
{
    auto source = LoadGraphic<Tslide>(Header(639, 349) + Colour(1) + Vec(0, 0, 639, 349) + End());
    source->SetWidth(320);
    Tslide copy;
    int changes = 0;
    copy.SetOnChange([&](TGraphic&) { ++changes; });
    copy.Assign(source.get());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(copy.Empty());
    EXPECT_EQ(QSize(copy.Width(), copy.Height()), QSize(320, 175));
    EXPECT_TRUE(SamePixels(Drawn(*source, {64, 40}, {0, 0, 64, 35}), Drawn(copy, {64, 40}, {0, 0, 64, 35})));
    // The header stays the copy's own: zeros, as it never read a file.
    EXPECT_EQ(SaveCodec(copy), QByteArray(31, '\0') + Colour(1) + Vec(0, 0, 639, 349) + End());

    // An empty source empties the copy.
    Tslide empty;
    copy.Assign(&empty);
    EXPECT_TRUE(copy.Empty());
    EXPECT_TRUE(copy.Records().empty());

    TTxtGraphic text;
    EXPECT_EQ(ErrorOf([&] { copy.Assign(&text); }), "Tslide.Assign can only assign from other Tslide's");
    EXPECT_EQ(ErrorOf([&] { copy.Assign(nullptr); }), "Tslide.Assign can only assign from other Tslide's");
}

TEST(Slide, WritesBackTheBytesItRead)
{
    const QByteArray file = Header(639, 349) + Colour(2) + Vec(10, 20, 300, 200) + Offset(-3, 4, 5, -6) +
                            Common(-1, -1) + Fill(0, 0) + Fill(-5, 7) + Fill(100, 7) + Fill(50, 90) + Fill(0, -1) +
                            Colour(255) + End();
    auto slide = LoadGraphic<Tslide>(file);
    EXPECT_EQ(SaveCodec(*slide), file);
    // Bytes after the end record do not belong to the slide.
    EXPECT_EQ(SaveCodec(*LoadGraphic<Tslide>(file + "trailing")), file);
    // What the stream held beyond the slide is cut off.
    QBuffer longer;
    longer.setData(QByteArray(200, 'x'));
    longer.open(QIODevice::ReadWrite);
    slide->SaveToStream(longer);
    EXPECT_EQ(longer.data(), file);
    // Through a file and back.
    const QString path = CodecDir(QStringLiteral("sld")) + QStringLiteral("/round.sld");
    slide->SaveToFile(path);
    EXPECT_EQ(ReadFile(path), file);
    Tslide reread;
    reread.LoadFromFile(path);
    EXPECT_EQ(SaveCodec(reread), file);
    // An empty slide writes nothing.
    EXPECT_EQ(SaveCodec(Tslide()), QByteArray());
}

TEST(Slide, RegisteredAsADrawingWithoutASaveAsEntry)
{
    RegisterFormats();
    const FormatDescriptor* format = FormatOfExtension(QStringLiteral("sld"));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(&format->readerClass, &Tslide::StaticClass());
    EXPECT_STREQ(format->classDescription, "Autodesk SLD Images");
    EXPECT_TRUE(format->inContainer);
    EXPECT_EQ(WriterOfExtension(QStringLiteral("SLD")), nullptr);

    const QString path = CodecDir(QStringLiteral("sld")) + QStringLiteral("/picture.sld");
    WriteFile(path, Header(99, 49) + Vec(0, 0, 99, 49) + End());
    TPictureEx picture;
    picture.LoadFromFile(path);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "Tslide");
    EXPECT_EQ(picture.Graphic()->Width(), 100);

    ProgressLog log;
    Tslide slide;
    log.Attach(slide);
    slide.LoadFromFile(path);
    EXPECT_TRUE(log.Complete());
}
