// DXF drawings: small files written here group by group for the reader's rules (sections, tables,
// colours, blocks, settings, errors), and files that ezdxf writes, drawn where ezdxf puts their
// entities.

#include "codecs/Formats.h"
#include "codecs/vector/DxfImage.h"
#include "codecs/vector/DxfReader.h"
#include "graphics/FormatDescriptor.h"
#include "graphics/Services.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>

#include <cmath>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// One group: the code line and the value line.
QByteArray G(int code, const QByteArray& value)
{
    // Each group is two lines, its code and then its value, both ended by LF. The reader's error
    // messages count these lines, so every helper below adds an even number of lines. The line-end
    // test later swaps the LFs for CR or CR LF.
    return QByteArray::number(code) + '\n' + value + '\n';
}

// Seventeen significant digits write back exactly the double passed in. The exact EXPECT_EQ checks
// on the extents rely on that.
QByteArray G(int code, double value)
{
    return G(code, QByteArray::number(value, 'g', 17));
}

// The SECTION marker and the name take four lines before the body. The expected line numbers in
// the error cases count from there.
QByteArray Section(const char* name, const QByteArray& body)
{
    return G(0, "SECTION") + G(2, name) + body + G(0, "ENDSEC");
}

// The x value goes on the given code, y on code + 10 and z on code + 20, with z always 0.
// Point(10, ...) writes codes 10, 20 and 30, and Point(11, ...) writes 11, 21 and 31. A point
// takes six lines.
QByteArray Point(int code, double x, double y)
{
    return G(code, x) + G(code + 10, y) + G(code + 20, 0.0);
}

QByteArray Line(double x1, double y1, double x2, double y2, const QByteArray& more = {})
{
    return G(0, "LINE") + more + Point(10, x1, y1) + Point(11, x2, y2);
}

// A file of the given sections and entities, ended by EOF.
QByteArray File(const QByteArray& entities, const QByteArray& sections = {})
{
    // The given sections come before ENTITIES. Without a HEADER section, the extents are those of
    // the entities themselves.
    return sections + Section("ENTITIES", entities) + G(0, "EOF");
}

// The header that fixes the extents to (0, 0)-(100, 100): drawn into 400 x 400 pixels, world (x, y) lands
// on pixel (4x, 400 - 4y).
QByteArray SquareHeader()
{
    // $EXTMIN and $EXTMAX are each followed by a code-10 point. A 100-unit square drawn into 400
    // pixels gives a scale of 4 on both axes, and that is the mapping ProbesHold uses.
    return Section("HEADER", G(9, "$EXTMIN") + Point(10, 0, 0) + G(9, "$EXTMAX") + Point(10, 100, 100));
}

// Layer table entries: name and colour.
QByteArray Layers(std::initializer_list<std::pair<const char*, int>> layers)
{
    QByteArray body = G(0, "TABLE") + G(2, "LAYER") + G(70, "2");
    // Each entry gives its name, flags 0, a code-62 colour and a linetype. The drawing cases show
    // 3 drawn green and 5 drawn blue, and the layer given -2 is not drawn at all.
    for (const auto& [name, colour] : layers)
        body += G(0, "LAYER") + G(2, name) + G(70, "0") + G(62, QByteArray::number(colour)) + G(6, "CONTINUOUS");
    return Section("TABLES", body + G(0, "ENDTAB"));
}

QByteArray Block(const char* name, double baseX, double baseY, const QByteArray& entities)
{
    // A block always sits on layer "0", which is why the merged outline lists Block_ under "  0".
    // On insert, its base point is taken off the entities' coordinates: in block R the line from
    // (5, 0) becomes one from (0, 0).
    return G(0, "BLOCK") + G(8, "0") + G(2, name) + G(70, "0") + Point(10, baseX, baseY) + entities + G(0, "ENDBLK");
}

QByteArray Insert(const char* block, double x, double y, const QByteArray& more = {})
{
    // The extra groups follow the insertion point, so scale, rotation and the 66 attributes-follow
    // flag can come after it.
    return G(0, "INSERT") + G(2, block) + Point(10, x, y) + more;
}

QByteArray Polyline(const std::vector<std::pair<double, double>>& points, int flags)
{
    // The 66 "1" says vertices follow up to SEQEND. The flags go on code 70: the cases use 1 to
    // close the polyline, and a hand-written POLYLINE of their own for 16 (the polygon mesh) and
    // 64 (the polyface mesh). The polyline's own point is fixed at (0, 0), and each vertex carries
    // only a code-10 point.
    QByteArray out = G(0, "POLYLINE") + G(66, "1") + G(70, QByteArray::number(flags)) + Point(10, 0, 0);
    for (const auto& [x, y] : points)
        out += G(0, "VERTEX") + Point(10, x, y);
    return out + G(0, "SEQEND");
}

QByteArray Text(double x, double y, double height, const char* text)
{
    // The insertion point is followed by the height on code 40 and the string on code 1.
    return G(0, "TEXT") + Point(10, x, y) + G(40, height) + G(1, text);
}

// The file tests call Empty() and Width() on the result even for bytes that are no drawing, so
// these loads are expected to give back an object.
std::unique_ptr<TDXFImage> Load(const QByteArray& data)
{
    return LoadGraphic<TDXFImage>(data);
}

// Renders onto a white background, so any ink is non-white for Holds. A null rect draws into the
// whole image, while the lightweight-polyline test passes a 401 x 401 image with a 400 x 400 rect.
QImage Render(const TDXFImage& dxf, uint32_t options = kDefaultDxfOptions, QSize size = {400, 400}, QRect rect = {})
{
    THeadlessServices services;
    services.DxfOptions = options;
    // TInstallServices lives until the function returns, so Draw sees these DXF options.
    TInstallServices install(services);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    dxf.Draw(painter, rect.isNull() ? QRect(QPoint(), size) : rect);
    // The painter is ended before the image is returned.
    painter.end();
    return image;
}

constexpr QRgb kWhite = 0xFFFFFFFF;
// kInk only tells Holds to accept any non-white pixel; it is never compared as a colour.
constexpr QRgb kInk = 0;  // any colour but white
constexpr QRgb kBlack = 0xFF000000;

