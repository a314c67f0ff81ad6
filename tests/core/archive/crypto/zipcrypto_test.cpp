#include "core/archive/crypto/zipcrypto.h"

#include "crypto_fixtures.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace crypto_fixtures;

struct ZipCryptoCase {
    const char* name;
    const char* command;     // makes x.zip from f with the password "secret"
    bool data_descriptor;    // whether the tool sets bit 3, so the check byte is the time's
    uint16_t method;
};

const ZipCryptoCase zipcrypto_cases[] = {
    {"infozip_stored", "zip -q -0 -P secret x.zip f", true, 0},
    {"infozip_deflated", "zip -q -6 -P secret x.zip f", true, 8},
    {"sevenzip_stored", "7z a -tzip -mem=ZipCrypto -psecret -mx=0 x.zip f", false, 0},
    {"sevenzip_deflated", "7z a -tzip -mem=ZipCrypto -psecret -mx=5 x.zip f", false, 8},
};

class ZipCryptoTest : public ::testing::TestWithParam<ZipCryptoCase> {
protected:
    void SetUp() override {
        original_ = sample_data(150001);
        testing::write_file(dir_ / "f", original_);
        ASSERT_NO_FATAL_FAILURE(run_in(dir_.path(), GetParam().command));
        entry_ = single_zip_entry(dir_ / "x.zip");
        ASSERT_EQ(entry_.flags & 1, 1) << "entry not encrypted";
        ASSERT_EQ((entry_.flags & 8) != 0, GetParam().data_descriptor);
        ASSERT_EQ(entry_.method, GetParam().method);
    }

    uint8_t check_byte() const { return zipcrypto_check_byte(entry_.flags, entry_.crc, entry_.dos_time); }

    // The decoded entry, inflated when deflated.
    std::vector<std::byte> decode(ByteSource& decryptor) {
        auto plain = read_all(decryptor);
        EXPECT_TRUE(plain) << plain.error().full_text();
        if (!plain) return {};
        return entry_.method == 8 ? inflate_raw(*plain, entry_.size) : std::move(*plain);
    }

    testing::TempDir dir_;
    std::string original_;
    ZipEntryBytes entry_;
};

TEST_P(ZipCryptoTest, DecryptsToTheOriginal) {
    auto decryptor = ZipCryptoDecryptor::open(source_of(entry_.data), "secret", check_byte());
    ASSERT_TRUE(decryptor) << decryptor.error().full_text();
    EXPECT_EQ(decode(**decryptor), as_bytes(original_));
}

TEST_P(ZipCryptoTest, CheckByteFollowsTheDataDescriptorFlag) {
    // The other rule's byte (CRC instead of time, or the reverse) must not be
    // what the tool wrote, or the test would not tell the two rules apart.
    uint8_t other = zipcrypto_check_byte(entry_.flags ^ 8, entry_.crc, entry_.dos_time);
    if (other == check_byte()) GTEST_SKIP() << "CRC and time share their high byte";
    auto decryptor = ZipCryptoDecryptor::open(source_of(entry_.data), "secret", other);
    ASSERT_FALSE(decryptor);
    EXPECT_TRUE(decryptor.error().is(ErrorKind::WrongPassword));
}

TEST_P(ZipCryptoTest, WrongPasswordsFailTheCheckByteOrTheCrc) {
    // The check byte is one byte: about one wrong password in 256 passes it.
    // Those decode to garbage, which the CRC-32 check after decoding catches;
    // here the decrypted bytes are compared with the right ones.
    auto right = ZipCryptoDecryptor::open(source_of(entry_.data), "secret", check_byte());
    ASSERT_TRUE(right);
    auto right_plain = read_all(**right);
    ASSERT_TRUE(right_plain);
    int refused = 0;
    for (int i = 0; i < 24; ++i) {
        std::string password = "wrong" + std::to_string(i);
        auto decryptor = ZipCryptoDecryptor::open(source_of(entry_.data), password, check_byte());
        if (!decryptor) {
            EXPECT_TRUE(decryptor.error().is(ErrorKind::WrongPassword)) << decryptor.error().full_text();
            ++refused;
            continue;
        }
        auto plain = read_all(**decryptor);
        ASSERT_TRUE(plain);
        EXPECT_NE(*plain, *right_plain) << password;
    }
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Tools, ZipCryptoTest, ::testing::ValuesIn(zipcrypto_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZipCryptoHeader, ShortHeaderIsDamaged) {
    auto decryptor = ZipCryptoDecryptor::open(source_of(std::vector<std::byte>(11)), "secret", 0);
    ASSERT_FALSE(decryptor);
    EXPECT_TRUE(decryptor.error().is(ErrorKind::Damaged));
}

}  // namespace
}  // namespace vantrel
