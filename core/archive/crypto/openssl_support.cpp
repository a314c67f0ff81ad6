/*
 * Turns the oldest queued OpenSSL failure into an engine error, and sets up cipher contexts that
 * report a failed step that way.
 */
#include "core/archive/crypto/openssl_support.h"

#include <openssl/err.h>

#include <fmt/format.h>

namespace vantrel {

EngineError openssl_error(std::string_view step) {
    unsigned long code = ERR_get_error();
    std::string text(step);
    if (code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        text = fmt::format("{}: {}", step, reason);
    }
    // Drops the later entries too, or they would be given as the reason for some unrelated
    // failure.
    ERR_clear_error();
    return library_error(std::move(text));
}

Result<CipherCtx> new_cipher(const EVP_CIPHER* cipher, const unsigned char* key,
                             const unsigned char* iv, bool encrypt) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return openssl_error("creating an AES context");
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1)
        return openssl_error("setting up AES");
    // With padding on, decryption would hold back the last whole block of each update.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    return ctx;
}

}  // namespace vantrel
