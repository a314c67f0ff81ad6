// Kills an in-place extraction of every archive kind with SIGKILL at seeded
// random points (after N progress calls, which lands inside a batch; when the
// Nth folder sync after the first write fails, which lands after a batch's
// flush and before its commit; or when the Nth release step after a commit
// fails: truncating, punching a hole or deleting a volume), resumes it from the journal (killed again a few times),
// and checks the final tree equals what `tar -x` makes of the same files (of
// the ready-made RAR sets, what bsdtar makes of them), with nothing of the
// archive or the extraction left behind.
//
// Every killed run is this test binary itself, started again with a filter
// and VANTREL_CRASH_CHILD. VANTREL_CRASH_POINTS sets how many kills are made
// per archive kind (8 by default); VANTREL_CRASH_SEED fixes the first seed.
//
// Resume points inside one entry come only every 256 MiB of output; the
// large entry and compressed stream crash tests kill runs there.
#include "core/engine/driver.h"

#include "core/journal/journal_files.h"
#include "platform/fault.h"

#include "core/engine/child_runs.h"
#include "core/engine/crash_formats.h"
#include "core/engine/extraction_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveKind;
using testing::RarSet;
using testing::TreeState;
using testing::ChildEnd;
using testing::resume;
using testing::result_text;
using testing::start_new;
using testing::tree_state;

constexpr const char* child_variable = "VANTREL_CRASH_CHILD";
constexpr int small_files = 1100;  // three batches of at most 512 parts
// The steps that give space back once a commit is on disk.
constexpr const char* release_steps[] = {"ftruncate", "punch", "unlink"};
// Failing the Nth of these, counted from the first write, stops a run after
// a batch's flush and before its commit is on disk.
constexpr const char* commit_step = "sync_dir";
// Killed at the Nth of these, a run stops among the links of the end steps.
constexpr const char* link_step = "symlink";

// How a child run ends: SIGKILL after `count` progress calls (an empty
// `step`), or SIGKILL once the `count`th call of the release `step` failed.
struct ChildOrder {
    fs::path archive;
    fs::path dest;
    bool fresh = false;  // start a new extraction; else resume from the journal
    std::string step;
    uint64_t count = 0;

    std::string encode() const {
        return fmt::format("{}\n{}\n{}\n{}\n{}", archive.string(), dest.string(), fresh ? 1 : 0, step, count);
    }
    static ChildOrder decode(const std::string& text) {
        std::istringstream in(text);
        std::string archive, dest, fresh, step, count;
        std::getline(in, archive);
        std::getline(in, dest);
        std::getline(in, fresh);
        std::getline(in, step);
        std::getline(in, count);
        return {archive, dest, fresh == "1", step, std::stoull(count)};
    }
    std::string describe() const {
        return fmt::format("{} run, kill {} {}", fresh ? "first" : "resumed",
                           step.empty()          ? "after progress call"
                           : step == commit_step ? "after a flush, before the commit, at failed " + step + " number"
                           : step == link_step   ? "among the end steps' links at " + step + " call number"
                                                 : "after a commit at failed " + step + " number",
                           count);
    }
};

std::atomic<uint8_t> never_paused{0};

[[noreturn]] void run_child(const ChildOrder& order) {
    std::atomic<uint64_t> calls{0};
    std::once_flag armed;
    ProgressCallback on_progress;
    if (order.step.empty()) {
        on_progress = [&](uint64_t) {
            if (++calls == order.count) ::kill(::getpid(), SIGKILL);
        };
    } else if (order.step == commit_step) {
        // Armed at the first write, so the syncs of starting the extraction are not counted.
        on_progress = [&](uint64_t) {
            std::call_once(armed, [&] { platform::arm_fault(order.step, EIO, static_cast<int>(order.count)); });
        };
    } else {
        platform::arm_fault(order.step, order.step == link_step ? platform::kill_process : EIO,
                            static_cast<int>(order.count));
    }
    ExtractResult result = order.fresh ? start_new(order.archive, order.dest, std::move(on_progress), &never_paused)
                                       : resume(order.archive, order.dest, std::move(on_progress), &never_paused);
    if (!order.step.empty() && result.error()) ::kill(::getpid(), SIGKILL);
    if (result.completed()) std::_Exit(testing::child_completed);
    std::fprintf(stderr, "child stopped: %s\n", result_text(result).c_str());
    std::_Exit(testing::child_stopped);
}

// The killed runs: started only by the crash test below.
TEST(CrashChild, DISABLED_Run) {
    const char* order = std::getenv(child_variable);
    if (!order) GTEST_SKIP() << "only run as a child of the crash test";
    run_child(ChildOrder::decode(order));
}

ChildEnd run_in_child(const ChildOrder& order) {
    return testing::run_in_child(child_variable, order.encode(), "CrashChild.DISABLED_Run", order.describe());
}

// The names in a folder, for a failure message.
std::string listing(const fs::path& folder) {
    std::string out;
    for (auto& e : fs::directory_iterator(folder)) out += e.path().filename().string() + " ";
    return out;
}

uint64_t env_number(const char* name, uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::stoull(text) : otherwise;
}

