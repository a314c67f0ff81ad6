// Keys for encrypted RAR headers: RAR 5 (PBKDF2-HMAC-SHA256, AES-256-CBC,
// check values) and RAR 3.x (iterated SHA-1, AES-128-CBC). File data is
// decrypted by the decoder, never here.
#pragma once

#include "core/archive/crypto/secret_bytes.h"
#include "core/archive/rar/rar_types.h"
#include "core/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// The refusal of an encryption version or strength this build cannot decode.
EngineError rar_encryption_unsupported_error();

// The password as RAR 5 derives from it: at most 127 UTF-16 units, cut
// before a NUL, back in UTF-8.
std::string rar5_password_form(std::string_view password);
// The RAR 3.x form: the RAR 5 form as UTF-16LE bytes.
SecretBytes rar3_password_form(std::string_view password);

struct Rar5EncryptionRecord {
    std::array<uint8_t, 16> salt{};
    uint64_t flags = 0;
    uint8_t kdf_lg2 = 0;
    size_t after_salt = 0;
};
Result<Rar5EncryptionRecord> parse_rar5_encryption_record(std::span<const uint8_t> bytes);
Result<std::optional<RarPasswordCheck>> read_password_check(std::span<const uint8_t> bytes, size_t at, uint64_t flags,
                                                            const std::array<uint8_t, 16>& salt, uint8_t kdf_lg2);

struct Rar5FileCipher {
    std::array<uint8_t, 16> salt{};
    std::array<uint8_t, 16> iv{};
    uint8_t kdf_lg2 = 0;
};
// The first file encryption record of a RAR 5 extra area.
Result<std::optional<Rar5FileCipher>> find_encryption_record(std::span<const uint8_t> extra);

bool verify_rar5_password(const RarPasswordCheck& check, std::string_view password);
Result<const SecretBytes*> rar5_header_key(RarParseState& state, std::string_view password,
                                           const std::array<uint8_t, 16>& salt, uint8_t kdf_lg2);
// The key and IV for one RAR 3.x salt, from the password in its RAR 3.x form.
Rar3Key rar3_derive_key(std::span<const std::byte> password, const std::array<uint8_t, 8>& salt);
const Rar3Key& rar3_header_key(RarParseState& state, const SecretBytes& password, const std::array<uint8_t, 8>& salt);

Status aes256_cbc_decrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<uint8_t> buffer);
Status aes128_cbc_decrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<uint8_t> buffer);

}  // namespace vantrel
