/*
 * Runs the WinZip AES decryptor on ZIP entries that 7z encrypts with three key strengths, stored
 * and deflated, and checks the extra field parser on hand-made records. The setup makes a new
 * archive for each test and parameter, takes its single entry apart and parses the extra field;
 * open() and decrypt() then combine those parsed values with entry data that a test may have
 * altered. Damage has to surface as an error by the time the data is read to its end, and a wrong
 * password at opening or, rarely, at that same point.
 */
#include "core/archive/crypto/winzip_aes.h"

#include "crypto_fixtures.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace crypto_fixtures;

struct AesCase {
    const char* name;
    const char* command;  // makes x.zip from f with the password "pw"
    uint8_t strength;
    // The entry's own method field only says that it is AES encrypted, so the compression method,
    // 0 for stored or 8 for deflate, comes from the extra field.
    uint16_t actual_method;
};

const AesCase aes_cases[] = {
    {"aes256_stored", "7z a -tzip -mem=AES256 -ppw -mx=0 x.zip f", 3, 0},
    {"aes256_deflated", "7z a -tzip -mem=AES256 -ppw -mx=5 x.zip f", 3, 8},
    {"aes192_deflated", "7z a -tzip -mem=AES192 -ppw -mx=5 x.zip f", 2, 8},
    {"aes128_stored", "7z a -tzip -mem=AES128 -ppw -mx=0 x.zip f", 1, 0},
    {"aes128_deflated", "7z a -tzip -mem=AES128 -ppw -mx=5 x.zip f", 1, 8},
};

class WinZipAesTest : public ::testing::TestWithParam<AesCase> {
protected:
    void SetUp() override {
        original_ = sample_data(120007);
        testing::write_file(dir_ / "f", original_);
        ASSERT_NO_FATAL_FAILURE(run_in(dir_.path(), GetParam().command));
        entry_ = single_zip_entry(dir_ / "x.zip");
        ASSERT_EQ(entry_.method, winzip_aes_method);
        auto extra = parse_winzip_aes_extra(entry_.local_extra);
        ASSERT_TRUE(extra) << extra.error().full_text();
        extra_ = *extra;
        ASSERT_EQ(extra_.strength, GetParam().strength);
        ASSERT_EQ(extra_.actual_method, GetParam().actual_method);
    }

    Result<std::unique_ptr<WinZipAesDecryptor>> open(std::vector<std::byte> data, KeyCache& keys) {
        return WinZipAesDecryptor::open(source_of(std::move(data)), extra_, keys);
    }

    // The whole entry's reading result with the right password.
    Result<std::vector<std::byte>> decrypt(std::vector<std::byte> data) {
        // Declared before the decryptor and so destroyed after it, which keeps the cache alive for
        // as long as the decryptor could use it.
        KeyCache keys("pw");
        auto decryptor = VT_TRY(open(std::move(data), keys));
        return read_all(*decryptor);
    }

    testing::TempDir dir_;
    std::string original_;
    ZipEntryBytes entry_;
    WinZipAesExtra extra_;
};

TEST_P(WinZipAesTest, DecryptsAndAuthenticates) {
    auto plain = decrypt(entry_.data);
    ASSERT_TRUE(plain) << plain.error().full_text();
    auto decoded = extra_.actual_method == 8 ? inflate_raw(*plain, entry_.size) : *plain;
    EXPECT_EQ(decoded, as_bytes(original_));
    // An AE-1 entry keeps the CRC of the decoded data, so it is compared after inflating and not
    // on the decrypted bytes.
    if (extra_.stores_crc()) EXPECT_EQ(crc_of(decoded), entry_.crc);
    else EXPECT_EQ(entry_.crc, 0u) << "AE-2 records no CRC";
}

