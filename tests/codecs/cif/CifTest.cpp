// Encrypted picture container: round trips under the four ciphers, the password questions (through a
// scripted password source), nesting, damaged containers, and agreement with an independent
// implementation of the format (tests/fixtures/cif_reference.py).

#include "codecs/cif/CifCipher.h"
#include "codecs/cif/CifGraphic.h"
#include "codecs/Formats.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "graphics/Services.h"
#include "platform/Bitmap.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Picture.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Message of every structural refusal; the tests expect it for damaged headers and trailers and
// for nesting one level past the limit.
const char* const kCpxError = "Cannot load image. Invalid or unexpected CPX image format.";
// Marker that ScriptedPasswords records for a question asked without a dialog, so whole question
// sequences compare as string lists.
const QString kRemembered = QStringLiteral("(remembered)");
// Prompt of the first dialog; the tests see it only when remembering is off.
const QString kFirstPrompt = QStringLiteral("Please enter the password");
// Prompt of each dialog that follows a failed password, including the first dialog after the
// remembered password failed.
const QString kRetryPrompt = QStringLiteral("Incorrect password, please reenter");

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Views the array's storage as unsigned bytes for the cipher calls; the pointer stays usable only
// while the array lives unchanged.
const uint8_t* Bytes(const QByteArray& b)
{
    return reinterpret_cast<const uint8_t*>(b.constData());
}

// ---------------------------------------------------------------------------------------------------
// The cipher layer

TEST(CifCipher, PublishedVectorsThroughEachCipher)
{
    // One block test: algorithm constant, hex key, one block of hex plaintext and the expected hex
    // ciphertext.
    struct Vector {
        int algorithm;
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Vector vectors[] = {
        {cif::caBlowfish, "0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {cif::caTwofish, "0123456789abcdeffedcba98765432100011223344556677", "00000000000000000000000000000000",
         "cfd1d2e5a9be9cdf501f13b892bd2248"},
        {cif::caTwofish, "000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
         "efa71f788965bd4453f860178fc19101"},
        {cif::caCast128, "0123456712345678234567893456789a", "0123456789abcdef", "238b4fe5847e44b2"},
        {cif::caRijndael, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.key);
        const QByteArray key = Hex(v.key), plain = Hex(v.plain);
        // The key length comes from the decoded bytes, so the Twofish vectors pass 24-byte keys
        // and the CAST-128 one a 16-byte key.
        const auto cipher = cif::CreateCipher(v.algorithm, Bytes(key), size_t(key.size()));
        // The plaintext length fixes the block size each cipher must report: 8 bytes for the
        // Blowfish and CAST-128 vectors, 16 for Twofish and Rijndael.
        ASSERT_EQ(cipher->BlockSize(), size_t(plain.size()));
        QByteArray out(plain.size(), '\0');
        cipher->EncryptBlock(Bytes(plain), reinterpret_cast<uint8_t*>(out.data()));
        EXPECT_EQ(out.toHex(), QByteArray(v.cipher));
        // Source and destination are the same buffer here, so decryption has to work in place.
        cipher->DecryptBlock(Bytes(out), reinterpret_cast<uint8_t*>(out.data()));
        EXPECT_EQ(out, plain);
    }
    // Algorithm value 3 is not one of the four ciphers, and asking for it throws EInvalidGraphic.
    EXPECT_THROW(cif::CreateCipher(3, Bytes(Hex("00112233445566778899")), 10), EInvalidGraphic);
}

TEST(CifCipher, ChainKeepsLengthAndReversesEveryTail)
{
    const QByteArray iv = Hex("0102030405060708");
    // The loop relies on the four algorithm constants being consecutive from caBlowfish to
    // caRijndael.
    for (int algorithm = cif::caBlowfish; algorithm <= cif::caRijndael; ++algorithm) {
        const auto session = cif::OpenSession(algorithm, QByteArray("key material"), Bytes(iv));
        // Lengths 0 to 40 cover every remainder modulo 8 and 16, so short final blocks of both
        // block sizes are encrypted; a length of 0 must pass through untouched.
        for (int size = 0; size <= 40; ++size) {
            SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << " size " << size);
            QByteArray plain(size, '\0');
            for (int i = 0; i < size; ++i)
                plain[i] = char(i * 37 + 1);
            QByteArray data = plain;
            cif::Chain enc(*session.cipher, Bytes(iv));
            enc.Encrypt(reinterpret_cast<uint8_t*>(data.data()), size_t(size));
            // The chain adds no padding: a 13-byte input stays 13 bytes, which is why the file
            // size later equals the plaintext size.
            ASSERT_EQ(data.size(), size);
            if (size > 0) {
                EXPECT_NE(data, plain);
            }
            // Decryption starts from a new Chain on the same cipher and vector, as a reader of the
            // file would.
            cif::Chain dec(*session.cipher, Bytes(iv));
            dec.Decrypt(reinterpret_cast<uint8_t*>(data.data()), size_t(size));
            EXPECT_EQ(data, plain);
        }
    }
}

