// What `check` says fits, `extract` completes: archives of small files on a
// disk filled to exactly the space (or the files) the plan requires, on file
// systems that count blocks, clusters, huge pages, indirect blocks, inodes,
// folders and names in their own ways; a block (or an inode) less, and both
// refuse with status 3 before anything changes. The plan's figure stays near
// what the disk really takes, and a resumed run plans as check does.
#include "cli/program_fixture.h"
#include "core/engine/archive_plan.h"
#include "core/engine/child_runs.h"
#include "core/engine/space_plan.h"
#include "core/journal/journal_paths.h"
#include "core/session/session.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "support/image_mount.h"
#include "support/tmpfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::ProgramRun;
using testing::shell_quoted;

constexpr uint64_t mib = 1 << 20;

// Which limit the disk is filled to.
enum class Edge { Bytes, Inodes };

struct Disk {
    const char* name;
    const char* mkfs;           // none: a tmpfs
    const char* tmpfs_options;  // a tmpfs's further mount options
    uint64_t least_size;        // the smallest the mkfs program makes
    Edge edge;
    int files;               // in the archive: few where each takes a huge page
    uint64_t room_per_file;  // what a file may take at least beyond its data, for the disk's size
};

struct Kind {
    const char* name;
    const char* file;
    const char* make;  // packs folder d into `file`
};

void PrintTo(const Disk& disk, std::ostream* os) { *os << disk.name; }
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

uint64_t statvfs_of(const fs::path& path, bool inodes) {
    struct statvfs vfs {};
    EXPECT_EQ(::statvfs(path.c_str(), &vfs), 0) << std::strerror(errno);
    return inodes ? vfs.f_favail : vfs.f_bavail * vfs.f_frsize;
}

// What a file of one byte really takes on the disk at `root`, written and flushed.
uint64_t small_file_takes(const fs::path& root) {
    const fs::path probe = root / "one-byte";
    const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::write(fd, "x", 1), 1);
    ::fsync(fd);
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    fs::remove(probe);
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

