/*
 * Decrypts an archive made by the 7z tool and compares the result with the file that went in. The
 * suite setup cuts the packed stream and the AES properties out of the archive bytes; the fixture
 * tests pass a whole or shortened copy of that stream to decrypt(), which parses the properties
 * again, opens a decryptor over a source that hands out pieces, and reads it to the end. The tests
 * after the fixture use hand-made properties and a bad password, and need no archive.
 */
#include "core/archive/crypto/sevenz_aes.h"

#include "crypto_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace vantrel {
namespace {

using namespace crypto_fixtures;

// One archive per test file, and one cache, so the 2^19-round key is derived
// once for the whole file.
//
// The archive is made with an uncompressed, unencrypted header (-mhc=off
// -mhe=off). Rather than parse the 7z header, the test takes what it needs
// directly: the packed stream is everything between the 32-byte signature
// header and the next-header offset it records, and the AES coder's
// properties follow its coder record (flag byte 0x24: 4-byte ID with
// properties, the ID 06 F1 07 01, a one-byte properties size).
class SevenZipAesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir();
        original_ = new std::string(sample_data(100003));  // not a whole number of AES blocks
        testing::write_file(*dir_ / "f", *original_);
        ASSERT_NO_FATAL_FAILURE(run_in(dir_->path(), "7z a -t7z -ppw -mhe=off -mhc=off -m0=Copy x.7z f"));
        auto bytes = as_bytes(testing::read_file(*dir_ / "x.7z"));
        // A 6-byte signature, a 2-byte version and a 4-byte CRC come first, so the next-header
        // offset is at 12 and its size at 20.
        uint64_t next_header = u64_at(bytes, 12);
        uint64_t header_size = u64_at(bytes, 20);
        ASSERT_LE(32 + next_header + header_size, bytes.size());
        packed_ = new std::vector<std::byte>(bytes.begin() + 32, bytes.begin() + 32 + static_cast<std::ptrdiff_t>(next_header));

        std::vector<std::byte> record{std::byte{0x24}};
        record.insert(record.end(), sevenz_aes_coder_id.begin(), sevenz_aes_coder_id.end());
        auto header = bytes.begin() + 32 + static_cast<std::ptrdiff_t>(next_header);
        // The search starts at the next header, not at the packed stream, where encrypted bytes
        // could match the record by chance.
        auto found = std::search(header, bytes.end(), record.begin(), record.end());
        ASSERT_NE(found, bytes.end()) << "no AES coder record";
        auto size_at = found + static_cast<std::ptrdiff_t>(record.size());
        auto size = std::to_integer<size_t>(*size_at);
        // 7z writes numbers below 0x80 in a single byte, which is how the size was just read.
        ASSERT_LT(size, 0x80u);
        properties_ = new std::vector<std::byte>(size_at + 1, size_at + 1 + static_cast<std::ptrdiff_t>(size));
        keys_ = new KeyCache("pw");
    }
    static void TearDownTestSuite() {
        // A setup stopped by a failed assertion leaves the later pointers null, and deleting null
        // does nothing.
        delete keys_;
        delete properties_;
        delete packed_;
        delete original_;
        delete dir_;
    }

    static SevenZipAesProperties properties() {
        auto parsed = parse_sevenz_aes_properties(*properties_);
        EXPECT_TRUE(parsed) << parsed.error().full_text();
        return parsed ? std::move(*parsed) : SevenZipAesProperties{};
    }

    static Result<std::vector<std::byte>> decrypt(std::vector<std::byte> packed, size_t piece = 777) {
        // The decryptor must be told the plain size because the stream is padded to whole blocks:
        // 100003 bytes take 6251 blocks, or 100016 bytes, of which the last 13 are padding.
        auto decryptor = VT_TRY(SevenZipAesDecryptor::open(source_of(std::move(packed), piece), properties(),
                                                           original_->size(), *keys_));
        return read_all(*decryptor);
    }

    static testing::TempDir* dir_;
    static std::string* original_;
    static std::vector<std::byte>* packed_;
    static std::vector<std::byte>* properties_;
    static KeyCache* keys_;
};

testing::TempDir* SevenZipAesTest::dir_ = nullptr;
std::string* SevenZipAesTest::original_ = nullptr;
std::vector<std::byte>* SevenZipAesTest::packed_ = nullptr;
std::vector<std::byte>* SevenZipAesTest::properties_ = nullptr;
KeyCache* SevenZipAesTest::keys_ = nullptr;

