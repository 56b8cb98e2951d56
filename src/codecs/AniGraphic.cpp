#include "codecs/AniGraphic.h"

#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QBuffer>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>

namespace vantoric {

namespace {

const QString kAni = QStringLiteral("ANI");
constexpr int kStartInterval = 100;
constexpr int kJiffy = 16;
constexpr size_t kHeaderFields = 9;

[[noreturn]] void Invalid()
{
    throw EInvalidGraphic(QStringLiteral("Animated icon image is not valid"));
}

bool TagIs(const ByteView& v, size_t at, const char* tag, size_t length = 4)
{
    return v.Has(at, length) && std::memcmp(v.Data() + at, tag, length) == 0;
}

// Where the image of an "icon" chunk starts and how long it is: the chunk holds a whole icon file,
// and the image is taken from right after its directory.
struct FrameImage {
    size_t offset;
    size_t size;
};

FrameImage LocateImage(const ByteView& v, size_t sizeField)
{
    const size_t chunk = v.U32LE(sizeField);
    const size_t data = sizeField + 4;
    if (!v.Has(data, chunk) || chunk < 6)
        Invalid();
    const size_t count = v.U16LE(data + 4);
    const size_t directory = 6 + count * 16;
    if (count == 0 || directory > chunk)
        Invalid();
    return {data + directory, chunk - directory};
}

CursorImage DecodeImage(const ByteView& v, size_t sizeField)
{
    const FrameImage image = LocateImage(v, sizeField);
    try {
        return CursorImage::Decode(v.Sub(image.offset, image.size));
    } catch (const EInvalidGraphic&) {
        Invalid();
    }
}

void PeekImage(const ByteView& v, size_t sizeField)
{
    const FrameImage image = LocateImage(v, sizeField);
    try {
        CursorImage::Peek(v.Sub(image.offset, image.size));
    } catch (const EInvalidGraphic&) {
        Invalid();
    }
}

// Reads the chunks of the file into the parts of a picture.
class AniReader {
public:
    explicit AniReader(const ByteView& v) : v_(v) {}

    AniHeader header;
    std::vector<uint32_t> rates;
    std::vector<uint32_t> sequence;
    std::vector<size_t> frames;
    QString title;
    QString artist;

    void Read()
    {
        size_t pos = 12;
        while (v_.Has(pos, 8)) {
            const size_t body = pos + 8;
            const size_t size = v_.U32LE(pos + 4);
            const bool fits = v_.Has(body, size);
            if (TagIs(v_, pos, "anih")) {
                if (!fits)
                    Invalid();
                ReadHeader(body, size);
            } else if (TagIs(v_, pos, "rate") || TagIs(v_, pos, "seq ")) {
                if (!fits || size / 4 != header.stepCount)
                    Invalid();
                std::vector<uint32_t>& list = TagIs(v_, pos, "rate") ? rates : sequence;
                list.clear();
                for (size_t i = 0; i < size / 4; ++i)
                    list.push_back(v_.U32LE(body + i * 4));
            } else if (TagIs(v_, pos, "LIST")) {
                // The list's own size bounds it, but frames may run on past a size that is too small.
                const size_t end = ReadList(body, fits ? size : v_.Size() - body);
                pos = std::max(end, fits ? body + size : v_.Size());
                continue;
            } else if (!fits) {
                break;
            }
            pos = SkipPad(body + size, size);
        }
    }

private:
    // RIFF pads chunks of odd size with a zero byte; files that leave it out are read as well.
    size_t SkipPad(size_t pos, size_t size) const { return (size & 1) && TagIs(v_, pos, "\0", 1) ? pos + 1 : pos; }

    void ReadHeader(size_t body, size_t size)
    {
        // A longer header is read up to its nine fields; the rest of the chunk is skipped.
        uint32_t fields[kHeaderFields] = {};
        for (size_t i = 0; i < kHeaderFields && (i + 1) * 4 <= size; ++i)
            fields[i] = v_.U32LE(body + i * 4);
        header = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], fields[8]};
    }

