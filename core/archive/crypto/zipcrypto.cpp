/*
 * Decrypts a ZipCrypto entry as a byte stream. The password sets up three keys, open() runs the
 * encryption header through them and compares its last byte, and read() carries on with the same
 * keys over the data. Each key state depends on the plain bytes before it, so bytes must be
 * decrypted once and in stream order.
 */
#include "core/archive/crypto/zipcrypto.h"

#include "core/archive/codecs/byte_source.h"

#include <openssl/crypto.h>
#include <zlib.h>

#include <array>

namespace vantrel {

namespace {

constexpr uint32_t general_purpose_data_descriptor = 0x0008;

// One step of CRC-32 without the usual pre- and post-inversion, as the key
// schedule uses it.
uint32_t crc_step(uint32_t crc, uint8_t byte) {
    static const z_crc_t* table = get_crc_table();
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace

// Flags 0x0008 with dos_time 0x6A21 give 0x6A; with that bit clear, crc32 0xCBF43926 gives 0xCB.
uint8_t zipcrypto_check_byte(uint16_t flags, uint32_t crc32, uint16_t dos_time) {
    if (flags & general_purpose_data_descriptor) return static_cast<uint8_t>(dos_time >> 8);
    return static_cast<uint8_t>(crc32 >> 24);
}

ZipCryptoKeys::ZipCryptoKeys(std::span<const std::byte> password)
    : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
    for (std::byte b : password) update(std::to_integer<uint8_t>(b));
}

// A plain memset of a dying object could be optimised away, leaving the keys in memory.
ZipCryptoKeys::~ZipCryptoKeys() { OPENSSL_cleanse(keys_, sizeof keys_); }

// Order matters: each later key is stepped from the new value of the one before it.
void ZipCryptoKeys::update(uint8_t plain) {
    keys_[0] = crc_step(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crc_step(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

void ZipCryptoKeys::decrypt(std::span<std::byte> data) {
    for (std::byte& b : data) {
        // With 16 bits kept, the product below cannot overflow 32 bits.
        uint32_t temp = (keys_[2] | 2) & 0xFFFF;
        auto pad = static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
        auto plain = static_cast<uint8_t>(std::to_integer<uint8_t>(b) ^ pad);
        update(plain);
        b = std::byte{plain};
    }
}

ZipCryptoDecryptor::ZipCryptoDecryptor(std::unique_ptr<ByteSource> source, std::string_view password)
    : source_(std::move(source)), keys_(std::as_bytes(std::span(password))) {}

Result<std::unique_ptr<ZipCryptoDecryptor>> ZipCryptoDecryptor::open(std::unique_ptr<ByteSource> source,
                                                                     std::string_view password,
                                                                     uint8_t check_byte) {
    std::unique_ptr<ZipCryptoDecryptor> decryptor(new ZipCryptoDecryptor(std::move(source), password));
    std::array<std::byte, zipcrypto_header_size> header;
    size_t got = VT_TRY(read_fully(*decryptor->source_, header));
    if (got < header.size())
        return damaged(error_msg_static("the encrypted entry is shorter than its encryption header"));
    // Besides revealing the check byte, this moves the keys past the 12 header bytes, to the state
    // the first data byte needs.
    decryptor->keys_.decrypt(header);
    if (std::to_integer<uint8_t>(header.back()) != check_byte) return wrong_password();
    return decryptor;
}

Result<size_t> ZipCryptoDecryptor::read(std::span<std::byte> out) {
    size_t n = VT_TRY(source_->read(out));
    // A short read decrypts just the n bytes delivered, so the keys stay in step with the source.
    keys_.decrypt(out.first(n));
    return n;
}

}  // namespace vantrel
