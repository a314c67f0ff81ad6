// Traditional PKWARE encryption (ZipCrypto): three 32-bit keys stepped by
// CRC-32 and a linear congruence over every plain byte, and a 12-byte
// encryption header in front of the data whose last byte checks the password.
#pragma once

#include "core/archive/codecs/byte_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace vantrel {

inline constexpr size_t zipcrypto_header_size = 12;

// The byte the last header byte must equal: the high byte of the entry's
// CRC-32, or, when general-purpose bit 3 is set (the CRC follows the data and
// was not known when the header was written), the high byte of the entry's
// DOS modification time.
uint8_t zipcrypto_check_byte(uint16_t flags, uint32_t crc32, uint16_t dos_time);

class ZipCryptoKeys {
public:
    // Keys set up from the password bytes as given.
    explicit ZipCryptoKeys(std::span<const std::byte> password);
    ZipCryptoKeys(const ZipCryptoKeys&) = delete;
    ZipCryptoKeys& operator=(const ZipCryptoKeys&) = delete;
    ~ZipCryptoKeys();

    // Decrypts in place, stepping the keys with each plain byte.
    void decrypt(std::span<std::byte> data);

private:
    void update(uint8_t plain);

    uint32_t keys_[3];
};

// Decrypts an entry's data read from `source`, which must end where the
// entry's compressed size ends (header included).
class ZipCryptoDecryptor final : public ByteSource {
public:
    // Reads and decrypts the encryption header. WrongPassword when its check
    // byte differs from `check_byte`. One wrong password in 256 still passes
    // this check; the CRC-32 of the decoded data catches those later.
    static Result<std::unique_ptr<ZipCryptoDecryptor>> open(std::unique_ptr<ByteSource> source,
                                                            std::string_view password,
                                                            uint8_t check_byte);

    Result<size_t> read(std::span<std::byte> out) override;

private:
    ZipCryptoDecryptor(std::unique_ptr<ByteSource> source, std::string_view password);

    std::unique_ptr<ByteSource> source_;
    ZipCryptoKeys keys_;
};

}  // namespace vantrel
