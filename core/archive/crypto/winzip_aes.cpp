/*
 * Encrypts and decrypts WinZip AES entries, laid out as salt, password verifier, encrypted data
 * and authentication code. PBKDF2 turns password and salt into two keys and the verifier, and
 * WinZipAesCipher holds the keyed contexts for both directions. The MAC covers the encrypted
 * bytes, so decryption authenticates before it applies the keystream and encryption does so after.
 * The decryptor checks the verifier in open but the code only at the end of the data, so its
 * output is confirmed only once read has returned 0 for a non-empty span.
 */
#include "core/archive/crypto/winzip_aes.h"

#include "core/archive/codecs/byte_source.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vantrel {

namespace {

constexpr int pbkdf2_iterations = 1000;
constexpr size_t aes_block = 16;

// The caller makes sure that b[at + 1] exists. Bytes 01 99 give 0x9901.
uint16_t le16(std::span<const std::byte> b, size_t at) {
    return static_cast<uint16_t>(std::to_integer<uint16_t>(b[at]) | (std::to_integer<uint16_t>(b[at + 1]) << 8));
}

// Plain ECB, because apply_keystream makes the counter blocks itself: WinZip counts up from the
// first byte, while OpenSSL's CTR mode counts from the last.
const EVP_CIPHER* ecb_cipher(uint8_t strength) {
    switch (strength) {
        case 1: return EVP_aes_128_ecb();
        case 2: return EVP_aes_192_ecb();
        default: return EVP_aes_256_ecb();
    }
}

// Encryption key, authentication key and verifier, in that order.
Result<SecretBytes> derive_keys(std::span<const std::byte> password, std::span<const std::byte> salt,
                                size_t key_size) {
    // For a 32-byte key size, bytes 0 to 31 are the encryption key, 32 to 63 the HMAC key, and the
    // verifier starts at 64. The users of the result rely on these offsets.
    SecretBytes derived(2 * key_size + winzip_aes_verifier_size);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          pbkdf2_iterations, EVP_sha1(), static_cast<int>(derived.size()),
                          derived.uchars()) != 1)
        return openssl_error("deriving the AES keys");
    return derived;
}

EngineError authentication_mismatch() {
    return damaged(error_msg_static(
        "the AES authentication code of this entry does not match (the data is damaged or the password is wrong)"));
}

}  // namespace

Result<WinZipAesExtra> parse_winzip_aes_extra(std::span<const std::byte> extra_field) {
    size_t at = 0;
    // The position never passes the end, so the subtraction cannot wrap. Fewer than 4 trailing
    // bytes are ignored.
    while (extra_field.size() - at >= 4) {
        uint16_t id = le16(extra_field, at);
        uint16_t size = le16(extra_field, at + 2);
        at += 4;
        // A record that claims more than is left ends the search, and the AES field is then
        // reported as absent.
        if (size > extra_field.size() - at) break;
        if (id == winzip_aes_extra_id) {
            auto record = extra_field.subspan(at, size);
            // The size is tested first, which keeps the indexes in range. A record 02 00 41 45 03
            // 08 00 reads as version 2, "AE", strength 3 and actual method 8.
            if (size != 7 || std::to_integer<char>(record[2]) != 'A' || std::to_integer<char>(record[3]) != 'E')
                return damaged(error_msg_static("the AES extra field of this entry is malformed"));
            WinZipAesExtra extra;
            extra.vendor_version = le16(record, 0);
            extra.strength = std::to_integer<uint8_t>(record[4]);
            extra.actual_method = le16(record, 5);
            if (extra.vendor_version != 1 && extra.vendor_version != 2)
                return unsupported(format_error("WinZip AES version {}", extra.vendor_version));
            if (extra.strength < 1 || extra.strength > 3)
                return unsupported(format_error("WinZip AES key strength {}", extra.strength));
            return extra;
        }
        at += size;
    }
    return damaged(error_msg_static("this AES-encrypted entry has no AES extra field"));
}