class KilledRuns : public testing::TarExtraction {
protected:
    // Only the output folder is left where the archive's volumes were; no
    // working file is left in it.
    void expect_nothing_left(const fs::path& run, const fs::path& archive_copy, const fs::path& out) {
        const JournalPaths paths = journal_paths(archive_copy);
        for (const fs::path& p : {paths.journal, paths.tail, paths.folders}) EXPECT_FALSE(fs::exists(p)) << p;
        for (auto& e : fs::directory_iterator(run)) EXPECT_EQ(e.path(), out) << "left beside the output";
        for (auto& e : fs::recursive_directory_iterator(out))
            EXPECT_EQ(e.path().string().find(".vantrel-"), std::string::npos) << e.path();
    }
    // Every volume still holds what was packed.
    void expect_volumes_unchanged(const fs::path& pack, const fs::path& run) {
        for (auto& e : fs::directory_iterator(pack))
            EXPECT_TRUE(fs::exists(run / e.path().filename()) &&
                        testing::read_file(run / e.path().filename()) == testing::read_file(e.path()))
                << e.path().filename() << " changed while no journal was written";
    }
    // How many progress calls one whole extraction of `file` makes; its tree is checked too.
    uint64_t progress_calls(const fs::path& pack, const std::string& file,
                            const std::map<std::string, std::string>& expected, const TreeState& state) {
        const fs::path run = dir / "counted";
        testing::copy_volumes(pack, run);
        std::atomic<uint64_t> calls{0};
        ExtractResult result = start_new(
            run / file, run / "out", [&](uint64_t) { ++calls; }, &never_paused);
        EXPECT_TRUE(result.completed()) << result_text(result);
        if (result.completed()) {
            EXPECT_EQ(state(run / "out"), expected) << "without a kill";
        }
        fs::remove_all(run);
        return calls;
    }

    // Extracts copies of the archive in `pack`, started from `file`, killing
    // each a few times at seeded points, and checks every end result.
    void kill_and_resume(const fs::path& pack, const std::string& file, const std::string& name,
                         const std::map<std::string, std::string>& expected, const TreeState& state) {
        const uint64_t calls = progress_calls(pack, file, expected, state);
        const bool single_file = std::distance(fs::directory_iterator(pack), fs::directory_iterator()) == 1;
        ASSERT_FALSE(HasFailure());

        const uint64_t points = env_number("VANTREL_CRASH_POINTS", 8);
        const uint64_t first_seed = env_number("VANTREL_CRASH_SEED", std::random_device{}());
        uint64_t kills = 0;
        for (uint64_t seed = first_seed; kills < points && !HasFailure(); ++seed) {
            SCOPED_TRACE(fmt::format("reproduce with VANTREL_CRASH_SEED={} VANTREL_CRASH_POINTS={} --gtest_filter=*/{}",
                                     seed, points - kills, name));
            std::mt19937_64 random(seed);
            const fs::path run = dir / fmt::format("run{}", seed);
            testing::copy_volumes(pack, run);
            const fs::path copy = run / file;
            const fs::path out = run / "out";

            const uint64_t kills_here = std::uniform_int_distribution<uint64_t>(2, 4)(random);
            bool completed = false;
            std::string kills_made;  // shown with the final checks
            for (uint64_t k = 0; k < kills_here && !completed; ++k) {
                // The same command again: it resumes when a journal was written.
                ChildOrder order{copy, out, !fs::exists(journal_paths(copy).journal), {}, 0};
                const int pick = std::uniform_int_distribution<int>(0, 3)(random);
                if (pick == 0) {
                    order.step = release_steps[std::uniform_int_distribution<size_t>(0, 2)(random)];
                    order.count = std::uniform_int_distribution<uint64_t>(1, 3)(random);
                } else if (pick == 1) {
                    // A batch syncs its few folders, then the journal's: about 24 in three batches.
                    order.step = commit_step;
                    order.count = std::uniform_int_distribution<uint64_t>(1, 24)(random);
                } else {
                    order.count = std::uniform_int_distribution<uint64_t>(1, calls)(random);
                }
                SCOPED_TRACE(order.describe());
                kills_made += order.describe() + "; ";
                const ChildEnd end = run_in_child(order);
                ASSERT_NE(end, ChildEnd::Failed);
                completed = end == ChildEnd::Completed;
                ++kills;
                if (completed) break;
                if (!fs::exists(journal_paths(copy).journal)) {
                    // Killed before the journal was written, or after its removal at the very end.
                    if (!fs::exists(copy)) break;
                    expect_volumes_unchanged(pack, run);
                    continue;
                }
                auto loaded = load_journal(journal_paths(copy));
                ASSERT_TRUE(loaded) << loaded.error().full_text() << "\nbeside it: " << listing(run);
                // The first volume goes last, once the journal says the extraction is done.
                ASSERT_TRUE(loaded->journal.done || fs::exists(copy));
                // A single-file archive is cut only after a commit: it still holds every uncommitted byte.
                // Once the journal says done it is being deleted, and deleting cuts it to 0 first.
                if (single_file && fs::exists(copy) && !loaded->journal.done) {
                    EXPECT_GE(fs::file_size(copy), loaded->journal.committed_len);
                }
            }
            if (!completed && (fs::exists(copy) || fs::exists(journal_paths(copy).journal))) {
                const bool fresh = !fs::exists(journal_paths(copy).journal);
                ExtractResult last =
                    fresh ? start_new(copy, out, {}, &never_paused) : resume(copy, out, {}, &never_paused);
                ASSERT_TRUE(last.completed()) << result_text(last) << "\nafter: " << kills_made;
            }
            EXPECT_EQ(state(out), expected) << "after: " << kills_made;
            expect_nothing_left(run, copy, out);
            if (!HasFailure()) fs::remove_all(run);
        }
    }
};

