// Kills an in-place extraction of a plain tar with SIGKILL at seeded random
// points (after N progress calls, which lands inside a batch; after a batch's
// flush, before its commit; or right after a commit, before the archive is
// cut), resumes it from the journal (killed again a few times), and checks the
// final tree equals what `tar -x` makes of a copy, with nothing of the
// extraction left behind.
//
// Every killed run is this test binary itself, started again with a filter
// and VANTREL_CRASH_CHILD. VANTREL_CRASH_POINTS sets how many
// kills are made (12 by default); VANTREL_CRASH_SEED fixes the first seed.
#include "core/engine/driver.h"

#include "core/journal/journal_files.h"
#include "platform/fault.h"

#include "core/engine/child_runs.h"
#include "core/engine/extraction_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ChildEnd;
using testing::resume;
using testing::result_text;
using testing::start_new;
using testing::tree_state;

constexpr const char* child_variable = "VANTREL_CRASH_CHILD";
constexpr int small_files = 1100;  // three batches of at most 512 parts

// How a child run ends: SIGKILL after `count` progress calls; SIGKILL once the
// `count`th ftruncate (the archive's cut after a commit) has failed; or SIGKILL
// once the `count`th folder sync after the first write has failed, which lands
// after a batch's files are flushed and before its journal commit is on disk.
enum class KillAt { Progress, Cut, Commit };

const char* kill_name(KillAt at) {
    switch (at) {
        case KillAt::Cut: return "cut";
        case KillAt::Commit: return "commit";
        case KillAt::Progress: break;
    }
    return "progress";
}

struct ChildOrder {
    fs::path archive;
    fs::path dest;
    bool fresh = false;  // start a new extraction; else resume from the journal
    KillAt at = KillAt::Progress;
    uint64_t count = 0;

    std::string encode() const {
        return fmt::format("{}\n{}\n{}\n{}\n{}", archive.string(), dest.string(), fresh ? 1 : 0, kill_name(at),
                           count);
    }
    static ChildOrder decode(const std::string& text) {
        std::istringstream in(text);
        std::string archive, dest, fresh, at, count;
        std::getline(in, archive);
        std::getline(in, dest);
        std::getline(in, fresh);
        std::getline(in, at);
        std::getline(in, count);
        KillAt kill = KillAt::Progress;
        for (KillAt k : {KillAt::Cut, KillAt::Commit})
            if (at == kill_name(k)) kill = k;
        return {archive, dest, fresh == "1", kill, std::stoull(count)};
    }
    std::string describe() const {
        const char* where = at == KillAt::Cut      ? "between the commit and cut number"
                            : at == KillAt::Commit ? "at folder sync (after the flush, before the commit) number"
                                                   : "after progress call";
        return fmt::format("{} run, kill {} {}", fresh ? "first" : "resumed", where, count);
    }
};

std::atomic<uint8_t> never_paused{0};

[[noreturn]] void run_child(const ChildOrder& order) {
    std::atomic<uint64_t> calls{0};
    std::once_flag armed;
    ProgressCallback on_progress;
    if (order.at == KillAt::Progress)
        on_progress = [&](uint64_t) {
            if (++calls == order.count) ::kill(::getpid(), SIGKILL);
        };
    else if (order.at == KillAt::Commit)
        // Armed at the first write, so the syncs of starting the extraction are not counted.
        on_progress = [&](uint64_t) {
            std::call_once(armed, [&] { platform::arm_fault("sync_dir", EIO, static_cast<int>(order.count)); });
        };
    else
        platform::arm_fault("ftruncate", EIO, static_cast<int>(order.count));
    ExtractResult result = order.fresh ? start_new(order.archive, order.dest, std::move(on_progress), &never_paused)
                                       : resume(order.archive, order.dest, std::move(on_progress), &never_paused);
    if (order.at != KillAt::Progress && result.error()) ::kill(::getpid(), SIGKILL);
    if (result.completed()) std::_Exit(testing::child_completed);
    std::fprintf(stderr, "child stopped: %s\n", result_text(result).c_str());
    std::_Exit(testing::child_stopped);
}

// The killed runs: started only by KilledExtractionResumesToTheTarTree.
TEST(CrashChild, DISABLED_Run) {
    const char* order = std::getenv(child_variable);
    if (!order) GTEST_SKIP() << "only run as a child of the crash test";
    run_child(ChildOrder::decode(order));
}

