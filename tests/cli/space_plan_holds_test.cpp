// What `check` says fits, `extract` completes: archives of many small files on
// a disk filled to exactly the space the plan requires, on file systems that
// count blocks, folders and names in their own ways; a block less, and both
// refuse with status 3 before anything changes.
#include "cli/program_fixture.h"
#include "core/engine/archive_plan.h"
#include "core/engine/space_plan.h"
#include "platform/fs.h"
#include "support/image_mount.h"
#include "support/tmpfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::ProgramRun;
using testing::shell_quoted;

constexpr uint64_t mib = 1 << 20;

struct Disk {
    const char* name;
    const char* mkfs;      // none: a tmpfs
    uint64_t least_size;   // the smallest the mkfs program makes
};

struct Kind {
    const char* name;
    const char* file;
    const char* make;  // packs folder d into `file`
};

void PrintTo(const Disk& disk, std::ostream* os) { *os << disk.name; }
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

class SpacePlanHolds : public ::testing::TestWithParam<std::tuple<Disk, Kind>> {
protected:
    testing::TempDir dir;
    testing::TempDir scratch;
    std::unique_ptr<testing::TmpfsMount> tmpfs;
    std::unique_ptr<testing::ImageMount> image;
    fs::path root;

    void SetUp() override {
        // The outputs record stays off the disk under test, for the program and the plan here alike.
        setenv("XDG_STATE_HOME", (scratch / "state").c_str(), 1);
    }

    bool mount(const Disk& disk, uint64_t size, std::string& why) {
        if (!disk.mkfs) {
            tmpfs = testing::TmpfsMount::try_mount(size, why);
            if (tmpfs) root = tmpfs->path();
            return tmpfs != nullptr;
        }
        image = testing::ImageMount::try_mount(disk.mkfs, std::max(size, disk.least_size), why);
        if (image) root = image->path();
        return image != nullptr;
    }

    ProgramRun run(const std::vector<std::string>& args) {
        return testing::run_program({args, scratch.path(), {"XDG_STATE_HOME=" + (scratch / "state").string()}, root});
    }

    // The plan as check and extract work it out for the archive at `archive`.
    SpacePlan plan_of(const fs::path& archive) {
        auto plan = plan_entries(archive, ArchiveUse::Read, std::nullopt, nullptr);
        EXPECT_TRUE(plan) << plan.error().full_text();
        if (!plan) return {};
        auto space = estimate_space(*plan, root / "out", false, 0, false);
        EXPECT_TRUE(space) << space.error().full_text();
        return space ? *space : SpacePlan{};
    }

    // Grows or shrinks a filler file until exactly `free` bytes are free.
    void fill_to(uint64_t free) {
        const fs::path filler = root / "filler";
        const int fd = ::open(filler.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Each step moves the filler by what is off; its own bookkeeping may take a block more.
        for (int step = 0; step < 50; ++step) {
            ::fsync(fd);
            const uint64_t now = *platform::free_space(root);
            if (now == free) break;
            const off_t size = ::lseek(fd, 0, SEEK_END);
            if (now > free) {
                ASSERT_EQ(::fallocate(fd, 0, size, static_cast<off_t>(now - free)), 0) << std::strerror(errno);
            } else {
                ASSERT_GE(size, static_cast<off_t>(free - now));
                ASSERT_EQ(::ftruncate(fd, size - static_cast<off_t>(free - now)), 0);
            }
        }
        ::close(fd);
        ASSERT_EQ(*platform::free_space(root), free);
    }
};

TEST_P(SpacePlanHolds, CheckAndExtractAgreeAtTheEdge) {
    const auto& [disk, kind] = GetParam();
    // 300 files of 5 to 40 KB in three folders, of data that does not compress.
    ASSERT_EQ(testing::run_command("cd " + shell_quoted(dir.path().string()) +
                                   " && mkdir -p d/0 d/1 d/2 && for i in $(seq 300); do head -c $((5000 + i * 7919 % "
                                   "35000)) /dev/urandom > d/$((i % 3))/f$i; done && " +
                                   kind.make),
              0);
    const fs::path made = dir / kind.file;
    std::string why;
    if (!mount(disk, fs::file_size(made) * 3 + 16 * mib, why)) GTEST_SKIP() << why;
    const fs::path archive = root / kind.file;
    fs::copy_file(made, archive);
    const std::string original = testing::read_file(archive);

    const SpacePlan space = plan_of(archive);
    ASSERT_TRUE(space.same_volume);
    const uint64_t block = *platform::block_size(root);
    const uint64_t enough = (space.required + block - 1) / block * block;
    const std::vector<std::string> check = {"check", "--keep-free", "0", "-o", "out", kind.file};
    const std::vector<std::string> extract = {"extract", "-y", "--keep-free", "0", "-o", "out", kind.file};

    // A block short: neither goes on, and nothing changes.
    fill_to(enough - block);
    EXPECT_FALSE(plan_of(archive).fits);
    ProgramRun checked = run(check);
    EXPECT_EQ(checked.status, 3) << checked.out << checked.err;
    ProgramRun refused = run(extract);
    EXPECT_EQ(refused.status, 3) << refused.out << refused.err;
    EXPECT_TRUE(has(refused.out, "Insufficient disk space: ")) << refused.out;
    EXPECT_TRUE(testing::read_file(archive) == original) << "the archive changed";
    EXPECT_FALSE(fs::exists(root / "out"));
    EXPECT_TRUE(testing::working_files(root).empty());

    // Just what the plan requires: both go on, and the extraction completes.
    fill_to(enough);
    EXPECT_TRUE(plan_of(archive).fits);
    checked = run(check);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    ProgramRun extracted = run(extract);
    EXPECT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    EXPECT_TRUE(testing::same_tree(dir / "d", root / "out/d"));
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(testing::working_files(root).empty());
}

INSTANTIATE_TEST_SUITE_P(
    TightDisks, SpacePlanHolds,
    ::testing::Combine(::testing::Values(Disk{"Tmpfs", nullptr, 0}, Disk{"Ext4", "mkfs.ext4 -q -F -m 0", 0},
                                         Disk{"Xfs", "mkfs.xfs -q -f", 320 * mib}),
                       ::testing::Values(Kind{"SevenZip", "p.7z", "7z a -bd -ms=off -mx1 -mhc=off p.7z d >/dev/null"},
                                         Kind{"Zip", "p.zip", "zip -q -r -1 p.zip d"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace vantrel
