// Kills a restore with SIGKILL at seeded random platform steps (the Nth write,
// fsync, rename, unlink or folder sync), for a tar, a ZIP and a 7z
// whose extraction paused after its first batch. What is left must be either a
// standard archive of exactly the entries not yet extracted, or a journal that
// the next run (restore again, or extract, chosen by the seed) takes to the end.
//
// Every killed run is this test binary itself, started again with a filter
// and VANTREL_RESTORE_CRASH_CHILD. VANTREL_RESTORE_CRASH_POINTS sets how many
// kills are made per format (8 by default); VANTREL_RESTORE_CRASH_SEED fixes
// the first seed.
#include "core/engine/restore.h"

#include "platform/fault.h"

#include "core/engine/child_runs.h"
#include "core/engine/restore_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ChildEnd;
using testing::file_count;
using testing::file_name;
using testing::read_file;
using testing::result_text;

constexpr const char* child_variable = "VANTREL_RESTORE_CRASH_CHILD";
// The steps a restore takes and how many calls of each it makes at most; the
// removals include the paused batch's leftovers and then the journal files.
struct KillStep {
    const char* step;
    int most_calls;
};
constexpr KillStep kill_steps[] = {{"write", 3}, {"fsync", 3}, {"rename", 2}, {"unlink", 24}, {"sync_dir", 3}};

using ChildOrder = testing::KillOrder;

// The killed runs: started only by RestoreCrash.KilledRestoreLeavesAnArchiveOrAResumableJournal.
TEST(RestoreCrashChild, DISABLED_Run) {
    const char* text = std::getenv(child_variable);
    if (!text) GTEST_SKIP() << "only run as a child of the restore crash test";
    const ChildOrder order = ChildOrder::decode(text);
    platform::arm_fault(order.step, platform::kill_process, order.nth);
    auto outcome = restore_archive(order.archive, order.dest);
    if (outcome) std::_Exit(testing::child_completed);
    std::fprintf(stderr, "restore failed: %s\n", outcome.error().full_text().c_str());
    std::_Exit(testing::child_stopped);
}

uint64_t env_number(const char* name, uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::stoull(text) : otherwise;
}

// How a format is made, tested and listed, and the entries a restore keeps.
struct Format {
    const char* name;
    const char* extension;
    const char* test;     // {} is the archive
    const char* list;     // prints one remaining entry name per line
    const char* extract;  // {0} the archive, {1} the destination
    std::string remaining;
};

std::string names_up_to(int last) {
    std::string out;
    for (int i = 0; i <= last; ++i) out += file_name(i) + "\n";
    return out;
}

class RestoreCrash : public testing::Restore {
protected:
    void make(const Format& format) {
        if (std::string_view(format.name) == "tar") {
            make_files();
        } else if (std::string_view(format.name) == "zip") {
            archive = dir / "a.zip";
            shell(fmt::format("for i in $(seq -w 0 {}); do echo \"data $i\" > f$i; done && zip -q -X '{}' f*",
                              file_count - 1, archive.string()));
        } else {
            make_7z();
        }
        pristine = dir / (std::string("pristine.") + format.extension);
        fs::rename(archive, pristine);
    }

    // A fresh copy of the archive in its own folder, paused after its first batch.
    void paused_copy(const Format& format, int round) {
        const fs::path folder = dir / fmt::format("{}-{}", format.name, round);
        fs::create_directories(folder);
        archive = folder / (std::string("a.") + format.extension);
        dest = folder / "out";
        fs::copy_file(pristine, archive);
        extract_first_batch();
    }

    // The restored archive is accepted by the format's own tool, holds exactly
    // the remaining entries, and completes the tree when extracted over it.
    // A restore killed after removing its journal may leave the later removals
    // (tail, folders file, outputs record) undone: without the journal nothing
    // reads them.
    void expect_restored(const Format& format, bool completed) {
        const std::string a = archive.string();
        const std::string out = (dir / "tool").string();
        ASSERT_EQ(testing::run_command(fmt::format(fmt::runtime(format.test), a) + " > '" + out + "' 2>&1"), 0)
            << read_file(out);
        ASSERT_EQ(testing::run_command(fmt::format(fmt::runtime(format.list), a) + " > '" + out + "'"), 0);
        EXPECT_EQ(read_file(out), format.remaining);
        ASSERT_EQ(testing::run_command(fmt::format(fmt::runtime(format.extract), a, dest.string()) + " > '" + out +
                                       "' 2>&1"),
                  0)
            << read_file(out);
        expect_whole_tree();
        if (completed)
            expect_no_journal_files();
        else {
            EXPECT_FALSE(fs::exists(journal_paths(archive).journal));
            fs::remove_all(dir / "state" / "Vantrel" / "outputs");  // not to count in the next round
        }
    }

    void expect_whole_tree() {
        for (int i = 0; i < file_count; ++i)
            ASSERT_EQ(read_file(dest / file_name(i)), fmt::format("data {:03}\n", i)) << file_name(i);
    }

    fs::path pristine;
};

TEST_F(RestoreCrash, KilledRestoreLeavesAnArchiveOrAResumableJournal) {
    const Format formats[] = {
        {"tar", "tar", "tar tf '{}'", "tar tf '{}'", "tar xf '{0}' -C '{1}'", names_up_to(88) + "zlink\n"},
        {"zip", "zip", "unzip -tq '{}'", "unzip -Z1 '{}'", "unzip -q -o '{0}' -d '{1}'", names_up_to(87)},
        {"7z", "7z", "7z t '{}'", "7z l -slt '{}' | sed -n 's/^Path = f/f/p'", "7z x -bd -aoa -o'{1}' '{0}'",
         names_up_to(88)},
    };
    const uint64_t points = env_number("VANTREL_RESTORE_CRASH_POINTS", 8);
    const uint64_t first_seed = env_number("VANTREL_RESTORE_CRASH_SEED", std::random_device{}());

    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        make(format);
        for (uint64_t round = 0; round < points; ++round) {
            const uint64_t seed = first_seed + round;
            std::mt19937_64 random(seed);
            ChildOrder order;
            const KillStep& at = kill_steps[random() % std::size(kill_steps)];
            order.step = at.step;
            order.nth = static_cast<int>(random() % at.most_calls) + 1;
            const bool restore_next = random() % 2 == 0;
            const std::string describe =
                fmt::format("{}, seed {}: restore killed at {} number {}, then {}", format.name, seed, order.step,
                            order.nth, restore_next ? "restore" : "extract");
            SCOPED_TRACE(describe);
            paused_copy(format, static_cast<int>(round));
            if (HasFatalFailure()) return;
            order.archive = archive;
            order.dest = dest;

            ChildEnd end = testing::run_in_child(child_variable, order.encode(), "RestoreCrashChild.DISABLED_Run",
                                                 describe);
            ASSERT_NE(end, ChildEnd::Failed);

            if (fs::exists(journal_paths(archive).journal)) {
                if (restore_next) {
                    auto outcome = restore_archive(archive, dest);
                    ASSERT_TRUE(outcome) << outcome.error().full_text();
                    expect_restored(format, true);
                } else {
                    ExtractResult resumed = extract_again();
                    ASSERT_TRUE(resumed.completed()) << result_text(resumed);
                    expect_whole_tree();
                    EXPECT_FALSE(fs::exists(archive));
                    expect_no_journal_files();
                }
            } else {
                expect_restored(format, end == ChildEnd::Completed);
            }
            if (HasFailure()) return;
            fs::remove_all(archive.parent_path());
        }
    }
}

}  // namespace
}  // namespace vantrel