TEST(CifCipher, CheckBytesOfEightByteCiphersDependOnlyOnTheKey)
{
    // Four vectors, from all zeros to all ones; the check bytes of each algorithm are gathered
    // across them.
    const QByteArray ivs[] = {Hex("0000000000000000"), Hex("0102030405060708"), Hex("f0e1d2c3b4a59687"),
                              Hex("ffffffffffffffff")};
    for (int algorithm = cif::caBlowfish; algorithm <= cif::caRijndael; ++algorithm) {
        QSet<QByteArray> checks;
        for (const QByteArray& iv : ivs) {
            const auto s = cif::OpenSession(algorithm, QByteArray("PASSWORD\x01\x02\x03\x04\x05"), Bytes(iv));
            // Only the two check bytes are kept, and equal values collapse in the set.
            checks.insert(QByteArray(reinterpret_cast<const char*>(s.check), 2));
        }
        const bool eightByte = algorithm == cif::caBlowfish || algorithm == cif::caCast128;
        // For the eight-byte ciphers all four vectors must give one check value; for the others
        // the set must hold more than one, so their check depends on the vector too.
        EXPECT_EQ(checks.size() == 1, eightByte) << "algorithm " << algorithm;
    }
}

TEST(CifCipher, KeyMaterialUppercasesOnlyAsciiUnlessCaseSensitive)
{
    const uint8_t salt[5] = {1, 2, 3, 4, 5};
    const QByteArray pw = QStringLiteral("aZ9\u00e9b").toUtf8();
    const QByteArray saltBytes("\x01\x02\x03\x04\x05", 5);
    // Without case sensitivity only ASCII letters are uppercased: é stays as its two UTF-8 bytes,
    // and the five salt bytes follow the password.
    EXPECT_EQ(cif::KeyMaterial(pw, false, salt), QStringLiteral("AZ9\u00e9B").toUtf8() + saltBytes);
    EXPECT_EQ(cif::KeyMaterial(pw, true, salt), pw + saltBytes);
    // The fourth argument drops the password and gives the salt alone, the key of the older
    // case-sensitive files read later from the reference.
    EXPECT_EQ(cif::KeyMaterial(pw, true, salt, true), saltBytes);
}

// ---------------------------------------------------------------------------------------------------
// The container

// Answers the password questions from a script and records each one: "(remembered)" for a question
// without a dialog, else the dialog's prompt. An empty answer in the script cancels the dialog.
class ScriptedPasswords : public TViewerServices {
public:
    // When false, a question without a dialog yields no password and returns false.
    bool remember = true;
    QString remembered;
    // Consumed front first; std::nullopt is the cancelling answer, while an empty QString is
    // handed over as a typed empty password.
    std::deque<std::optional<QString>> answers;
    QStringList asked;

    bool RequestPassword(QString& password, bool ask, const QString& prompt) override
    {
        // Cleared first, so a refused question never leaves a previous password in the caller's
        // string.
        password.clear();
        if (!ask) {
            asked << kRemembered;
            if (remember)
                password = remembered;
            return remember;
        }
        asked << prompt;
        if (answers.empty()) {
            // A dialog the script did not plan for fails the test and is answered as cancelled.
            ADD_FAILURE() << "unexpected dialog: " << prompt.toStdString();
            return false;
        }
        const std::optional<QString> answer = answers.front();
        answers.pop_front();
        if (answer)
            password = *answer;
        return answer.has_value();
    }
};

class CifTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the picture formats, so inner pictures are recognised and TPictureEx can pick
        // the container class by the .cif extension.
        RegisterFormats();
        // Each test gets a directory named after it and emptied first, so files from earlier runs
        // or other tests cannot change results.
        dir_ = TempDir() + QStringLiteral("/cif/") +
               QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(dir_).removeRecursively();
        QDir().mkpath(dir_);
    }

    QString Path(const QString& name) const { return dir_ + u'/' + name; }

    // A 24-bit bitmap file; the sizes give rows that are not a multiple of any block and a file
    // longer than one 4096-byte piece.
    QString WriteBmp(const QString& name, int width = 61, int height = 37)
    {
        const QString path = Path(name);
        WriteFile(path, WriteBitmapFile(TrueColor(width, height, [](int x, int y) {
                      return qRgb(x * 4, y * 7, (x ^ y) * 3);
                  })));
        return path;
    }

    // Writes a container of the source at target inside the test directory with the given
    // password, algorithm number and case flag, and returns its path; SaveToFile throws on
    // failure.
    QString Encrypt(const QString& source, const QString& target, const QString& password, int algorithm = 4,
                    bool caseSensitive = false)
    {
        TCIFGraphic writer;
        writer.SetSourceFileName(source);
        writer.SetPassword(password);
        writer.SetAlgorithm(algorithm);
        writer.SetCaseSensitive(caseSensitive);
        writer.SaveToFile(Path(target));
        return Path(target);
    }

    std::unique_ptr<TCIFGraphic> Load(const QString& path)
    {
        auto g = std::make_unique<TCIFGraphic>();
        g->LoadFromFile(path);
        return g;
    }

    // Returns the message of the Error a load throws, or an empty string on success, so success
    // and each refusal compare as strings.
    std::string LoadError(const QString& path)
    {
        try {
            Load(path);
            return {};
        } catch (const Error& e) {
            return e.what();
        }
    }

    // Runs jobs through the independent implementation, all in one process; one answer per job.
    static QStringList Reference(const QList<QJsonArray>& jobs)
    {
        QByteArray input;
        for (const QJsonArray& job : jobs)
            input += QJsonDocument(job).toJson(QJsonDocument::Compact) + '\n';
        const ProcessResult r = RunProcess(QStringLiteral("python3"), {FixturePath("cif_reference.py")}, input);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Empty lines are dropped, so answers line up with jobs only if the script prints one
        // non-empty line per job.
        QStringList answers = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(answers.size(), jobs.size());
        // Pads with empty strings so callers can index two answers per case without going out of
        // range after a failed run.
        while (answers.size() < jobs.size())
            answers << QString();
        return answers;
    }

    // Declared before install_, so it exists when install_ is built from it and is destroyed after
    // it.
    ScriptedPasswords passwords_;
    // Through install_, the loader's password questions reach passwords_ for the whole test.
    TInstallServices install_{passwords_};
    QString dir_;
};

std::vector<QRgb> PixelsOfFile(const QString& path)
{
    const QByteArray data = ReadFile(path);
    // Decodes the bitmap file with the project's reader, giving the pixels a decrypted picture
    // must match.
    return Pixels(ReadBitmapFile(Bytes(data), size_t(data.size())));
}

const TBitmap* InnerBitmap(const TCIFGraphic& g)
{
    // Null when the inner picture is not a TBitmap, as for a nested container; callers assert
    // before dereferencing.
    return dynamic_cast<const TBitmap*>(g.InnerGraphic());
}

TEST_F(CifTest, EveryCipherRoundTripsInTheFileLayout)
{
    const QString source = WriteBmp(QStringLiteral("source.bmp"));
    const QByteArray plain = ReadFile(source);
    for (int algorithm = cif::caBlowfish; algorithm <= cif::caRijndael; ++algorithm)
        for (const bool caseSensitive : {false, true}) {
            SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << " case " << caseSensitive);
            const QString cif = Encrypt(source, QStringLiteral("out.cif"), QStringLiteral("Open sesame"), algorithm, caseSensitive);
            const QByteArray file = ReadFile(cif);
            // A 38-byte header, a 23-byte trailer, and ciphertext exactly as long as the
            // plaintext.
            ASSERT_EQ(file.size(), 38 + 23 + plain.size());
            const ByteView v(file, QStringLiteral("CPX"));
            EXPECT_EQ(file.left(4), "CPIX");
            // Byte 4 holds 20, byte 5 the algorithm, byte 6 the case flag; bytes 22 to 25 point at
            // the trailer at 38, and 26 to 37 are zero.
            EXPECT_EQ(v.U8(4), 20);
            EXPECT_EQ(v.U8(5), algorithm);
            EXPECT_EQ(v.U8(6), caseSensitive ? 1 : 0);
            EXPECT_EQ(v.U32LE(22), 38u);
            EXPECT_EQ(file.mid(26, 12), QByteArray(12, '\0'));
            EXPECT_EQ(file.mid(38, 6), "CPIX00");
            // The trailer holds a length-prefixed extension at 44 and the plaintext size as a
            // little-endian 32-bit value at 49.
            EXPECT_EQ(v.U8(44), 3);
            EXPECT_EQ(file.mid(45, 3), "BMP");
            EXPECT_EQ(v.U32LE(49), uint32_t(plain.size()));
            // 64 bytes after the bitmap's 54 bytes of file and info headers are pixel data, and
            // they must not appear anywhere in the container.
            EXPECT_EQ(file.indexOf(plain.mid(54, 64)), -1) << "pixels in the clear";

            // The remembered password is tried first without a dialog and opens the file, so
            // exactly one question is recorded.
            passwords_.remembered = QStringLiteral("Open sesame");
            passwords_.asked.clear();
            const auto g = Load(cif);
            EXPECT_EQ(passwords_.asked, QStringList{kRemembered});
            EXPECT_FALSE(g->Empty());
            EXPECT_EQ(g->Password(), QStringLiteral("Open sesame"));
            ASSERT_TRUE(InnerBitmap(*g));
            EXPECT_EQ(g->Width(), 61);
            EXPECT_EQ(g->Height(), 37);
            EXPECT_EQ(Pixels(InnerBitmap(*g)->Bitmap()), PixelsOfFile(source));
        }
}