class SpacePlanHolds : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::TempDir scratch;
    std::unique_ptr<testing::TmpfsMount> tmpfs;
    std::unique_ptr<testing::ImageMount> image;
    fs::path root;
    uint64_t unit = 0;  // what the disk gives a file at least: free space moves in these
    int inode_fillers = 0;

    void SetUp() override {
        // The outputs record stays off the disk under test, for the program and the plan here alike.
        setenv("XDG_STATE_HOME", (scratch / "state").c_str(), 1);
    }

    bool mount(const Disk& disk, uint64_t size, std::string& why) {
        if (!disk.mkfs) {
            tmpfs = testing::TmpfsMount::try_mount(size, why, disk.tmpfs_options);
            if (tmpfs) root = tmpfs->path();
        } else {
            image = testing::ImageMount::try_mount(disk.mkfs, std::max(size, disk.least_size), why);
            if (image) root = image->path();
        }
        if (root.empty()) return false;
        // A huge page only where the kernel has one free at the time.
        unit = std::max({small_file_takes(root), *platform::block_size(root), disk.room_per_file});
        return true;
    }

    ProgramRun run(const std::vector<std::string>& args) {
        return testing::run_program({args, scratch.path(), {"XDG_STATE_HOME=" + (scratch / "state").string()}, root});
    }

    // The plan as check and extract work it out for the archive at `archive`:
    // a new extraction into out, or the one its journal resumes.
    SpacePlan plan_of(const fs::path& archive) {
        auto session = open_session(archive, journal_paths(archive), root / "out", std::nullopt, ArchiveUse::Read, std::nullopt,
                                    std::make_shared<ReadProgress>());
        EXPECT_TRUE(session) << session.error().full_text();
        if (!session) return {};
        Result<SpacePlan> space = error_msg_static("finished");
        if (auto* fresh = std::get_if<Session::New>(&session->value))
            space = estimate_space(fresh->plan, root / "out", false, 0, false);
        if (auto* resume = std::get_if<Session::Resume>(&session->value))
            space = estimate_space(resume->plan, resume->journal.output, true, 0, resume->journal.keep);
        EXPECT_TRUE(space) << space.error().full_text();
        return space ? *space : SpacePlan{};
    }

    // The free bytes at which the plan just fits: what it requires, less
    // what it counts as coming back beyond the free space. Asked right after
    // the plan is made.
    uint64_t bytes_edge(const SpacePlan& space) {
        const uint64_t beyond_free = space.available - statvfs_of(root, false);
        return (space.required - beyond_free + unit - 1) / unit * unit;
    }

    // Grows or shrinks a filler file until exactly `free` bytes are free; a
    // tmpfs is remounted with its size limit that much above what it holds,
    // as a filler there may move by a huge page.
    void fill_to(uint64_t free) {
        if (tmpfs) {
            struct statvfs vfs {};
            ASSERT_EQ(::statvfs(root.c_str(), &vfs), 0);
            ASSERT_TRUE(tmpfs->resize((vfs.f_blocks - vfs.f_bfree) * vfs.f_frsize + free)) << std::strerror(errno);
            ASSERT_EQ(statvfs_of(root, false), free);
            return;
        }
        const fs::path filler = root / "filler";
        const int fd = ::open(filler.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Each step moves the filler by what is off; its own bookkeeping may take a block more.
        for (int step = 0; step < 50; ++step) {
            ::fsync(fd);
            const uint64_t now = statvfs_of(root, false);
            if (now == free) break;
            const off_t size = ::lseek(fd, 0, SEEK_END);
            if (now > free) {
                const off_t more = static_cast<off_t>(now - free);
                // ext2 allocates only what is written.
                if (::fallocate(fd, 0, size, more) != 0) {
                    ASSERT_EQ(errno, EOPNOTSUPP) << std::strerror(errno);
                    const std::string zeros(static_cast<size_t>(more), '\0');
                    ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), size), more) << std::strerror(errno);
                }
            } else {
                ASSERT_GE(size, static_cast<off_t>(free - now));
                ASSERT_EQ(::ftruncate(fd, size - static_cast<off_t>(free - now)), 0);
            }
        }
        ::close(fd);
        ASSERT_EQ(statvfs_of(root, false), free);
    }

    // Makes or removes empty files until exactly `free` more files can be made.
    void fill_inodes_to(uint64_t free) {
        const fs::path folder = root / "inode-filler";
        fs::create_directories(folder);
        while (statvfs_of(root, true) > free) {
            const fs::path file = folder / std::to_string(inode_fillers++);
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0) << std::strerror(errno);
            ::close(fd);
        }
        while (statvfs_of(root, true) < free && inode_fillers > 0)
            fs::remove(folder / std::to_string(--inode_fillers));
        ASSERT_EQ(statvfs_of(root, true), free);
    }

    // `count` files of 5 to 40 KB in three folders, of data that does not compress, packed by `make`.
    void make_tree(int count, const char* make) {
        ASSERT_EQ(testing::run_command("cd " + shell_quoted(dir.path().string()) +
                                       " && mkdir -p d/0 d/1 d/2 && for i in $(seq " + std::to_string(count) +
                                       "); do head -c $((5000 + i * 7919 % 35000)) /dev/urandom > d/$((i % 3))/f$i; "
                                       "done && " +
                                       make),
                  0);
    }
};

class SpacePlanOnDisks : public SpacePlanHolds, public ::testing::WithParamInterface<std::tuple<Disk, Kind>> {};

