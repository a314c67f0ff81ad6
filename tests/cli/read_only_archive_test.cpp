// An archive that can only be read, through the built program, in every
// format the engine reads: kept, it extracts, an interrupted run resumes with
// the same command and restore discards it, the journal in the state folder;
// not kept, or kept with nowhere writable to go, it is refused before
// anything changes. The archive sits on a
// read-only bind mount, which even root cannot write through.
#include "cli/held_pause.h"
#include "cli/program_fixture.h"
#include "core/archive/rar/rar_fixtures.h"
#include "support/read_hold.h"
#include "support/read_only_mount.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::ProgramRun;
using testing::shell_quoted;

struct FormatCase {
    std::string archive;  // the name the user gives
    std::string make;     // run in the stock folder, with src beside it; empty: a RAR fixture
    std::string volume;   // the volume whose reads are held: the last, which extraction reads first
};

const std::vector<FormatCase> formats = {
    {"a.zip", "zip -q -r a.zip src", "a.zip"},
    {"a.zip", "zip -q -r -s 256k a.zip src", "a.zip"},
    {"a.7z", "7z a -bd a.7z src", "a.7z"},
    {"a.tar", "tar cf a.tar src", "a.tar"},
    {"a.tar.gz", "tar czf a.tar.gz src", "a.tar.gz"},
    // Blocks of 100 KB: more than the decoders take ahead at once, so reading goes on while they work.
    {"a.tar.bz2", "tar cf - src | bzip2 -1 > a.tar.bz2", "a.tar.bz2"},
    {"a.tar.xz", "tar cJf a.tar.xz src", "a.tar.xz"},
    {"a.tar.zst", "tar --zstd -cf a.tar.zst src", "a.tar.zst"},
    {"test_read_format_rar5_multiple_files.rar", "", "test_read_format_rar5_multiple_files.rar"},
    {"test_rar_multivolume_multiple_files.part1.rar", "", "test_rar_multivolume_multiple_files.part6.rar"},
};

class ReadOnlyArchive : public ::testing::Test {
protected:

    // The archive made in stock (or the fixture's volumes copied there), the
    // tree it holds in ref, and stock seen read-only; none where no mount is allowed.
    // Each format in a folder of its own below the test's.
    bool prepare(size_t index, std::string& why) {
        ro_.reset();
        root_ = dir_ / ("case" + std::to_string(index));
        for (const char* name : {"stock", "work", "scratch", "state"}) fs::create_directories(root_ / name);
        const FormatCase& c = formats[index];
        if (c.make.empty()) {
            testing::copy_rar_fixture_set(c.archive, root_ / "stock");
            EXPECT_EQ(shell("unar -q -D -o " + shell_quoted((root_ / "ref").string()) + " " +
                            shell_quoted((root_ / "stock" / c.archive).string())),
                      0);
        } else {
            make_tree(root_ / "ref/src");
            EXPECT_EQ(shell("cd " + shell_quoted(root_.string()) + "/ref && " + c.make + " && mv " +
                            c.archive.substr(0, 1) + ".* ../stock/"),
                      0)
                << c.make;
        }
        stock_listing_ = listing(root_ / "stock");
        ro_ = testing::ReadOnlyMount::try_mount(root_ / "stock", why);
        return ro_ != nullptr;
    }