class Crash : public KilledRuns, public ::testing::WithParamInterface<ArchiveKind> {};

TEST_P(Crash, KilledExtractionResumesToTheTarTree) {
    shell(fmt::format("for d in $(seq 0 9); do mkdir d$d; for i in $(seq -w 0 {}); do "
                      "printf 'small %s %s\\n' $d $i > d$d/f$i; done; done && "
                      "for k in 1 2 3; do head -c $((k * 700000)) /dev/urandom > d$k/big$k; done && "
                      "chmod 750 d3 && chmod 640 d1/big1 && touch -d '2001-02-03 04:05:06' d2 d4/f000 && {}",
                      small_files / 10 - 1, testing::whole_second_times));
    make_tar();
    const auto expected = tar_reference();
    const fs::path pack = testing::pack_archive(src, GetParam());
    kill_and_resume(pack, GetParam().file, GetParam().name, expected,
                    [](const fs::path& out) { return tree_state(out); });
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Crash, ::testing::ValuesIn(testing::archive_kinds()), testing::kind_name);

// A run killed among the symbolic links it makes at the end: the next run
// makes the rest, keeps the ones already made, and gives tar's tree.
class LinkCrash : public KilledRuns, public ::testing::WithParamInterface<ArchiveKind> {};

TEST_P(LinkCrash, KilledAmongTheLinksResumesToTheTarTree) {
    constexpr int links = 9;
    shell("mkdir -p d/sub && printf data > d/a.txt && for i in 1 2 3 4 5 6; do ln -s a.txt d/l$i; done && "
          "ln -s ../a.txt d/sub/up && ln -s /nonexistent/vantrel/target d/abs && ln -s missing d/dangling && "
          "now=$(date +%s) && find . -mindepth 1 ! -type l -exec touch -m -d @$now {} +");
    make_tar();
    const auto expected = tar_reference();
    const fs::path pack = testing::pack_archive(src, GetParam());
    for (int nth = 1; nth <= links && !HasFailure(); ++nth) {
        const fs::path run = dir / fmt::format("links{}", nth);
        testing::copy_volumes(pack, run);
        const fs::path copy = run / GetParam().file;
        const fs::path out = run / "out";
        const ChildOrder order{copy, out, true, link_step, static_cast<uint64_t>(nth)};
        SCOPED_TRACE(order.describe());
        ASSERT_EQ(run_in_child(order), ChildEnd::Killed);
        ASSERT_TRUE(fs::exists(journal_paths(copy).journal));
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(out), fs::recursive_directory_iterator()) + links + 1 -
                      nth,
                  static_cast<std::ptrdiff_t>(expected.size()))
            << "the links before the kill are made, the others not";

        ExtractResult resumed = resume(copy, out, {}, &never_paused);
        ASSERT_TRUE(resumed.completed()) << result_text(resumed);
        EXPECT_EQ(tree_state(out), expected);
        expect_nothing_left(run, copy, out);
        if (!HasFailure()) fs::remove_all(run);
    }
}

const std::vector<ArchiveKind> link_kinds = {
    {"tar", "a.tar", "tar cf ../pack/a.tar --format=gnu *"},
    {"tar_gz", "a.tar.gz", "tar cf - --format=gnu * | gzip -1 > ../pack/a.tar.gz"},
    {"zip", "a.zip", "zip -q -r -y ../pack/a.zip *"},
    {"sevenz", "a.7z", "7z a -t7z -snl -ms=off -bd ../pack/a.7z * > /dev/null"},
};

INSTANTIATE_TEST_SUITE_P(LinkKinds, LinkCrash, ::testing::ValuesIn(link_kinds), testing::kind_name);

// The RAR sets: their trees are compared with bsdtar's by kind, content, mode
// and time.
class RarCrash : public KilledRuns, public ::testing::WithParamInterface<RarSet> {};

TEST_P(RarCrash, KilledExtractionResumesToTheBsdtarTree) {
    if (const std::string missing = testing::missing_rar_set(GetParam()); !missing.empty()) GTEST_SKIP() << missing;
    const auto reference = testing::rar_reference(dir.path(), GetParam());
    ASSERT_FALSE(HasFailure());
    kill_and_resume(reference.pack, GetParam().first, GetParam().name, reference.expected, reference.state);
}

INSTANTIATE_TEST_SUITE_P(EverySet, RarCrash, ::testing::ValuesIn(testing::rar_sets()), testing::set_name);

}  // namespace
}  // namespace vantrel
