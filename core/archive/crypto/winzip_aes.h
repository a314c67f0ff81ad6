// WinZip AES encryption of ZIP entries (AE-1 and AE-2): a 0x9901 extra record
// names the key size and the real compression method; the data is preceded by
// a salt and a 2-byte password verifier and followed by a 10-byte
// HMAC-SHA1 authentication code over the encrypted bytes. Keys come from
// PBKDF2-HMAC-SHA1 with 1000 iterations; the cipher is AES in a counter mode
// with a little-endian counter starting at 1.
#pragma once

#include "core/archive/codecs/byte_source.h"
#include "core/archive/crypto/key_cache.h"
#include "core/archive/crypto/openssl_support.h"
#include "core/archive/crypto/secret_bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

inline constexpr uint16_t winzip_aes_method = 99;       // the method a header records
inline constexpr uint16_t winzip_aes_extra_id = 0x9901;
inline constexpr size_t winzip_aes_mac_size = 10;
inline constexpr size_t winzip_aes_verifier_size = 2;

// The 0x9901 extra record.
struct WinZipAesExtra {
    uint16_t vendor_version = 0;  // 1: AE-1, 2: AE-2
    uint8_t strength = 0;         // 1, 2, 3: AES-128, AES-192, AES-256
    uint16_t actual_method = 0;   // the compression method under the encryption

    // AE-2 entries record no CRC-32 (the authentication code is their check).
    bool stores_crc() const { return vendor_version == 1; }
    size_t key_size() const { return 8u + 8u * strength; }
    size_t salt_size() const { return 4u + 4u * strength; }
    // Salt, verifier and authentication code around the encrypted data.
    size_t overhead() const { return salt_size() + winzip_aes_verifier_size + winzip_aes_mac_size; }
};

// Finds and checks the 0x9901 record in an entry's extra field. Damaged when
// it is missing or malformed; Unsupported for an unknown vendor version or key
// strength.
Result<WinZipAesExtra> parse_winzip_aes_extra(std::span<const std::byte> extra_field);

// The counter keystream and the HMAC-SHA1 over the encrypted bytes, which
// both directions share.
class WinZipAesCipher {
public:
    // `derived` holds the encryption key, the authentication key and the verifier.
    static Result<WinZipAesCipher> create(const SecretBytes& derived, uint8_t strength);
    WinZipAesCipher(WinZipAesCipher&&) noexcept = default;
    WinZipAesCipher& operator=(WinZipAesCipher&&) noexcept = default;
    ~WinZipAesCipher();

    Status apply_keystream(std::span<std::byte> data);
    Status authenticate(std::span<const std::byte> encrypted);
    // The authentication code of everything authenticated so far.
    Result<std::array<unsigned char, winzip_aes_mac_size>> code();

private:
    WinZipAesCipher() = default;

    CipherCtx cipher_;  // AES-ECB encryption of the counter blocks
    MacCtx mac_;
    std::array<unsigned char, 16> counter_{};
    std::unique_ptr<std::array<unsigned char, 4096>> keystream_;
    size_t keystream_used_ = 0;
    size_t keystream_filled_ = 0;
};

// Decrypts an entry's data read from `source`, which must end where the
// entry's compressed size ends (salt and authentication code included). The
// authentication code is checked when the data ends: the last read fails with
// a Damaged error on a mismatch, so no damaged entry is reported as decoded.
class WinZipAesDecryptor final : public ByteSource {
public:
    // Reads the salt and verifier and derives the keys through `keys` (once
    // per salt). WrongPassword when the verifier differs; one wrong password
    // in 65536 passes it and then fails the authentication code.
    static Result<std::unique_ptr<WinZipAesDecryptor>> open(std::unique_ptr<ByteSource> source,
                                                            const WinZipAesExtra& extra, KeyCache& keys);

    Result<size_t> read(std::span<std::byte> out) override;

private:
    explicit WinZipAesDecryptor(WinZipAesCipher cipher) : cipher_(std::move(cipher)) {}
    Status finish();

    std::unique_ptr<ByteSource> source_;
    WinZipAesCipher cipher_;
    // The last bytes read, held back because the final ones are the code.
    std::vector<std::byte> chunk_;
    bool ended_ = false;
    bool failed_ = false;
};

// Encrypts one entry's (compressed) data: the salt and verifier go before
// it, the authentication code after it.
class WinZipAesEncryptor {
public:
    // A fresh random salt and keys derived from the password's bytes.
    static Result<WinZipAesEncryptor> start(std::span<const std::byte> password, uint8_t strength);

    // Salt and password verifier, written before the data.
    std::span<const std::byte> preamble() const { return preamble_; }
    // Encrypts in place.
    Status encrypt(std::span<std::byte> data);
    // The authentication code, written after the data.
    Result<std::array<unsigned char, winzip_aes_mac_size>> finish() { return cipher_.code(); }

private:
    WinZipAesEncryptor(WinZipAesCipher cipher, std::vector<std::byte> preamble)
        : cipher_(std::move(cipher)), preamble_(std::move(preamble)) {}

    WinZipAesCipher cipher_;
    std::vector<std::byte> preamble_;
};

}  // namespace vantrel
