/*
 * Reads and writes 7z AES streams: coder properties become power, salt and IV, a key is hashed
 * from the password, and CBC runs over the data. On the decrypting side, open gets the key through
 * the KeyCache, and read hands out plaintext that refill decrypts one buffer at a time. On the
 * encrypting side the caller supplies the key and calls start, then update as often as needed,
 * then finish; properties gives the bytes the parser here reads back. Both sides deal with the
 * zero padding themselves, since new_cipher turns OpenSSL's own padding off.
 */
#include "core/archive/crypto/sevenz_aes.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vantrel {

namespace {

constexpr uint8_t no_hashing_power = 0x3F;
constexpr uint8_t max_cycles_power = 24;
constexpr size_t key_size = 32;
constexpr size_t aes_block = 16;
constexpr size_t counter_size = 8;

EngineError bad_properties() { return damaged(error_msg_static("the 7z AES coder properties are malformed")); }

// Converts in two passes: the first call only measures, so its overflow status is expected, and
// the second fills a buffer of exactly that size. The intermediate copy is a SecretBytes as well,
// so it is wiped on return. An empty password gives an empty result.
Result<SecretBytes> utf16le_password(std::span<const std::byte> password) {
    auto text = reinterpret_cast<const char*>(password.data());
    auto length = static_cast<int32_t>(password.size());
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(nullptr, 0, &units, text, length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return error_msg_static("the password is not valid UTF-8");
    SecretBytes wide(static_cast<size_t>(units) * sizeof(UChar));
    status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(wide.uchars()), units, nullptr, text, length, &status);
    if (U_FAILURE(status)) return error_msg_static("the password is not valid UTF-8");
    SecretBytes bytes(wide.size());
    auto* unit = reinterpret_cast<const UChar*>(wide.uchars());
    // Splitting each unit by value gives little-endian bytes on any host: U+20AC becomes AC 20.
    for (int32_t i = 0; i < units; ++i) {
        bytes.uchars()[2 * i] = static_cast<unsigned char>(unit[i] & 0xFF);
        bytes.uchars()[2 * i + 1] = static_cast<unsigned char>(unit[i] >> 8);
    }
    return bytes;
}

}  // namespace

Result<SevenZipAesProperties> parse_sevenz_aes_properties(std::span<const std::byte> properties) {
    if (properties.empty()) return bad_properties();
    SevenZipAesProperties result;
    auto first = std::to_integer<uint8_t>(properties[0]);
    result.cycles_power = first & 0x3F;
    if (result.cycles_power > max_cycles_power && result.cycles_power != no_hashing_power)
        return unsupported(format_error("7z AES key derivation with 2^{} rounds", result.cycles_power));
    // With neither top bit set there is no second byte: the salt is empty and the IV stays all
    // zeros.
    if ((first & 0xC0) == 0) {
        if (properties.size() != 1) return bad_properties();
        return result;
    }
    if (properties.size() < 2) return bad_properties();
    auto second = std::to_integer<uint8_t>(properties[1]);
    // Each size is one top bit of the first byte plus a nibble of the second. For D3 FF the power
    // is 0x13 = 19 and both sizes are 1 + 15 = 16, so the properties must be 34 bytes long.
    size_t salt_size = ((first >> 7) & 1u) + (second >> 4);
    size_t iv_size = ((first >> 6) & 1u) + (second & 0x0Fu);
    if (properties.size() != 2 + salt_size + iv_size) return bad_properties();
    auto salt = properties.subspan(2, salt_size);
    result.salt.assign(salt.begin(), salt.end());
    auto iv = properties.subspan(2 + salt_size, iv_size);
    // At most 16 bytes, so they fit the array; a shorter IV keeps zeros behind it.
    std::copy(iv.begin(), iv.end(), result.iv.begin());
    return result;
}

