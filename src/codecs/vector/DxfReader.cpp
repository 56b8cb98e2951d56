/*
 * Parses text DXF data, a run of line pairs (an integer group code, then its value), into a
 * DXF_Object. Read looks for the HEADER, TABLES, BLOCKS and ENTITIES sections in that order, each
 * search going on from where the previous section ended. The header gives the extents, the layer
 * table the layers and their colours, BLOCKS the block definitions kept on layer 0, and ENTITIES
 * what is drawn. Each entity's groups are gathered by ReadGroups into a Groups record and built by
 * ReadEntity, which hands POLYLINE and INSERT to ReadPolyline and ReadInsert for their following
 * records. All of it shares at_, the current position and group, and drawing_, set only while Read
 * runs; a DxfReadError either ends the read in Read or skips one entity in ReadEntities, and its
 * message goes to errors_.
 */
#include "codecs/vector/DxfReader.h"

#include "platform/Errors.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace vantoric {

namespace {

// A read error: ends the reading of a section, or skips one entity inside ENTITIES. Never leaves the
// reader.
struct DxfReadError {
    QString message;
};

bool IsBlank(char c)
{
    // Line ends never reach here, as ReadLine has already cut them off.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

QByteArrayView Trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && IsBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && IsBlank(v.back()))
        v.chop(1);
    return v;
}

bool SameName(QByteArrayView value, const char* name)
{
    // Trimmed and without case, so " endsec" matches ENDSEC.
    return Trimmed(value).compare(QByteArrayView(name), Qt::CaseInsensitive) == 0;
}