Result<WinZipAesCipher> WinZipAesCipher::create(const SecretBytes& derived, uint8_t strength) {
    // Gives 16, 24 or 32 for strengths 1 to 3. It must equal the key size the derived bytes were
    // made with, or the HMAC key would be taken from the wrong offset.
    const size_t key_size = 8u + 8u * strength;
    WinZipAesCipher c;
    c.cipher_ = VT_TRY(new_cipher(ecb_cipher(strength), derived.uchars(), nullptr, true));
    Mac hmac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!hmac) return openssl_error("loading HMAC");
    // The context keeps its own reference to the algorithm, so hmac can be freed on return.
    c.mac_.reset(EVP_MAC_CTX_new(hmac.get()));
    if (!c.mac_) return openssl_error("creating an HMAC context");
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(c.mac_.get(), derived.uchars() + key_size, key_size, params) != 1)
        return openssl_error("setting up HMAC-SHA1");
    // The first block is number 1, with counter_[0] as the lowest byte.
    c.counter_[0] = 1;
    c.keystream_ = std::make_unique<std::array<unsigned char, 4096>>();
    return c;
}

// There is no keystream in a cipher that was moved from, or when create failed before allocating
// it.
WinZipAesCipher::~WinZipAesCipher() {
    if (keystream_) OPENSSL_cleanse(keystream_->data(), keystream_->size());
}

// Serves both directions, since a second XOR with the same stream undoes the first. Unused
// keystream is kept between calls, so the way data is split does not matter: 100 bytes and then 50
// use stream bytes 0 to 99 and 100 to 149.
Status WinZipAesCipher::apply_keystream(std::span<std::byte> data) {
    auto& keystream = *keystream_;
    while (!data.empty()) {
        if (keystream_used_ == keystream_filled_) {
            for (size_t at = 0; at < keystream.size(); at += aes_block) {
                std::memcpy(keystream.data() + at, counter_.data(), aes_block);
                // Little-endian increment: the carry moves on only when a byte wraps, so FF 00
                // becomes 00 01.
                for (unsigned char& c : counter_)
                    if (++c != 0) break;
            }
            int produced = 0;
            if (EVP_EncryptUpdate(cipher_.get(), keystream.data(), &produced, keystream.data(),
                                  static_cast<int>(keystream.size())) != 1)
                return openssl_error("running the AES keystream");
            keystream_used_ = 0;
            keystream_filled_ = static_cast<size_t>(produced);
        }
        size_t n = std::min(data.size(), keystream_filled_ - keystream_used_);
        for (size_t i = 0; i < n; ++i) data[i] ^= std::byte{keystream[keystream_used_ + i]};
        keystream_used_ += n;
        data = data.subspan(n);
    }
    return ok_status();
}

Status WinZipAesCipher::authenticate(std::span<const std::byte> encrypted) {
    if (EVP_MAC_update(mac_.get(), reinterpret_cast<const unsigned char*>(encrypted.data()), encrypted.size()) != 1)
        return openssl_error("updating HMAC-SHA1");
    return ok_status();
}

// Finalises the MAC, so it belongs after the last authenticate call. HMAC-SHA1 yields 20 bytes, of
// which only the leading ones are kept.
Result<std::array<unsigned char, winzip_aes_mac_size>> WinZipAesCipher::code() {
    unsigned char full[EVP_MAX_MD_SIZE];
    size_t size = 0;
    if (EVP_MAC_final(mac_.get(), full, &size, sizeof full) != 1 || size < winzip_aes_mac_size)
        return openssl_error("finishing HMAC-SHA1");
    std::array<unsigned char, winzip_aes_mac_size> out;
    std::memcpy(out.data(), full, out.size());
    return out;
}

Result<std::unique_ptr<WinZipAesDecryptor>> WinZipAesDecryptor::open(std::unique_ptr<ByteSource> source,
                                                                     const WinZipAesExtra& extra,
                                                                     KeyCache& keys) {
    if (extra.strength < 1 || extra.strength > 3)
        return unsupported(format_error("WinZip AES key strength {}", extra.strength));
    const size_t key_size = extra.key_size();

    std::vector<std::byte> salt_and_verifier(extra.salt_size() + winzip_aes_verifier_size);
    size_t got = VT_TRY(read_fully(*source, salt_and_verifier));
    if (got < salt_and_verifier.size())
        return damaged(error_msg_static("the AES-encrypted entry is shorter than its salt and password verifier"));
    auto salt = std::span<const std::byte>(salt_and_verifier).first(extra.salt_size());
    auto verifier = std::span<const std::byte>(salt_and_verifier).last(winzip_aes_verifier_size);

    std::string id = "winzip-aes/" + std::to_string(extra.strength) + "/";
    id.append(reinterpret_cast<const char*>(salt.data()), salt.size());
    auto derived = VT_TRY(keys.get_or_derive(
        id, [&](std::span<const std::byte> password) { return derive_keys(password, salt, key_size); }));
    auto derived_bytes = derived->bytes();
    // The verifier is so short that a wrong password can match it by chance; that then shows as a
    // mismatch of the authentication code.
    if (!std::equal(verifier.begin(), verifier.end(), derived_bytes.begin() + 2 * key_size))
        return wrong_password();

    std::unique_ptr<WinZipAesDecryptor> d(new WinZipAesDecryptor(VT_TRY(WinZipAesCipher::create(*derived, extra.strength))));
    d->source_ = std::move(source);
    d->chunk_.resize(64 * 1024 + winzip_aes_mac_size);
    // The source does not say where the data ends and the code begins, so this many bytes are
    // always held back. An entry with no data has exactly these.
    size_t held = VT_TRY(read_fully(*d->source_, std::span(d->chunk_).first(winzip_aes_mac_size)));
    if (held < winzip_aes_mac_size)
        return damaged(error_msg_static("the AES-encrypted entry is shorter than its authentication code"));
    return d;
}