TEST_F(CifTest, CaseRuleDecidesWhichSpellingsOpen)
{
    const QString source = WriteBmp(QStringLiteral("s.bmp"), 5, 3);
    const QString loose = Encrypt(source, QStringLiteral("loose.cif"), QStringLiteral("MiXed \u00e9 Pw1"), cif::caTwofish);
    for (const QString& spelling : {QStringLiteral("mixed \u00e9 pw1"), QStringLiteral("MIXED \u00e9 PW1"), QStringLiteral("MiXed \u00e9 Pw1")}) {
        passwords_.remembered = spelling;
        // Spellings that differ only in ASCII case all open a case-insensitive file.
        EXPECT_EQ(LoadError(loose), "") << spelling.toStdString();
    }
    // Only ASCII letters change case: another case of a letter beyond ASCII is another password.
    passwords_.remembered = QStringLiteral("MIXED \u00c9 PW1");
    // The remembered É spelling fails and the retry dialog is cancelled, so loading ends with a
    // confirmation failure.
    passwords_.answers = {std::nullopt};
    EXPECT_EQ(LoadError(loose), "Password confirmation failed");

    const QString strict = Encrypt(source, QStringLiteral("strict.cif"), QStringLiteral("MiXed Pw1"), cif::caCast128, true);
    passwords_.remembered = QStringLiteral("mixed pw1");
    // Case-sensitive: the remembered lower-case spelling and the upper-case answer both fail, and
    // the exact spelling opens on the third question.
    passwords_.answers = {QStringLiteral("MIXED PW1"), QStringLiteral("MiXed Pw1")};
    passwords_.asked.clear();
    const auto g = Load(strict);
    EXPECT_EQ(passwords_.asked, (QStringList{kRemembered, kRetryPrompt, kRetryPrompt}));
    // The password kept is the one that opened the file.
    EXPECT_EQ(g->Password(), QStringLiteral("MiXed Pw1"));
}