// Whether the pixels within radius of (x, y) hold the expected colour: kInk any non-white pixel, kWhite
// all white, any other colour some pixel of exactly that colour.
bool Holds(const QImage& image, double x, double y, QRgb expected, int radius = 1)
{
    // The centre is rounded to the nearest pixel. World (20.5, 79.5) maps to 4 * 20.5 = 82 and 400
    // - 4 * 79.5 = 82, so pixel (82, 82).
    const int cx = int(std::lround(x)), cy = int(std::lround(y));
    bool all = true, any = false;
    // The window is (2 * radius + 1) squared pixels, and pixels off the image are skipped. A
    // window wholly outside the image leaves all true and any false, so only kWhite holds there.
    for (int py = cy - radius; py <= cy + radius; ++py)
        for (int px = cx - radius; px <= cx + radius; ++px) {
            if (!image.rect().contains(px, py))
                continue;
            // Alpha is forced to 0xFF so a pixel compares equal to opaque colours made by qRgb and
            // to kWhite.
            const QRgb p = image.pixel(px, py) | 0xFF000000;
            all = all && p == kWhite;
            any = any || (expected == kInk ? p != kWhite : p == expected);
        }
    // White needs every pixel in the window, any other colour needs just one.
    return expected == kWhite ? all : any;
}

// What a file draws at a world point of the square drawing.
struct Probe {
    // The position is in world units of the square drawing.
    double x, y;
    QRgb expected;
    // The radius is in pixels and widens the window for text, whose glyphs need not cover the
    // exact point.
    int radius = 1;
};

::testing::AssertionResult ProbesHold(const QImage& image, const std::vector<Probe>& probes)
{
    // The world point is mapped with the SquareHeader scale, (4x, 400 - 4y), so this only holds
    // for drawings with that header rendered at 400 x 400. The first probe that fails is reported
    // with its centre pixel in hex.
    for (const Probe& p : probes)
        if (!Holds(image, 4 * p.x, 400 - 4 * p.y, p.expected, p.radius))
            return ::testing::AssertionFailure() << "world (" << p.x << ", " << p.y << ") is " << std::hex
                                                 << image.pixel(int(std::lround(4 * p.x)), int(std::lround(400 - 4 * p.y)))
                                                 << ", expected " << p.expected;
    return ::testing::AssertionSuccess();
}

// In the cases, kFillSolid fills closed shapes black, kShowBlocks draws block definitions,
// kVertices marks each vertex, and kWide draws lines wide enough to ink the rows on either side.
// Each differs from kDefaultDxfOptions in the packed flags.
constexpr uint32_t kFillSolid = PackDxfOptions(false, true, true, 1);
constexpr uint32_t kShowBlocks = PackDxfOptions(false, false, false, 1);
constexpr uint32_t kVertices = PackDxfOptions(true, false, true, 1);
constexpr uint32_t kWide = PackDxfOptions(false, false, true, 5);

}  // namespace

TEST(Dxf, LineFromTheEntitiesSectionAloneFillsTheSquareItIsDrawnInto)
{
    // With no header, the extents come from the single line: (0, 0)-(100, 50).
    auto dxf = Load(File(Line(0, 0, 100, 50)));
    EXPECT_EQ(dxf->Lower(), (TDxfPoint{0, 0, 0}));
    EXPECT_EQ(dxf->Upper(), (TDxfPoint{100, 50, 0}));
    EXPECT_EQ(dxf->Width(), 100);
    EXPECT_EQ(dxf->Height(), 50);
    EXPECT_EQ(dxf->Kind(), TGraphicKind::Vector);
    // The scale is the smaller of 400 / 100 and 400 / 50, which is 4, and the drawing is centred
    // vertically. World (x, y) lands on (4x, (75 - y) * 4): (0, 0) goes to (0, 300) and (100, 50)
    // to (400, 100).
    const QImage image = Render(*dxf);
    // From (0, 300) to (400, 100).
    for (const QPoint p : {QPoint(0, 300), QPoint(100, 250), QPoint(200, 200), QPoint(398, 101)})
        EXPECT_TRUE(Holds(image, p.x(), p.y(), kBlack)) << p.x() << ", " << p.y();
    // These pixels lie beside the line: below its middle, above its middle, and at the top-left
    // corner.
    for (const QPoint p : {QPoint(200, 300), QPoint(200, 100), QPoint(0, 100)})
        EXPECT_TRUE(Holds(image, p.x(), p.y(), kWhite)) << p.x() << ", " << p.y();
    EXPECT_EQ(dxf->View().sx, 4);
    // The world y at the top row is the extents' centre, 25, plus half the 400 pixels over the
    // scale, 200 / 4 = 50, giving 75.
    EXPECT_EQ(dxf->View().y1, 75);
}