    // Text, an empty file and 80 files of noise, in folders: a split ZIP of 256 KB parts has several, and
    // each format's reading goes on well after the journal is made.
    static void make_tree(const fs::path& src) {
        fs::create_directories(src / "docs");
        testing::write_file(src / "docs/readme.txt", "read me\n");
        testing::write_file(src / "docs/notes.txt", std::string(20'000, 'n'));
        testing::write_file(src / "empty", "");
        std::mt19937 random(7);
        for (int i = 0; i < 80; ++i) {
            std::string noise(50'000, '\0');
            for (char& b : noise) b = static_cast<char>(random());
            testing::write_file(src / ("noise" + std::to_string(i) + ".bin"), noise);
        }
    }

    static int shell(const std::string& line) { return testing::run_command("{ " + line + "; } >/dev/null 2>&1"); }

    // Every file's name, size and checksum below `folder`, to show it unchanged.
    std::string listing(const fs::path& folder) {
        const fs::path out = root_ / "scratch/listing";
        shell("cd " + shell_quoted(folder.string()) + " && find . -type f | sort | xargs -r md5sum > " +
              shell_quoted(out.string()));
        return testing::read_file(out);
    }

    // An extraction keeps no reserve: a busy machine's disk may have less free than the default.
    testing::ProgramStart start(std::vector<std::string> args) {
        if (!args.empty() && args.front() == "extract") args.insert(args.begin() + 1, {"--keep-free", "0"});
        return {std::move(args), root_ / "scratch", {"HOME=" + (root_ / "state").string(), "XDG_STATE_HOME=" + (root_ / "state").string()},
                root_ / "work"};
    }
    ProgramRun run(std::vector<std::string> args) { return testing::run_program(start(std::move(args))); }

    // The journal files in the state folder.
    std::vector<std::string> state_journals() {
        const fs::path journals = root_ / "state/Vantrel/journals";
        if (!fs::exists(journals)) return {};
        return testing::working_files(journals);
    }

    // An extraction of `archive` into `output`, paused while a read of its
    // first volume is held after the journal is written; none when it ended first.
    std::optional<ProgramRun> paused_run(const FormatCase& c, const std::string& output) {
        std::string why;
        const auto hold = testing::ReadHold::watch(root_ / "stock" / c.volume, why);
        if (!hold) {
            ADD_FAILURE() << why;
            return std::nullopt;
        }
        const fs::path journals = root_ / "state/Vantrel/journals";
        hold->hold_when([journals] {
            std::error_code error;
            for (auto item = fs::recursive_directory_iterator(journals, error);
                 !error && item != fs::recursive_directory_iterator(); item.increment(error))
                if (item->path().extension() == ".vantrel") return true;
            return false;
        });
        testing::BackgroundProgram program(start({"extract", "--keep-archive", "-o", output, archive(c)}));
        const bool held = testing::pause_while_held(program, *hold);
        ProgramRun paused = program.wait();
        hold->release();
        EXPECT_TRUE(held) << "no read was held after the journal appeared: " << paused.out << paused.err;
        if (!held) return std::nullopt;
        return paused;
    }

    std::string archive(const FormatCase& c) const { return (ro_->path() / c.archive).string(); }

    testing::TempDir dir_;
    fs::path root_;
    std::unique_ptr<testing::ReadOnlyMount> ro_;
    std::string stock_listing_;
};

TEST_F(ReadOnlyArchive, KeptExtractsAndWithoutKeepingIsRefusedBeforeAnythingChanges) {
    for (size_t i = 0; i < formats.size(); ++i) {
        const FormatCase& c = formats[i];
        SCOPED_TRACE(c.make.empty() ? c.archive : c.make);
        std::string why;
        if (!prepare(i, why)) GTEST_SKIP() << why;

        const ProgramRun refused = run({"extract", "-y", "-o", "refused", archive(c)});
        EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
        EXPECT_TRUE(has(refused.err, "cannot be written (Read-only file system), and an extraction without "
                                     "--keep-archive removes the archive as it goes. Run it again with "
                                     "--keep-archive to extract it and keep the archive unchanged. Nothing was "
                                     "modified"))
            << refused.err;
        EXPECT_FALSE(fs::exists(root_ / "work/refused"));
        EXPECT_EQ(state_journals(), std::vector<std::string>{});

        // Beside the archive is on the read-only disk too: no journal is made for a run that cannot write.
        const ProgramRun beside = run({"extract", "--keep-archive", archive(c)});
        EXPECT_EQ(beside.status, 1) << beside.out << beside.err;
        EXPECT_TRUE(has(beside.err, "cannot be written (Read-only file system). Choose another destination folder"))
            << beside.err;
        EXPECT_EQ(state_journals(), std::vector<std::string>{});

        const ProgramRun kept = run({"extract", "--keep-archive", "-o", "out", archive(c)});
        EXPECT_EQ(kept.status, 0) << kept.out << kept.err;
        EXPECT_TRUE(testing::same_tree(root_ / "ref", root_ / "work/out"));
        EXPECT_EQ(listing(root_ / "stock"), stock_listing_);
        EXPECT_EQ(state_journals(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(root_ / "state/Vantrel/journals") && !fs::is_empty(root_ / "state/Vantrel/journals"));
    }
}

// The journal lives in the state folder: the same command finds it, test sees
// it as it sees one beside the archive, and restore discards it.
TEST_F(ReadOnlyArchive, AnInterruptedKeptRunResumesWithTheSameCommandAndRestoreDiscardsIt) {
    for (size_t i = 0; i < formats.size(); ++i) {
        const FormatCase& c = formats[i];
        SCOPED_TRACE(c.make.empty() ? c.archive : c.make);
        std::string why;
        if (!prepare(i, why)) GTEST_SKIP() << why;
        if (!testing::ReadHold::watch(root_ / "stock" / c.volume, why)) GTEST_SKIP() << why;

        const auto paused = paused_run(c, "out");
        if (paused) {
            EXPECT_EQ(paused->status, 130) << paused->out << paused->err;
            EXPECT_EQ(state_journals().empty(), false);
            const ProgramRun tested = run({"test", archive(c)});
            EXPECT_TRUE(has(tested.err, "partially extracted")) << tested.out << tested.err;

            const ProgramRun resumed = run({"extract", "--keep-archive", "-o", "out", archive(c)});
            EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
            EXPECT_TRUE(has(resumed.out, "resuming")) << resumed.out;
            EXPECT_TRUE(testing::same_tree(root_ / "ref", root_ / "work/out"));
            EXPECT_EQ(state_journals(), std::vector<std::string>{});
        }

        const auto discarded = paused_run(c, "again");
        if (discarded) {
            EXPECT_EQ(discarded->status, 130) << discarded->out << discarded->err;
            const ProgramRun restored = run({"restore", archive(c)});
            EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
            EXPECT_EQ(state_journals(), std::vector<std::string>{});
            EXPECT_TRUE(!fs::exists(root_ / "state/Vantrel/journals") || fs::is_empty(root_ / "state/Vantrel/journals"));
            // Nothing of it is left to resume: the same command starts afresh.
            const ProgramRun fresh = run({"extract", "--keep-archive", "--replace", "-o", "again", archive(c)});
            EXPECT_EQ(fresh.status, 0) << fresh.out << fresh.err;
            EXPECT_FALSE(has(fresh.out, "resuming")) << fresh.out;
        }
        EXPECT_EQ(listing(root_ / "stock"), stock_listing_);
    }
}

}  // namespace
}  // namespace vantrel