TEST_F(CifTest, PasswordQuestionsFollowTheRememberingRules)
{
    const QString source = WriteBmp(QStringLiteral("s.bmp"), 4, 4);
    const QString secret = Encrypt(source, QStringLiteral("secret.cif"), QStringLiteral("abc"));
    const QString open = Encrypt(source, QStringLiteral("open.cif"), QString());
    struct Case {
        const char* name;
        QString file;
        bool remember;
        QString remembered;
        std::deque<std::optional<QString>> answers;
        QStringList asked;
        std::string error;
    };
    // Each case sets remembering, the remembered value and scripted answers, then expects a
    // question sequence and an error.
    const Case cases[] = {
        {"empty password opens without a dialog", open, true, {}, {}, {kRemembered}, ""},
        {"first opening tries the empty password, then asks again", secret, true, {},
         {QStringLiteral("wrong"), QStringLiteral("abc")}, {kRemembered, kRetryPrompt, kRetryPrompt}, ""},
        {"remembered password opens without a dialog", secret, true, QStringLiteral("ABC"), {}, {kRemembered}, ""},
        {"cancel after a wrong password", secret, true, QStringLiteral("nope"), {std::nullopt},
         {kRemembered, kRetryPrompt}, "Password confirmation failed"},
        {"remembering off asks first", secret, false, {}, {QStringLiteral("abc")}, {kRemembered, kFirstPrompt}, ""},
        {"remembering off, cancelled", secret, false, {}, {std::nullopt}, {kRemembered, kFirstPrompt}, "Password required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        passwords_.remember = c.remember;
        passwords_.remembered = c.remembered;
        passwords_.answers = c.answers;
        passwords_.asked.clear();
        EXPECT_EQ(LoadError(c.file), c.error);
        EXPECT_EQ(passwords_.asked, c.asked);
        // Every scripted answer must be consumed, so no case asks fewer questions than planned.
        EXPECT_TRUE(passwords_.answers.empty());
    }
}

TEST_F(CifTest, RefusedLoadKeepsThePreviousPicture)
{
    const QString first = Encrypt(WriteBmp(QStringLiteral("a.bmp"), 7, 5), QStringLiteral("a.cif"), QString());
    const QString second = Encrypt(WriteBmp(QStringLiteral("b.bmp"), 9, 9), QStringLiteral("b.cif"), QStringLiteral("x"));
    TCIFGraphic g;
    int changes = 0;
    // Counts change notifications; the successful first load fires exactly one.
    g.SetOnChange([&](TGraphic&) { ++changes; });
    g.LoadFromFile(first);
    EXPECT_EQ(changes, 1);
    // The second file refuses the empty remembered password, and the retry dialog is cancelled.
    passwords_.answers = {std::nullopt};
    EXPECT_THROW(g.LoadFromFile(second), EInvalidGraphic);
    // After the refused load the graphic still shows the first picture and its empty password.
    EXPECT_FALSE(g.Empty());
    EXPECT_EQ(g.Width(), 7);
    EXPECT_EQ(g.Password(), QString());
}

TEST_F(CifTest, StoredSizeOnlyWhileEmpty)
{
    TCIFGraphic g;
    int changes = 0;
    g.SetOnChange([&](TGraphic&) { ++changes; });
    EXPECT_TRUE(g.Empty());
    g.SetWidth(30);
    // Setting the same width again fires no notification, so two setters of new values give two
    // changes.
    g.SetWidth(30);
    g.SetHeight(20);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(g.Width(), 30);
    g.LoadFromFile(Encrypt(WriteBmp(QStringLiteral("s.bmp"), 3, 2), QStringLiteral("s.cif"), QString()));
    // Once a picture is loaded its own size replaces the stored 30 by 20.
    EXPECT_EQ(g.Width(), 3);
    EXPECT_EQ(g.Height(), 2);
}

TEST_F(CifTest, NestedContainersAskForEachPassword)
{
    const QString source = WriteBmp(QStringLiteral("s.bmp"), 11, 6);
    const QString inner = Encrypt(source, QStringLiteral("inner.cif"), QStringLiteral("inner"), cif::caTwofish, true);
    // The outer container's source is the inner container file, so the nesting sits inside the
    // ciphertext.
    const QString outer = Encrypt(inner, QStringLiteral("outer.cif"), QStringLiteral("outer"), cif::caRijndael);
    passwords_.remembered = QStringLiteral("outer");
    passwords_.answers = {QStringLiteral("inner")};
    const auto g = Load(outer);
    // The remembered "outer" is offered to each level without a dialog: it opens the outer level,
    // fails on the case-sensitive inner one, and the retry dialog answers "inner".
    EXPECT_EQ(passwords_.asked, (QStringList{kRemembered, kRemembered, kRetryPrompt}));
    const auto* nested = dynamic_cast<const TCIFGraphic*>(g->InnerGraphic());
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->Password(), QStringLiteral("inner"));
    ASSERT_TRUE(InnerBitmap(*nested));
    EXPECT_EQ(Pixels(InnerBitmap(*nested)->Bitmap()), PixelsOfFile(source));
    // The outer container reports the bitmap's width through both levels.
    EXPECT_EQ(g->Width(), 11);
}

TEST_F(CifTest, NestingDepthIsBounded)
{
    QString current = WriteBmp(QStringLiteral("s.bmp"), 2, 2);
    for (int depth = 1; depth <= TCIFGraphic::kMaxNesting + 1; ++depth) {
        // Each level wraps the previous file, and depth % 4 cycles through all four algorithms.
        current = Encrypt(current, QStringLiteral("level%1.cif").arg(depth), QString(), cif::caBlowfish + depth % 4);
        if (depth == TCIFGraphic::kMaxNesting) {
            // Exactly kMaxNesting levels still load with empty passwords.
            EXPECT_EQ(LoadError(current), "");
        }
    }
    // One level more is refused with the structural message.
    EXPECT_EQ(LoadError(current), kCpxError);
}