TEST(Dxf, DrawsEveryKindWithItsColourAndTheSettings)
{
    // Three layers: L3 in green, L5 in blue, and Off with a negative colour, which is not drawn.
    const QByteArray tables = Layers({{"L3", 3}, {"L5", 5}, {"Off", -2}});
    // Block B holds a line from (10, 50) to (40, 50). When B is only defined, this is what the
    // hidden and shown definition cases probe at (25, 50).
    const QByteArray blockB = Block("B", 0, 0, Line(10, 50, 40, 50));
    // Closed by flag 1, the square's sides run along x = 20, x = 80, y = 20 and y = 80.
    const QByteArray square = Polyline({{20, 20}, {80, 20}, {80, 80}, {20, 80}}, 1);
    // The same square as one entity, closed by flag 1, its name in mixed case; the vertex count says 2, but
    // the four pairs read are what counts, and the width and bulge between them are passed over.
    const QByteArray lwSquare = G(0, "LwPolyline") + G(90, "2") + G(70, "1") + G(43, 0.5) + G(10, 20.0) + G(20, 20.0) +
                                G(40, 1.0) + G(41, 2.0) + G(42, 1.0) + G(10, 80.0) + G(20, 20.0) + G(10, 80.0) +
                                G(20, 80.0) + G(10, 20.0) + G(20, 80.0);
    // Stored mirrored in x with extrusion (0, 0, -1), at elevation 5: drawn where the square above is.
    const QByteArray lwMirrored = G(0, "LWPOLYLINE") + G(90, "4") + G(70, "1") + G(38, 5.0) + G(10, -20.0) +
                                  G(20, 20.0) + G(10, -80.0) + G(20, 20.0) + G(10, -80.0) + G(20, 80.0) + G(10, -20.0) +
                                  G(20, 80.0) + G(210, 0.0) + G(220, 0.0) + G(230, -1.0);
    // Each case pairs its blocks and entities with the options used to render them and the world
    // points to probe.
    struct Case {
        const char* name;
        QByteArray blocks;
        QByteArray entities;
        uint32_t options;
        std::vector<Probe> probes;
    };
    // Insert B at (40, 20) moves the line to (50, 70)-(80, 70), probed at (65, 70). For insert R:
    // base (5, 0) makes the line (0, 0)-(10, 0), rotating by 90 makes it (0, 0)-(0, 10), scaling
    // by 2 makes it (0, 0)-(0, 20), and moving to (50, 50) gives (50, 50)-(50, 70), so (60, 50)
    // stays white. In the nested case, C puts B at (0, -40), giving (10, 10)-(40, 10), and C at
    // (50, 10) gives (60, 20)-(90, 20).
    const std::vector<Case> cases = {
        {"colour 1 is red", {}, Line(10, 50, 90, 50, G(62, "1")), kDefaultDxfOptions, {{50, 50, qRgb(255, 0, 0)}}},
        {"colour 14 is red, 14 mod 13", {}, Line(10, 50, 90, 50, G(62, "14")), kDefaultDxfOptions, {{50, 50, qRgb(255, 0, 0)}}},
        {"no colour takes the layer's", {}, Line(10, 50, 90, 50, G(8, "L3")), kDefaultDxfOptions, {{50, 50, qRgb(0, 255, 0)}}},
        {"colour 256 is by layer", {}, Line(10, 50, 90, 50, G(8, "L5") + G(62, "256")), kDefaultDxfOptions,
         {{50, 50, qRgb(0, 0, 255)}}},
        {"layer names ignore case", {}, Line(10, 50, 90, 50, G(8, "l3")), kDefaultDxfOptions, {{50, 50, qRgb(0, 255, 0)}}},
        {"a layer switched off is not drawn", {}, Line(10, 50, 90, 50, G(8, "Off")), kDefaultDxfOptions,
         {{50, 50, kWhite}}},
        {"closed polyline with solid fill is black inside", {}, square, kFillSolid, {{50, 50, kBlack}, {30, 30, kBlack}}},
        {"closed polyline without fill is an outline", {}, square, kDefaultDxfOptions,
         {{50, 50, kWhite}, {80, 50, kBlack}, {50, 20, kBlack}}},
        {"lwpolyline outline, the closing side included", {}, lwSquare + G(62, "5"), kDefaultDxfOptions,
         {{50, 50, kWhite}, {50, 20, qRgb(0, 0, 255)}, {80, 50, qRgb(0, 0, 255)}, {50, 80, qRgb(0, 0, 255)},
          {20, 50, qRgb(0, 0, 255)}}},
        {"lwpolyline takes its layer's colour", {}, lwSquare + G(8, "L3"), kDefaultDxfOptions,
         {{20, 50, qRgb(0, 255, 0)}}},
        {"lwpolyline with solid fill", {}, lwSquare, kFillSolid, {{50, 50, kBlack}, {30, 30, kBlack}}},
        {"lwpolyline in its own coordinate system", {}, lwMirrored, kFillSolid, {{50, 50, kBlack}, {10, 50, kWhite}}},
        {"lwpolyline vertex marks", {}, lwSquare, kVertices, {{20.5, 79.5, kBlack}, {79.5, 79.5, kBlack}}},
        {"open polyline back at its start closes", {}, Polyline({{20, 20}, {80, 20}, {80, 80}, {20, 20}}, 0), kFillSolid,
         {{70, 40, kBlack}, {30, 60, kWhite}}},
        {"solid corners run 1, 2, 4, 3", {},
         G(0, "SOLID") + Point(10, 20, 20) + Point(11, 80, 20) + Point(12, 20, 80) + Point(13, 80, 80), kFillSolid,
         {{25, 50, kBlack}, {75, 50, kBlack}}},
        {"circle", {}, G(0, "CIRCLE") + Point(10, 50, 50) + G(40, 25.0), kDefaultDxfOptions,
         {{75, 50, kBlack}, {50, 75, kBlack}, {25, 50, kBlack}, {50, 50, kWhite}}},
        {"circle mirrored by its extrusion", {},
         G(0, "CIRCLE") + Point(10, -60, 50) + G(40, 10.0) + G(210, 0.0) + G(220, 0.0) + G(230, -1.0),
         kDefaultDxfOptions, {{70, 50, kBlack}, {50, 50, kBlack}, {60, 60, kBlack}}},
        {"arc runs counter-clockwise from its start", {},
         G(0, "ARC") + Point(10, 50, 50) + G(40, 25.0) + G(50, 0.0) + G(51, 90.0), kDefaultDxfOptions,
         {{67.68, 67.68, kBlack}, {32.32, 32.32, kWhite}, {32.32, 67.68, kWhite}}},
        {"arc across angle 0", {}, G(0, "ARC") + Point(10, 50, 50) + G(40, 25.0) + G(50, 90.0) + G(51, 0.0),
         kDefaultDxfOptions, {{67.68, 67.68, kWhite}, {32.32, 32.32, kBlack}, {32.32, 67.68, kBlack}}},
        {"point is a cross", {}, G(0, "POINT") + Point(10, 50, 50), kDefaultDxfOptions,
         {{50.5, 50.5, kBlack}, {49.5, 49.5, kBlack}, {50, 52, kWhite}}},
        {"vertex marks", {}, Line(20, 50, 80, 50), kVertices, {{20.5, 50.5, kBlack}, {79.5, 49.5, kBlack}}},
        {"no vertex marks by default", {}, Line(20, 50, 80, 50), kDefaultDxfOptions, {{20.5, 50.5, kWhite}}},
        {"line width", {}, Line(20, 50, 80, 50), kWide, {{50, 50.5, kBlack}, {50, 49.5, kBlack}}},
        {"block definitions are hidden", blockB, {}, kDefaultDxfOptions, {{25, 50, kWhite}}},
        {"block definitions shown", blockB, {}, kShowBlocks, {{25, 50, kBlack}}},
        {"inserts are drawn while definitions are hidden", blockB, Insert("B", 40, 20), kDefaultDxfOptions,
         {{65, 70, kBlack}, {25, 50, kWhite}}},
        {"block names ignore case", blockB, Insert("b", 40, 20), kDefaultDxfOptions, {{65, 70, kBlack}}},
        {"insert rotates, then scales, then moves", Block("R", 5, 0, Line(5, 0, 15, 0, G(62, "1"))),
         Insert("R", 50, 50, G(41, 2.0) + G(42, 2.0) + G(50, 90.0)), kDefaultDxfOptions,
         {{50, 60, qRgb(255, 0, 0)}, {50, 69, qRgb(255, 0, 0)}, {60, 50, kWhite}}},
        {"nested inserts", Block("B", 0, 0, Line(10, 50, 40, 50)) + Block("C", 0, 0, Insert("B", 0, -40)),
         Insert("C", 50, 10), kDefaultDxfOptions, {{75, 20, kBlack}, {25, 50, kWhite}}},
        {"attributes stand where they are", blockB,
         Insert("B", 40, 20, G(66, "1")) + G(0, "ATTRIB") + Point(10, 10, 10) + G(40, 10.0) + G(1, "W") + G(2, "TAG") +
             G(70, "0") + G(0, "SEQEND"),
         kDefaultDxfOptions, {{65, 70, kBlack}, {13, 13, kBlack, 4}}},
        {"invisible attributes are not", blockB,
         Insert("B", 40, 20, G(66, "1")) + G(0, "ATTRIB") + Point(10, 10, 10) + G(40, 10.0) + G(1, "W") + G(2, "TAG") +
             G(70, "1") + G(0, "SEQEND"),
         kDefaultDxfOptions, {{65, 70, kBlack}, {13, 13, kWhite, 4}}},
        {"text", {}, Text(10, 10, 10, "WWW"), kDefaultDxfOptions, {{13, 13, kBlack, 4}, {13, 5, kWhite, 4}}},
        {"text under a pixel high is not drawn", {}, Text(10, 10, 0.1, "WWW") + Line(0, 90, 100, 90), kDefaultDxfOptions,
         {{11, 11, kWhite, 8}, {50, 90, kBlack}}},
        {"polygon mesh", {},
         G(0, "POLYLINE") + G(70, "16") + G(71, "2") + G(72, "2") + G(0, "VERTEX") + Point(10, 20, 20) + G(70, "64") +
             G(0, "VERTEX") + Point(10, 80, 20) + G(70, "64") + G(0, "VERTEX") + Point(10, 20, 80) + G(70, "64") +
             G(0, "VERTEX") + Point(10, 80, 80) + G(70, "64") + G(0, "SEQEND"),
         kDefaultDxfOptions, {{50, 20, kBlack}, {50, 80, kBlack}, {20, 50, kBlack}, {80, 50, kBlack}, {50, 50, kWhite}}},
        {"polyface mesh", {},
         G(0, "POLYLINE") + G(70, "64") + G(0, "VERTEX") + Point(10, 20, 20) + G(70, "192") + G(0, "VERTEX") +
             Point(10, 80, 20) + G(70, "192") + G(0, "VERTEX") + Point(10, 50, 80) + G(70, "192") + G(0, "VERTEX") +
             G(70, "128") + G(71, "1") + G(72, "-2") + G(73, "3") + G(0, "SEQEND"),
         kFillSolid, {{50, 40, kBlack}, {25, 70, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets the square header and the layer table, so the 4x mapping holds and the
        // layer colours exist. A BLOCKS section is added only when the case has blocks.
        QByteArray sections = SquareHeader() + tables;
        if (!c.blocks.isEmpty())
            sections += Section("BLOCKS", c.blocks);
        auto dxf = Load(File(c.entities, sections));
        // A file that reads nothing stops the whole loop here rather than failing each probe.
        ASSERT_FALSE(dxf->Empty());
        EXPECT_EQ(dxf->ReadErrors(), QStringList());
        // The arc probes 67.68 and 32.32 are 50 ± 25 cos 45°, the arc's points at 45° and 225°.
        // World (67.68, 67.68) lands near pixel (270.7, 129.3).
        EXPECT_TRUE(ProbesHold(Render(*dxf, c.options), c.probes));
    }
}

TEST(Dxf, ReadsWhatItCanAndSkipsWhatFails)
{
    // This red line follows each broken entity, so it shows that reading went on past the error.
    const QByteArray good = Line(0, 0, 100, 100, G(62, "1"));
    // Seventeen ATTRIBs, one more than the 16 the final load's message names.
    const QByteArray more16 = [] {
        QByteArray attribs;
        for (int i = 0; i < 17; ++i)
            attribs += G(0, "ATTRIB") + Point(10, 0, 0) + G(1, "x") + G(2, "T");
        return attribs + G(0, "SEQEND");
    }();
    // One vertex more than kMaxVertices. Taking the coordinates mod 7 and mod 5 keeps each one a
    // single digit, so every vertex takes exactly eight lines.
    QByteArray longPolyline = G(0, "POLYLINE") + G(70, "0");
    for (int i = 0; i <= DXF_Reader::kMaxVertices; ++i)
        longPolyline += G(0, "VERTEX") + Point(10, i % 7, i % 5);
    longPolyline += G(0, "SEQEND");
    // The vertex count on code 90 says 3, but the number of pairs written is what reaches the
    // limit. Each pair takes four lines.
    QByteArray longLwPolyline = G(0, "LWPOLYLINE") + G(90, "3");
    for (int i = 0; i <= DXF_Reader::kMaxVertices; ++i)
        longLwPolyline += G(10, i % 7) + G(20, i % 5);

    // Each case holds the bytes, the LINE entities expected after reading, and the error text,
    // with empty meaning none.
    struct Case {
        const char* name;
        QByteArray file;
        int lines;  // LINE entities read
        QString error;
    };
    const std::vector<Case> cases = {
        {"bad real skips its entity", File(Line(0, 0, 5, 5, G(10, "1.2.3")) + good), 1,
         "Error reading LINE entity\nInvalid Floating point conversion\nError occured at or near line number 8"},
        {"bad integer skips its entity", File(Line(0, 0, 5, 5, G(62, "red")) + good), 1,
         "Error reading LINE entity\nInvalid Integer conversion\nError occured at or near line number 8"},
        {"insert of an undefined block is skipped", File(Insert("Nowhere", 0, 0) + good), 1,
         "Cannot reference an undefined BLOCK\n\n(File may not have been saved with BLOCKs)\n"
         "Error occured at or near line number 16"},
        {"polyline of too many vertices is skipped", File(longPolyline + good), 1,
         QStringLiteral("Polyline contained more than 8192 vertices\nError occured at or near line number %1")
             .arg(4 + 4 + 8192 * 8 + 2)},
        {"lwpolyline of too many vertices is skipped", File(longLwPolyline + good), 1,
         QStringLiteral("Error reading LWPOLYLINE entity\nPolyline contained more than 8192 vertices\n"
                        "Error occured at or near line number %1")
             .arg(4 + 2 + 2 + 8192 * 4 + 2)},
        {"insert of an undefined block inside a block ends the reading",
         File(good, Section("BLOCKS", Block("A", 0, 0, Insert("Later", 0, 0)) + Block("Later", 0, 0, good))), 0,
         "Cannot reference an undefined BLOCK\n\n(File may not have been saved with BLOCKs)\n"
         "Error occured at or near line number 30"},
        {"a bad header extent ends the reading",
         File(good, Section("HEADER", G(9, "$EXTMAX") + G(10, "huge"))), 0,
         "Invalid Floating point conversion\nError occured at or near line number 8"},
        {"a code that is no number ends the data", G(0, "SECTION") + G(2, "ENTITIES") + good + "x1\n0\n" + good, 1, {}},
        {"unknown entities are passed over", File(G(0, "WIPEOUT") + G(90, "2") + Point(10, 1, 1) + good), 1, {}},
        {"no entities section", Section("HEADER", {}) + G(0, "EOF"), 0,
         "No Entities or invalid Entities section in DXF file\nError occured at or near line number 6"},
    };
    // Where reading ends inside BLOCKS or HEADER, no entity is read, hence 0. The undefined
    // "Later" is defined only after block A, which inserts it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dxf = Load(c.file);
        // A file yields at most one error entry, with its parts joined by newlines.
        EXPECT_EQ(dxf->ReadErrors(), c.error.isEmpty() ? QStringList() : QStringList{c.error});
        int lines = 0;
        // Drawing() is checked for null before use. LINE entities are counted over every layer
        // through each layer's list named "Line_".
        if (const DXF_Object* d = dxf->Drawing())
            for (const auto& layer : d->layers)
                if (const Entity_List* list = layer->List(QStringLiteral("Line_")))
                    lines += int(list->entities.size());
        EXPECT_EQ(lines, c.lines);
    }
    // More than 16 attributes fails the whole load with this message, unlike the per-entity errors
    // above, which skip and go on.
    EXPECT_EQ(LoadGraphicError<TDXFImage>(File(Insert("B", 0, 0, G(66, "1")) + more16, Section("BLOCKS", Block("B", 0, 0, good)))),
              "This version only handles 16 ATTRIBs");
}

TEST(Dxf, FilesWithNothingToDrawAreEmpty)
{
    // The inputs are an empty ENTITIES section, layers alone, plain text and no bytes at all. None
    // of them draws anything.
    for (const QByteArray& file : {File({}), File({}, Layers({{"L", 1}})), QByteArray("not a drawing"), QByteArray()}) {
        auto dxf = Load(file);
        EXPECT_TRUE(dxf->Empty());
        EXPECT_EQ(dxf->Width(), 0);
        EXPECT_TRUE(dxf->Outline().empty());
        // A radius of 200 around (200, 200) covers the whole 400 x 400 image, which must stay
        // white.
        EXPECT_TRUE(Holds(Render(*dxf), 200, 200, kWhite, 200));
    }
}

TEST(Dxf, NamesAndLineEndsAsOtherWritersStoreThem)
{
    // Tables, entries and names in any case, the viewport table of current writers ("*Active"), lines
    // ended by CR, LF or CR LF, and values longer than a line may be.
    const QByteArray vport = G(0, "TABLE") + G(2, "vport") + G(0, "VPORT") + G(2, "*Active") + G(70, "0") + G(0, "ENDTAB");
    // The table, entry and end markers are in mixed case, and the entry "Red" is the layer that
    // the line names as "RED".
    const QByteArray layer = G(0, "Table") + G(2, "layer") + G(0, "Layer") + G(2, "Red") + G(62, "1") + G(0, "EndTab");
    // The 999 group carries 400 characters, so a value longer than a line may be must still read
    // without errors.
    const QByteArray file = Section("tables", vport + layer) + G(0, "section") + G(2, "entities") +
                            Line(0, 0, 100, 100, G(8, "RED") + G(999, QByteArray(400, 'c'))) + G(0, "endsec");
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end == QByteArray("\r") ? "CR" : end == QByteArray("\n") ? "LF" : "CR LF");
        QByteArray data = file;
        // For LF this leaves the data as it is. For CR LF and CR, every group line changes its
        // ending.
        data.replace("\n", end);
        auto dxf = Load(data);
        ASSERT_FALSE(dxf->Empty());
        EXPECT_EQ(dxf->ReadErrors(), QStringList());
        // The line from (0, 0) to (100, 100) crosses the centre pixel, drawn red through its
        // layer.
        EXPECT_TRUE(Holds(Render(*dxf), 200, 200, qRgb(255, 0, 0)));
    }
}

