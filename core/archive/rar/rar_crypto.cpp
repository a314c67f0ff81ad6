/*
 * Derives header keys from a password and a salt, and decrypts header blocks in place. The
 * password is first brought to the form its RAR generation uses, then stretched: PBKDF2 for RAR 5,
 * a long chain of SHA-1 updates for RAR 3.x. Header keys are kept in the RarParseState so that
 * later headers with the same salt skip that cost. These caches do not record the password, so one
 * state must serve one password only.
 */
#include "core/archive/rar/rar_crypto.h"

#include "core/archive/crypto/openssl_support.h"
#include "core/archive/rar/rar_bytes.h"
#include "core/archive/rar/rar_sha1.h"
#include "core/archive/rar/rar_text.h"
#include "core/utf8.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vantrel {
namespace {

// Allows at most 16777216 iterations, which bounds the work a file can demand and fits the int
// that OpenSSL takes.
constexpr unsigned max_kdf_lg2 = 24;

// A caller passed what no header can produce: a programming error.
[[noreturn]] void broken_contract(const char* what) {
    std::fprintf(stderr, "RAR decryption called without %s\n", what);
    std::abort();
}

Result<SecretBytes> pbkdf2_sha256(std::string_view password, std::span<const uint8_t> salt, uint64_t iterations) {
    SecretBytes out(32);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(), 32,
                          out.uchars()) != 1)
        return openssl_error("deriving a RAR 5 key");
    return out;
}

Status aes_cbc_decrypt(const EVP_CIPHER* cipher, std::span<const uint8_t> key, std::span<const uint8_t> iv,
                       std::span<uint8_t> buffer) {
    // Callers round up to whole blocks beforehand, as read_rar5_header does, and cut the padding
    // off themselves.
    if (buffer.size() % 16 != 0) broken_contract("whole blocks");
    if (buffer.empty()) return ok_status();
    CipherCtx ctx = VT_TRY(new_cipher(cipher, key.data(), iv.data(), false));
    int out_len = 0;
    if (EVP_DecryptUpdate(ctx.get(), buffer.data(), &out_len, buffer.data(), static_cast<int>(buffer.size())) != 1)
        return openssl_error("decrypting a RAR header");
    // Freeing the context wipes its expanded key schedule.
    return ok_status();
}

}  // namespace

EngineError rar_encryption_unsupported_error() {
    return unsupported_message("this RAR archive uses an encryption method this build of Vantrel cannot decode");
}

// Returns an ordinary string, so the callers here wipe it after use. A password of "ab", NUL, "cd"
// becomes "ab".
std::string rar5_password_form(std::string_view password) {
    std::u16string units = utf16_of(password);
    if (units.size() > 127) units.resize(127);
    if (auto nul = units.find(u'\0'); nul != std::u16string::npos) units.resize(nul);
    std::string out = utf8_of(units);
    OPENSSL_cleanse(units.data(), units.size() * sizeof(char16_t));
    return out;
}

SecretBytes rar3_password_form(std::string_view password) {
    std::string form = rar5_password_form(password);
    std::u16string units = utf16_of(form);
    SecretBytes out(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) {
        // Low byte first: the letter A (0x0041) becomes 41 00.
        out.bytes()[2 * i] = static_cast<std::byte>(units[i] & 0xFF);
        out.bytes()[2 * i + 1] = static_cast<std::byte>(units[i] >> 8);
    }
    OPENSSL_cleanse(form.data(), form.size());
    OPENSSL_cleanse(units.data(), units.size() * sizeof(char16_t));
    return out;
}

Result<Rar5EncryptionRecord> parse_rar5_encryption_record(std::span<const uint8_t> bytes) {
    RarCursor cursor(bytes);
    Rar5EncryptionRecord record;
    uint64_t version = VT_TRY(cursor.vint());
    record.flags = VT_TRY(cursor.vint());
    uint8_t kdf = VT_TRY(cursor.u8());
    // Tested before the salt is read, so an unknown layout is reported as unsupported, not as cut
    // short. The limit also keeps later shifts by kdf_lg2 in range.
    if (version != 0 || kdf > max_kdf_lg2) return rar_encryption_unsupported_error();
    record.kdf_lg2 = kdf;
    auto salt = VT_TRY(cursor.take(16));
    std::copy(salt.begin(), salt.end(), record.salt.begin());
    // Where the rest of the record begins: in a file's record the IV, then the optional password
    // check. With one-byte version and flags this is 1 + 1 + 1 + 16 = 19.
    record.after_salt = cursor.position();
    return record;
}

Result<std::optional<RarPasswordCheck>> read_password_check(std::span<const uint8_t> bytes, size_t at, uint64_t flags,
                                                            const std::array<uint8_t, 16>& salt, uint8_t kdf_lg2) {
    if (!(flags & 0x0001)) return std::optional<RarPasswordCheck>();
    // The 12 bytes are an 8-byte check value and the first 4 bytes of its SHA-256. Comparing `at`
    // by itself first matters because parse_rar5_file_fields passes an offset past the IV without
    // testing it.
    if (at > bytes.size() || bytes.size() - at < 12) return header_cut_short();
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data() + at, 8, digest);
    // A damaged check value counts as absent, so that it cannot reject the right password.
    if (std::memcmp(digest, bytes.data() + at + 8, 4) != 0) return std::optional<RarPasswordCheck>();
    RarPasswordCheck check;
    check.salt = salt;
    std::copy_n(bytes.data() + at, 8, check.check_value.begin());
    check.kdf_lg2 = kdf_lg2;
    return std::optional<RarPasswordCheck>(check);
}

