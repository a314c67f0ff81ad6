// RAR key derivations: the password forms, the RAR 5 encryption records and
// check values, and the RAR 3.x SHA-1 derivation whose write-back rewrites
// long inputs.
#include "core/archive/rar/rar_crypto.h"
#include "core/archive/rar/rar_sha1.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <string>
#include <vector>

namespace vantrel {
namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(RarPasswordForms, CutsAt127UnitsAndAtANul) {
    const std::string a127(127, 'a');
    // The input has 200 characters, and exactly the 73 after the limit have to go.
    EXPECT_EQ(rar5_password_form(a127 + std::string(73, 'b')), a127);
    EXPECT_EQ(rar5_password_form(std::string("ab\0cd", 5)), "ab");
    // A pair cut by the limit leaves a lone surrogate: U+FFFD.
    EXPECT_EQ(rar5_password_form(std::string(126, 'a') + "\xF0\x9F\x91\x8B"), std::string(126, 'a') + "\xEF\xBF\xBD");
    // This form is UTF-16 little-endian without a terminator: two characters give the bytes 70 00
    // E9 00, though the input has three bytes.
    SecretBytes rar3 = rar3_password_form("p\xC3\xA9");
    ASSERT_EQ(rar3.size(), 4u);
    EXPECT_EQ(std::to_integer<int>(rar3.bytes()[2]), 0xE9);
    EXPECT_EQ(std::to_integer<int>(rar3.bytes()[3]), 0x00);
}

TEST(RarEncryptionRecord, RefusesUnknownVersionsAndStrengths) {
    const std::string salt(16, 's');
    struct Case {
        std::string record;
        bool supported;
    };
    // After the version and flags bytes comes the binary logarithm of the round count: 0x18, or
    // 24, is still accepted and 0x19 is not. The third record fails on its version alone. The
    // explicit length 3 keeps the NUL bytes in the string.
    for (const Case& c : std::vector<Case>{{std::string("\x00\x00\x18", 3) + salt, true},
                                           {std::string("\x00\x00\x19", 3) + salt, false},
                                           {std::string("\x01\x00\x0f", 3) + salt, false}}) {
        auto parsed = parse_rar5_encryption_record(bytes_of(c.record));
        EXPECT_EQ(bool(parsed), c.supported);
        if (!parsed) {
            EXPECT_TRUE(parsed.error().is(ErrorKind::UnsupportedMessage));
            EXPECT_EQ(parsed.error().root_text(),
                      "this RAR archive uses an encryption method this build of Vantrel cannot decode");
        }
    }
    // Only 5 of the 16 salt bytes are there, which must be told apart from an unsupported method.
    auto cut = parse_rar5_encryption_record(bytes_of(std::string("\x00\x00\x0f", 3) + "short"));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().root_text(), "a header is cut short");
}

TEST(RarPasswordCheckValue, ProvesThePasswordAndIgnoresABadChecksum) {
    std::array<uint8_t, 16> salt{};
    salt.fill(7);
    const uint8_t kdf = 4;
    uint8_t v[32];
    // The check value takes 32 rounds more than the 2^kdf of the key, here 16 + 32 = 48, so
    // storing it does not give away the key.
    PKCS5_PBKDF2_HMAC("secret", 6, salt.data(), 16, (1 << kdf) + 32, EVP_sha256(), 32, v);
    std::string check(8, '\0');
    // The 32 derived bytes are folded to 8 by XOR of every eighth byte; the first 4 bytes of their
    // SHA-256 then serve as checksum.
    for (int j = 0; j < 8; ++j) check[j] = static_cast<char>(v[j] ^ v[8 + j] ^ v[16 + j] ^ v[24 + j]);
    uint8_t digest[32];
    SHA256(reinterpret_cast<const uint8_t*>(check.data()), 8, digest);
    const std::string sum(reinterpret_cast<const char*>(digest), 4);

    auto record = read_password_check(bytes_of(check + sum), 0, 1, salt, kdf);
    ASSERT_TRUE(record && *record);
    EXPECT_TRUE(verify_rar5_password(**record, "secret"));
    EXPECT_FALSE(verify_rar5_password(**record, "Secret"));

    // A bad checksum gives success without a record, so a damaged check value does not make a
    // right password look wrong.
    auto ignored = read_password_check(bytes_of(check + "xxxx"), 0, 1, salt, kdf);
    ASSERT_TRUE(ignored);
    EXPECT_FALSE(*ignored);
    auto absent = read_password_check(bytes_of(check + sum), 0, 0, salt, kdf);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);
}