TEST(Dxf, UnsetOrZeroExtentsComeFromTheEntities)
{
    // headerLower and headerUpper go into $EXTMIN and $EXTMAX. lower and upper are what Lower()
    // and Upper() should report.
    struct Case {
        const char* name;
        TDxfPoint headerLower, headerUpper;
        TDxfPoint lower, upper;
    };
    // Entities: a line from (10, 20) to (30, 60) and a circle of radius 5 around (40, 40).
    const std::vector<Case> cases = {
        {"unset as current writers store them", {1e20, 1e20}, {-1e20, -1e20}, {10, 20, -5}, {45, 60, 5}},
        {"zero widens from the origin", {0, 0}, {0, 0}, {0, 0, -5}, {45, 60, 5}},
        {"zero lower corner widens from the stored one", {0, 0}, {200, 30}, {0, 0, -5}, {200, 60, 5}},
        {"stored extents stand", {-10, -10}, {500, 400}, {-10, -10}, {500, 400}},
    };
    // In the first three cases the circle widens z to -5 and 5, its radius each way, while x and y
    // are 10..45 and 20..60. In the last case the stored extents stand as given.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray header = Section("HEADER", G(9, "$EXTMIN") + Point(10, c.headerLower.x, c.headerLower.y) +
                                                        G(9, "$EXTMAX") + Point(10, c.headerUpper.x, c.headerUpper.y));
        // The entities are the same for every case, so only the header decides which extents are
        // used.
        auto dxf = Load(File(Line(10, 20, 30, 60) + G(0, "CIRCLE") + Point(10, 40, 40) + G(40, 5.0), header));
        EXPECT_EQ(dxf->Lower(), c.lower);
        EXPECT_EQ(dxf->Upper(), c.upper);
    }
}

