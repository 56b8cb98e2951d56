#pragma once
// DXF_Reader: turns the text form of a DXF file into a DXF_Object. The file is a list of groups, each a
// code line and a value line; the reader looks for the HEADER (the extents), TABLES (the layers and their
// colours), BLOCKS (block definitions) and ENTITIES sections in that order, each searched from where the
// previous search began or ended.

#include "codecs/vector/DxfEntities.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <functional>
#include <memory>

namespace vantoric {

class DXF_Reader {
public:
    // A POLYLINE with more VERTEX entities than this is skipped, and so is a LWPOLYLINE with more vertices.
    static constexpr int kMaxVertices = 8192;
    // Lines are cut after this many characters.
    static constexpr int kMaxLineLength = 255;
    static constexpr qsizetype kBlockSize = 4096;

    // progress(percent) is called after each 4096-byte block of data is first read, when data holds at
    // least one whole block.
    explicit DXF_Reader(const QByteArray& data, std::function<void(int)> progress = {});

    // Reads the drawing. A read error (a value that does not convert, a missing ENTITIES section, an
    // insert of an undefined block inside a block) ends the reading quietly and keeps what was read;
    // inside ENTITIES an entity that fails is skipped and the reading goes on. The errors met on the way
    // are kept in Errors(). Throws EInvalidGraphic "This version only handles 16 ATTRIBs" for an insert
    // with more attributes. The drawing's extents are taken from its entities when the file leaves them
    // unset or zero.
    std::unique_ptr<DXF_Object> Read(const QString& fileName);

    // The read errors absorbed by Read, each with the line it happened at or near.
    const QStringList& Errors() const { return errors_; }

private:
    struct Group {
        int code = 0;
        QByteArrayView value;
    };
    // Where the reading stands, kept while a section is searched for and put back when it is missing.
    struct Position {
        qsizetype offset = 0;
        long line = 0;
        bool ended = false;
        Group group;
    };
    struct Groups;

    bool ReadLine(QByteArrayView& line);
    // Reads the next group into group_; false once the data has ended (the end of the file, or a code
    // line that is not an integer).
    bool Next();
    bool At(int code, const char* value) const;
    bool AtEntity(const char* name) const { return At(0, name); }
    bool FindSection(const char* name);

    void ReadHeader();
    void ReadTables();
    // Reads the entries of the LAYER table; false when the section ended inside it.
    bool ReadLayerTable();
    void ReadBlocks();
    void ReadEntities();

    // Reads the entity whose 0 group is current, leaving the next 0 group current. Returns nullptr for
    // entities that are passed over; layer gets the entity's layer name.
    std::unique_ptr<DXF_Entity> ReadEntity(QString& layer);
    // Reads the groups after the current 0 group up to the next one.
    void ReadGroups(QByteArrayView entityName, Groups& groups);
    std::unique_ptr<DXF_Entity> ReadPolyline(const Groups& head);
    std::unique_ptr<DXF_Entity> ReadInsert(const Groups& head);
    // Resolves the colour of an entity that goes into a block or an insert rather than onto a layer:
    // by layer means the colour of its own layer, when the tables define it.
    void ColourByLayer(DXF_Entity& entity, const QString& layer) const;

    double Real(QByteArrayView value) const;
    int Integer(QByteArrayView value) const;
    [[noreturn]] void RaiseRead(const QString& message) const;

    QByteArrayView data_;
    std::function<void(int)> progress_;
    Position at_;
    qsizetype blocksRead_ = 0;
    DXF_Object* drawing_ = nullptr;
    QStringList errors_;
};

}  // namespace vantoric