TEST_P(SpacePlanOnDisks, CheckAndExtractAgreeAtTheEdge) {
    const auto& [disk, kind] = GetParam();
    make_tree(disk.files, kind.make);
    const fs::path made = dir / kind.file;
    std::string why;
    // The journal's files and the filler take a unit each as well.
    const uint64_t size = fs::file_size(made) * 3 + 16 * mib + uint64_t(disk.files + 16) * disk.room_per_file;
    if (!mount(disk, size, why)) GTEST_SKIP() << why;
    const fs::path archive = root / kind.file;
    fs::copy_file(made, archive);
    const std::string original = testing::read_file(archive);

    const SpacePlan planned = plan_of(archive);
    const uint64_t edge = bytes_edge(planned);
    ASSERT_TRUE(planned.same_volume);
    const std::vector<std::string> check = {"check", "--keep-free", "0", "-o", "out", kind.file};
    const std::vector<std::string> extract = {"extract", "-y", "--keep-free", "0", "-o", "out", kind.file};
    const bool by_inodes = disk.edge == Edge::Inodes;
    if (by_inodes) {
        ASSERT_TRUE(planned.inodes_available) << "the disk sets no limit on its files";
    }

    // A block (or a file) short: neither goes on, and nothing changes.
    if (by_inodes)
        fill_inodes_to(planned.inodes_required - 1);
    else
        fill_to(edge - unit);
    const SpacePlan short_plan = plan_of(archive);
    EXPECT_FALSE(short_plan.fits);
    EXPECT_EQ(short_plan.short_of_inodes, by_inodes);
    ProgramRun checked = run(check);
    EXPECT_EQ(checked.status, 3) << checked.out << checked.err;
    ProgramRun refused = run(extract);
    EXPECT_EQ(refused.status, 3) << refused.out << refused.err;
    EXPECT_TRUE(has(refused.out, "Insufficient disk space: ")) << refused.out;
    if (by_inodes) {
        const std::string sentence = "the disk has room for " + std::to_string(planned.inodes_required - 1) +
                                     " more files; the archive needs " + std::to_string(planned.inodes_required);
        EXPECT_TRUE(has(checked.out, sentence)) << checked.out;
        EXPECT_TRUE(has(refused.out, sentence)) << refused.out;
    }
    EXPECT_TRUE(testing::read_file(archive) == original) << "the archive changed";
    EXPECT_FALSE(fs::exists(root / "out"));
    EXPECT_TRUE(testing::working_files(root).empty());

    // Just what the plan requires: both go on, and the extraction completes.
    if (by_inodes)
        fill_inodes_to(planned.inodes_required);
    else
        fill_to(edge);
    const uint64_t free_before = statvfs_of(root, false);
    struct stat archive_stat {};
    ASSERT_EQ(::stat(archive.c_str(), &archive_stat), 0);
    EXPECT_TRUE(plan_of(archive).fits);
    checked = run(check);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    ProgramRun extracted = run(extract);
    ASSERT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    EXPECT_TRUE(testing::same_tree(dir / "d", root / "out/d"));
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(testing::working_files(root).empty());

    // What the extracted files really take, against the plan's figure with
    // the archive kept, which counts them and the journal's files (a few
    // units each, and the room a commit holds: what the file system holds
    // for a change, and 4096 bytes at least a file).
    const uint64_t taken = free_before + uint64_t(archive_stat.st_blocks) * 512 - statvfs_of(root, false);
    EXPECT_GE(planned.standard_need, taken);
    // Where the kernel gave some files small pages, they took less than any plan can know.
    const bool got_small_pages = taken < uint64_t(disk.files) * disk.room_per_file;
    if (!got_small_pages)
        EXPECT_LE(planned.standard_need, taken + taken / 25 + 8 * unit + mib + disk_units_at(root).change_reserve +
                                             (unit < 4096 ? uint64_t(disk.files) * 4096 / 2 : 0))
            << "the extraction took " << taken << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    TightDisks, SpacePlanOnDisks,
    ::testing::Combine(
        ::testing::Values(Disk{"Tmpfs", nullptr, "", 0, Edge::Bytes, 300, 0},
                          Disk{"TmpfsFewInodes", nullptr, "nr_inodes=600", 0, Edge::Inodes, 300, 0},
                          Disk{"TmpfsHugePages", nullptr, "huge=always", 0, Edge::Bytes, 12, 2 * mib},
                          Disk{"Ext4", "mkfs.ext4 -q -F -m 0", "", 0, Edge::Bytes, 300, 0},
                          Disk{"Ext4FewInodes", "mkfs.ext4 -q -F -m 0 -N 600", "", 0, Edge::Inodes, 300, 0},
                          Disk{"Ext4Bigalloc", "mkfs.ext4 -q -F -m 0 -O bigalloc -C 65536", "", 64 * mib, Edge::Bytes,
                               300, 0},
                          Disk{"Ext2Blocks1k", "mkfs.ext2 -q -F -m 0 -b 1024", "", 0, Edge::Bytes, 300, 0},
                          Disk{"Ext2Blocks4k", "mkfs.ext2 -q -F -m 0 -b 4096", "", 0, Edge::Bytes, 300, 0},
                          Disk{"XfsInodes512", "mkfs.xfs -q -f -i size=512", "", 320 * mib, Edge::Bytes, 300, 0},
                          Disk{"XfsInodes2k", "mkfs.xfs -q -f -i size=2048", "", 320 * mib, Edge::Bytes, 300, 0}),
        ::testing::Values(Kind{"SevenZip", "p.7z", "7z a -bd -ms=off -mx1 -mhc=off p.7z d >/dev/null"},
                          Kind{"Zip", "p.zip", "zip -q -r -1 p.zip d"},
                          Kind{"TarGz", "p.tar.gz", "tar -czf p.tar.gz d"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

constexpr const char* cut_child_variable = "VANTREL_SPACE_PLAN_CUT_CHILD";

// The killed run: a new extraction stopped by a kill at its first cut of the
// archive, just after the commit that the cut follows.
TEST(SpacePlanCutChild, DISABLED_Run) {
    const char* text = std::getenv(cut_child_variable);
    if (!text) GTEST_SKIP() << "only run as a child of the kill test";
    const testing::KillOrder order = testing::KillOrder::decode(text);
    testing::run_new_extraction_child(
        order, [&](ExtractRequest&) { platform::arm_fault(order.step, platform::kill_process, order.nth); });
}

// Killed between a commit and its cut, the archive is longer than the
// journal says it is; the resumed extraction cuts it first, and check counts
// that cut as well: at the edge both go on and extract completes, a block
// less and both refuse.
TEST_F(SpacePlanHolds, AfterAKillBeforeTheCutCheckAndExtractPlanAlike) {
    ASSERT_EQ(testing::run_command("cd " + shell_quoted(dir.path().string()) +
                                   " && mkdir -p d && for i in $(seq 1500); do head -c $((100 + i * 7919 % 3000)) "
                                   "/dev/urandom > d/f$i; done && tar -cf a.tar d"),
              0);
    std::string why;
    if (!mount(Disk{"Tmpfs", nullptr, "", 0, Edge::Bytes, 0, 0}, fs::file_size(dir / "a.tar") * 4 + 16 * mib, why))
        GTEST_SKIP() << why;
    const fs::path archive = root / "a.tar";
    fs::copy_file(dir / "a.tar", archive);
    const uint64_t length = fs::file_size(archive);

    const testing::KillOrder order{archive, root / "out", "ftruncate", 1};
    ASSERT_EQ(testing::run_in_child(cut_child_variable, order.encode(), "SpacePlanCutChild.DISABLED_Run", "cut"),
              testing::ChildEnd::Killed);
    ASSERT_EQ(fs::file_size(archive), length) << "the kill came after the cut";
    ASSERT_TRUE(fs::exists(journal_paths(archive).journal));

    const SpacePlan uncut = plan_of(archive);
    const uint64_t edge = bytes_edge(uncut);
    ASSERT_GT(uncut.available, statvfs_of(root, false)) << "the cut to come is not counted";
    const std::vector<std::string> check = {"check", "--keep-free", "0", "a.tar"};
    const std::vector<std::string> extract = {"extract", "-y", "--keep-free", "0", "a.tar"};

    fill_to(edge - unit);
    ProgramRun checked = run(check);
    EXPECT_EQ(checked.status, 3) << checked.out << checked.err;
    fill_to(edge);
    checked = run(check);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

    // Extract completes the cut before it plans, and plans what check did.
    fill_to(edge - unit);
    ProgramRun refused = run(extract);
    EXPECT_EQ(refused.status, 3) << refused.out << refused.err;
    ASSERT_LT(fs::file_size(archive), length) << "the interrupted cut was not made";
    const SpacePlan cut = plan_of(archive);
    EXPECT_EQ(cut.required, uncut.required);
    fill_to(bytes_edge(cut));
    checked = run(check);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    ProgramRun extracted = run(extract);
    EXPECT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    EXPECT_TRUE(testing::same_tree(dir / "d", root / "out/d"));
    EXPECT_FALSE(fs::exists(archive));
}

}  // namespace
}  // namespace vantrel