TEST(Dxf, ScalesIntoAnyRectangleOverItsBackground)
{
    auto dxf = Load(File(Line(0, 0, 100, 50)));
    // With FillBackground set, the target rectangle is painted in BackgroundColor before the line
    // is drawn.
    dxf->FillBackground = true;
    dxf->BackgroundColor = qRgb(0, 0, 255);
    THeadlessServices services;
    TInstallServices install(services);
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QPen pen(Qt::green, 3);
    painter.setPen(pen);
    painter.setBrush(Qt::red);
    dxf->Draw(painter, QRect(100, 50, 200, 100));
    // Draw leaves the caller's pen and brush as they were set.
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush(), QBrush(Qt::red));
    painter.end();
    // The smaller side, 100, gives 1 on x and 2 on y, and the smaller scale holds for both; the extents'
    // centre (50, 25) lands on the rectangle's centre (200, 100).
    EXPECT_EQ(dxf->View().sx, 1);
    EXPECT_TRUE(Holds(image, 200, 100, kBlack));
    EXPECT_TRUE(Holds(image, 150, 125, kBlack));
    EXPECT_TRUE(Holds(image, 250, 75, kBlack));
    // (110, 60) lies inside the rectangle but off the line, so it shows the blue background. The
    // next two pixels lie outside the rectangle and stay white.
    EXPECT_EQ(image.pixel(110, 60), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(50, 20), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(310, 100), qRgb(255, 255, 255));
}