Result<std::optional<Rar5FileCipher>> find_encryption_record(std::span<const uint8_t> extra) {
    std::optional<Rar5FileCipher> found;
    VT_TRY(walk_extra_records(extra, [&](uint64_t type, std::span<const uint8_t> body) -> Result<bool> {
        if (type != 1) return true;
        Rar5EncryptionRecord parsed = VT_TRY(parse_rar5_encryption_record(body));
        // after_salt is never beyond the end of the body, so this subtraction cannot wrap.
        if (body.size() - parsed.after_salt < 16) return header_cut_short();
        Rar5FileCipher cipher;
        cipher.salt = parsed.salt;
        cipher.kdf_lg2 = parsed.kdf_lg2;
        std::copy_n(body.data() + parsed.after_salt, 16, cipher.iv.begin());
        found = cipher;
        return false;
    }));
    return found;
}

bool verify_rar5_password(const RarPasswordCheck& check, std::string_view password) {
    std::string form = rar5_password_form(password);
    // The check value takes 32 iterations more than the header key: with kdf_lg2 15, 32800 against
    // 32768. The 32 bytes are then folded to 8 by XOR, the first being v[0] ^ v[8] ^ v[16] ^
    // v[24].
    auto derived = pbkdf2_sha256(form, check.salt, (uint64_t{1} << check.kdf_lg2) + 32);
    OPENSSL_cleanse(form.data(), form.size());
    if (!derived) return false;
    const SecretBytes& v = *derived;
    uint8_t folded[8];
    for (int j = 0; j < 8; ++j)
        folded[j] = v.uchars()[j] ^ v.uchars()[8 + j] ^ v.uchars()[16 + j] ^ v.uchars()[24 + j];
    return CRYPTO_memcmp(folded, check.check_value.data(), 8) == 0;
}

Result<const SecretBytes*> rar5_header_key(RarParseState& state, std::string_view password,
                                           const std::array<uint8_t, 16>& salt, uint8_t kdf_lg2) {
    auto key = std::make_pair(salt, kdf_lg2);
    auto found = state.rar5_keys.find(key);
    if (found == state.rar5_keys.end()) {
        std::string form = rar5_password_form(password);
        auto derived = pbkdf2_sha256(form, salt, uint64_t{1} << kdf_lg2);
        // Wiped before the error test so that both outcomes are covered.
        OPENSSL_cleanse(form.data(), form.size());
        if (!derived) return std::move(derived).error();
        found = state.rar5_keys.emplace(key, std::move(derived).value()).first;
    }
    // Points into the state's cache: the caller does not own the key and must not keep it longer
    // than the state.
    return &found->second;
}

Rar3Key rar3_derive_key(std::span<const std::byte> password, const std::array<uint8_t, 8>& salt) {
    std::vector<uint8_t> b(password.size() + 8);
    std::memcpy(b.data(), password.data(), password.size());
    std::copy(salt.begin(), salt.end(), b.begin() + static_cast<std::ptrdiff_t>(password.size()));
    Rar3Key out;
    RarSha1 sha;
    for (uint32_t i = 0; i < 0x40000; ++i) {
        sha.update(b, true);
        const uint8_t counter[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                    static_cast<uint8_t>(i >> 16)};
        sha.update(std::span<const uint8_t>(counter, 3));
        // Samples the hash every 16384 of the 262144 rounds, giving 16 IV bytes: round 0 fills
        // iv[0] and round 245760 fills iv[15]. Hashing goes on afterwards, so finish has to leave
        // the running state as it was.
        if (i % 0x4000 == 0) out.iv[i / 0x4000] = static_cast<uint8_t>(sha.finish()[4]);
    }
    auto state = sha.finish();
    // The key is the first four state words, each low byte first: 0x11223344 becomes 44 33 22 11.
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < 4; ++k) out.key.uchars()[4 * w + k] = static_cast<uint8_t>(state[w] >> (8 * k));
    OPENSSL_cleanse(b.data(), b.size());
    return out;
}

const Rar3Key& rar3_header_key(RarParseState& state, const SecretBytes& password, const std::array<uint8_t, 8>& salt) {
    auto found = state.rar3_keys.find(salt);
    // The cache makes the 262144 rounds run once per salt instead of once per header.
    if (found == state.rar3_keys.end()) found = state.rar3_keys.emplace(salt, rar3_derive_key(password.bytes(), salt)).first;
    return found->second;
}

Status aes256_cbc_decrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<uint8_t> buffer) {
    // OpenSSL gets bare pointers and cannot see the lengths, so they are checked here.
    if (key.size() != 32 || iv.size() != 16) broken_contract("a 32-byte key and a 16-byte IV");
    return aes_cbc_decrypt(EVP_aes_256_cbc(), key, iv, buffer);
}

Status aes128_cbc_decrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<uint8_t> buffer) {
    if (key.size() != 16 || iv.size() != 16) broken_contract("a 16-byte key and a 16-byte IV");
    return aes_cbc_decrypt(EVP_aes_128_cbc(), key, iv, buffer);
}

}  // namespace vantrel
