#include "core/engine/password_proof.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/engine/proof_fixture.h"

namespace vantrel {
namespace {

using testing::fake_plan;
using testing::FakeArchive;
using testing::FakeStream;
using testing::file_entry;
using testing::make_part;
using testing::MiB;

Part encrypted_part(uint64_t start, std::vector<PlanEntry> entries) {
    return make_part(start, std::move(entries), 0, true);
}

TEST(SmallestEncryptedPart, PrefersTheSmallestPartWithData) {
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::optional<uint64_t> start;
        uint64_t sum;
    };
    const Case cases[] = {
        {"sums 0, 700, 300",
         {encrypted_part(30, {file_entry("z")}), encrypted_part(20, {file_entry("a", 700)}),
          encrypted_part(10, {file_entry("b", 100), file_entry("c", 200)})},
         10, 300},
        {"sums 0 and 0", {encrypted_part(20, {file_entry("a")}), encrypted_part(10, {file_entry("b")})}, 20, 0},
        {"a tie keeps the earlier", {encrypted_part(20, {file_entry("a", 5)}), encrypted_part(10, {file_entry("b", 5)})},
         20, 5},
        {"plain parts do not count", {make_part(20, {file_entry("a", 1)}), encrypted_part(10, {file_entry("b", 9)})}, 10,
         9},
        {"the sum saturates", {encrypted_part(10, {file_entry("a", max), file_entry("b", 2)})}, 10, max},
        {"nothing encrypted", {make_part(0, {file_entry("a", 1)})}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        auto smallest = smallest_encrypted_part(c.parts);
        ASSERT_EQ(smallest.has_value(), c.start.has_value()) << c.name;
        if (!smallest) continue;
        EXPECT_EQ(smallest->first->start, *c.start) << c.name;
        EXPECT_EQ(smallest->second, c.sum) << c.name;
    }
}

// The fake refuses to decode: the proof must not have tried.
std::function<std::optional<EngineError>()> no_decoding() {
    return [] { return std::optional(error_msg_static("decoded although nothing needed it")); };
}

TEST(VerifyPassword, NothingEncryptedNeedsNoProof) {
    ArchivePlan plain = fake_plan({.parts = {make_part(0, {file_entry("a", 5)})}, .open_error = no_decoding()});
    EXPECT_TRUE(verify_password(plain));
}

TEST(VerifyPassword, CheckValuesLeaveTheVerdictToTheReader) {
    for (ErrorKind kind : {ErrorKind::WrongPassword, ErrorKind::PasswordNeeded}) {
        ArchivePlan plan = fake_plan({.parts = {encrypted_part(0, {file_entry("a", 5)})},
                                      .probe = PasswordCheck::CheckValues,
                                      .check_password = [kind]() -> Status { return EngineError(kind, std::string()); },
                                      .open_error = no_decoding()});
        Status proved = verify_password(plan);
        ASSERT_FALSE(proved);
        EXPECT_TRUE(proved.error().is(kind));
    }
    ArchivePlan right = fake_plan({.parts = {encrypted_part(0, {file_entry("a", 5)})},
                                   .probe = PasswordCheck::CheckValues,
                                   .open_error = no_decoding()});
    EXPECT_TRUE(verify_password(right));
}

// How the proof ends for the data the smallest encrypted part decodes to.
TEST(VerifyPassword, ProvesOnlyThroughACheckThatCanFail) {
    struct Case {
        const char* name;
        PasswordCheck probe;
        std::vector<PlanEntry> entries;
        std::map<std::string, FakeStream> streams;
        std::optional<ErrorKind> failure;  // none: proved
    };
    const auto late_crc = [](uint64_t at) { return testing::failing_stream(at, testing::crc_mismatch); };
    const Case cases[] = {
        {"the whole part decodes", PasswordCheck::DecodePrefix, {file_entry("a", 10)}, {{"a", {.length = 10}}}, {}},
        // Many entries of a 100 MiB part: the entries before the budget ran out
        // passed their checks, so the data after 64 MiB is never read.
        {"a prefix past an entry's check",
         PasswordCheck::DecodePrefix,
         {file_entry("small", MiB), file_entry("big", 99 * MiB)},
         {{"small", {.length = MiB}}, {"big", late_crc(80 * MiB)}},
         {}},
        // One stored entry under a wrong password: its first 64 MiB carry no
        // check, only its CRC at the end refuses it.
        {"one large entry with a wrong password",
         PasswordCheck::DecodePrefix,
         {file_entry("stored", 100 * MiB)},
         {{"stored", late_crc(100 * MiB)}},
         ErrorKind::WrongPassword},
        {"one large entry with the right password",
         PasswordCheck::DecodePrefix,
         {file_entry("stored", 100 * MiB)},
         {{"stored", {.length = 100 * MiB}}},
         {}},
        {"empty entries before the large one",
         PasswordCheck::DecodePrefix,
         {file_entry("empty"), file_entry("stored", 70 * MiB)},
         {{"stored", late_crc(70 * MiB)}},
         ErrorKind::WrongPassword},
        {"a data error", PasswordCheck::DecodePrefix, {file_entry("a", 10)},
         {{"a", testing::failing_stream(3, testing::data_error)}}, ErrorKind::WrongPassword},
        {"the whole part, failing in its last entry",
         PasswordCheck::DecodeWhole,
         {file_entry("a", 70 * MiB), file_entry("b", 10)},
         {{"a", {.length = 70 * MiB}}, {"b", late_crc(10)}},
         ErrorKind::WrongPassword},
        {"no password given", PasswordCheck::DecodePrefix, {file_entry("a", 10)},
         {{"a", testing::failing_stream(0, password_needed)}}, ErrorKind::PasswordNeeded},
        // A failing disk says nothing about the password.
        {"a read error", PasswordCheck::DecodePrefix, {file_entry("a", 10)},
         {{"a", testing::failing_stream(4, testing::read_failure)}}, ErrorKind::Io},
    };
    for (const Case& c : cases) {
        ArchivePlan plan = fake_plan({.parts = {encrypted_part(0, c.entries)}, .streams = c.streams, .probe = c.probe});
        Status proved = verify_password(plan);
        if (!c.failure) {
            EXPECT_TRUE(proved) << c.name << ": " << proved.error().full_text();
            continue;
        }
        ASSERT_FALSE(proved) << c.name;
        EXPECT_TRUE(proved.error().is(*c.failure)) << c.name << ": " << proved.error().full_text();
    }
}

TEST(VerifyPassword, KeepsTheReadErrorsText) {
    ArchivePlan plan = fake_plan({.parts = {encrypted_part(0, {file_entry("a", 10)})},
                                  .streams = {{"a", testing::failing_stream(4, testing::read_failure)}}});
    Status proved = verify_password(plan);
    ASSERT_FALSE(proved);
    EXPECT_EQ(proved.error().full_text(), "reading volume 1: Input/output error (os error 5)");
}

TEST(VerifyPassword, AStreamOpenerFailureComesBackUnchanged) {
    ArchivePlan plan = fake_plan({.parts = {encrypted_part(0, {file_entry("a", 10)})},
                                  .open_error = [] { return std::optional(error_msg_static("no decoder")); }});
    Status proved = verify_password(plan);
    ASSERT_FALSE(proved);
    EXPECT_EQ(proved.error().full_text(), "no decoder");
}

TEST(VerifyPassword, DecodesThePartWholeWhereTheSelectionCutItDown) {
    ArchivePlan plan = fake_plan({.parts = {encrypted_part(0, {file_entry("keep", 4)})},
                                  .streams = {{"keep", {.length = 4}},
                                              {"other", testing::failing_stream(2, testing::crc_mismatch)}}});
    plan.selection = Selection{{"keep"}, {{0, encrypted_part(0, {file_entry("keep", 4), file_entry("other", 2)})}}};
    Status proved = verify_password(plan);
    ASSERT_FALSE(proved);
    EXPECT_TRUE(proved.error().is(ErrorKind::WrongPassword));
}

}  // namespace
}  // namespace vantrel
