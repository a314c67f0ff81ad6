/*
 * Checks the disk space figures shown before an extraction and the path they take to the window.
 * SpacePlanner::refresh either answers at once with a finished view or hands out input for a
 * worker. run_plan_worker turns that input into a view marked with the same generation, and
 * deliver accepts it only while that generation is the latest. Free space and, in one test, the
 * estimate are passed in as functions, so those results do not depend on the real drive; the other
 * worker tests read a small tar made in a temporary directory.
 */
#include "gui/main_window/space_plan_refresh.h"

#include "core/engine/archive_plan.h"
#include "core/engine/format_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::gui::main_window {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The files need 3 GB and the reserve is 2 GB, so 5 GB must be free. With 10 GB free, 7.0 GB is
// left. With 4 GB the files fit but the reserve does not: 1.0 GB is missing and 1.0 GB would be
// left, which is also the room for a smaller reserve. With 2 GB not even the files fit: 3.0 GB is
// missing, nothing is left, and no room is offered.
TEST(KeptSizeSpaceView, FiguresOfAnArchiveReadWhole) {
    struct Case {
        uint64_t free;
        std::string after, shortfall, left, room;
        bool sufficient;
    };
    const Case cases[] = {
        {10'000'000'000, "7.0 GB", "", "7.0 GB", "", true},
        {4'000'000'000, "-", "1.0 GB", "1.0 GB", "1.0 GB", false},
        {2'000'000'000, "-", "3.0 GB", "0 B", "", false},
    };
    for (const Case& c : cases) {
        const SpacePlanView view =
            kept_size_space_view(c.free, KeptSize{3'000'000'000, true}, 2'000'000'000, ui_english);
        EXPECT_EQ(view.available_text, format_bytes(c.free));
        EXPECT_EQ(view.reserved_text, "2.0 GB");
        EXPECT_EQ(view.required_kept_text, "3.0 GB");
        // The archive stays, so there is no figure for removing it during extraction.
        EXPECT_EQ(view.required_removed_text, "-");
        EXPECT_EQ(view.available_after_text, c.after);
        EXPECT_EQ(view.shortfall_text, c.shortfall);
        EXPECT_EQ(view.left_after_text, c.left);
        EXPECT_EQ(view.reserve_room_text, c.room);
        EXPECT_EQ(view.sufficient, c.sufficient) << c.free;
        EXPECT_TRUE(view.archive_kept);
        EXPECT_TRUE(view.ready);
        EXPECT_EQ(view.fill_fraction, 0.0f);
        EXPECT_EQ(view.override_text, "");
    }
}

// A single .gz lists one file of unknown size: 0 B must not read as "fits".
TEST(KeptSizeSpaceView, UnrecordedSizesAreNeverShownAsFitting) {
    struct Case {
        uint64_t free, reserve;
        bool sufficient;
        std::string shortfall;
    };
    // An unknown size adds nothing to the need, so only the reserve is weighed: 1 GB free against
    // a reserve of 2 GB lacks 1.0 GB. That is why sufficient can be true here and the heading has
    // to be overridden.
    const Case cases[] = {
        {10'000'000'000, 2'000'000'000, true, ""},
        {1'000'000'000, 2'000'000'000, false, "1.0 GB"},
    };
    for (const Case& c : cases) {
        const SpacePlanView view = kept_size_space_view(c.free, KeptSize{0, false}, c.reserve, ui_english);
        EXPECT_NE(view.override_text, "") << "the heading must not read \"Sufficient disk space\"";
        EXPECT_EQ(view.required_kept_text, "Unknown");
        EXPECT_EQ(view.required_text, "Unknown");
        // 10.0 GB would be the free space less a size of zero, a promise that an unknown size
        // cannot back.
        EXPECT_NE(view.available_after_text, "10.0 GB");
        EXPECT_EQ(view.available_text, c.free == 10'000'000'000 ? "10.0 GB" : "1.0 GB");
        EXPECT_EQ(view.sufficient, c.sufficient);
        EXPECT_EQ(view.shortfall_text, c.shortfall);
    }
    EXPECT_EQ(kept_size_space_view(1, KeptSize{0, false}, 0, ui_thai).required_kept_text, "ไม่ทราบ");
}

TEST(KeptSizeOf, NoBytesIsAnUnknownSize) {
    EXPECT_TRUE(kept_size_of(12).complete);
    EXPECT_FALSE(kept_size_of(0).complete);  // a single .gz
}

// An archive read whole is kept whatever the box says. Otherwise a session already begun follows
// its journal, and only a session not started follows the checkbox, which has the opposite sense:
// checked means not kept. Several cases set the journal and the box against each other to show
// which one wins.
TEST(EffectiveKeepArchive, FirstRuleThatApplies) {
    struct Case {
        KeepInputs inputs;
        bool keep;
    };
    const Case cases[] = {
        {{.read_whole = true, .session = ExtractionState::NotStarted, .remove_archive_checked = true}, true},
        {{.session = ExtractionState::Partial, .journal_keeps_archive = true, .remove_archive_checked = true}, true},
        {{.session = ExtractionState::Partial, .journal_keeps_archive = false, .remove_archive_checked = false}, false},
        {{.session = ExtractionState::AllExtracted, .journal_keeps_archive = true, .remove_archive_checked = true}, true},
        {{.session = ExtractionState::NotStarted, .journal_keeps_archive = true, .remove_archive_checked = true}, false},
        {{.session = ExtractionState::NotStarted, .remove_archive_checked = false}, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(effective_keep_archive(cases[i].inputs), cases[i].keep) << "case " << i;
}

// Makes a tar with one file of 20000 random bytes and moves its plan into a shared slot, the form
// in which a worker receives it.
std::shared_ptr<jobs::PlanSlot> slot_with_tar(const TempDir& dir) {
    EXPECT_EQ(testing::run_command("cd '" + dir.path().string() + "' && head -c 20000 /dev/urandom > f && tar cf a.tar f"),
              0);
    auto plan = plan_entries(dir / "a.tar", ArchiveUse::Read, std::nullopt, nullptr);
    EXPECT_TRUE(plan) << plan.error().full_text();
    auto slot = std::make_shared<jobs::PlanSlot>();
    slot->plan = std::move(*plan);
    return slot;
}

TEST(RunPlanWorker, SecondHardLinkRefusesRemovalButNotKeeping) {
    TempDir dir;
    auto slot = slot_with_tar(dir);
    // A hard link is a second name for the same file, so bytes taken out under one name would be
    // gone under the other too.
    fs::create_hard_link(dir / "a.tar", dir / "b.tar");
    struct Case {
        bool keep;
        bool advice;
        bool sufficient;
    };
    // Both runs use the same slot, so the first must leave the plan fit for the second.
    for (const Case& c : {Case{false, true, false}, Case{true, false, true}}) {
        const auto result = run_plan_worker(
            {.destination = dir / "a", .slot = slot, .reserve = 0, .generation = 7, .keep_archive = c.keep});
        ASSERT_TRUE(result);
        // The number passes through unchanged; deliver needs it to tell a late answer from the
        // current one.
        EXPECT_EQ(result->generation, 7u);
        EXPECT_EQ(result->view.override_text.find("has another hard link") != std::string::npos, c.advice)
            << result->view.override_text;
        EXPECT_EQ(result->view.override_text.find("Turn off \"Remove the archive during extraction\"") !=
                      std::string::npos,
                  c.advice);
        // Plenty of room either way: only the refusal makes it insufficient.
        EXPECT_EQ(result->view.sufficient, c.sufficient) << "keep " << c.keep;
        EXPECT_TRUE(result->view.ready);
    }
}

TEST(RunPlanWorker, EmptySlotPostsNothingAndAnErrorBecomesTheHeading) {
    TempDir dir;
    // A slot without a plan gives no result at all, not a view with empty figures.
    EXPECT_FALSE(run_plan_worker({.destination = dir / "a", .slot = std::make_shared<jobs::PlanSlot>()}));

    auto slot = slot_with_tar(dir);
    // Takes the place of the normal estimate, so the failure comes every time, whatever the drive
    // holds.
    const SpaceEstimate failing = [](ArchivePlan&, const fs::path&, bool, uint64_t, bool) -> Result<SpacePlan> {
        return error_msg_static("the drive is gone");
    };
    const auto result = run_plan_worker({.destination = dir / "a", .slot = slot, .keep_archive = false}, failing);
    ASSERT_TRUE(result);
    // The message is made into a sentence, with a capital first letter and a full stop.
    EXPECT_EQ(result->view.override_text, "The drive is gone.");
    // A failure is still an answer: the view is ready, so it does not look like one being worked
    // out, but it is not sufficient.
    EXPECT_TRUE(result->view.ready);
    EXPECT_FALSE(result->view.sufficient);
}

TEST(SpacePlanner, RefreshTakesOneOfThreeWays) {
    SpacePlanner planner;
    auto slot = std::make_shared<jobs::PlanSlot>();
    const FreeSpaceNear ten_gb = [](const fs::path&) { return uint64_t{10'000'000'000}; };

    // The finished session decides before the kept size is looked at: the view says that no
    // entries are left and counts as sufficient.
    PlanInputs finished{.keep = {.session = ExtractionState::AllExtracted}, .kept_size = KeptSize{5, true}, .destination = {},
                        .slot = slot,
                        .language = ui_thai};
    const SpacePlanner::Step step_done = planner.refresh(finished, ten_gb);
    ASSERT_TRUE(std::holds_alternative<SpacePlanView>(step_done));
    EXPECT_EQ(std::get<SpacePlanView>(step_done).override_text, "ไม่มีรายการเหลือ");
    EXPECT_TRUE(std::get<SpacePlanView>(step_done).sufficient);
    EXPECT_TRUE(std::get<SpacePlanView>(step_done).ready);

    // A known size and an archive read whole need no worker: 10 GB free less 3 GB gives 7.0 GB.
    // The reserve of 2 GB is not taken off this figure.
    PlanInputs kept{.keep = {.read_whole = true}, .kept_size = KeptSize{3'000'000'000, true},
                    .destination = {}, .reserve = 2'000'000'000, .slot = slot};
    const SpacePlanner::Step step_kept = planner.refresh(kept, ten_gb);
    ASSERT_TRUE(std::holds_alternative<SpacePlanView>(step_kept));
    EXPECT_EQ(std::get<SpacePlanView>(step_kept).available_after_text, "7.0 GB");

    // A partial session without a known size goes to the worker. The input must ask for a resume
    // and take the keep choice from the journal.
    PlanInputs partial{.keep = {.session = ExtractionState::Partial, .journal_keeps_archive = true},
                       .kept_size = std::nullopt, .destination = "/d",
                       .reserve = 9, .slot = slot};
    const SpacePlanner::Step step_worker = planner.refresh(partial, ten_gb);
    ASSERT_TRUE(std::holds_alternative<PlanWorkerInput>(step_worker));
    const PlanWorkerInput& input = std::get<PlanWorkerInput>(step_worker);
    EXPECT_TRUE(input.resume);
    EXPECT_TRUE(input.keep_archive);
    EXPECT_EQ(input.reserve, 9u);
    EXPECT_EQ(input.destination, fs::path("/d"));
    // Compares pointers: the worker shares the caller's slot and gets no copy of the plan.
    EXPECT_EQ(input.slot, slot);
}

TEST(SpacePlanner, OnlyTheLatestRefreshIsShown) {
    SpacePlanner planner;
    const FreeSpaceNear none = [](const fs::path&) { return uint64_t{0}; };
    PlanInputs inputs{.keep = {}, .kept_size = std::nullopt, .destination = {}, .slot = std::make_shared<jobs::PlanSlot>()};
    // With no kept size and no finished session both refreshes go to the worker; std::get would
    // throw if one were answered at once.
    const uint64_t first = std::get<PlanWorkerInput>(planner.refresh(inputs, none)).generation;
    const uint64_t second = std::get<PlanWorkerInput>(planner.refresh(inputs, none)).generation;
    // deliver writes here only when it accepts a result, so after a refusal the earlier text must
    // still stand.
    SpacePlanView shown;
    SpacePlanView late;
    late.override_text = "first";
    // The second answer arrives first, then the first, late.
    SpacePlanView fresh;
    fresh.override_text = "second";
    EXPECT_TRUE(planner.deliver({fresh, second}, shown));
    EXPECT_FALSE(planner.deliver({late, first}, shown));
    EXPECT_EQ(shown.override_text, "second");

    // Another archive opened: the second worker's answer is stale too.
    planner.forget_pending();
    // This generation was accepted a moment ago and is refused after forget_pending. The view sent
    // with it says "first", so taking it by mistake would change the shown text.
    EXPECT_FALSE(planner.deliver({late, second}, shown));
    EXPECT_EQ(shown.override_text, "second");
}

}  // namespace
}  // namespace vantrel::gui::main_window