    // Returns the position after the last byte read.
    size_t ReadList(size_t pos, size_t size)
    {
        int64_t left = int64_t(size);
        while (left > 0 && v_.Has(pos, 4)) {
            const size_t tag = pos;
            pos += 4;
            left -= 4;
            if (TagIs(v_, tag, "INAM") || TagIs(v_, tag, "IART")) {
                QString& text = TagIs(v_, tag, "INAM") ? title : artist;
                pos = ReadText(pos, left, text);
            } else if (TagIs(v_, tag, "fra", 3)) {
                pos = ReadFrames(pos, left);
            }
            // Anything else ("INFO", an unknown entry) is passed over four bytes at a time.
        }
        return pos;
    }

    size_t ReadText(size_t pos, int64_t& left, QString& text)
    {
        text.clear();
        if (!v_.Has(pos, 4))
            return v_.Size();
        const size_t size = v_.U32LE(pos);
        pos += 4;
        left -= 4;
        if (size == 0 || size >= v_.Size() - pos)
            return pos;
        const char* chars = reinterpret_cast<const char*>(v_.Data() + pos);
        text = QString::fromLatin1(chars, qsizetype(strnlen(chars, size)));
        pos += size;
        left -= int64_t(size);
        if (TagIs(v_, pos, "\0", 1)) {
            ++pos;
            --left;
        }
        return pos;
    }

    size_t ReadFrames(size_t pos, int64_t& left)
    {
        for (uint32_t i = 0; i < header.frameCount; ++i) {
            if (!TagIs(v_, pos, "icon") || !v_.Has(pos + 4, 4))
                Invalid();
            const size_t sizeField = pos + 4;
            const size_t size = v_.U32LE(sizeField);
            // Frames are decoded when shown; here only their chunks and image headers are checked,
            // so that many large frames cost nothing until they are looked at.
            PeekImage(v_, sizeField);
            frames.push_back(sizeField);
            if (header.width == 0 || header.height == 0) {
                // Directory sizes of 0 stand for 256.
                const uint32_t w = v_.U8(sizeField + 4 + 6), h = v_.U8(sizeField + 4 + 7);
                header.width = w ? w : 256;
                header.height = h ? h : 256;
            }
            pos = SkipPad(sizeField + 4 + size, size);
            left -= int64_t(pos - (sizeField - 4));
        }
        return pos;
    }

    const ByteView& v_;
};

}  // namespace

TAniGraphic::TAniGraphic() : timer_(std::make_unique<QTimer>())
{
    timer_->setInterval(kStartInterval);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Step(); });
}

TAniGraphic::~TAniGraphic()
{
    timer_.reset();  // no tick may arrive while the rest goes
}

const TGraphicClass& TAniGraphic::StaticClass()
{
    return MakeGraphicClass<TAniGraphic>("TAniGraphic");
}

void TAniGraphic::Assign(const TGraphic* source)
{
    if (!source || (dynamic_cast<const TAniGraphic*>(source) && source->Empty())) {
        Clear();
        return;
    }
    if (auto* ani = dynamic_cast<const TAniGraphic*>(source)) {
        if (ani == this)
            return;
        QByteArray copy = ani->data_;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        LoadFromStream(buffer);
        SetAnimated(ani->Animated());
        return;
    }
    TGraphic::Assign(source);
}