// Text as stored: UTF-8 when it is valid UTF-8, otherwise one byte per character.
QString Text(QByteArrayView value)
{
    // Pure ASCII takes the Latin-1 path at once; other bytes are tried as strict UTF-8 and, on any
    // decoding error, fall back to one character per byte, so no text is lost.
    if (std::all_of(value.begin(), value.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(value);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(value);
    if (utf8.hasError())
        return QString::fromLatin1(value);
    return text;
}

QString Name(QByteArrayView value)
{
    return Text(Trimmed(value));
}

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

bool ParseInteger(QByteArrayView text, int& out)
{
    text = Trimmed(text);
    // std::from_chars rejects a leading '+', so it is dropped first; the whole trimmed field must
    // parse, so "12abc" fails, and a value outside int fails through its error code.
    if (!text.isEmpty() && text.front() == '+')
        text = text.sliced(1);
    if (text.isEmpty())
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

}  // namespace

// The values an entity is read from, by group code.
struct DXF_Reader::Groups {
    QString text;         // 1
    QString name;         // 2
    QString prompt;       // 3
    // An entity with no group 8 lands on layer 0.
    QString layer = QStringLiteral("0");  // 8
    TDxfPoint points[4];  // 10/20/30, 11/21/31, 12/22/32, 13/23/33
    double elevation = 0;  // 38
    double thickness = 0;  // 39
    double height = 0;     // 40: height or radius
    double scale[3] = {1, 1, 1};  // 41, 42, 43
    double angles[2] = {0, 0};    // 50, 51, in degrees
    int colour = 0;               // 62
    int attribsFollow = 0;        // 66
    int flags = 0;                // 70
    int counts[4] = {0, 0, 0, 0};  // 71 to 74
    TDxfPoint extrusion{0, 0, 1};  // 210, 220, 230
    // A LWPOLYLINE repeats its 10 and 20 groups, one pair per vertex: each 10 starts a vertex. Only the
    // pairs read count, whatever its vertex count (90) says.
    bool lightweight = false;
    std::vector<TDxfPoint> vertices;
};

DXF_Reader::DXF_Reader(const QByteArray& data, std::function<void(int)> progress)
    : data_(data), progress_(std::move(progress))
{
}

bool DXF_Reader::ReadLine(QByteArrayView& line)
{
    const qsizetype size = data_.size();
    qsizetype p = at_.offset;
    if (p >= size)
        return false;
    const char* bytes = data_.data();
    const qsizetype start = p;
    while (p < size && bytes[p] != '\r' && bytes[p] != '\n')
        ++p;
    // An overlong line is cut to kMaxLineLength for its value, but the offset still moves past all
    // of it, so the next group starts in the right place.
    line = data_.sliced(start, std::min<qsizetype>(p - start, kMaxLineLength));
    // CR, LF and CR LF each end a line.
    if (p < size && bytes[p++] == '\r' && p < size && bytes[p] == '\n')
        ++p;
    at_.offset = p;
    ++at_.line;
    // Counts whole blocks passed: for data 3.5 blocks long wholeBlocks is 3, so the reports are
    // 33, 66, 100, then 133 capped at 100. Data shorter than one block reports nothing from here.
    if (progress_ && size >= kBlockSize) {
        const qsizetype lastBlock = (p - 1) / kBlockSize;
        const qsizetype wholeBlocks = size / kBlockSize;
        while (blocksRead_ <= lastBlock) {
            ++blocksRead_;
            progress_(int(std::min<qsizetype>(100, blocksRead_ * 100 / wholeBlocks)));
        }
    }
    return true;
}

bool DXF_Reader::Next()
{
    // Once set, ended makes every later call fail at once, so each loop over Next stops.
    if (at_.ended)
        return false;
    QByteArrayView line;
    do {
        if (!ReadLine(line)) {
            at_.ended = true;
            return false;
        }
    } while (Trimmed(line).isEmpty());
    int code = 0;
    QByteArrayView value;
    // A code line that is not an integer, or a code with no value line, ends the reading like the
    // end of the data.
    if (!ParseInteger(line, code) || !ReadLine(value)) {
        at_.ended = true;
        return false;
    }
    at_.group = {code, value};
    return true;
}

bool DXF_Reader::At(int code, const char* value) const
{
    return !at_.ended && at_.group.code == code && SameName(at_.group.value, value);
}

bool DXF_Reader::FindSection(const char* name)
{
    // Scans on for a SECTION whose next group is a 2 with the name; on a miss the position goes
    // back, so a missing section does not use up the sections after it.
    const Position start = at_;
    while (Next()) {
        if (!AtEntity("SECTION"))
            continue;
        if (!Next())
            break;
        if (At(2, name))
            return true;
    }
    at_ = start;
    return false;
}

double DXF_Reader::Real(QByteArrayView value) const
{
    QByteArrayView text = Trimmed(value);
    if (!text.isEmpty() && text.front() == '+')
        text = text.sliced(1);
    // An empty value, trailing text or a non-finite result such as inf, which from_chars accepts,
    // is an error, so every number Real returns is finite.
    if (text.isEmpty())
        RaiseRead(QStringLiteral("Invalid Floating point conversion"));
    double out = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    if (ec != std::errc() || ptr != end || !std::isfinite(out))
        RaiseRead(QStringLiteral("Invalid Floating point conversion"));
    return out;
}

int DXF_Reader::Integer(QByteArrayView value) const
{
    int out = 0;
    if (!ParseInteger(value, out))
        RaiseRead(QStringLiteral("Invalid Integer conversion"));
    return out;
}

void DXF_Reader::RaiseRead(const QString& message) const
{
    // at_.line counts the lines read so far, so it points at the value line of the current group.
    throw DxfReadError{message + QStringLiteral("\nError occured at or near line number %1").arg(at_.line)};
}

std::unique_ptr<DXF_Object> DXF_Reader::Read(const QString& fileName)
{
    auto drawing = std::make_unique<DXF_Object>();
    drawing->fileName = fileName;
    drawing_ = drawing.get();
    // Position, progress and errors start afresh on each call.
    at_ = {};
    blocksRead_ = 0;
    errors_.clear();
    try {
        if (FindSection("HEADER"))
            ReadHeader();
        if (FindSection("TABLES"))
            ReadTables();
        if (FindSection("BLOCKS"))
            ReadBlocks();
        // Only ENTITIES is required; without it the error is recorded and what the other sections
        // gave is still returned.
        if (!FindSection("ENTITIES"))
            RaiseRead(QStringLiteral("No Entities or invalid Entities section in DXF file"));
        ReadEntities();
    } catch (const DxfReadError& e) {
        errors_ << e.message;
    }
    drawing_ = nullptr;
    drawing->ExtentsFromEntities();
    return drawing;
}

void DXF_Reader::ReadHeader()
{
    QByteArrayView variable;
    while (Next() && !AtEntity("ENDSEC")) {
        const Group& g = at_.group;
        // A group 9 names the variable the next groups belong to; only the 10 and 20 of $EXTMAX
        // and $EXTMIN are kept. A bad number here ends the whole read.
        if (g.code == 9) {
            variable = g.value;
            continue;
        }
        if (g.code != 10 && g.code != 20)
            continue;
        TDxfPoint* corner = SameName(variable, "$EXTMAX")   ? &drawing_->upper
                            : SameName(variable, "$EXTMIN") ? &drawing_->lower
                                                            : nullptr;
        if (corner)
            (g.code == 10 ? corner->x : corner->y) = Real(g.value);
    }
}

void DXF_Reader::ReadTables()
{
    while (Next() && !AtEntity("ENDSEC")) {
        if (!AtEntity("TABLE") || !Next())
            continue;
        if (At(2, "LAYER")) {
            // false means ENDSEC or the end of the data came first, so the section is over.
            if (!ReadLayerTable())
                return;
            continue;
        }
        // Other tables (the viewports among them: nothing is drawn from the active one) are passed over.
        while (Next() && !AtEntity("ENDTAB"))
            if (AtEntity("ENDSEC"))
                return;
    }
}

bool DXF_Reader::ReadLayerTable()
{
    bool inEntry = false, named = false;
    QString name;
    int colour = 0;
    // An entry ends at the next group 0 and becomes a layer only if it was a named LAYER record; a
    // name seen again keeps the first entry's colour.
    auto finishEntry = [&] {
        if (inEntry && named && !drawing_->Layer(name))
            drawing_->CreateLayer(name, colour);
        inEntry = false;
    };
    while (Next()) {
        const Group& g = at_.group;
        if (g.code == 0) {
            finishEntry();
            if (SameName(g.value, "ENDTAB"))
                return true;
            if (SameName(g.value, "ENDSEC"))
                return false;
            inEntry = SameName(g.value, "LAYER");
            named = false;
            colour = 0;
        } else if (inEntry && g.code == 2) {
            name = Name(g.value);
            named = true;
        } else if (inEntry && g.code == 62) {
            // A non-integer colour reaches Read's catch and ends the whole read.
            colour = Integer(g.value);
        }
    }
    finishEntry();
    return false;
}

void DXF_Reader::ReadBlocks()
{
    // Primes the first group; ReadGroups and ReadEntity each stop on the next group 0, so the loop
    // always sees the start of a record.
    Next();
    while (!at_.ended && !AtEntity("ENDSEC")) {
        if (!AtEntity("BLOCK")) {
            Next();
            continue;
        }
        Groups head;
        // Takes the name (2) and base point (10/20/30), leaving at_ on the first entity or ENDBLK.
        ReadGroups("BLOCK", head);
        auto block = std::make_unique<Block_>();
        block->name = head.name;
        block->basePoint = head.points[0];
        while (!at_.ended && !AtEntity("ENDBLK") && !AtEntity("ENDSEC")) {
            QString layer;
            // Unknown kinds come back null with their groups consumed, so the loop still advances.
            // Nothing here catches a read error, so one inside a block, an insert of an undefined
            // block among them, ends the whole read.
            if (std::unique_ptr<DXF_Entity> e = ReadEntity(layer)) {
                ColourByLayer(*e, layer);
                block->entities.push_back(std::move(e));
            }
        }
        // Added once complete, so a block cannot insert itself.
        drawing_->LayerOrNew(QStringLiteral("0")).Add(std::move(block));
        if (AtEntity("ENDBLK")) {
            Groups end;
            ReadGroups("ENDBLK", end);
        }
    }
}

void DXF_Reader::ReadEntities()
{
    // Caches the layer across a run; names compare without case.
    DXF_Layer* lastLayer = nullptr;
    Next();
    while (!at_.ended && !AtEntity("ENDSEC")) {
        if (at_.group.code != 0) {
            Next();
            continue;
        }
        const long startLine = at_.line;
        try {
            QString layer;
            if (std::unique_ptr<DXF_Entity> e = ReadEntity(layer)) {
                // Files tend to put runs of entities on one layer.
                if (!lastLayer || lastLayer->name.compare(layer, Qt::CaseInsensitive) != 0)
                    lastLayer = &drawing_->LayerOrNew(layer);
                lastLayer->Add(std::move(e));
            }
        } catch (const DxfReadError& e) {
            // The entity is dropped and the read goes on. When the failure came after ReadGroups
            // had already stopped on the next group 0, as for an insert of an undefined block,
            // neither skip moves and that next entity is read normally.
            errors_ << e.message;
            // On to the next entity; at least one group on, so a failure cannot repeat in place.
            if (at_.line == startLine)
                Next();
            while (!at_.ended && at_.group.code != 0)
                Next();
        }
    }
}

void DXF_Reader::ReadGroups(QByteArrayView entityName, Groups& g)
{
    try {
        // Stops on the next group 0, leaving it current for the caller, or at the end of the data.
        // A code seen twice keeps its last value; unlisted codes are ignored.
        while (Next()) {
            const QByteArrayView v = at_.group.value;
            const int code = at_.group.code;
            switch (code) {
            case 0:
                return;
            case 1:
                g.text = Text(v);
                break;
            case 2:
                g.name = Name(v);
                break;
            case 3:
                g.prompt = Text(v);
                break;
            case 8:
                g.layer = Name(v);
                break;
            case 10: case 11: case 12: case 13:
                // In a LWPOLYLINE each 10 starts a vertex and the following 20 sets its y; a 20
                // before any 10 falls to points[0].
                if (code == 10 && g.lightweight) {
                    if (g.vertices.size() == size_t(kMaxVertices))
                        RaiseRead(QStringLiteral("Polyline contained more than %1 vertices").arg(kMaxVertices));
                    g.vertices.push_back({Real(v), 0, 0});
                } else {
                    g.points[code - 10].x = Real(v);
                }
                break;
            case 20: case 21: case 22: case 23:
                if (code == 20 && g.lightweight && !g.vertices.empty())
                    g.vertices.back().y = Real(v);
                else
                    g.points[code - 20].y = Real(v);
                break;
            case 30: case 31: case 32: case 33:
                g.points[code - 30].z = Real(v);
                break;
            case 38:
                g.elevation = Real(v);
                break;
            case 39:
                g.thickness = Real(v);
                break;
            case 40:
                g.height = Real(v);
                break;
            case 41: case 42: case 43:
                g.scale[code - 41] = Real(v);
                break;
            case 50: case 51:
                g.angles[code - 50] = Real(v);
                break;
            case 62:
                g.colour = Integer(v);
                break;
            case 66:
                g.attribsFollow = Integer(v);
                break;
            case 70:
                g.flags = Integer(v);
                break;
            case 71: case 72: case 73: case 74:
                g.counts[code - 71] = Integer(v);
                break;
            case 210:
                g.extrusion.x = Real(v);
                break;
            case 220:
                g.extrusion.y = Real(v);
                break;
            case 230:
                g.extrusion.z = Real(v);
                break;
            default:
                break;
            }
        }
    } catch (const DxfReadError& e) {
        // Names the entity kind in front of the message; the new error goes on up.
        throw DxfReadError{QStringLiteral("Error reading %1 entity\n").arg(Name(entityName)) + e.message};
    }
}

void DXF_Reader::ColourByLayer(DXF_Entity& entity, const QString& layer) const
{
    // Only colours 0 and 256 are replaced, by the named layer's colour, or 0 when there is no such
    // layer.
    if (entity.colourNumber != 0 && entity.colourNumber != 256)
        return;
    const DXF_Layer* own = drawing_->Layer(layer);
    entity.SetColourNumber(own ? own->colour : 0);
}

namespace {

void FillText(Text_& t, const TDxfPoint& insertion, const TDxfPoint& alignment,
              double height, int justification, const QString& text)
{
    t.insertion = insertion;
    // An alignment point at the origin counts as not given, so the text aligns at its insertion
    // point.
    t.alignmentPoint = alignment.IsZero() ? insertion : alignment;
    t.height = height;
    t.justification = justification;
    t.text = text;
}

// The polyline through vertices. One that ends where it starts is closed, without the repeated vertex.
std::unique_ptr<Polyline_> NewPolyline(std::vector<TDxfPoint> vertices, bool closed)
{
    auto line = std::make_unique<Polyline_>();
    line->vertices = std::move(vertices);
    line->closed = closed;
    // Example: A, B, C, A becomes A, B, C, closed. A single vertex is never dropped.
    if (!line->closed && line->vertices.size() > 1 && line->vertices.front() == line->vertices.back()) {
        line->vertices.pop_back();
        line->closed = true;
    }
    return line;
}

}  // namespace

std::unique_ptr<DXF_Entity> DXF_Reader::ReadEntity(QString& layer)
{
    // kind views data_, not at_, so it still names this entity after ReadGroups moves at_ on.
    const QByteArrayView kind = Trimmed(at_.group.value);
    auto is = [&](const char* name) { return kind.compare(QByteArrayView(name), Qt::CaseInsensitive) == 0; };
    Groups g;
    g.lightweight = is("LWPOLYLINE");
    ReadGroups(kind, g);
    layer = g.layer;

    std::unique_ptr<DXF_Entity> entity;
    if (is("POINT")) {
        // Points, lines and 3D faces are stored in world coordinates: their extrusion tilts only their
        // thickness, which is not drawn.
        auto p = std::make_unique<Point_>();
        p->position = g.points[0];
        p->extrusion = NormalisedExtrusion(g.extrusion);
        entity = std::move(p);
    } else if (is("LINE")) {
        auto l = std::make_unique<Line_>();
        l->start = g.points[0];
        l->end = g.points[1];
        l->extrusion = NormalisedExtrusion(g.extrusion);
        entity = std::move(l);
    } else if (is("CIRCLE") || is("ARC")) {
        std::unique_ptr<Circle_> c;
        if (is("ARC")) {
            auto a = std::make_unique<Arc_>();
            a->startAngle = Radians(g.angles[0]);
            a->endAngle = Radians(g.angles[1]);
            c = std::move(a);
        } else {
            c = std::make_unique<Circle_>();
        }
        c->centre = g.points[0];
        c->radius = g.height;
        c->SetExtrusion(g.extrusion);
        entity = std::move(c);
    } else if (is("TEXT")) {
        auto t = std::make_unique<Text_>();
        FillText(*t, g.points[0], g.points[1], g.height, g.counts[1], g.text);
        t->SetExtrusion(g.extrusion);
        entity = std::move(t);
    } else if (is("ATTDEF") || is("ATTRIB")) {
        std::unique_ptr<Attrib_> a = is("ATTDEF") ? std::make_unique<Attdef_>() : std::make_unique<Attrib_>();
        FillText(*a, g.points[0], g.points[1], g.height, g.counts[1], g.text);
        a->tag = g.name;
        a->visible = (g.flags & 1) == 0;
        a->SetExtrusion(g.extrusion);
        entity = std::move(a);
    } else if (is("3DFACE") || is("SOLID")) {
        const bool solid = is("SOLID");
        std::unique_ptr<Face3D_> f;
        if (solid) {
            auto s = std::make_unique<Solid_>();
            s->thickness = g.thickness;
            s->SetExtrusion(g.extrusion);
            // A solid's third and fourth corners are stored crosswise: its outline runs 1, 2, 4, 3.
            s->vertices = {g.points[0], g.points[1], g.points[3], g.points[2]};
            // Equal last corners make a triangle: p0, p1, p3, p2 loses p3 and keeps p0, p1, p2.
            if (g.points[3] == g.points[2])
                s->vertices.erase(s->vertices.begin() + 2);
            f = std::move(s);
        } else {
            f = std::make_unique<Face3D_>();
            f->vertices = {g.points[0], g.points[1], g.points[2], g.points[3]};
            if (g.points[3] == g.points[2])
                f->vertices.pop_back();
        }
        entity = std::move(f);
    } else if (is("POLYLINE")) {
        entity = ReadPolyline(g);
    } else if (is("LWPOLYLINE")) {
        // A whole polyline in one entity: 2D, in its object coordinate system at height 38. Its widths
        // (40, 41, 43) and bulges (42) are not drawn, as for POLYLINE.
        for (TDxfPoint& v : g.vertices)
            v.z = g.elevation;
        auto line = NewPolyline(std::move(g.vertices), (g.flags & 1) != 0);
        line->SetExtrusion(g.extrusion);
        entity = std::move(line);
    } else if (is("INSERT")) {
        entity = ReadInsert(g);
    } else {
        // Other kinds are dropped; their groups are already read, so the caller stands on the next
        // record.
        return nullptr;
    }
    if (entity)
        entity->SetColourNumber(g.colour);
    return entity;
}

std::unique_ptr<DXF_Entity> DXF_Reader::ReadPolyline(const Groups& head)
{
    std::vector<Groups> vertices;
    // The POLYLINE head's groups stop at its first VERTEX; each vertex record is read in turn, and
    // SEQEND is consumed if present.
    while (AtEntity("VERTEX")) {
        if (vertices.size() == size_t(kMaxVertices))
            RaiseRead(QStringLiteral("Polyline contained more than %1 vertices").arg(kMaxVertices));
        vertices.emplace_back();
        ReadGroups("VERTEX", vertices.back());
    }
    if (AtEntity("SEQEND")) {
        Groups end;
        ReadGroups("SEQEND", end);
    }

    // Flag 16 gives an m by n mesh (71, 72) closed in m by flag 1 and in n by flag 32; only
    // vertices with flag 64 count. A mismatch such as m = 3, n = 4 with 11 vertices drops the
    // entity without an error; the product is taken in 64 bits.
    if (head.flags & 16) {
        auto mesh = std::make_unique<Polygon_mesh_>();
        mesh->m = head.counts[0];
        mesh->n = head.counts[1];
        mesh->closedM = (head.flags & 1) != 0;
        mesh->closedN = (head.flags & 32) != 0;
        for (const Groups& v : vertices)
            if (v.flags & 64)
                mesh->vertices.push_back(v.points[0]);
        if (mesh->m <= 0 || mesh->n <= 0 || int64_t(mesh->m) * mesh->n != int64_t(mesh->vertices.size()))
            return nullptr;
        return mesh;
    }
    if (head.flags & 64) {
        auto mesh = std::make_unique<Polyface_mesh_>();
        for (const Groups& v : vertices) {
            // Both 64 and 128 mark a position; 128 alone marks a face record.
            if ((v.flags & 192) == 192) {
                mesh->vertices.push_back(v.points[0]);
            } else if ((v.flags & 192) == 128) {
                std::array<int, 4> face;
                // Vertex numbers count from 1, negative for an invisible edge; 0 leaves the corner out.
                for (size_t i = 0; i < 4; ++i)
                    face[i] = int(std::abs(int64_t(v.counts[i])) - 1);
                mesh->faces.push_back(face);
            }
        }
        return mesh;
    }
    std::vector<TDxfPoint> points;
    points.reserve(vertices.size());
    for (const Groups& v : vertices)
        points.push_back(v.points[0]);
    auto line = NewPolyline(std::move(points), (head.flags & 1) != 0);
    // A 3D polyline (flag 8) is in world coordinates; a 2D one in its object coordinate system.
    if (head.flags & 8)
        line->extrusion = NormalisedExtrusion(head.extrusion);
    else
        line->SetExtrusion(head.extrusion);
    return line;
}

std::unique_ptr<DXF_Entity> DXF_Reader::ReadInsert(const Groups& head)
{
    auto insert = std::make_unique<Insert_>();
    insert->blockName = head.name;
    insert->insertion = head.points[0];
    // A zero scale counts as not given and becomes 1.
    insert->scale = {head.scale[0] == 0 ? 1 : head.scale[0], head.scale[1] == 0 ? 1 : head.scale[1],
                     head.scale[2] == 0 ? 1 : head.scale[2]};
    insert->rotation = Radians(head.angles[0]);
    insert->extrusion = NormalisedExtrusion(head.extrusion);
    insert->BuildTransform();
    // With 66 equal to 1, ATTRIB records follow; one past kMaxAttribs throws EInvalidGraphic,
    // which no catch in this file stops, so it leaves Read and the load.
    if (head.attribsFollow == 1) {
        while (AtEntity("ATTRIB")) {
            if (insert->attribs.size() == size_t(Insert_::kMaxAttribs))
                throw EInvalidGraphic(QStringLiteral("This version only handles %1 ATTRIBs").arg(Insert_::kMaxAttribs));
            QString layer;
            std::unique_ptr<DXF_Entity> e = ReadEntity(layer);
            ColourByLayer(*e, layer);
            // The loop reads only ATTRIB records, which ReadEntity builds as Attrib_, so the cast
            // holds.
            insert->attribs.emplace_back(static_cast<Attrib_*>(e.release()));
        }
        if (AtEntity("SEQEND")) {
            Groups end;
            ReadGroups("SEQEND", end);
        }
    }
    // Looked up after the attributes, so on an undefined block the position is already on the next
    // record; only blocks added before this point are found.
    insert->block = drawing_->Block(insert->blockName);
    if (!insert->block)
        RaiseRead(QStringLiteral("Cannot reference an undefined BLOCK\n\n(File may not have been saved with BLOCKs)"));
    return insert;
}

}  // namespace vantoric