TEST(Dxf, ASecondFileJoinsTheDrawingHeld)
{
    const QString dir = CodecDir(QStringLiteral("dxf-merge"));
    // The first file defines layer Walls in colour 1 and puts one line on it.
    WriteFile(dir + "/first.dxf", File(Line(0, 0, 10, 10, G(8, "Walls")), Layers({{"Walls", 1}})));
    // The second file adds a line on "WALLS", which joins Walls since case is ignored, a circle on
    // the new layer Doors, and an insert of its own block B.
    WriteFile(dir + "/second.dxf",
              File(Line(20, 20, 50, 40, G(8, "WALLS")) + G(0, "CIRCLE") + G(8, "Doors") + Point(10, 5, 5) + G(40, 1.0) +
                       Insert("B", 30, 30), Section("BLOCKS", Block("B", 0, 0, Line(0, 0, 1, 1)))));
    TDXFImage dxf;
    dxf.LoadFromFile(dir + "/first.dxf");
    // Each outline line is indented two spaces per level: file, then layer, then entity list.
    EXPECT_EQ(dxf.OutlineText(), (QStringList{"first.dxf", "  Walls", "    Line_"}));
    dxf.LoadFromFile(dir + "/second.dxf");
    EXPECT_EQ(dxf.OutlineText(),
              (QStringList{"first.dxf", "  Walls", "    Line_", "  0", "    Block_", "    Insert_", "  Doors", "    Circle_"}));
    // Both lines share the first list of Walls, the first layer.
    EXPECT_EQ(dxf.Drawing()->layers[0]->lists[0].entities.size(), 2u);
    // The second line keeps the colour its own file gave it (none: black).
    EXPECT_EQ(dxf.Drawing()->layers[0]->lists[0].entities[1]->colour, qRgb(0, 0, 0));
    // The extents are the union over both files: (0, 0) from the first line and (50, 40) from the
    // second. Z is ±1 from the circle's radius of 1.
    EXPECT_EQ(dxf.Lower(), (TDxfPoint{0, 0, -1}));
    EXPECT_EQ(dxf.Upper(), (TDxfPoint{50, 40, 1}));
    // Layer "0" comes second, with Block_ then Insert_. The insert is tied to the block that
    // Drawing() finds by name.
    const auto* insert = static_cast<const Insert_*>(dxf.Drawing()->layers[1]->lists[1].entities[0].get());
    EXPECT_EQ(insert->block, dxf.Drawing()->Block(QStringLiteral("B")));
}

TEST(Dxf, ReportsProgressPerBlockOfTheFile)
{
    QByteArray entities;
    // A thousand lines make the file longer than five 4096-byte blocks, which the next assertion
    // checks.
    for (int i = 0; i < 1000; ++i)
        entities += Line(i, 0, i, 10);
    const QByteArray file = File(entities);
    ASSERT_GT(file.size(), 5 * 4096);
    TDXFImage dxf;
    ProgressLog log;
    log.Attach(dxf);
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    dxf.LoadFromStream(buffer);
    EXPECT_TRUE(log.Complete());
    // Events come one per 4096-byte block, rounded up, plus two. A 24576-byte file would give 6 +
    // 2 = 8 events.
    EXPECT_EQ(log.events.size(), 2 + (file.size() + 4095) / 4096);
    // The first progress event is 100 divided by the number of whole blocks: 100 / 6 = 16 for that
    // 24576-byte file.
    EXPECT_EQ(log.events[1], QStringLiteral("1:%1").arg(100 / (file.size() / 4096)));
}

TEST(Dxf, NestedBlocksThatMultiplyStayBounded)
{
    // Each block inserts the one before four times: 4^15 lines if every one were drawn, and a chain of 40
    // blocks deeper than inserts are followed. Reading and drawing stop at the canvas's nesting and insert
    // budget, so both files finish, and the one within the nesting limit still draws.
    auto nested = [](int levels, int copies) {
        QByteArray blocks = Block("B0", 0, 0, Line(0, 0, 1, 1));
        for (int i = 1; i <= levels; ++i) {
            const QByteArray previous = "B" + QByteArray::number(i - 1);
            QByteArray inserts;
            for (int c = 0; c < copies; ++c)
                inserts += Insert(previous.constData(), c % 2, c / 2);
            blocks += Block(("B" + QByteArray::number(i)).constData(), 0, 0, inserts);
        }
        // The model space holds a single insert of the top block, so all drawing goes through the
        // chain.
        return File(Insert(("B" + QByteArray::number(levels)).constData(), 0, 0), Section("BLOCKS", blocks));
    };
    auto wide = Load(nested(15, 4));
    EXPECT_EQ(wide->ReadErrors(), QStringList());
    // B0's line ends at x = 1, so an upper x above 1 shows the extents took in at least one offset
    // copy.
    EXPECT_GT(wide->Upper().x, 1);
    // The lower-left corner of the extents maps to pixel (0, 63) of the 64 x 64 image, where the
    // copy at (0, 0) draws.
    EXPECT_TRUE(Holds(Render(*wide, kDefaultDxfOptions, {64, 64}), 0, 63, kInk));
    auto deep = Load(nested(40, 2));
    EXPECT_EQ(deep->ReadErrors(), QStringList());
    // The image is thrown away: the render only has to return.
    Render(*deep, kDefaultDxfOptions, {64, 64});
}

