// A tar.gz whose byte changes while the pool decodes the stretch holding it:
// the decode that began on the old bytes meets the new ones, the stretch is
// decoded again on the walk's thread, and no file of it may reach its final
// name. Once the byte is back, the next run finishes with tar's tree.
#include "core/archive/targz/gzip_segments.h"
#include "core/engine/in_place_runs.h"
#include "support/changed_archive.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// What the watch changes: the archive, the byte in the stretch that holds
// its midpoint, and whether it did.
fs::path changed_archive;
uint64_t midpoint = 0;
uint64_t changed_at = 0;
std::atomic<bool> changed{false};

// Once the stretch holding the midpoint has read its first piece, a byte of
// it beyond that piece changes.
void change_stretch(uint64_t from, uint64_t to) {
    if (midpoint < from || midpoint >= to) return;
    const uint64_t at = from + (to - from) * 3 / 4;
    if (at < from + (1 << 20) || changed.exchange(true)) return;
    changed_at = at;
    testing::flip_byte(changed_archive, at);
}

TEST(ChangedStretch, AByteChangedWhileItsStretchIsDecodedFinishesNoFileOfIt) {
    testing::TempDir dir;
    const fs::path tar = testing::make_mixed_tar(dir.path(), 8, 3 << 20);
    const fs::path reference = dir / "reference";
    testing::extract_with_tar(tar, reference);
    changed_archive = testing::compress_tar(tar, "gzip -6 -c {in} > {out}", ".gz");
    fs::remove(tar);
    midpoint = fs::file_size(changed_archive) / 2;
    const fs::path out = dir / "out";

    stretch_decode_watch = &change_stretch;
    const ExtractResult first = testing::start_new(changed_archive, out);
    stretch_decode_watch = nullptr;
    if (!changed) GTEST_SKIP() << "the stretches were not decoded on the pool (one processor)";

    ASSERT_NE(first.error(), nullptr) << testing::run_text(first);
    EXPECT_TRUE(first.error()->is(ErrorKind::Damaged)) << first.error()->full_text();
    EXPECT_NE(first.error()->full_text().find("the archive changed after it was checked"), std::string::npos)
        << first.error()->full_text();
    EXPECT_EQ(testing::first_wrong_final_file(out, reference), "");

    testing::flip_byte(changed_archive, changed_at);
    const ExtractResult again = testing::resume_run(changed_archive, out);
    EXPECT_TRUE(again.completed()) << testing::run_text(again);
    EXPECT_EQ(testing::run_command("diff -r " + reference.string() + " " + out.string() + " >/dev/null"), 0);
}

}  // namespace
}  // namespace vantrel
