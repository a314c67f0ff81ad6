// ZIPs extracted in place end to end: a split set opened from its .z01 part
// and a self-extracting file whose offsets ignore its stub. Both pause once
// the first batch has cut the archive's end (its index with it) and resume
// from the journal and the saved tail to the source files.
#include "core/engine/archive_plan.h"
#include "core/engine/driver.h"
#include "core/engine/leftovers.h"
#include "core/engine/resume_plan.h"
#include "core/folders/start_extraction.h"
#include "core/journal/journal_files.h"
#include "core/journal/journal_paths.h"

#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace zip_fixtures;

struct Extraction {
    fs::path first;  // the archive as the user names it
    fs::path dest;
    std::atomic<uint8_t> pause{0};

    ExtractResult run(ArchivePlan plan, Journal journal, JournalPaths paths, bool pause_after_first_cut) {
        ExtractRequest request;
        request.plan = std::move(plan);
        request.journal = std::move(journal);
        request.paths = std::move(paths);
        request.pause = &pause;
        // A pause asked for once the first batch has been committed and cut.
        if (pause_after_first_cut) request.on_archive_left = [this](uint64_t) { pause = 1; };
        return extract_in_place(std::move(request));
    }

    ExtractResult start_and_pause() {
        auto plan = plan_entries(first, true, std::nullopt, std::make_shared<ReadProgress>());
        if (!plan) return ExtractResult{std::move(plan).error()};
        JournalPaths paths = journal_paths(first);
        auto journal = prepare_extraction(*plan, paths, dest, false, std::nullopt);
        if (!journal) return ExtractResult{std::move(journal).error()};
        return run(std::move(*plan), std::move(*journal), paths, true);
    }

    ExtractResult resume() {
        JournalPaths paths = journal_paths(first);
        auto loaded = load_journal(paths);
        if (!loaded) return ExtractResult{std::move(loaded).error()};
        auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, true, std::nullopt,
                                             std::make_shared<ReadProgress>());
        if (!plan) return ExtractResult{std::move(plan).error()};
        if (Status clean = scan_output_tree(*plan, dest, false); !clean) return ExtractResult{std::move(clean).error()};
        pause = 0;
        return run(std::move(*plan), std::move(loaded->journal), std::move(paths), false);
    }
};

std::string outcome(const ExtractResult& result) {
    if (result.completed()) return "completed";
    if (result.paused()) return "paused";
    return result.error()->full_text();
}

TEST(ZipInPlace, PausedAfterTheIndexIsCutAndResumedToTheSourceFiles) {
    testing::TempDir dir;
    // More files than one batch takes, so the first batch ends the run.
    ASSERT_EQ(testing::run_command("cd '" + dir.path().string() +
                                   "' && mkdir src && for i in $(seq -w 0 529); do head -c 200 /dev/urandom > "
                                   "src/f$i; done && zip -q -s 64k -r set.zip src && zip -q -r plain.zip src && "
                                   "head -c 5000 /dev/urandom > stub && cat stub plain.zip > sfx.zip"),
              0);
    for (const char* name : {"set.z01", "sfx.zip"}) {
        SCOPED_TRACE(name);
        Extraction x{dir / name, dir / (std::string(name) + ".out")};
        ExtractResult paused = x.start_and_pause();
        ASSERT_TRUE(paused.paused()) << outcome(paused);
        if (std::string_view(name) == "set.z01") {
            EXPECT_FALSE(fs::exists(dir / "set.zip"));  // the part holding the index is gone
        } else {
            EXPECT_LT(fs::file_size(dir / name), fs::file_size(dir / "plain.zip"));
        }

        ExtractResult resumed = x.resume();
        ASSERT_TRUE(resumed.completed()) << outcome(resumed);
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir / "src")) {
            ++files;
            EXPECT_EQ(testing::read_file(x.dest / "src" / entry.path().filename()), testing::read_file(entry.path()))
                << entry.path();
        }
        EXPECT_EQ(files, 530u);
        EXPECT_FALSE(fs::exists(dir / name));
        EXPECT_FALSE(fs::exists(journal_paths(dir / name).journal));
    }
}

}  // namespace
}  // namespace vantrel