TEST(RarSha1, PlainUpdatesAreStandardSha1) {
    // The lengths lie around the padding limits: 55 bytes still fit one block with the end mark
    // and the 8-byte length, 56 need a second. Feeding 5 bytes first makes the rest start inside a
    // partly filled buffer.
    for (size_t length : {0u, 3u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 300u}) {
        std::vector<uint8_t> data(length);
        for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
        RarSha1 ours;
        ours.update(std::span<const uint8_t>(data.data(), 5 < length ? 5 : length));
        if (length > 5) ours.update(std::span<const uint8_t>(data.data() + 5, length - 5));
        uint8_t expected[20];
        SHA1(data.data(), data.size(), expected);
        auto state = ours.finish();
        for (int w = 0; w < 5; ++w)
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(static_cast<uint8_t>(state[w] >> (24 - 8 * b)), expected[4 * w + b]) << length;
    }
}

TEST(RarSha1, WritesBackOnlyBlocksCompressedFromTheInput) {
    std::vector<uint8_t> fits(64, 'x');
    RarSha1 first;
    first.update(fits, true);
    EXPECT_EQ(fits, std::vector<uint8_t>(64, 'x'));  // completed the buffer: not rewritten

    std::vector<uint8_t> longer(128, 'x');
    RarSha1 second;
    second.update(longer, true);
    // The first 64 bytes pass through the internal buffer and stay as they were; the next 64 are
    // compressed straight from the input, and that is what overwrites them.
    EXPECT_EQ(std::vector<uint8_t>(longer.begin(), longer.begin() + 64), std::vector<uint8_t>(64, 'x'));
    EXPECT_NE(std::vector<uint8_t>(longer.begin() + 64, longer.end()), std::vector<uint8_t>(64, 'x'));
}

// The derivation as plain SHA-1 would compute it: right only while the
// input is never rewritten.
Rar3Key plain_rar3_key(const std::vector<uint8_t>& b) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    Rar3Key out;
    uint8_t digest[20];
    for (uint32_t i = 0; i < 0x40000; ++i) {
        EVP_DigestUpdate(ctx, b.data(), b.size());
        const uint8_t counter[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16)};
        EVP_DigestUpdate(ctx, counter, 3);
        // Every 0x4000 rounds the last digest byte becomes an IV byte, which gives 16 in 0x40000
        // rounds, the first at i = 0. Finishing ends a context, so it is done on a copy and the
        // main one runs on.
        if (i % 0x4000 == 0) {
            EVP_MD_CTX_copy_ex(copy, ctx);
            EVP_DigestFinal_ex(copy, digest, nullptr);
            out.iv[i / 0x4000] = digest[19];
        }
    }
    EVP_DigestFinal_ex(ctx, digest, nullptr);
    EVP_MD_CTX_free(ctx);
    EVP_MD_CTX_free(copy);
    // The key is the first four digest words with their bytes reversed, so key byte 0 is digest
    // byte 3.
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < 4; ++k) out.key.uchars()[4 * w + k] = digest[4 * w + 3 - k];
    return out;
}

TEST(Rar3Key, RewritesTheInputOnlyWhenItIsLongEnough) {
    const std::array<uint8_t, 8> salt = {1, 2, 3, 4, 5, 6, 7, 8};
    // With the salt the inputs are 2 * 28 + 8 = 64 and 2 * 60 + 8 = 128 bytes. If the buffer
    // already holds n bytes, filling it leaves n of the 64, never a full block, so nothing is
    // rewritten. Of the 128 it leaves 64 + n, so a block is taken from the input and the results
    // part.
    for (size_t units : {28u, 60u}) {
        SecretBytes password = rar3_password_form(std::string(units, 'p'));
        std::vector<uint8_t> b(password.uchars(), password.uchars() + password.size());
        b.insert(b.end(), salt.begin(), salt.end());
        Rar3Key ours = rar3_derive_key(password.bytes(), salt);
        Rar3Key plain = plain_rar3_key(b);
        const bool same = std::equal(ours.key.uchars(), ours.key.uchars() + 16, plain.key.uchars()) && ours.iv == plain.iv;
        EXPECT_EQ(same, units == 28) << units;
    }
}

TEST(Rar3Key, DerivesOncePerSalt) {
    RarParseState state;
    SecretBytes password = rar3_password_form("pw");
    const std::array<uint8_t, 8> a{1}, b{2};
    const Rar3Key* first = &rar3_header_key(state, password, a);
    // The same address shows that the stored key was returned and not derived again; the pointer
    // is not used once a second salt is added.
    EXPECT_EQ(&rar3_header_key(state, password, a), first);
    rar3_header_key(state, password, b);
    EXPECT_EQ(state.rar3_keys.size(), 2u);
}

}  // namespace
}  // namespace vantrel
