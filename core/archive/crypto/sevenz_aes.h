// The 7z AES-256 coder (method 06 F1 07 01): AES-256-CBC with a key made by
// hashing, with SHA-256, 2^power rounds of (salt, UTF-16LE password, 64-bit
// little-endian round counter). The coder has no password check of its own: a
// wrong password shows as damaged output of the next coder or a CRC mismatch.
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
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr std::array<std::byte, 4> sevenz_aes_coder_id = {std::byte{0x06}, std::byte{0xF1},
                                                                 std::byte{0x07}, std::byte{0x01}};

// The coder's properties.
struct SevenZipAesProperties {
    uint8_t cycles_power = 0;       // 2^power hashing rounds; 0x3F: no hashing
    std::vector<std::byte> salt;    // 0 to 16 bytes
    std::array<std::byte, 16> iv{}; // zero-padded
};

// Damaged for malformed properties; Unsupported for more than 2^24 rounds,
// which 7-Zip refuses too (a hostile archive could otherwise hash for years).
Result<SevenZipAesProperties> parse_sevenz_aes_properties(std::span<const std::byte> properties);

// The 32-byte key from the password (UTF-8 bytes, converted to UTF-16LE here).
// Fails when the password is not valid UTF-8.
Result<SecretBytes> derive_sevenz_aes_key(std::span<const std::byte> password, uint8_t cycles_power,
                                          std::span<const std::byte> salt);

// Decrypts a 7z AES coder's packed stream read from `source` and hands out
// the first `plain_size` bytes (the coder's unpacked size; the packed stream
// is padded to whole AES blocks).
class SevenZipAesDecryptor final : public ByteSource {
public:
    // Derives the key through `keys`, once per distinct (power, salt).
    static Result<std::unique_ptr<SevenZipAesDecryptor>> open(std::unique_ptr<ByteSource> source,
                                                              const SevenZipAesProperties& properties,
                                                              uint64_t plain_size, KeyCache& keys);
    ~SevenZipAesDecryptor() override;

    Result<size_t> read(std::span<std::byte> out) override;

private:
    SevenZipAesDecryptor() = default;
    Status refill();

    std::unique_ptr<ByteSource> source_;
    CipherCtx cipher_;
    uint64_t remaining_ = 0;        // plain bytes still to hand out
    std::vector<std::byte> buffer_; // decrypted bytes not yet handed out, then a partial block
    size_t begin_ = 0;              // first decrypted byte not handed out
    size_t plain_end_ = 0;          // end of the decrypted bytes
    size_t partial_ = 0;            // encrypted bytes after plain_end_ short of a whole block
};

// Encrypts one coded stream: AES-256-CBC under a key derived once per
// archive, with a fresh random IV, the last block padded with zeros.
class SevenZipAesEncryptor {
public:
    static Result<SevenZipAesEncryptor> start(const SecretBytes& key, uint8_t cycles_power,
                                              std::span<const std::byte> salt);

    // The coder's properties: power, salt and this stream's IV.
    std::vector<std::byte> properties() const;
    // Encrypts `plain`, appending the whole blocks ready so far to `out`.
    Status update(std::span<const std::byte> plain, std::vector<std::byte>& out);
    // Pads and encrypts the rest.
    Status finish(std::vector<std::byte>& out);

private:
    SevenZipAesEncryptor() = default;

    CipherCtx cipher_;
    SevenZipAesProperties properties_;
    uint64_t fed_ = 0;
};

}  // namespace vantrel