ChildEnd run_in_child(const ChildOrder& order) {
    return testing::run_in_child(child_variable, order.encode(), "CrashChild.DISABLED_Run", order.describe());
}

uint64_t env_number(const char* name, uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::stoull(text) : otherwise;
}

class Crash : public testing::TarExtraction {
protected:
    void expect_nothing_left(const fs::path& archive_copy, const fs::path& out) {
        const JournalPaths paths = journal_paths(archive_copy);
        EXPECT_FALSE(fs::exists(archive_copy));
        EXPECT_FALSE(fs::exists(paths.journal));
        EXPECT_FALSE(fs::exists(paths.tail));
        EXPECT_FALSE(fs::exists(paths.folders));
        for (auto& e : fs::recursive_directory_iterator(out))
            EXPECT_EQ(e.path().string().find(".vantrel-part"), std::string::npos) << e.path();
    }
};

TEST_F(Crash, KilledExtractionResumesToTheTarTree) {
    shell(fmt::format("for d in $(seq 0 9); do mkdir d$d; for i in $(seq -w 0 {}); do "
                      "printf 'small %s %s\\n' $d $i > d$d/f$i; done; done && "
                      "for k in 1 2 3; do head -c $((k * 700000)) /dev/urandom > d$k/big$k; done && "
                      "chmod 750 d3 && chmod 640 d1/big1 && touch -d '2001-02-03 04:05:06' d2 d4/f000",
                      small_files / 10 - 1));
    make_tar();
    const auto expected = tar_reference();

    const uint64_t points = env_number("VANTREL_CRASH_POINTS", 12);
    const uint64_t first_seed = env_number("VANTREL_CRASH_SEED", std::random_device{}());
    uint64_t kills = 0;
    for (uint64_t seed = first_seed; kills < points && !HasFailure(); ++seed) {
        SCOPED_TRACE(fmt::format("reproduce with VANTREL_CRASH_SEED={} VANTREL_CRASH_POINTS={}", seed,
                                 points - kills));
        std::mt19937_64 random(seed);
        const fs::path run = dir / fmt::format("run{}", seed);
        fs::create_directories(run);
        const fs::path copy = run / "a.tar";
        const fs::path out = run / "out";
        fs::copy_file(archive, copy);

        const uint64_t kills_here = std::uniform_int_distribution<uint64_t>(2, 4)(random);
        bool completed = false;
        std::string kills_made;  // shown with the final checks
        for (uint64_t k = 0; k < kills_here && !completed; ++k) {
            ChildOrder order{copy, out, k == 0};
            const int pick = std::uniform_int_distribution<int>(0, 3)(random);
            if (pick == 0) {
                order.at = KillAt::Cut;
                order.count = std::uniform_int_distribution<uint64_t>(1, 3)(random);
            } else if (pick == 1) {
                // A batch syncs its few folders, then the journal's: about 24 in three batches.
                order.at = KillAt::Commit;
                order.count = std::uniform_int_distribution<uint64_t>(1, 24)(random);
            } else {
                order.count = std::uniform_int_distribution<uint64_t>(1, small_files + 20)(random);
            }
            SCOPED_TRACE(order.describe());
            kills_made += order.describe() + "; ";
            const ChildEnd end = run_in_child(order);
            ASSERT_NE(end, ChildEnd::Failed);
            completed = end == ChildEnd::Completed;
            ++kills;
            if (!completed) {
                auto loaded = load_journal(journal_paths(copy));
                ASSERT_TRUE(loaded) << loaded.error().full_text();
                // The archive is cut only after a commit: it still holds every uncommitted byte.
                ASSERT_TRUE(fs::exists(copy));
                EXPECT_GE(fs::file_size(copy), loaded->journal.committed_len);
            }
        }
        if (!completed) {
            ExtractResult resumed = resume(copy, out, {}, &never_paused);
            ASSERT_TRUE(resumed.completed()) << result_text(resumed) << "\nafter: " << kills_made;
        }
        EXPECT_EQ(tree_state(out), expected) << "after: " << kills_made;
        expect_nothing_left(copy, out);
        if (!HasFailure()) fs::remove_all(run);
    }
}

}  // namespace
}  // namespace vantrel