TEST(Dxf, RegisteredAsAutodeskDxfImages)
{
    // The extension alone finds the format descriptor.
    const FormatDescriptor* format = FormatOfExtension(QStringLiteral("dxf"));
    ASSERT_NE(format, nullptr);
    // The descriptor's reader class is the same object as TDXFImage's static class.
    EXPECT_EQ(&format->readerClass, &TDXFImage::StaticClass());
    EXPECT_STREQ(format->classDescription, "Autodesk DXF Images");
    EXPECT_EQ(format->readerClass.create()->ClassName(), QStringLiteral("TDXFImage"));
}

namespace {

// A python3 that has ezdxf, or "" when none has.
QString EzdxfPython()
{
    // /usr/bin/python3 is tried first, then whatever python3 is on the path. The first one whose
    // import of ezdxf exits normally with code 0 within 60 seconds is used.
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import ezdxf")});
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return python;
    }
    // An empty result makes both ezdxf tests skip.
    return {};
}

// Writes a drawing with ezdxf and prints, as JSON, its extents without the text and the world points where
// ezdxf puts ink: along the lines, polylines, circle and arc, along the lines that ezdxf itself expands
// the block insert into, and the text's insertion point; plus points on the arc's missing part.
const char* kEzdxfScript = R"PY(
import json, math, sys
import ezdxf
from ezdxf import bbox

version, path = sys.argv[1], sys.argv[2]
doc = ezdxf.new(version)
doc.layers.new("RED", dxfattribs={"color": 1})
msp = doc.modelspace()
msp.add_polyline2d([(0, 0), (100, 0), (100, 80), (0, 80)], close=True)
msp.add_line((10, 10), (90, 70))
msp.add_line((10, 70), (40, 40), dxfattribs={"layer": "RED"})
msp.add_circle((30, 55), 10)
msp.add_arc((70, 25), 12, 0, 90)
msp.add_text("DXF", dxfattribs={"height": 8}).set_placement((55, 60))
block = doc.blocks.new("MARK", base_point=(1, 1))
block.add_line((1, 1), (11, 1))
block.add_line((1, 1), (1, 6))
msp.add_blockref("MARK", (20, 20), dxfattribs={"rotation": 30, "xscale": 1.5, "yscale": 1.5})
doc.saveas(path)

ink, red, blank = [], [], []
def along(start, end, into):
    for t in (0.2, 0.5, 0.8):
        into.append([start[0] + t * (end[0] - start[0]), start[1] + t * (end[1] - start[1])])
for e in msp:
    kind = e.dxftype()
    if kind == "LINE":
        along(e.dxf.start, e.dxf.end, red if e.dxf.layer == "RED" else ink)
    elif kind == "POLYLINE":
        points = [v.dxf.location for v in e.vertices]
        for a, b in zip(points, points[1:] + points[:1]):
            along(a, b, ink)
    elif kind == "CIRCLE":
        c, r = e.dxf.center, e.dxf.radius
        ink += [[c[0] + r * math.cos(math.radians(a)), c[1] + r * math.sin(math.radians(a))] for a in range(0, 360, 45)]
    elif kind == "ARC":
        c, r = e.dxf.center, e.dxf.radius
        ink += [[c[0] + r * math.cos(math.radians(a)), c[1] + r * math.sin(math.radians(a))] for a in (10, 45, 80)]
        blank += [[c[0] + r * math.cos(math.radians(a)), c[1] + r * math.sin(math.radians(a))] for a in (150, 225, 300)]
    elif kind == "INSERT":
        for v in e.virtual_entities():
            along(v.dxf.start, v.dxf.end, ink)
    elif kind == "TEXT":
        text = [e.dxf.insert[0], e.dxf.insert[1], e.dxf.height]
box = bbox.extents(e for e in msp if e.dxftype() != "TEXT")
print(json.dumps({"lower": list(box.extmin)[:2], "upper": list(box.extmax)[:2], "ink": ink, "red": red,
                  "blank": blank, "text": text}))
)PY";

}  // namespace

TEST(Dxf, DrawsFilesWrittenByEzdxfWhereEzdxfPutsThem)
{
    const QString python = EzdxfPython();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with ezdxf is not installed";
    const QString dir = CodecDir(QStringLiteral("dxf-ezdxf"));
    // The same drawing is written in three DXF versions, and each must read and draw the same way.
    for (const char* version : {"R12", "R2000", "R2013"}) {
        SCOPED_TRACE(version);
        const QString path = dir + QStringLiteral("/drawing-%1.dxf").arg(QLatin1String(version));
        // The script gets the version and the output path as its arguments and prints one JSON
        // object.
        const QByteArray out = RunTool(python, {QStringLiteral("-c"), QLatin1String(kEzdxfScript), QLatin1String(version), path});
        const QJsonObject expected = QJsonDocument::fromJson(out).object();
        // An empty object means the script's output was no JSON, and that output is shown in the
        // failure.
        ASSERT_FALSE(expected.isEmpty()) << out.toStdString();

        TDXFImage dxf;
        dxf.LoadFromFile(path);
        EXPECT_EQ(dxf.ReadErrors(), QStringList());
        // The script measures its extents without the text, so the reader's extents must match to
        // 1e-9.
        const QJsonArray lower = expected["lower"].toArray(), upper = expected["upper"].toArray();
        EXPECT_NEAR(dxf.Lower().x, lower[0].toDouble(), 1e-9);
        EXPECT_NEAR(dxf.Lower().y, lower[1].toDouble(), 1e-9);
        EXPECT_NEAR(dxf.Upper().x, upper[0].toDouble(), 1e-9);
        EXPECT_NEAR(dxf.Upper().y, upper[1].toDouble(), 1e-9);

        // The drawing's frame is 100 x 80: into 400 x 400 it is drawn 4 pixels a unit, centred.
        const QImage image = Render(dxf);
        // The scale is the smaller of 400 / 100 and 400 / 80, which is 4. x0 = 50 - 200 / 4 = 0
        // and y1 = 40 + 200 / 4 = 90, so world (x, y) lands on (4x, (90 - y) * 4). For example,
        // (0, 80) lands on (0, 40).
        const double s = 4, x0 = 0, y1 = 40 + 200 / s;
        // Every point in the named list must hold its colour, except points that map past the last
        // pixel.
        auto check = [&](const char* name, QRgb colour) {
            for (const QJsonValue& v : expected[QLatin1String(name)].toArray()) {
                const double x = v.toArray()[0].toDouble(), y = v.toArray()[1].toDouble();
                // The extents' right edge maps to x = 400, just past the canvas.
                if ((x - x0) * s > 399.5 || (y1 - y) * s > 399.5)
                    continue;
                EXPECT_TRUE(Holds(image, (x - x0) * s, (y1 - y) * s, colour)) << name << " at (" << x << ", " << y << ")";
            }
        };
        // "blank" holds points on the part of the arc from 150° to 300° that the arc does not
        // cover, so it must stay white.
        check("ink", kBlack);
        check("red", qRgb(255, 0, 0));
        check("blank", kWhite);
        // The text stands on its insertion point, 32 pixels high, upright.
        const QJsonArray text = expected["text"].toArray();
        // The text's insertion point (55, 60) maps to pixel (220, 120).
        const int tx = int(std::lround((text[0].toDouble() - x0) * s)), ty = int(std::lround((y1 - text[1].toDouble()) * s));
        int inked = 0;
        // The box is 35 rows up to the baseline and 80 columns right of the insertion point, wide
        // enough for the text's glyphs at 32 pixels.
        for (int y = ty - 34; y <= ty; ++y)
            for (int x = tx; x < tx + 80; ++x)
                inked += (image.pixel(x, y) | 0xFF000000) != kWhite;
        EXPECT_GT(inked, 100);
        // Left of the start and below the baseline stay white, so the text is neither shifted nor
        // drawn downwards.
        EXPECT_TRUE(Holds(image, tx - 3, ty - 10, kWhite, 2));
        EXPECT_TRUE(Holds(image, tx + 30, ty + 6, kWhite, 2));
    }
}

