/*
 * Runs verify_with_progress on made-up plans, one holding a damaged entry and one intact, and
 * checks the success or the exact error each gives.
 */
#include "cli/verify_progress.h"

#include "cli/console_flags.h"

#include <gtest/gtest.h>

#include "core/engine/proof_fixture.h"

namespace vantrel::cli {
namespace {

using testing::file_entry;
using testing::make_part;

TEST(VerifyWithProgress, AFailureSaysNothingWasExtractedAndKeepsItsKind) {
    // The outcome and the message must be the same for both values of QUIET.
    for (std::uint8_t quiet : {0, 1}) {
        QUIET = quiet;
        // The entry "short" records 5 bytes but its stream gives 4, so it is the one damaged
        // entry; "ok" matches at 3.
        ArchivePlan plan = testing::fake_plan({.parts = {make_part(100, {file_entry("ok", 3)}),
                                                         make_part(0, {file_entry("short", 5)})},
                                               .streams = {{"ok", {.length = 3}}, {"short", {.length = 4}}}});
        Status verified = verify_with_progress(plan);
        ASSERT_FALSE(verified);
        EXPECT_TRUE(verified.error().is(ErrorKind::Damaged));
        EXPECT_EQ(verified.error().full_text(),
                  "the archive is damaged; no files were extracted: 1 damaged:\n  'short': it is smaller than the "
                  "archive records");

        ArchivePlan clean = testing::fake_plan({.parts = {make_part(0, {file_entry("ok", 3), file_entry("empty")})},
                                                .streams = {{"ok", {.length = 3}}}});
        EXPECT_TRUE(verify_with_progress(clean));
    }
    // QUIET outlives this test, so the value 1 from the last round must not reach later ones.
    QUIET = 0;
}

}  // namespace
}  // namespace vantrel::cli
