// Owned OpenSSL objects, and OpenSSL failures as engine errors.
#pragma once

#include "core/result.h"

#include <openssl/evp.h>

#include <memory>
#include <string_view>

namespace vantrel {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Mac = std::unique_ptr<EVP_MAC, MacFree>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;

// A library error naming the failed step, with OpenSSL's own reason when it
// queued one (the queue is emptied).
EngineError openssl_error(std::string_view step);

// A cipher context keyed for `cipher` without padding, for decryption
// (`encrypt` false) or, for counter modes built on ECB, encryption.
Result<CipherCtx> new_cipher(const EVP_CIPHER* cipher, const unsigned char* key,
                             const unsigned char* iv, bool encrypt);

}  // namespace vantrel
