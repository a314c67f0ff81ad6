// A split ZIP opened from its .z01 part through the engine: the plan, the
// journal files it starts with (the marker beside the .zip part among them),
// and the resumed plan built from the journal and its saved tail alone.
#include "core/engine/archive_plan.h"
#include "core/engine/resume_plan.h"
#include "core/folders/start_extraction.h"
#include "core/journal/journal_files.h"
#include "core/journal/journal_paths.h"

#include "zip_fixtures.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace zip_fixtures;

TEST(SplitZipStart, OpenedFromItsFirstPartItStartsAndResumesFromTheSavedIndex) {
    testing::TempDir dir;
    write_sources(dir.path(), 4, 40'000);
    run_in(dir.path(), "zip -q -s 64k -r set.zip src");
    const fs::path first = dir / "set.z01";

    auto plan = plan_entries(first, ArchiveUse::Extract, std::nullopt, nullptr);
    ASSERT_TRUE(plan) << plan.error().full_text();
    EXPECT_EQ(plan->format, "split-zip");
    ASSERT_EQ(plan->parts.size(), 5u);
    const uint64_t tail_start = plan->tail_start;
    std::vector<uint64_t> starts;
    for (const Part& part : plan->parts) starts.push_back(part.start);

    const JournalPaths paths = journal_paths(first);
    ASSERT_TRUE(paths.marker);
    EXPECT_EQ(*paths.marker, dir / "set.zip.vantrel");
    auto journal = prepare_extraction(*plan, paths, dir / "out", false, std::nullopt);
    ASSERT_TRUE(journal) << journal.error().full_text();
    EXPECT_TRUE(is_split_zip_marker(*paths.marker));
    EXPECT_EQ(journal->format, "split-zip");
    const uint64_t length = recorded_length(plan->volumes->list());

    // A later run: the journal names the format, the tail file the index.
    auto loaded = load_journal(paths);
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    ASSERT_TRUE(loaded->tail);
    EXPECT_EQ(loaded->tail->start, tail_start);
    EXPECT_EQ(loaded->tail->end(), length);
    auto resumed = plan_resume_from_journal(loaded->journal, loaded->tail, ArchiveUse::Read, std::nullopt, nullptr);
    ASSERT_TRUE(resumed) << resumed.error().full_text();
    EXPECT_EQ(resumed->format, "split-zip");
    EXPECT_EQ(resumed->tail_start, tail_start);
    ASSERT_EQ(resumed->parts.size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(resumed->parts[i].start, starts[i]);
}

}  // namespace
}  // namespace vantrel