TEST_F(CifTest, InnerClassComesFromTheTrailerExtension)
{
    const QString jpg = Path(QStringLiteral("p.jpg"));
    const QString cur = Path(QStringLiteral("p.cur"));
    const QString ptf = Path(QStringLiteral("p.ptf"));
    // ImageMagick makes the JPEG and the cursor; the project's command line renders a bitmap into
    // a .ptf file.
    RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("9x7"), QStringLiteral("gradient:red-blue"), jpg});
    RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x16"), QStringLiteral("xc:red"), cur});
    RunTool(QStringLiteral(VANTORIC_CLI), {QStringLiteral("render"), WriteBmp(QStringLiteral("p.bmp"), 6, 5), ptf});
    const std::pair<QString, const char*> inner[] = {{jpg, "TJpegGraphic"}, {cur, "TCursorGraphic"}, {ptf, "TTxtGraphic"}};
    for (const auto& [source, className] : inner) {
        const auto g = Load(Encrypt(source, QStringLiteral("inner.cif"), QString(), cif::caTwofish));
        // The inner class follows the extension stored in the trailer.
        EXPECT_EQ(g->InnerGraphic()->ClassName(), QString::fromLatin1(className));
        EXPECT_FALSE(g->Empty());
    }
    const QString cif = Encrypt(jpg, QStringLiteral("jpg.cif"), QString(), cif::caCast128);

    // The trailer is not encrypted: rewrite its extension field.
    const QByteArray good = ReadFile(cif);
    struct Case {
        QByteArray extension;
        std::string error;
    };
    const Case cases[] = {
        {QByteArray("\x04 jpg", 5), ""},
        {QByteArray("\x04jpg\x01", 5), ""},
        {QByteArray("\x03" "ANI", 4), "Cannot load image. Invalid or unexpected ANI image format."},
        {QByteArray("\x03" "AVI", 4), "Cannot load image. Invalid or unexpected AVI image format."},
        {QByteArray("\x03" "XYZ", 4), "Cannot load image. Invalid or unexpected XYZ image format."},
        {QByteArray("\x05" "JPEG", 5), kCpxError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        QByteArray data = good;
        // Replacing as many bytes as are inserted overwrites in place from offset 44, so the file
        // length stays the same.
        data.replace(44, c.extension.size(), c.extension);
        WriteFile(Path(QStringLiteral("edited.cif")), data);
        EXPECT_EQ(LoadError(Path(QStringLiteral("edited.cif"))), c.error);
    }
}

TEST_F(CifTest, DamagedContainersAreRefused)
{
    const QString cif = Encrypt(WriteBmp(QStringLiteral("s.bmp"), 6, 6), QStringLiteral("s.cif"), QString(), cif::caRijndael);
    const QByteArray good = ReadFile(cif);
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> edit;
        std::string error;
        bool asksPassword;
    };
    // The first six edits break the header or trailer and are refused before any password
    // question; an unknown algorithm is reported only after the password is asked.
    const Case cases[] = {
        {"short header", [](QByteArray& d) { d.truncate(30); }, kCpxError, false},
        {"magic", [](QByteArray& d) { d[3] = 'Y'; }, kCpxError, false},
        {"trailer past the end", [](QByteArray& d) { d[23] = 0x10; }, kCpxError, false},
        {"trailer inside the header", [](QByteArray& d) { d[22] = 10; }, kCpxError, false},
        {"trailer magic", [](QByteArray& d) { d[43] = '1'; }, kCpxError, false},
        {"cut inside the trailer", [](QByteArray& d) { d.truncate(50); }, kCpxError, false},
        {"algorithm 3", [](QByteArray& d) { d[5] = 3; }, "Unsupported encryption algorithm", true},
        {"algorithm 200", [](QByteArray& d) { d[5] = char(200); }, "Unsupported encryption algorithm", true},
        // A bitmap cut in its rows loads them, marked damaged, inside a container too.
        {"data cut short", [](QByteArray& d) { d.truncate(d.size() - 20); }, "", true},
        {"size field of 4 GB", [](QByteArray& d) { d.replace(49, 4, QByteArray(4, char(0xFF))); }, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data = good;
        c.edit(data);
        WriteFile(Path(QStringLiteral("bad.cif")), data);
        passwords_.asked.clear();
        EXPECT_EQ(LoadError(Path(QStringLiteral("bad.cif"))), c.error);
        EXPECT_EQ(!passwords_.asked.isEmpty(), c.asksPassword);
    }
}

