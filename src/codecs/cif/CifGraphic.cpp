/*
 * Wraps another picture file in a password-protected encrypted container. Loading reads a 38-byte
 * header and a 23-byte trailer, then asks the viewer services for a password until the two check
 * bytes match. It decrypts the inner file in 4096-byte pieces through one chaining session and
 * loads it with the class its trailer extension names. Saving writes the same header and trailer
 * around the encrypted bytes of the source file. A thread-local counter limits how deeply
 * containers can be nested inside one another while they load.
 */
#include "codecs/cif/CifGraphic.h"

#include "codecs/cif/CifCipher.h"
#include "codecs/Formats.h"
#include "graphics/FormatDescriptor.h"
#include "graphics/FormatList.h"
#include "graphics/Services.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Picture.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <optional>

namespace vantoric {

namespace {

// Format name passed to every format error raised here.
const QString kCpx = QStringLiteral("CPX");
// Header layout: "CPIX" (0..3), 20 (4), algorithm (5), case flag (6), salt (7..11), iv (12..19),
// two check bytes (20..21), trailer offset as a 32-bit little-endian value (22..25), twelve zero
// bytes (26..37).
constexpr qint64 kHeaderSize = 38;
// Trailer layout: "CPIX00" (0..5), extension length (6), four extension bytes (7..10), inner file
// size as a 32-bit little-endian value (11..14), eight random bytes (15..22).
constexpr qint64 kTrailerSize = 23;
constexpr qint64 kPiece = 4096;  // a multiple of both block sizes, so only the end can be short
// The trailer holds the extension in four bytes, so longer lengths are rejected on reading and cut
// on writing.
constexpr int kMaxExtension = 4;

// Counts the container loads currently running on this thread, because an inner file can itself be
// a container.
thread_local int nesting = 0;

// Raises the format error on entry once kMaxNesting loads are already open, so a seventeenth
// nested container is refused; the destructor lowers the count again even when loading throws.
class NestingGuard {
public:
    NestingGuard()
    {
        if (nesting >= TCIFGraphic::kMaxNesting)
            RaiseFormatError(kCpx);
        ++nesting;
    }
    ~NestingGuard() { --nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// Reads up to size bytes, fewer only where the stream ends.
QByteArray ReadUpTo(QIODevice& stream, qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = stream.read(data.data() + got, size - got);
        if (n < 0)
            throw EFileError(QStringLiteral("Read error: %1").arg(stream.errorString()));
        // A read of zero bytes means the stream has ended, so the loop stops and the buffer is cut
        // to what arrived.
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(got);
    return data;
}

QByteArray RandomBytes(int count)
{
    // Filled four bytes at a time from the system generator, with the last copy shortened: for a
    // count of 5, four bytes come from the first value and one from the second.
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < count; i += 4) {
        const quint32 v = rng->generate();
        std::memcpy(bytes.data() + i, &v, size_t(std::min(4, count - i)));
    }
    return bytes;
}

// The trailer's extension without surrounding blanks and control characters, upper-cased.
QString TrailerExtension(const ByteView& trailer)
{
    // The length byte at offset 6 gives how many of the bytes from offset 7 belong to the
    // extension. For example, length 3 with bytes "gif" gives "GIF".
    const int length = trailer.U8(6);
    if (length > kMaxExtension)
        trailer.Fail();
    QByteArray ext(reinterpret_cast<const char*>(trailer.At(7, size_t(length))), length);
    while (!ext.isEmpty() && uint8_t(ext.front()) <= ' ')
        ext.remove(0, 1);
    while (!ext.isEmpty() && uint8_t(ext.back()) <= ' ')
        ext.chop(1);
    return QString::fromLatin1(ext).toUpper();
}

bool SameCheck(const cif::Session& session, const uint8_t* header)
{
    // The check bytes are stored at header offsets 20 and 21.
    return session.check[0] == header[20] && session.check[1] == header[21];
}

// The session for password if its check bytes match the header's. A case-sensitive container whose
// key was made from the salt alone (as older files were written) also opens.
std::optional<cif::Session> TryPassword(const QString& password, const uint8_t* header)
{
    // These offsets follow the header layout above: algorithm at 5, case flag at 6, salt at 7..11,
    // iv at 12..19.
    const int algorithm = header[5];
    const bool caseSensitive = header[6] != 0;
    const uint8_t* salt = header + 7;
    const uint8_t* iv = header + 12;
    const cif::Secret<QByteArray> typed(password.toUtf8());
    cif::Secret<QByteArray> material(cif::KeyMaterial(*typed, caseSensitive, salt));
    cif::Session session = cif::OpenSession(algorithm, *material, iv);
    // The salt-only key is tried only for case-sensitive containers, and only after the normal
    // key's check bytes failed.
    if (!SameCheck(session, header) && caseSensitive) {
        material = cif::Secret<QByteArray>(cif::KeyMaterial(*typed, caseSensitive, salt, true));
        session = cif::OpenSession(algorithm, *material, iv);
    }
    if (!SameCheck(session, header))
        return std::nullopt;
    return session;
}

}  // namespace

const TGraphicClass& TCIFGraphic::StaticClass()
{
    return MakeGraphicClass<TCIFGraphic>("TCIFGraphic");
}

void TCIFGraphic::Draw(QPainter& canvas, const QRect& rect) const
{
    if (inner_)
        inner_->Draw(canvas, rect);
}

int TCIFGraphic::Width() const
{
    return inner_ ? inner_->Width() : storedWidth_;
}

int TCIFGraphic::Height() const
{
    return inner_ ? inner_->Height() : storedHeight_;
}

void TCIFGraphic::SetWidth(int width)
{
    if (width == storedWidth_)
        return;
    storedWidth_ = width;
    Changed();
}

void TCIFGraphic::SetHeight(int height)
{
    if (height == storedHeight_)
        return;
    storedHeight_ = height;
    Changed();
}

int TCIFGraphic::ReportedPixelFormat() const
{
    return inner_ ? inner_->ReportedPixelFormat() : TGraphic::ReportedPixelFormat();
}

int TCIFGraphic::FrameCount() const
{
    return inner_ ? inner_->FrameCount() : 1;
}

int TCIFGraphic::FrameIndex() const
{
    return inner_ ? inner_->FrameIndex() : 0;
}

void TCIFGraphic::SetFrameIndex(int index)
{
    if (inner_)
        inner_->SetFrameIndex(index);
    else
        TGraphic::SetFrameIndex(index);
}

void TCIFGraphic::LoadFromStream(QIODevice& stream)
{
    // Counts this load for the nesting limit until the method leaves.
    NestingGuard guard;
    const qint64 start = stream.pos();
    const QByteArray headerBytes = ReadUpTo(stream, kHeaderSize);
    const ByteView header(headerBytes, kCpx);
    if (header.Size() < size_t(kHeaderSize) || std::memcmp(header.Data(), "CPIX", 4) != 0)
        header.Fail();
    // The trailer may not start inside the header. On a seekable stream it must also start within
    // the bytes left from the start position.
    const quint32 trailerOffset = header.U32LE(22);
    if (trailerOffset < kHeaderSize || (!stream.isSequential() && qint64(trailerOffset) > stream.size() - start))
        header.Fail();
    // A seekable stream jumps straight to the trailer. A sequential one skips the bytes between
    // header and trailer, which is zero for files this class writes.
    if (!stream.isSequential() ? !stream.seek(start + trailerOffset)
                               : stream.skip(trailerOffset - kHeaderSize) != trailerOffset - kHeaderSize)
        header.Fail();
    const QByteArray trailerBytes = ReadUpTo(stream, kTrailerSize);
    const ByteView trailer(trailerBytes, kCpx);
    if (trailer.Size() < size_t(kTrailerSize) || std::memcmp(trailer.Data(), "CPIX00", 6) != 0)
        trailer.Fail();
    const QString extension = TrailerExtension(trailer);
    // The inner file's size is at trailer offset 11. The decrypted data follows the trailer
    // directly.
    const quint32 innerSize = trailer.U32LE(11);

    TViewerServices& services = ViewerServices();
    cif::Secret<QString> password;
    // A first request without a prompt, then one with a prompt; if both are refused, loading stops
    // before any decryption.
    if (!services.RequestPassword(*password, false, QString()) &&
        !services.RequestPassword(*password, true, QStringLiteral("Please enter the password")))
        throw EInvalidGraphic(QStringLiteral("Password required"));
    // Checked before the password loop, so that an unknown cipher is reported at once rather than
    // on every password attempt.
    if (!cif::IsSupportedAlgorithm(header.U8(5)))
        throw EInvalidGraphic(QStringLiteral("Unsupported encryption algorithm"));
    std::optional<cif::Session> session;
    // Each wrong password asks again; refusing to enter one ends the load with an error.
    while (!(session = TryPassword(*password, header.Data()))) {
        if (!services.RequestPassword(*password, true, QStringLiteral("Incorrect password, please reenter")))
            throw EInvalidGraphic(QStringLiteral("Password confirmation failed"));
    }
    // Kept so that Password() returns the accepted password and a later save can reuse it.
    password_ = std::move(password);

    // Only as much as the stream holds is ever allocated, whatever the size field claims. The
    // decrypted bytes are wiped however the reading ends.
    cif::Secret<QByteArray> data;
    for (qint64 left = innerSize; left > 0;) {
        const qint64 want = std::min(left, kPiece);
        cif::Secret<QByteArray> piece(ReadUpTo(stream, want));
        // The chain carries its state from piece to piece. Because every piece except the last is
        // 4096 bytes, only the final piece can end in a short block.
        session->chain->Decrypt(reinterpret_cast<uint8_t*>(piece->data()), size_t(piece->size()));
        data->append(*piece);
        if (piece->size() < want)
            break;  // the stream ended early
        left -= want;
    }
    // Drops the keyed cipher and chain as soon as the data is decrypted.
    session.reset();

    // Cleared first, so if the inner load throws, no earlier inner picture is left behind.
    inner_.reset();
    LoadInner(extension, *data);
}

void TCIFGraphic::LoadInner(const QString& extension, const QByteArray& data)
{
    // The extension must name a format marked as allowed inside a container and present in the
    // format table; otherwise the format error names that extension.
    const FormatDescriptor* format = FormatOfExtension(extension);
    const bool known = format && format->inContainer;
    const TFileFormatList& table = TFileFormatList::Instance();
    const int row = known ? table.IndexOfExtension(extension) : -1;
    if (row < 0)
        RaiseFormatError(extension);
    std::unique_ptr<TGraphic> inner = table.Extensions()[size_t(row)].cls->create();
    // The inner reader's progress is reported as this picture's own progress.
    inner->SetOnProgress([this](TGraphic&, ProgressStage stage, int percent, const QRect& rect) {
        Progress(stage, percent, rect);
    });
    // The decrypted bytes never leave memory: every reader reads from a stream.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    inner->LoadFromStream(buffer);
    SetDamaged(inner->Damaged());
    // The change handler is attached only after loading, so changes the inner reader signals while
    // it loads are not passed on.
    inner->SetOnChange([this](TGraphic&) { Changed(); });
    inner_ = std::move(inner);
    empty_ = false;
    Changed();
}

void TCIFGraphic::SaveToStream(QIODevice& stream) const
{
    // Everything that can fail before output begins is checked first: the algorithm, opening the
    // source and its size.
    if (!cif::IsSupportedAlgorithm(algorithm_))
        throw EInvalidGraphic(QStringLiteral("Unsupported encryption algorithm"));
    QFile source(sourceFileName_);
    if (!source.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(sourceFileName_, source.errorString()));
    const qint64 size = source.size();
    // The trailer stores the size in 32 bits, so larger sources cannot be described.
    if (size > qint64(UINT32_MAX))
        throw EFileError(QStringLiteral("The file \"%1\" is too large to encrypt.").arg(sourceFileName_));

    QByteArray header("CPIX", 4);
    header.append(char(20));
    header.append(char(algorithm_));
    header.append(char(caseSensitive_ ? 1 : 0));
    const QByteArray salt = RandomBytes(int(cif::kSaltSize));
    const QByteArray iv = RandomBytes(int(cif::kIvSize));
    header.append(salt).append(iv);
    // Placeholder for the check bytes at offsets 20 and 21, filled in once the session exists.
    PutU16LE(header, 0);  // the check bytes, below
    // A trailer offset of 38 places the trailer directly after the header, with the data following
    // it.
    PutU32LE(header, uint32_t(kHeaderSize));
    header.append(12, '\0');

    // For example, "photo.jpeg" gives "JPEG"; a shorter extension is padded with zero bytes up to
    // four.
    const QByteArray ext = FileExtension(sourceFileName_).toUpper().left(kMaxExtension).toLatin1();
    QByteArray trailer("CPIX00", 6);
    trailer.append(char(ext.size()));
    trailer.append(ext.leftJustified(kMaxExtension, '\0'));
    PutU32LE(trailer, uint32_t(size));
    trailer.append(RandomBytes(8));

    const cif::Secret<QByteArray> typed(password_->toUtf8());
    const cif::Secret<QByteArray> material(
        cif::KeyMaterial(*typed, caseSensitive_, reinterpret_cast<const uint8_t*>(salt.constData())));
    cif::Session session =
        cif::OpenSession(algorithm_, *material, reinterpret_cast<const uint8_t*>(iv.constData()));
    // The check bytes come from the session keyed with this salt and iv, which is what TryPassword
    // compares on reading.
    header[20] = char(session.check[0]);
    header[21] = char(session.check[1]);

    // Header and trailer are written before the data, so a read error on the source is reported
    // after they are already in the stream.
    WriteAll(stream, header + trailer);
    qint64 written = 0;
    while (written < size) {
        const qint64 want = std::min(size - written, kPiece);
        QByteArray piece = ReadUpTo(source, want);
        session.chain->Encrypt(reinterpret_cast<uint8_t*>(piece.data()), size_t(piece.size()));
        WriteAll(stream, piece);
        written += piece.size();
        // A short read means the source shrank while it was being read; the size check below then
        // reports it.
        if (piece.size() < want)
            break;
    }
    if (written != size)
        throw EFileError(QStringLiteral("Read error: \"%1\" changed while it was encrypted.").arg(sourceFileName_));
}

// Built once on first use. The writer callback copies the cipher, password and case options from
// the picture options into a new container.
const FormatDescriptor& CifFormat()
{
    static const FormatDescriptor format{
        TCIFGraphic::StaticClass(),
        "Encrypted Image File",
        {{"CIF"}},
        true,
        WriterInfo{"CIF", "Crypted image file", 6, okCif, &CreateGraphic<TCIFGraphic>,
                   [](TGraphic& writer, const TPictureOption& o) {
                       auto& cif = static_cast<TCIFGraphic&>(writer);
                       cif.SetAlgorithm(o.CifAlgorithm);
                       cif.SetPassword(o.CifPassword);
                       cif.SetCaseSensitive(o.CifCaseSensitive);
                   },
                   kAnyPixelFormat, true},
    };
    return format;
}

}  // namespace vantoric