namespace {

// Writes an R2000 drawing of an open lightweight polyline in colour 3 and a closed one in colour 5 (with
// widths and an elevation) and prints, as JSON, ezdxf's extents, points along the sides of each (the closed
// one's closing side included) and points along the side the open one does not have.
const char* kEzdxfLwPolylineScript = R"PY(
import json, sys
import ezdxf
from ezdxf import bbox

doc = ezdxf.new("R2000")
msp = doc.modelspace()
msp.add_lwpolyline([(0, 0), (100, 30), (50, 100)], dxfattribs={"color": 3})
msp.add_lwpolyline([(45, 40, 1, 2, 0), (65, 40, 0, 0, 0), (65, 60, 0, 0, 0), (45, 60, 0, 0, 0)], format="xyseb",
                   close=True, dxfattribs={"color": 5, "elevation": 2})
doc.saveas(sys.argv[1])

out = {"green": [], "blue": [], "blank": []}
def along(start, end, into):
    for t in (0.2, 0.5, 0.8):
        into.append([start[0] + t * (end[0] - start[0]), start[1] + t * (end[1] - start[1])])
for e in msp.query("LWPOLYLINE"):
    points = [p[:2] for p in e.get_points("xy")]
    into = out["green" if e.dxf.color == 3 else "blue"]
    for a, b in zip(points, points[1:]):
        along(a, b, into)
    along(points[-1], points[0], into if e.closed else out["blank"])
box = bbox.extents(msp)
out["lower"], out["upper"] = list(box.extmin)[:2], list(box.extmax)[:2]
print(json.dumps(out))
)PY";

}  // namespace

TEST(Dxf, DrawsLightweightPolylinesWhereEzdxfPutsThem)
{
    const QString python = EzdxfPython();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with ezdxf is not installed";
    const QString path = CodecDir(QStringLiteral("dxf-ezdxf")) + QStringLiteral("/lwpolyline-R2000.dxf");
    // The only argument is the output path. The version is fixed to R2000 inside the script.
    const QByteArray out = RunTool(python, {QStringLiteral("-c"), QLatin1String(kEzdxfLwPolylineScript), path});
    const QJsonObject expected = QJsonDocument::fromJson(out).object();
    ASSERT_FALSE(expected.isEmpty()) << out.toStdString();

    TDXFImage dxf;
    dxf.LoadFromFile(path);
    EXPECT_EQ(dxf.ReadErrors(), QStringList());
    const QJsonArray lower = expected["lower"].toArray(), upper = expected["upper"].toArray();
    EXPECT_NEAR(dxf.Lower().x, lower[0].toDouble(), 1e-9);
    EXPECT_NEAR(dxf.Lower().y, lower[1].toDouble(), 1e-9);
    EXPECT_NEAR(dxf.Upper().x, upper[0].toDouble(), 1e-9);
    EXPECT_NEAR(dxf.Upper().y, upper[1].toDouble(), 1e-9);
    // Only extents of exactly (0, 0)-(100, 100) give the 4x mapping used below, so the test stops
    // here if ezdxf measures otherwise.
    ASSERT_EQ(lower, (QJsonArray{0.0, 0.0}));
    ASSERT_EQ(upper, (QJsonArray{100.0, 100.0}));

    // The extents (0, 0)-(100, 100) drawn into 400 x 400 put world (x, y) on pixel (4x, 400 - 4y); one more
    // row and column keep the sides on the extents' edges in the picture.
    const QImage image = Render(dxf, kDefaultDxfOptions, {401, 401}, QRect(0, 0, 400, 400));
    // Green must be inked along the open polyline's sides and blue along the closed one's sides,
    // including its closing side. The blank points lie on the side the open polyline lacks and
    // must stay white.
    for (const auto& [name, colour] : {std::pair{"green", qRgb(0, 255, 0)}, std::pair{"blue", qRgb(0, 0, 255)},
                                       std::pair{"blank", kWhite}}) {
        const QJsonArray points = expected[QLatin1String(name)].toArray();
        // An empty list would let the checks for that colour pass without probing anything.
        EXPECT_FALSE(points.isEmpty()) << name;
        for (const QJsonValue& v : points) {
            const double x = v.toArray()[0].toDouble(), y = v.toArray()[1].toDouble();
            // The side from (50, 100) back to (0, 0) is not drawn, so its blank points must stay
            // white despite lying inside the extents.
            EXPECT_TRUE(Holds(image, 4 * x, 400 - 4 * y, colour)) << name << " at (" << x << ", " << y << ")";
        }
    }
}