Result<SecretBytes> derive_sevenz_aes_key(std::span<const std::byte> password, uint8_t cycles_power,
                                          std::span<const std::byte> salt) {
    SecretBytes wide = VT_TRY(utf16le_password(password));
    SecretBytes key(key_size);
    std::fill(key.bytes().begin(), key.bytes().end(), std::byte{0});

    if (cycles_power == no_hashing_power) {
        // Salt and password used directly, cut or zero-padded to the key size.
        size_t at = 0;
        // The salt goes first: 16 bytes of it leave room for 16 password bytes, or eight UTF-16
        // units, and the rest is dropped.
        for (auto part : {salt, std::span<const std::byte>(wide.bytes())})
            for (std::byte b : part)
                if (at < key_size) key.bytes()[at++] = b;
        return key;
    }
    if (cycles_power > max_cycles_power)
        return unsupported(format_error("7z AES key derivation with 2^{} rounds", cycles_power));

    // Many rounds per digest update: one update per round would cost more in
    // call overhead than in hashing.
    const size_t record = salt.size() + wide.size() + counter_size;
    // An eight-letter ASCII password without salt makes a 24-byte record, so 2730 of them fit in
    // 64 KiB. A record larger than that still gets a batch of one.
    const size_t batch = std::max<size_t>(1, (64 * 1024) / record);
    SecretBytes buffer(batch * record);
    // Salt and password are the same in each round, so they are laid down once and the hashing
    // loop rewrites only the counters.
    for (size_t slot = 0; slot < batch; ++slot) {
        std::byte* at = buffer.bytes().data() + slot * record;
        std::copy(salt.begin(), salt.end(), at);
        std::copy(wide.bytes().begin(), wide.bytes().end(), at + salt.size());
    }

    MdCtx digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        return openssl_error("setting up SHA-256");
    const uint64_t rounds = uint64_t{1} << cycles_power;
    for (uint64_t round = 0; round < rounds;) {
        // The last batch may be short: 2^19 rounds at 2730 a batch are 192 full batches and one of
        // 128. Hashing the stale records behind it would change the key.
        size_t count = static_cast<size_t>(std::min<uint64_t>(batch, rounds - round));
        for (size_t slot = 0; slot < count; ++slot) {
            unsigned char* counter = buffer.uchars() + slot * record + record - counter_size;
            uint64_t value = round + slot;
            for (size_t i = 0; i < counter_size; ++i) counter[i] = static_cast<unsigned char>(value >> (8 * i));
        }
        if (EVP_DigestUpdate(digest.get(), buffer.uchars(), count * record) != 1)
            return openssl_error("hashing the 7z AES key");
        round += count;
    }
    unsigned int produced = 0;
    if (EVP_DigestFinal_ex(digest.get(), key.uchars(), &produced) != 1 || produced != key_size)
        return openssl_error("hashing the 7z AES key");
    return key;
}

// The buffer held plaintext. It is still empty if open failed before sizing it.
SevenZipAesDecryptor::~SevenZipAesDecryptor() {
    if (!buffer_.empty()) OPENSSL_cleanse(buffer_.data(), buffer_.size());
}

Result<std::unique_ptr<SevenZipAesDecryptor>> SevenZipAesDecryptor::open(
    std::unique_ptr<ByteSource> source, const SevenZipAesProperties& properties, uint64_t plain_size,
    KeyCache& keys) {
    // The raw salt comes last, after a delimiter, so different pairs of power and salt cannot
    // share an id. The prefix keeps these keys apart from WinZip keys in the same cache.
    std::string id = "7z-aes/" + std::to_string(properties.cycles_power) + "/";
    id.append(reinterpret_cast<const char*>(properties.salt.data()), properties.salt.size());
    auto key = VT_TRY(keys.get_or_derive(id, [&](std::span<const std::byte> password) {
        return derive_sevenz_aes_key(password, properties.cycles_power, properties.salt);
    }));

    std::unique_ptr<SevenZipAesDecryptor> d(new SevenZipAesDecryptor());
    d->source_ = std::move(source);
    d->cipher_ = VT_TRY(new_cipher(EVP_aes_256_cbc(), key->uchars(),
                                   reinterpret_cast<const unsigned char*>(properties.iv.data()), false));
    d->remaining_ = plain_size;
    d->buffer_.resize(64 * 1024);
    return d;
}