// At the end of the input the held bytes at the front of chunk_ are the stored code. They are
// compared in constant time.
Status WinZipAesDecryptor::finish() {
    auto code = VT_TRY(cipher_.code());
    if (CRYPTO_memcmp(code.data(), chunk_.data(), winzip_aes_mac_size) != 0) return authentication_mismatch();
    return ok_status();
}

Result<size_t> WinZipAesDecryptor::read(std::span<std::byte> out) {
    if (failed_) return authentication_mismatch();
    if (ended_ || out.empty()) return size_t{0};
    // chunk_ starts with the bytes held back by the previous read; new bytes
    // go after them, and the last mac-size bytes of the whole are held again.
    size_t room = std::min(out.size(), chunk_.size() - winzip_aes_mac_size);
    // With a 10-byte code and 6 new bytes, chunk_ holds 16: the first 6 are now known to be data,
    // and the last 10 move to the front for the next call.
    auto fresh = std::span(chunk_).subspan(winzip_aes_mac_size, room);
    size_t n = VT_TRY(source_->read(fresh));
    if (n == 0) {
        auto status = finish();
        if (!status) {
            // A mismatch is remembered so that later reads repeat it instead of finalising the MAC
            // again.
            failed_ = status.error().is(ErrorKind::Damaged);
            return std::move(status).error();
        }
        ended_ = true;
        return size_t{0};
    }
    auto encrypted = std::span(chunk_).first(n);
    // Works on the encrypted bytes in chunk_, before the copy in out is decrypted.
    VT_TRY(cipher_.authenticate(encrypted));
    std::copy(encrypted.begin(), encrypted.end(), out.begin());
    VT_TRY(cipher_.apply_keystream(out.first(n)));
    std::memmove(chunk_.data(), chunk_.data() + n, winzip_aes_mac_size);
    return n;
}

Result<WinZipAesEncryptor> WinZipAesEncryptor::start(std::span<const std::byte> password, uint8_t strength) {
    // Made only for its size helpers; the version and method in it are not written anywhere here.
    const WinZipAesExtra extra{2, strength, 0};
    std::vector<std::byte> preamble(extra.salt_size() + winzip_aes_verifier_size);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(preamble.data()), static_cast<int>(extra.salt_size())) != 1)
        return openssl_error("making an AES salt");
    // A view into preamble, so the random bytes must be in place before the keys are derived from
    // it.
    auto salt = std::span<const std::byte>(preamble).first(extra.salt_size());
    SecretBytes derived = VT_TRY(derive_keys(password, salt, extra.key_size()));
    auto verifier = derived.bytes().subspan(2 * extra.key_size(), winzip_aes_verifier_size);
    // The verifier goes right behind the salt, the order in which open reads them back.
    std::copy(verifier.begin(), verifier.end(), preamble.begin() + static_cast<std::ptrdiff_t>(extra.salt_size()));
    return WinZipAesEncryptor(VT_TRY(WinZipAesCipher::create(derived, strength)), std::move(preamble));
}

// Encrypts in place, and the MAC then takes the result. Swapping the two steps would authenticate
// plaintext, and the decryptor would reject the entry.
Status WinZipAesEncryptor::encrypt(std::span<std::byte> data) {
    VT_TRY(cipher_.apply_keystream(data));
    return cipher_.authenticate(data);
}

}  // namespace vantrel
