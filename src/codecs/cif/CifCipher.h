#pragma once
// The cryptography of the encrypted picture container: the four block ciphers behind one interface,
// the key derived from password and salt, and the block chaining with its short final block.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace vantoric::cif {

// Cipher identifiers as stored in the container header.
enum CifAlgorithm : int { caBlowfish = 4, caTwofish = 5, caCast128 = 6, caRijndael = 7 };

constexpr size_t kSaltSize = 5;
constexpr size_t kIvSize = 8;
constexpr size_t kDigestSize = 20;
constexpr size_t kMaxBlockSize = 16;

using Digest = std::array<uint8_t, kDigestSize>;

class BlockCipher {
public:
    virtual ~BlockCipher() = default;
    virtual size_t BlockSize() const = 0;
    // One block; in and out may be the same buffer.
    virtual void EncryptBlock(const uint8_t* in, uint8_t* out) const = 0;
    virtual void DecryptBlock(const uint8_t* in, uint8_t* out) const = 0;
};

// True for the four identifiers above.
bool IsSupportedAlgorithm(int algorithm);
// The cipher keyed with exactly the given bytes (key tests); keyLength must suit the cipher.
// Throws EInvalidGraphic "Unsupported encryption algorithm" for an unknown identifier.
std::unique_ptr<BlockCipher> CreateCipher(int algorithm, const uint8_t* key, size_t keyLength);
// The cipher keyed from a digest: all 20 bytes for Blowfish, the first 16 for CAST-128, the 20 bytes
// and four zero bytes (192 bits) for Twofish and AES.
std::unique_ptr<BlockCipher> CipherFromDigest(int algorithm, const Digest& digest);

Digest Sha1(const QByteArray& data);

// The bytes that are hashed into the key. Not case-sensitive: the password with a to z upper-cased,
// then the salt. Case-sensitive: the password as typed, then the salt. With legacySaltOnly the
// case-sensitive key is made of the salt alone, as older files were written.
QByteArray KeyMaterial(const QByteArray& password, bool caseSensitive, const uint8_t* salt, bool legacySaltOnly = false);

// Chaining over a cipher, started from the 8 initial-vector bytes padded with zeros to a block.
// Whole blocks are chained as in CBC; a final part shorter than a block is xored with the encrypted
// chaining value, so the output always has the length of the input. Only the last piece of a
// message may end in such a short part.
class Chain {
public:
    Chain(const BlockCipher& cipher, const uint8_t* iv);
    ~Chain();
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    void Encrypt(uint8_t* data, size_t size);
    void Decrypt(uint8_t* data, size_t size);

private:
    void Partial(uint8_t* data, size_t size);

    const BlockCipher& cipher_;
    size_t block_;
    uint8_t chain_[kMaxBlockSize];
};

// A keyed cipher with its chain after the password check, ready for the data.
struct Session {
    std::unique_ptr<BlockCipher> cipher;
    std::unique_ptr<Chain> chain;
    uint8_t check[2];
};

// Derives the key, sets up the chaining from iv and encrypts the iv once to produce the two check
// bytes. Throws "Unsupported encryption algorithm" for an unknown identifier.
Session OpenSession(int algorithm, const QByteArray& keyMaterial, const uint8_t* iv);

// Overwrites memory that held secrets so the compiler cannot drop the stores. A buffer shared with
// another owner is left to that owner; either way the value is emptied.
void Wipe(void* data, size_t size);
void Wipe(QByteArray& bytes);
void Wipe(QString& text);

// A password, key material or decrypted data (QByteArray or QString) that is wiped when it goes,
// also when an exception leaves the scope that holds it. It moves, but is never copied.
template <class T>
class Secret {
public:
    Secret() = default;
    explicit Secret(T value) : value_(std::move(value)) {}
    ~Secret() { Wipe(value_); }
    Secret(Secret&& other) noexcept : value_(std::move(other.value_)) {}
    Secret& operator=(Secret&& other) noexcept
    {
        if (this != &other) {
            Wipe(value_);
            value_ = std::move(other.value_);
        }
        return *this;
    }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    T& operator*() { return value_; }
    const T& operator*() const { return value_; }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }

private:
    T value_;
};

}  // namespace vantoric::cif
