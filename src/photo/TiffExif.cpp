#include "photo/TiffExif.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace vantoric {

namespace {

constexpr uint16_t ExifDirectoryTag = 34665;
constexpr uint16_t GpsDirectoryTag = 34853;

// Beyond these a directory or a value is not a photograph's metadata but a broken or hostile file.
constexpr uint32_t MaxEntries = 1024;
constexpr uint32_t MaxValueBytes = 64 * 1024;

// Entries that point at pixel data, other pictures or sub-directories we do not copy (their offsets
// would mean nothing in the new block), and the large packets the reader keeps elsewhere or nobody
// shows: the colour profile, XMP, IPTC, Photoshop resources, the maker's private notes.
bool LeftOut(uint16_t tag)
{
    switch (tag) {
    case 273:    // StripOffsets
    case 279:    // StripByteCounts
    case 288:    // FreeOffsets
    case 289:    // FreeByteCounts
    case 324:    // TileOffsets
    case 325:    // TileByteCounts
    case 330:    // SubIFDs
    case 347:    // JPEGTables
    case 513:    // JPEGInterchangeFormat
    case 514:    // JPEGInterchangeFormatLength
    case 700:    // XMP
    case 33723:  // IPTC
    case 34377:  // Photoshop image resources
    case 34675:  // ICC profile
    case 37500:  // MakerNote
    case 40965:  // Interoperability directory
        return true;
    default: return false;
    }
}

// Bytes per value of the classic TIFF types (1 BYTE ... 13 IFD); 0 for any other.
uint32_t TypeSize(uint16_t type)
{
    static const uint8_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < std::size(sizes) ? sizes[type] : 0;
}

class Builder {
public:
    Builder(QIODevice& device, qint64 base, bool bigEndian) : device_(device), base_(base), bigEndian_(bigEndian)
    {
        size_ = device.size() - base;
        out_ = bigEndian ? QByteArray("MM\0*\0\0\0\0", 8) : QByteArray("II*\0\0\0\0\0", 8);
    }

    // Copies the page's directory with its EXIF and GPS sub-directories; false if it cannot be read.
    bool CopyPage(uint64_t offset)
    {
        std::vector<Entry> entries;
        if (!ReadDirectory(offset, entries))
            return false;
        // The sub-directories go first, so the page's directory knows where they are when it is written.
        for (Entry& e : entries)
            if (e.tag == ExifDirectoryTag || e.tag == GpsDirectoryTag) {
                std::vector<Entry> sub;
                const uint32_t at = e.count == 1 && (e.type == 4 || e.type == 13) ? Get32(e.inline_) : 0;
                e.pointer = at && ReadDirectory(at, sub) ? WriteDirectory(sub) : 0;
            }
        Put32(4, WriteDirectory(entries));
        return true;
    }

    const QByteArray& Block() const { return out_; }

private:
    struct Entry {
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        uint8_t inline_[4] = {};
        QByteArray value;      // values that did not fit in the entry
        uint32_t pointer = 0;  // the new place of a copied sub-directory
    };

    bool Read(uint64_t offset, void* to, qint64 n)
    {
        if (offset > uint64_t(size_) || qint64(offset) > size_ - n || !device_.seek(base_ + qint64(offset)))
            return false;
        return device_.read(static_cast<char*>(to), n) == n;
    }

    uint16_t Get16(const uint8_t* p) const { return bigEndian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }
    uint32_t Get32(const uint8_t* p) const
    {
        return bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                          : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    void Put16(qsizetype at, uint16_t v)
    {
        out_[at + (bigEndian_ ? 0 : 1)] = char(v >> 8);
        out_[at + (bigEndian_ ? 1 : 0)] = char(v);
    }
    void Put32(qsizetype at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out_[at + (bigEndian_ ? i : 3 - i)] = char(v >> (24 - 8 * i));
    }

    // The entries worth keeping of the directory at `offset`, with their values.
    bool ReadDirectory(uint64_t offset, std::vector<Entry>& entries)
    {
        uint8_t countBytes[2];
        if (!Read(offset, countBytes, 2))
            return false;
        const uint32_t count = Get16(countBytes);
        if (count == 0 || count > MaxEntries)
            return false;
        std::vector<uint8_t> raw(size_t(count) * 12);
        if (!Read(offset + 2, raw.data(), qint64(raw.size())))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = raw.data() + size_t(i) * 12;
            Entry e;
            e.tag = Get16(p);
            e.type = Get16(p + 2);
            e.count = Get32(p + 4);
            std::memcpy(e.inline_, p + 8, 4);
            const uint64_t bytes = uint64_t(TypeSize(e.type)) * e.count;
            if (LeftOut(e.tag) || bytes == 0 || bytes > MaxValueBytes)
                continue;
            if (bytes > 4) {
                e.value.resize(qsizetype(bytes));
                if (!Read(Get32(e.inline_), e.value.data(), e.value.size()))
                    continue;
            }
            entries.push_back(std::move(e));
        }
        return true;
    }

    // Appends a directory of these entries (sub-directory pointers that were not copied left out) and
    // their values; gives its offset in the block.
    uint32_t WriteDirectory(const std::vector<Entry>& all)
    {
        std::vector<const Entry*> entries;
        for (const Entry& e : all)
            if ((e.tag != ExifDirectoryTag && e.tag != GpsDirectoryTag) || e.pointer)
                entries.push_back(&e);
        if (out_.size() % 2)
            out_.append('\0');
        const qsizetype at = out_.size();
        out_.append(QByteArray(2 + 12 * qsizetype(entries.size()) + 4, '\0'));
        Put16(at, uint16_t(entries.size()));
        qsizetype slot = at + 2;
        for (const Entry* e : entries) {
            Put16(slot, e->tag);
            if (e->pointer) {
                Put16(slot + 2, 4);  // LONG
                Put32(slot + 4, 1);
                Put32(slot + 8, e->pointer);
            } else {
                Put16(slot + 2, e->type);
                Put32(slot + 4, e->count);
                if (e->value.isEmpty()) {
                    std::memcpy(out_.data() + slot + 8, e->inline_, 4);
                } else {
                    if (out_.size() % 2)
                        out_.append('\0');
                    Put32(slot + 8, uint32_t(out_.size()));
                    out_.append(e->value);
                }
            }
            slot += 12;
        }
        return uint32_t(at);
    }

    QIODevice& device_;
    qint64 base_;
    qint64 size_ = 0;
    bool bigEndian_;
    QByteArray out_;
};

}  // namespace

QByteArray TiffExifBlock(QIODevice& device, qint64 base, uint64_t directoryOffset)
{
    if (device.isSequential())
        return {};
    const qint64 position = device.pos();
    char header[4] = {};
    QByteArray block;
    if (device.seek(base) && device.read(header, 4) == 4) {
        const bool little = std::memcmp(header, "II*\0", 4) == 0;
        const bool big = std::memcmp(header, "MM\0*", 4) == 0;
        if (little || big) {
            Builder builder(device, base, big);
            if (builder.CopyPage(directoryOffset))
                block = builder.Block();
        }
    }
    device.seek(position);
    return block;
}

}  // namespace vantoric