TEST_F(CifTest, DecryptedPicturesNeverReachTheDisk)
{
    const QString ptf = Path(QStringLiteral("p.ptf"));
    RunTool(QStringLiteral(VANTORIC_CLI), {QStringLiteral("render"), WriteBmp(QStringLiteral("p.bmp"), 6, 5), ptf});
    const QString cif = Encrypt(ptf, QStringLiteral("ptf.cif"), QString());
    const QString tmp = Path(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    // TMPDIR points at an empty directory during the load and is restored afterwards; a file left
    // there would fail the final check.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.toUtf8());
    const auto g = Load(cif);
    qputenv("TMPDIR", oldTmp);
    EXPECT_EQ(g->InnerGraphic()->ClassName(), QStringLiteral("TTxtGraphic"));
    EXPECT_EQ(g->Width(), 6);
    EXPECT_TRUE(QDir(tmp).isEmpty());
}

TEST_F(CifTest, SaveRefusesBeforeWritingAnything)
{
    const QString source = WriteBmp(QStringLiteral("s.bmp"), 3, 3);
    const QString target = Path(QStringLiteral("t.cif"));
    // Known content at the target, so any partial write before a refusal would show.
    WriteFile(target, "old content");
    struct Case {
        const char* name;
        QString source;
        int algorithm;
    };
    // Algorithms 3 and 8 are unsupported and the third source does not exist; each save must throw
    // before touching the file or the stream.
    const Case cases[] = {
        {"algorithm 3", source, 3},
        {"algorithm 8", source, 8},
        {"missing source", Path(QStringLiteral("missing.bmp")), cif::caBlowfish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCIFGraphic writer;
        writer.SetSourceFileName(c.source);
        writer.SetAlgorithm(c.algorithm);
        EXPECT_THROW(writer.SaveToFile(target), Error);
        EXPECT_EQ(ReadFile(target), "old content");
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_THROW(writer.SaveToStream(buffer), Error);
        EXPECT_TRUE(buffer.data().isEmpty());
    }
}

TEST_F(CifTest, EverySaveHasFreshSaltAndVector)
{
    const QString source = WriteBmp(QStringLiteral("s.bmp"), 3, 3);
    QSet<QByteArray> seen;
    for (int i = 0; i < 8; ++i) {
        const QByteArray file = ReadFile(Encrypt(source, QStringLiteral("s.cif"), QStringLiteral("pw")));
        // 16 distinct values from 8 saves mean no save repeated either field; the two fields
        // differ in length, so they cannot match each other.
        seen.insert(file.mid(7, 13));  // salt and initial vector
        seen.insert(file.mid(53, 8));  // trailer filler
    }
    EXPECT_EQ(seen.size(), 16);
}

TEST_F(CifTest, IndependentImplementationReadsWhatWeWrite)
{
    const QString big = WriteBmp(QStringLiteral("big.bmp"));
    const QString tiny = Path(QStringLiteral("tiny.bmp"));
    // A 13-byte text file: the container wraps any bytes, and the reference still reports BMP, the
    // extension taken from the source name.
    WriteFile(tiny, "13 bytes long");
    // ß is not ASCII, so uppercasing leaves it alone and "Passwort 7" is a different password.
    const QString password = QStringLiteral("Pa\u00dfwort 7");
    struct Case {
        int algorithm;
        bool caseSensitive;
        QString source;
        QString wrong;  // a password that must not open it
    };
    const Case cases[] = {
        {cif::caBlowfish, false, big, QStringLiteral("Pa\u00dfwort 8")},
        {cif::caBlowfish, true, tiny, QStringLiteral("pa\u00dfwort 7")},
        {cif::caCast128, true, big, QStringLiteral("PA\u00dfWORT 7")},
        {cif::caCast128, false, tiny, QStringLiteral("Pa\u00dfwort")},
        {cif::caRijndael, false, big, QStringLiteral("Passwort 7")},
        {cif::caRijndael, true, tiny, QStringLiteral("pa\u00dfwort 7")},
    };
    QList<QJsonArray> jobs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QString cif = Encrypt(c.source, QStringLiteral("w%1.cif").arg(i), password, c.algorithm, c.caseSensitive);
        // 61 bytes of header and trailer over the source size, for the 13-byte text as well as the
        // bitmap.
        EXPECT_EQ(QFileInfo(cif).size(), 61 + QFileInfo(c.source).size());
        // Two jobs per case, run in order: the right password writes w<i>.out, and a wrong one
        // writes a shared file; case i's answers are at 2i and 2i+1.
        jobs << QJsonArray{"decrypt", cif, password, Path(QStringLiteral("w%1.out").arg(i))};
        jobs << QJsonArray{"decrypt", cif, c.wrong, Path(QStringLiteral("wrong.out"))};
    }
    const QStringList answers = Reference(jobs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "algorithm " << cases[i].algorithm << " case " << cases[i].caseSensitive);
        EXPECT_EQ(answers[2 * i], "ok BMP");
        // The reference's decrypted output is byte for byte the source file.
        EXPECT_EQ(ReadFile(Path(QStringLiteral("w%1.out").arg(i))), ReadFile(cases[i].source));
        EXPECT_EQ(answers[2 * i + 1], "wrong password");
    }
}