TEST_F(SevenZipAesTest, PropertiesAreThoseOf7Zip) {
    auto parsed = properties();
    EXPECT_EQ(parsed.cycles_power, 19);
    EXPECT_EQ(packed_->size() % 16, 0u);
    EXPECT_GE(packed_->size(), original_->size());
}

TEST_F(SevenZipAesTest, DecryptsToTheOriginalFromSeveralThreads) {
    // The threads share the cache: one derives the key, the others wait for it.
    std::vector<std::vector<std::byte>> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            auto plain = decrypt(*packed_, 100 + 331 * i);  // uneven pieces split the blocks
            // A failed assertion leaves only this lambda; the thread's result then stays empty and
            // fails the comparison after the joins.
            ASSERT_TRUE(plain) << plain.error().full_text();
            results[i] = std::move(*plain);
        });
    for (auto& t : threads) t.join();
    for (const auto& plain : results) EXPECT_EQ(plain, as_bytes(*original_));
}

TEST_F(SevenZipAesTest, ShortPackedStreamIsDamaged) {
    // Cutting 5 of the 100016 bytes leaves a last block of 11 bytes. Cutting 16 leaves whole
    // blocks, but their 100000 bytes are 3 short of the recorded size. The last cut leaves nothing
    // at all.
    for (size_t cut : {size_t{5}, size_t{16}, packed_->size()}) {
        auto packed = *packed_;
        packed.resize(packed.size() - cut);
        auto plain = decrypt(std::move(packed));
        ASSERT_FALSE(plain) << cut;
        EXPECT_TRUE(plain.error().is(ErrorKind::Damaged)) << plain.error().full_text();
    }
}

std::vector<std::byte> bytes_of(std::initializer_list<int> values, size_t zeros = 0) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(std::byte(static_cast<uint8_t>(v)));
    out.resize(out.size() + zeros);
    return out;
}

TEST(SevenZipAesProperties, LayoutsAndRefusals) {
    struct Case {
        const char* name;
        std::vector<std::byte> properties;
        std::optional<ErrorKind> error;
        uint8_t power;
        size_t salt;
    };
    // The low six bits of the first byte are the power, bit 7 announces a salt and bit 6 an IV;
    // the second byte's high and low halves add to those sizes. So 0xD3 0x21 means power 19, a
    // salt of 1 + 2 = 3 bytes and an IV of 1 + 1 = 2. Power 0x19 is refused, yet the larger 0x3F
    // passes as the mark for no hashing.
    const Case cases[] = {
        {"power only", bytes_of({0x13}), {}, 19, 0},
        {"16-byte iv", bytes_of({0x53, 0x0F}, 16), {}, 19, 0},
        {"salt and iv", bytes_of({0xD3, 0x21}, 3 + 2), {}, 19, 3},
        {"16-byte salt", bytes_of({0x92, 0xF0}, 16), {}, 18, 16},
        {"no hashing", bytes_of({0x3F}), {}, 0x3F, 0},
        {"empty", {}, ErrorKind::Damaged, 0, 0},
        {"missing second byte", bytes_of({0x53}), ErrorKind::Damaged, 0, 0},
        {"iv shorter than recorded", bytes_of({0x53, 0x0F}, 15), ErrorKind::Damaged, 0, 0},
        {"trailing bytes", bytes_of({0x13, 0x00}), ErrorKind::Damaged, 0, 0},
        {"2^25 rounds", bytes_of({0x19}), ErrorKind::Unsupported, 0, 0},
    };
    for (const auto& c : cases) {
        auto parsed = parse_sevenz_aes_properties(c.properties);
        if (c.error) {
            ASSERT_FALSE(parsed) << c.name;
            EXPECT_TRUE(parsed.error().is(*c.error)) << c.name << ": " << parsed.error().full_text();
            continue;
        }
        ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().full_text();
        EXPECT_EQ(parsed->cycles_power, c.power) << c.name;
        EXPECT_EQ(parsed->salt.size(), c.salt) << c.name;
    }
}

TEST(SevenZipAesKey, PasswordMustBeUtf8) {
    // The byte 0xFF occurs nowhere in UTF-8, so this password has no UTF-16 form to hash.
    auto key = derive_sevenz_aes_key(as_bytes("\xFFpw"), 19, {});
    ASSERT_FALSE(key);
    EXPECT_NE(key.error().full_text().find("UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