TEST_P(WinZipAesTest, AlteredDataFailsTheAuthenticationCode) {
    // Without this check an AE-2 entry, which has no CRC, would decode a
    // flipped byte silently.
    const size_t header = extra_.salt_size() + winzip_aes_verifier_size;
    // Entry data is the salt, the verifier, the encrypted bytes and the authentication code. For
    // the stored AES-256 case that is 16 + 2 + 120007 + 10 bytes, so header is 18 and data_end
    // 120025.
    const size_t data_end = entry_.data.size() - winzip_aes_mac_size;
    struct Change {
        const char* what;
        std::vector<std::byte> data;
    };
    std::vector<Change> changes;
    // These are the first, a middle and the last encrypted byte, then one inside the code itself:
    // 18, 60021, 120024 and 120028 in the stored AES-256 case.
    for (size_t at : {header, header + (data_end - header) / 2, data_end - 1, data_end + 3}) {
        auto data = entry_.data;
        // In counter mode this changes just the same bit of the decrypted data, so nothing but the
        // code would show it in a stored entry.
        data[at] ^= std::byte{0x01};
        changes.push_back({"flipped byte", std::move(data)});
    }
    // The cuts take one byte off the code, leave too little for header and code together, break
    // the verifier, and leave nothing.
    for (size_t size : {entry_.data.size() - 1, header + winzip_aes_mac_size - 1, header - 1, size_t{0}}) {
        auto cut = entry_.data;
        cut.resize(size);
        changes.push_back({"cut short", std::move(cut)});
    }

    for (auto& change : changes) {
        auto plain = decrypt(std::move(change.data));
        ASSERT_FALSE(plain) << change.what << " " << change.data.size();
        EXPECT_TRUE(plain.error().is(ErrorKind::Damaged)) << plain.error().full_text();
    }
}

TEST_P(WinZipAesTest, WrongPasswordIsRefusedByTheVerifier) {
    // The verifier is two bytes: one wrong password in 65536 passes it and
    // must then fail the authentication code instead.
    int refused = 0;
    // The last two differ from the right password only in case and by a trailing space, so folding
    // or trimming would let them in.
    for (const char* password : {"wrong", "Pw", "pw "}) {
        KeyCache keys(password);
        auto decryptor = open(entry_.data, keys);
        if (!decryptor) {
            EXPECT_TRUE(decryptor.error().is(ErrorKind::WrongPassword)) << decryptor.error().full_text();
            ++refused;
            continue;
        }
        auto plain = read_all(**decryptor);
        ASSERT_FALSE(plain);
        EXPECT_TRUE(plain.error().is(ErrorKind::Damaged));
    }
    // The salt differs from run to run, so which passwords the verifier refuses is not fixed; that
    // all three pass is all but impossible.
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(SevenZip, WinZipAesTest, ::testing::ValuesIn(aes_cases),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::byte> record(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(std::byte(static_cast<uint8_t>(v)));
    return out;
}

TEST(WinZipAesExtraField, RecordsAreCheckedAndFound) {
    struct Case {
        const char* name;
        std::vector<std::byte> extra;
        std::optional<ErrorKind> error;
    };
    // A record is a 2-byte ID and a 2-byte size, both little-endian, then the body: version,
    // vendor letters, strength and method, 7 bytes in all. The first case needs the parser to step
    // over 4 + 2 bytes to reach ID 0x9901. The overrunning record claims 9 bytes where 7 follow.
    const Case cases[] = {
        {"after another record", record({0x55, 0x54, 2, 0, 9, 9, 0x01, 0x99, 7, 0, 1, 0, 'A', 'E', 2, 8, 0}), {}},
        {"missing", record({0x55, 0x54, 2, 0, 9, 9}), ErrorKind::Damaged},
        {"empty", {}, ErrorKind::Damaged},
        {"overrunning record", record({0x01, 0x99, 9, 0, 1, 0, 'A', 'E', 2, 8, 0}), ErrorKind::Damaged},
        {"short record", record({0x01, 0x99, 6, 0, 1, 0, 'A', 'E', 2, 8}), ErrorKind::Damaged},
        {"wrong vendor", record({0x01, 0x99, 7, 0, 1, 0, 'X', 'E', 2, 8, 0}), ErrorKind::Damaged},
        {"vendor version 3", record({0x01, 0x99, 7, 0, 3, 0, 'A', 'E', 2, 8, 0}), ErrorKind::Unsupported},
        {"strength 4", record({0x01, 0x99, 7, 0, 2, 0, 'A', 'E', 4, 8, 0}), ErrorKind::Unsupported},
    };
    for (const auto& c : cases) {
        auto extra = parse_winzip_aes_extra(c.extra);
        if (!c.error) {
            ASSERT_TRUE(extra) << c.name << ": " << extra.error().full_text();
            // Only the first case expects success, so these are its values: strength 2 is AES-192,
            // with a 24-byte key and a salt half as long.
            EXPECT_EQ(extra->vendor_version, 1);
            EXPECT_TRUE(extra->stores_crc());
            EXPECT_EQ(extra->strength, 2);
            EXPECT_EQ(extra->key_size(), 24u);
            EXPECT_EQ(extra->salt_size(), 12u);
            EXPECT_EQ(extra->actual_method, 8);
        } else {
            ASSERT_FALSE(extra) << c.name;
            EXPECT_TRUE(extra.error().is(*c.error)) << c.name << ": " << extra.error().full_text();
        }
    }
}

}  // namespace
}  // namespace vantrel