TEST_F(CifTest, WeReadWhatTheIndependentImplementationWrites)
{
    const QString source = WriteBmp(QStringLiteral("s.bmp"));
    struct Case {
        int algorithm;
        int caseFlag;
        bool legacy;
        // Tried first without a dialog; the reference encrypted with "Secret".
        QString typed;  // the remembered password offered first
        QStringList asked;
    };
    const Case cases[] = {
        {cif::caBlowfish, 0, false, QStringLiteral("SECRET"), {kRemembered}},
        {cif::caCast128, 1, false, QStringLiteral("Secret"), {kRemembered}},
        {cif::caRijndael, 0, false, QStringLiteral("secret"), {kRemembered}},
        // Older case-sensitive files were keyed from the salt alone: any password opens them, at once.
        {cif::caRijndael, 1, true, QStringLiteral("whatever"), {kRemembered}},
        {cif::caBlowfish, 1, true, QString(), {kRemembered}},
        // A current case-sensitive file is not opened by the salt-only key.
        {cif::caRijndael, 1, false, QStringLiteral("secret"), {kRemembered, kRetryPrompt}},
    };
    QList<QJsonArray> jobs;
    for (size_t i = 0; i < std::size(cases); ++i)
        jobs << QJsonArray{"encrypt", source, "bmp", "Secret", cases[i].algorithm, cases[i].caseFlag,
                           cases[i].legacy, Path(QStringLiteral("r%1.cif").arg(i))};
    EXPECT_EQ(Reference(jobs), QStringList(jobs.size(), QStringLiteral("ok")));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "algorithm " << c.algorithm << " legacy " << c.legacy);
        passwords_.remembered = c.typed;
        passwords_.asked.clear();
        // One "Secret" answer for when the remembered password fails, reset on every iteration
        // because most loads leave it unused.
        passwords_.answers = {QStringLiteral("Secret")};
        const auto g = Load(Path(QStringLiteral("r%1.cif").arg(i)));
        EXPECT_EQ(passwords_.asked, c.asked);
        ASSERT_TRUE(InnerBitmap(*g));
        EXPECT_EQ(Pixels(InnerBitmap(*g)->Bitmap()), PixelsOfFile(source));
    }
}

TEST_F(CifTest, PictureContainerLoadsByExtension)
{
    const QString cif = Encrypt(WriteBmp(QStringLiteral("s.bmp"), 8, 4), QStringLiteral("s.cif"), QStringLiteral("k"));
    passwords_.remembered = QStringLiteral("k");
    TPictureEx picture;
    // With the remembered "k" the load opens without a dialog.
    picture.LoadFromFile(cif);
    ASSERT_TRUE(picture.Graphic());
    EXPECT_EQ(picture.Graphic()->ClassName(), QStringLiteral("TCIFGraphic"));
    EXPECT_EQ(picture.Width(), 8);
}

// ---------------------------------------------------------------------------------------------------
// Command line

TEST_F(CifTest, CommandLineReadsThePasswordFromAFile)
{
    const QString source = WriteBmp(QStringLiteral("s.bmp"), 13, 9);
    const QString cif = Encrypt(source, QStringLiteral("s.cif"), QStringLiteral("line one"), cif::caTwofish, true);
    const QString good = Path(QStringLiteral("good.txt"));
    const QString bad = Path(QStringLiteral("bad.txt"));
    // Only the first line, without its CR, must count as the password; the second line must not.
    WriteFile(good, "line one\r\nline two\n");
    WriteFile(bad, "line two\n");
    const QString cli = QStringLiteral(VANTORIC_CLI);

    ProcessResult r = RunProcess(cli, {QStringLiteral("info"), cif, QStringLiteral("--password-file"), good});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Class and size are printed, and the password text never is.
    EXPECT_TRUE(r.out.contains("class: TCIFGraphic\nwidth: 13\nheight: 9\n")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("line one"));

    const QString out = Path(QStringLiteral("out.bmp"));
    r = RunProcess(cli, {QStringLiteral("render"), cif, out, QStringLiteral("--password-file"), good});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(PixelsOfFile(out), PixelsOfFile(source));

    // A file whose first line is wrong and no password file at all both end with exit code 1 and a
    // confirmation failure, with no file content in the error.
    for (const QStringList& args : {QStringList{QStringLiteral("info"), cif, QStringLiteral("--password-file"), bad},
                                    QStringList{QStringLiteral("info"), cif}}) {
        r = RunProcess(cli, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Password confirmation failed")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("line"));
    }
    // A password file that does not exist also ends with exit code 1.
    r = RunProcess(cli, {QStringLiteral("info"), cif, QStringLiteral("--password-file"), Path(QStringLiteral("none.txt"))});
    EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
