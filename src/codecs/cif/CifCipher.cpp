/*
 * Supplies the encrypted CIF format with its block ciphers, key derivation and chaining, and
 * zeroes secrets after use. KeyMaterial joins the password (or the salt alone) with kSaltSize salt
 * bytes. OpenSession hashes that material with SHA-1, cuts a key for the chosen nettle cipher from
 * the digest, and wraps the cipher in a Chain started from the IV. Chain runs CBC over whole
 * blocks and covers a trailing partial block with a keystream made from the encrypted chain. Its
 * state carries from one call to the next, so buffers must be passed in stream order.
 */
#include "codecs/cif/CifCipher.h"

#include "platform/Errors.h"

#include <nettle/aes.h>
#include <nettle/blowfish.h>
#include <nettle/cast128.h>
#include <nettle/sha1.h>
#include <nettle/twofish.h>

#include <cstring>

namespace vantoric::cif {

namespace {

// An unknown algorithm number throws EInvalidGraphic, while a bad key length throws
// EInvalidGraphicOperation.
[[noreturn]] void Unsupported()
{
    throw EInvalidGraphic(QStringLiteral("Unsupported encryption algorithm"));
}

[[noreturn]] void BadKey()
{
    throw EInvalidGraphicOperation(QStringLiteral("Invalid key length for the encryption algorithm"));
}

// The destructor zeroes the nettle context, so each cipher's key schedule is wiped when the cipher
// is destroyed.
template <class Ctx>
class NettleCipher : public BlockCipher {
public:
    ~NettleCipher() override { Wipe(&ctx_, sizeof ctx_); }

protected:
    Ctx ctx_{};
};

class Blowfish : public NettleCipher<blowfish_ctx> {
public:
    Blowfish(const uint8_t* key, size_t length)
    {
        if (length < BLOWFISH_MIN_KEY_SIZE || length > BLOWFISH_MAX_KEY_SIZE)
            BadKey();
        // The result only flags keys with repeated S-box entries; the schedule is complete either
        // way, and such keys must still work.
        (void)blowfish_set_key(&ctx_, length, key);
    }
    size_t BlockSize() const override { return BLOWFISH_BLOCK_SIZE; }
    void EncryptBlock(const uint8_t* in, uint8_t* out) const override { blowfish_encrypt(&ctx_, BLOWFISH_BLOCK_SIZE, out, in); }
    void DecryptBlock(const uint8_t* in, uint8_t* out) const override { blowfish_decrypt(&ctx_, BLOWFISH_BLOCK_SIZE, out, in); }
};

class Twofish : public NettleCipher<twofish_ctx> {
public:
    Twofish(const uint8_t* key, size_t length)
    {
        // Only the three standard Twofish key sizes pass; CipherFromDigest uses the 24-byte one.
        if (length != TWOFISH128_KEY_SIZE && length != TWOFISH192_KEY_SIZE && length != TWOFISH256_KEY_SIZE)
            BadKey();
        twofish_set_key(&ctx_, length, key);
    }
    size_t BlockSize() const override { return TWOFISH_BLOCK_SIZE; }
    void EncryptBlock(const uint8_t* in, uint8_t* out) const override { twofish_encrypt(&ctx_, TWOFISH_BLOCK_SIZE, out, in); }
    void DecryptBlock(const uint8_t* in, uint8_t* out) const override { twofish_decrypt(&ctx_, TWOFISH_BLOCK_SIZE, out, in); }
};

class Cast128 : public NettleCipher<cast128_ctx> {
public:
    Cast128(const uint8_t* key, size_t length)
    {
        if (length < CAST5_MIN_KEY_SIZE || length > CAST5_MAX_KEY_SIZE)
            BadKey();
        cast5_set_key(&ctx_, length, key);
    }
    size_t BlockSize() const override { return CAST128_BLOCK_SIZE; }
    void EncryptBlock(const uint8_t* in, uint8_t* out) const override { cast128_encrypt(&ctx_, CAST128_BLOCK_SIZE, out, in); }
    void DecryptBlock(const uint8_t* in, uint8_t* out) const override { cast128_decrypt(&ctx_, CAST128_BLOCK_SIZE, out, in); }
};

class Aes192 : public BlockCipher {
public:
    Aes192(const uint8_t* key, size_t length)
    {
        if (length != AES192_KEY_SIZE)
            BadKey();
        aes192_set_encrypt_key(&enc_, key);
        // Nettle's AES decryption needs its own inverted schedule, so both contexts are kept.
        aes192_invert_key(&dec_, &enc_);
    }
    ~Aes192() override
    {
        Wipe(&enc_, sizeof enc_);
        Wipe(&dec_, sizeof dec_);
    }
    size_t BlockSize() const override { return AES_BLOCK_SIZE; }
    void EncryptBlock(const uint8_t* in, uint8_t* out) const override { aes192_encrypt(&enc_, AES_BLOCK_SIZE, out, in); }
    void DecryptBlock(const uint8_t* in, uint8_t* out) const override { aes192_decrypt(&dec_, AES_BLOCK_SIZE, out, in); }

private:
    aes192_ctx enc_{};
    aes192_ctx dec_{};
};

}  // namespace

void Wipe(void* data, size_t size)
{
    // The stores go through a volatile pointer so the zeroing is carried out even though the
    // memory is freed or leaves scope right after.
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (size--)
        *p++ = 0;
}

void Wipe(QByteArray& bytes)
{
    // A buffer shared with another QByteArray is left to its other owner.
    if (!bytes.isEmpty() && bytes.isDetached())
        Wipe(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void Wipe(QString& text)
{
    if (!text.isEmpty() && text.isDetached())
        Wipe(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

namespace {

// Wipes a key or digest on the stack when its scope ends, also through an exception.
class WipeOnExit {
public:
    WipeOnExit(void* data, size_t size) : data_(data), size_(size) {}
    ~WipeOnExit() { Wipe(data_, size_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    void* data_;
    size_t size_;
};

}  // namespace

bool IsSupportedAlgorithm(int algorithm)
{
    return algorithm >= caBlowfish && algorithm <= caRijndael;
}

std::unique_ptr<BlockCipher> CreateCipher(int algorithm, const uint8_t* key, size_t keyLength)
{
    // Each constructor checks keyLength itself and throws EInvalidGraphicOperation for a bad
    // length; an unknown algorithm throws before anything is built.
    switch (algorithm) {
    case caBlowfish: return std::make_unique<Blowfish>(key, keyLength);
    case caTwofish: return std::make_unique<Twofish>(key, keyLength);
    case caCast128: return std::make_unique<Cast128>(key, keyLength);
    case caRijndael: return std::make_unique<Aes192>(key, keyLength);
    default: Unsupported();
    }
}

std::unique_ptr<BlockCipher> CipherFromDigest(int algorithm, const Digest& digest)
{
    // Key lengths by algorithm: Blowfish 20 bytes, CAST-128 16, Twofish and AES 24. Any key bytes
    // past the copied digest stay zero.
    uint8_t key[24] = {};
    const WipeOnExit wipeKey(key, sizeof key);
    std::memcpy(key, digest.data(), digest.size());
    std::unique_ptr<BlockCipher> cipher;
    switch (algorithm) {
    case caBlowfish: cipher = CreateCipher(algorithm, key, 20); break;
    case caCast128: cipher = CreateCipher(algorithm, key, 16); break;
    case caTwofish:
    case caRijndael: cipher = CreateCipher(algorithm, key, 24); break;
    default: Unsupported();
    }
    return cipher;
}

Digest Sha1(const QByteArray& data)
{
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, size_t(data.size()), reinterpret_cast<const uint8_t*>(data.constData()));
    Digest digest;
    sha1_digest(&ctx, digest.size(), digest.data());
    // The context holds state derived from the hashed password, so it is zeroed before return.
    Wipe(&ctx, sizeof ctx);
    return digest;
}

QByteArray KeyMaterial(const QByteArray& password, bool caseSensitive, const uint8_t* salt, bool legacySaltOnly)
{
    QByteArray material;
    // Case-insensitive mode upper-cases ASCII a–z only, so "pass1" becomes "PASS1" before the salt
    // is added. The detach keeps a buffer shared with the caller from being changed in place.
    // legacySaltOnly has no effect in this branch.
    if (!caseSensitive) {
        material = password;
        material.detach();
        for (char& c : material)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
    } else if (!legacySaltOnly) {
        material = password;
    }
    material.append(reinterpret_cast<const char*>(salt), kSaltSize);
    return material;
}

Chain::Chain(const BlockCipher& cipher, const uint8_t* iv) : cipher_(cipher), block_(cipher.BlockSize())
{
    // A block longer than kIvSize starts with zeros after the IV bytes.
    std::memset(chain_, 0, sizeof chain_);
    std::memcpy(chain_, iv, kIvSize);
}

Chain::~Chain()
{
    Wipe(chain_, sizeof chain_);
}

void Chain::Partial(uint8_t* data, size_t size)
{
    // The keystream is the encrypted chain block, and XOR undoes itself, so Encrypt and Decrypt
    // share this step. Only size bytes of data change, but the whole chain block absorbs the
    // keystream, so a later call continues from the new state.
    uint8_t s[kMaxBlockSize];
    cipher_.EncryptBlock(chain_, s);
    for (size_t i = 0; i < size; ++i)
        data[i] ^= s[i];
    for (size_t i = 0; i < block_; ++i)
        chain_[i] ^= s[i];
    Wipe(s, sizeof s);
}

void Chain::Encrypt(uint8_t* data, size_t size)
{
    for (; size >= block_; data += block_, size -= block_) {
        for (size_t i = 0; i < block_; ++i)
            data[i] ^= chain_[i];
        cipher_.EncryptBlock(data, data);
        std::memcpy(chain_, data, block_);
    }
    if (size > 0)
        Partial(data, size);
}

void Chain::Decrypt(uint8_t* data, size_t size)
{
    // The ciphertext block is saved before decrypting in place, since it becomes the next chain
    // value.
    uint8_t c[kMaxBlockSize];
    for (; size >= block_; data += block_, size -= block_) {
        std::memcpy(c, data, block_);
        cipher_.DecryptBlock(data, data);
        for (size_t i = 0; i < block_; ++i)
            data[i] ^= chain_[i];
        std::memcpy(chain_, c, block_);
    }
    if (size > 0)
        Partial(data, size);
}

Session OpenSession(int algorithm, const QByteArray& keyMaterial, const uint8_t* iv)
{
    if (!IsSupportedAlgorithm(algorithm))
        Unsupported();
    Digest digest = Sha1(keyMaterial);
    const WipeOnExit wipeDigest(digest.data(), digest.size());
    Session s;
    s.cipher = CipherFromDigest(algorithm, digest);
    s.chain = std::make_unique<Chain>(*s.cipher, iv);
    // The check bytes are the first two bytes of the IV encrypted through the session's own chain.
    // The returned chain has therefore already advanced past those kIvSize bytes, and later data
    // continues from that state.
    uint8_t probe[kIvSize];
    std::memcpy(probe, iv, kIvSize);
    s.chain->Encrypt(probe, kIvSize);
    s.check[0] = probe[0];
    s.check[1] = probe[1];
    return s;
}

}  // namespace vantoric::cif