void TAniGraphic::Draw(QPainter& canvas, const QRect& rect) const
{
    if (icon_.IsEmpty() || Width() <= 0 || Height() <= 0)
        return;
    // The picture is the icon drawn onto white at its top-left corner. Only the part the icon
    // covers is built as an image; the rest of the picture is plain white and is filled, so a header
    // that declares a large size costs no large allocation.
    const int w = Width(), h = Height();
    QImage image(std::min(w, icon_.Width()), std::min(h, icon_.Height()), QImage::Format_ARGB32);
    image.fill(Qt::white);
    icon_.DrawOnto(image, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    // Transparent leaves out the colour of the bottom-left pixel.
    const QRgb key = image.height() == h ? image.pixel(0, h - 1) : white;
    if (transparent_) {
        for (int y = 0; y < image.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (row[x] == key)
                    row[x] = 0;
        }
    }
    const QPoint at = rect.topLeft();
    if (!transparent_ || key != white) {
        canvas.fillRect(QRect(at.x() + image.width(), at.y(), w - image.width(), image.height()), Qt::white);
        canvas.fillRect(QRect(at.x(), at.y() + image.height(), w, h - image.height()), Qt::white);
    }
    canvas.drawImage(at, image);
}

void TAniGraphic::SetTransparent(bool transparent)
{
    if (transparent != transparent_) {
        transparent_ = transparent;
        Changed();
    }
}

void TAniGraphic::SetWidth(int)
{
    throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of an icon"));
}

void TAniGraphic::SetHeight(int)
{
    throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of an icon"));
}

void TAniGraphic::Clear()
{
    rates_.clear();
    sequence_.clear();
    frames_.clear();
    data_.clear();
    title_.clear();
    artist_.clear();
    header_ = {};
    icon_ = {};
    frameCount_ = 0;
    frameIndex_ = -1;
    Changed();
}

void TAniGraphic::LoadFromStream(QIODevice& stream)
{
    Clear();
    QByteArray data = ReadRemaining(stream, kAni);
    const ByteView whole(data, kAni);
    if (!TagIs(whole, 0, "RIFF") || !whole.Has(0, 8))
        Invalid();
    const uint64_t riffEnd = 8 + uint64_t(whole.U32LE(4));
    if (riffEnd < uint64_t(data.size()))
        data.truncate(qsizetype(riffEnd));
    const ByteView v(data, kAni);
    if (!TagIs(v, 8, "ACON"))
        Invalid();

    AniReader reader(v);
    reader.Read();
    if (reader.header.frameCount == 0 || reader.frames.size() != reader.header.frameCount)
        Invalid();
    CheckPixelLimit(reader.header.width, reader.header.height, kAni);
    DecodeImage(v, reader.frames[0]);  // a file whose first frame cannot be shown is refused

    data_ = std::move(data);
    header_ = reader.header;
    rates_ = std::move(reader.rates);
    sequence_ = std::move(reader.sequence);
    frames_ = std::move(reader.frames);
    title_ = reader.title;
    artist_ = reader.artist;
    frameCount_ = int(header_.frameCount);
    frameIndex_ = -1;
    ShowFrame(0);
}

void TAniGraphic::SaveToStream(QIODevice& stream) const
{
    if (Empty())
        throw EInvalidGraphicOperation(QStringLiteral("Invalid stream format"));
    WriteAll(stream, data_);
}

void TAniGraphic::SetFrameIndex(int index)
{
    ShowFrame(index);
}

bool TAniGraphic::Animated() const
{
    return timer_->isActive();
}

void TAniGraphic::SetAnimated(bool animated)
{
    if (animated == Animated())
        return;
    if (animated)
        timer_->start();
    else
        timer_->stop();
}

int TAniGraphic::FrameDelay(int frame) const
{
    // A rate of 0 would stop the timer for good; it counts as no rate at all.
    int64_t jiffies = frame >= 0 && size_t(frame) < rates_.size() ? rates_[size_t(frame)] : 0;
    if (jiffies == 0)
        jiffies = header_.displayRate;
    return jiffies == 0 ? kStartInterval : int(std::min<int64_t>(jiffies * kJiffy, INT_MAX));
}

int TAniGraphic::Interval() const
{
    return timer_->interval();
}

CursorImage TAniGraphic::DecodeFrame(int index) const
{
    return DecodeImage(ByteView(data_, kAni), frames_[size_t(index)]);
}

void TAniGraphic::ShowFrame(int index)
{
    if (frameCount_ == 0 || index < 0 || index >= frameCount_ || index == frameIndex_)
        return;
    // A later frame that turns out broken shows nothing, as a cursor that cannot be created.
    try {
        icon_ = DecodeFrame(index);
    } catch (const EInvalidGraphic&) {
        icon_ = {};
    }
    frameIndex_ = index;
    // Each frame stays for its own delay, the first one after a load too.
    timer_->setInterval(FrameDelay(index));
    Changed();
}

void TAniGraphic::Step()
{
    timer_->stop();
    if (frameCount_ > 0)
        ShowFrame((frameIndex_ + 1) % frameCount_);
    timer_->start();
}

const FormatDescriptor& AniFormat()
{
    static const FormatDescriptor format{TAniGraphic::StaticClass(), "Windows animated cursor", {{"ANI"}}, false};
    return format;
}

}  // namespace vantoric