// Called only when the decrypted bytes have all been handed out, so the buffer can be reused from
// its start. The encrypted tail of the last call moves to the front, and input is read until at
// least one block is there. With 5 bytes kept and 100 read, 96 are decrypted and 9 wait for the
// next call.
Status SevenZipAesDecryptor::refill() {
    std::memmove(buffer_.data(), buffer_.data() + plain_end_, partial_);
    size_t have = partial_;
    begin_ = plain_end_ = partial_ = 0;
    while (have < aes_block) {
        size_t n = VT_TRY(source_->read(std::span(buffer_).subspan(have)));
        if (n == 0) {
            if (have > 0)
                return damaged(error_msg_static("the 7z AES-encrypted data is not a whole number of blocks"));
            return damaged(error_msg_static("the 7z AES-encrypted data ends before its unpacked size"));
        }
        have += n;
    }
    size_t whole = have - have % aes_block;
    auto* data = reinterpret_cast<unsigned char*>(buffer_.data());
    int produced = 0;
    // Decrypts in place. With padding off, whole blocks come out in full, so any other count is a
    // failure. The context chains each block to the one before, so data must pass through it once
    // and in order.
    if (EVP_DecryptUpdate(cipher_.get(), data, &produced, data, static_cast<int>(whole)) != 1 ||
        static_cast<size_t>(produced) != whole)
        return openssl_error("decrypting 7z AES data");
    plain_end_ = whole;
    partial_ = have - whole;
    return ok_status();
}

Result<size_t> SevenZipAesDecryptor::read(std::span<std::byte> out) {
    if (remaining_ == 0 || out.empty()) return size_t{0};
    if (begin_ == plain_end_) VT_TRY(refill());
    // The limit by remaining_ cuts off the padding: 20 plain bytes are packed as 32, and the last
    // 12 never leave the buffer.
    size_t n = std::min({out.size(), plain_end_ - begin_, static_cast<size_t>(std::min<uint64_t>(remaining_, SIZE_MAX))});
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_), n, out.begin());
    begin_ += n;
    remaining_ -= n;
    return n;
}

// Power and salt are only recorded for properties(). The key must be the 32 bytes derived from
// that same pair, or a reader of the properties would derive a different one.
Result<SevenZipAesEncryptor> SevenZipAesEncryptor::start(const SecretBytes& key, uint8_t cycles_power,
                                                         std::span<const std::byte> salt) {
    SevenZipAesEncryptor e;
    e.properties_.cycles_power = cycles_power;
    e.properties_.salt.assign(salt.begin(), salt.end());
    if (RAND_bytes(reinterpret_cast<unsigned char*>(e.properties_.iv.data()), static_cast<int>(e.properties_.iv.size())) != 1)
        return openssl_error("making an AES initialisation vector");
    e.cipher_ = VT_TRY(new_cipher(EVP_aes_256_cbc(), key.uchars(),
                                  reinterpret_cast<const unsigned char*>(e.properties_.iv.data()), true));
    return e;
}

// The inverse of parse_sevenz_aes_properties: power 19 with a 16-byte salt starts with D3 FF, and
// without salt with 53 0F.
std::vector<std::byte> SevenZipAesEncryptor::properties() const {
    const size_t salt = properties_.salt.size();
    const size_t iv = properties_.iv.size();
    std::vector<std::byte> out;
    out.reserve(2 + salt + iv);
    // Sizes 1 to 16 are stored as size - 1 in a nibble, the top bits of the first byte adding one.
    out.push_back(static_cast<std::byte>(properties_.cycles_power | (salt ? 0x80 : 0) | 0x40));
    out.push_back(static_cast<std::byte>(((salt ? salt - 1 : 0) << 4) | (iv - 1)));
    out.insert(out.end(), properties_.salt.begin(), properties_.salt.end());
    out.insert(out.end(), properties_.iv.begin(), properties_.iv.end());
    return out;
}

Status SevenZipAesEncryptor::update(std::span<const std::byte> plain, std::vector<std::byte>& out) {
    if (plain.empty()) return ok_status();
    const size_t at = out.size();
    // Bytes the context held back earlier can complete a block now, so the output may be longer
    // than the input: 20 bytes and then 12 give 16 and 16. The spare room is cut off below.
    out.resize(at + plain.size() + aes_block);
    int produced = 0;
    if (EVP_EncryptUpdate(cipher_.get(), reinterpret_cast<unsigned char*>(out.data() + at), &produced,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1)
        return openssl_error("encrypting 7z AES data");
    out.resize(at + static_cast<size_t>(produced));
    fed_ += plain.size();
    return ok_status();
}

Status SevenZipAesEncryptor::finish(std::vector<std::byte>& out) {
    // After 20 bytes, 12 zeros push out the last block. On a block boundary nothing is added, so
    // an empty stream stays empty. No final OpenSSL call is needed, as no partial block remains.
    const size_t partial = static_cast<size_t>(fed_ % aes_block);
    if (partial != 0) {
        const std::array<std::byte, aes_block> zeros{};
        VT_TRY(update(std::span(zeros).first(aes_block - partial), out));
    }
    return ok_status();
}

}  // namespace vantrel
