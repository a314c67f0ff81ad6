/*
 * Checks that replacing a file through a sibling .tmp name leaves either the old bytes or all the
 * new ones. A table names the steps; the parameterised test makes one of them fail with EIO per
 * run, checks the error and the target, then writes again with the fault gone. Two plain tests
 * cover a first write and a link waiting at the .tmp name.
 */
#include "core/journal/file_bytes.h"

#include "platform/fault.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace vantrel {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

struct Crash {
    const char* step;
    bool new_content_survives;  // the rename already happened
    const char* context;        // the context line the failure carries, "" for none
};

const Crash kCrashes[] = {
    {"unlink", false, "removing "},
    {"open", false, "creating "},
    {"write", false, "writing "},
    {"fsync", false, "writing "},
    {"rename", false, "replacing "},
    {"sync_dir", true, "replacing "},
};

class ReplaceCrash : public ::testing::TestWithParam<Crash> {};

// A failure at any step leaves the target holding the old or the whole new
// bytes, and the next write succeeds over whatever .tmp was left.
TEST_P(ReplaceCrash, LeavesOldOrNewNeverAMixture) {
    TempDir dir;
    const auto target = dir / "game.zip.vantrel";
    const std::string old_bytes = "old journal";
    const std::string new_bytes(100000, 'n');
    write_file(target, old_bytes);
    write_file(dir / "game.zip.vantrel.tmp", "stale half-written");  // an earlier crash

    // The lambda ends the fault's life before the checks, so the write further down runs without
    // it.
    Status st = [&] {
        platform::ScopedFault fault(GetParam().step, EIO);
        return write_file_replacing(target, new_bytes);
    }();
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().is_io(IoKind::Other));
    std::string text = st.error().full_text();
    if (*GetParam().context) EXPECT_EQ(text.rfind(GetParam().context, 0), 0u) << text;
    else EXPECT_EQ(text, st.error().root_text());
    // A failing sync_dir comes after the rename, so the call reports an error although the new
    // bytes are already in place.
    EXPECT_EQ(read_file(target), GetParam().new_content_survives ? new_bytes : old_bytes);

    ASSERT_TRUE(write_file_replacing(target, "third"));
    EXPECT_EQ(read_file(target), "third");
    EXPECT_FALSE(std::filesystem::exists(dir / "game.zip.vantrel.tmp"));
}

// The step doubles as the test's name, so it must be unique and keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Steps, ReplaceCrash, ::testing::ValuesIn(kCrashes),
                         [](const auto& info) { return std::string(info.param.step); });

TEST(WriteFileReplacing, CreatesAndReplaces) {
    TempDir dir;
    const auto target = dir / "f";
    ASSERT_TRUE(write_file_replacing(target, ""));
    EXPECT_EQ(read_file(target), "");
    ASSERT_TRUE(write_file_replacing(target, "abc"));
    EXPECT_EQ(read_file(target), "abc");
}

TEST(WriteFileReplacing, DoesNotWriteThroughALinkAtTheTmpName) {
    TempDir dir;
    write_file(dir / "elsewhere", "keep me");
    // An ordinary open for writing at f.tmp would follow this link and overwrite the file it
    // points to.
    std::filesystem::create_symlink(dir / "elsewhere", dir / "f.tmp");
    ASSERT_TRUE(write_file_replacing(dir / "f", "new"));
    EXPECT_EQ(read_file(dir / "f"), "new");
    EXPECT_EQ(read_file(dir / "elsewhere"), "keep me");
}

}  // namespace
}  // namespace vantrel
