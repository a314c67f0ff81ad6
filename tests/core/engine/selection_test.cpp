/*
 * Checks how a list of paths narrows an archive plan. Given paths are first normalized to the
 * archive's form, then select_entries cuts plan.parts down and records the result in
 * plan.selection. A part that loses some of its entries has its complete form kept in full_parts,
 * keyed by start offset, and part_to_decode and the reversed walk go back to that. select_entries
 * works once per plan and changes nothing on failure, whereas apply_selection, meant for a
 * journal's list, can replace an earlier selection.
 */
#include "core/engine/selection.h"

#include "core/engine/archive_plan.h"
#include "support/fake_format.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::entry_paths;
using testing::file_entry;
using testing::folder_entry;
using testing::hard_link_entry;
using testing::make_part;
using testing::TempDir;

TEST(NormalizeSelectionPath, GivesTheArchivesFormOrRefuses) {
    // Both endings begin with the closing quote, so a case supplies the opening quote and the path
    // exactly as given. For \docs the message therefore shows the backslash, not the normalized
    // slash.
    const std::string not_inside =
        "' is not a path inside the archive. Give it as the archive lists it, such as docs/readme.txt. Nothing was "
        "modified";
    const std::string names_nothing =
        "' names no entry. Give a path as the archive lists it, such as docs/readme.txt. Nothing was modified";
    // An empty text means the path is accepted and must come out as `path`. Otherwise text is the
    // full message and `path` is not looked at.
    struct Case {
        std::string given, path, text;
    } cases[] = {
        {"./docs/readme.txt", "docs/readme.txt", ""},
        {"docs\\readme.txt", "docs/readme.txt", ""},
        {"docs//sub/./x/", "docs/sub/x", ""},
        {"C:.txt", "", "'C:.txt" + not_inside},  // a drive prefix
        {"docs/C:x", "docs/C:x", ""},            // only a leading one is a prefix
        {"/etc/passwd", "", "'/etc/passwd" + not_inside},
        {"\\docs", "", "'\\docs" + not_inside},
        {"docs/../x", "", "'docs/../x" + not_inside},
        {"", "", "'" + names_nothing},
        {".", "", "'." + names_nothing},
        {"./.", "", "'./." + names_nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        auto path = normalize_selection_path(c.given);
        if (c.text.empty()) {
            ASSERT_TRUE(path) << path.error().full_text();
            EXPECT_EQ(path->generic_string(), c.path);
            EXPECT_EQ(*path, fs::path(c.path));
        } else {
            ASSERT_FALSE(path);
            EXPECT_EQ(path.error().full_text(), c.text);
        }
    }
}

// Parts in plan order: a solid block [a, b, c] at the end, docs/x and docs2/x
// each alone, a hard link to docs2/x and a folder docs at the start.
struct SelectionPlan : ::testing::Test {
    TempDir dir;
    ArchivePlan plan;
    // The parts are listed here by rising offset, but the checked plan holds them from the end of
    // the archive: 400, 300, 200, 100, 0. Calling this again in a test replaces the plan and so
    // drops its selection.
    void SetUp() override {
        testing::FakeArchive archive{
            .parts = {make_part(0, {folder_entry("docs")}, 0), make_part(100, {file_entry("docs/x", 5)}, 1),
                      make_part(200, {file_entry("docs2/x", 7)}, 2), make_part(300, {hard_link_entry("ln", "docs2/x")}, 3),
                      make_part(400, {file_entry("s/a"), file_entry("s/b"), file_entry("s/c")}, 4, true)},
            .tail_start = 900};
        auto checked = check_archive_layout(testing::sparse_volume_set(dir / "a.7z", 1000), testing::open_fake(archive), 1000);
        ASSERT_TRUE(checked) << checked.error().full_text();
        plan = std::move(checked).value();
    }
    // Start offsets identify the parts in the expectations below: 400 is the solid block, 300 the
    // link, 200 docs2/x, 100 docs/x and 0 the folder docs.
    std::vector<uint64_t> starts() const {
        std::vector<uint64_t> out;
        for (const Part& part : plan.parts) out.push_back(part.start);
        return out;
    }
    // Needs a selection in the plan, as it dereferences plan.selection without a check.
    std::vector<std::string> selected_paths() const {
        std::vector<std::string> out;
        for (const fs::path& p : plan.selection->paths) out.push_back(p.generic_string());
        return out;
    }
};

// In a solid block s/b can't be reached without decoding s/a before it. The plan's part therefore
// lists s/b alone, as what to write, while the complete part remains available as what to decode.
TEST_F(SelectionPlan, OneEntryOfASolidPartKeepsTheCompletePartForTheDecoder) {
    ASSERT_TRUE(select_entries(plan, {"s/b", "./s\\b"}));
    EXPECT_EQ(selected_paths(), (std::vector<std::string>{"s/b"}));  // given twice, counted once
    ASSERT_EQ(starts(), (std::vector<uint64_t>{400}));
    EXPECT_EQ(entry_paths(plan.parts[0]), (std::vector<std::string>{"s/b"}));
    ASSERT_EQ(plan.selection->full_parts.size(), 1u);
    const Part& full = plan.selection->full_parts.at(400);
    EXPECT_EQ(entry_paths(full), (std::vector<std::string>{"s/a", "s/b", "s/c"}));
    EXPECT_EQ(full.index, 4u);
    EXPECT_TRUE(full.encrypted);
    // Compares addresses: the decoder must be given the stored complete part itself, not the cut
    // one that shares its start offset.
    EXPECT_EQ(&part_to_decode(plan, plan.parts[0]), &full);
}

// docs takes the folder entry at 0 and docs/x at 100. docs2/x begins with the same letters but
// differs in its first component, so 200 is dropped.
TEST_F(SelectionPlan, AFolderSelectsWhatIsInsideByWholeComponents) {
    ASSERT_TRUE(select_entries(plan, {"docs", "s"}));
    // docs2/x is not inside docs; a wholly selected part has no complete copy.
    EXPECT_EQ(starts(), (std::vector<uint64_t>{400, 100, 0}));
    EXPECT_TRUE(plan.selection->full_parts.empty());
    EXPECT_EQ(&part_to_decode(plan, plan.parts[0]), &plan.parts[0]);
}

// The link at 300 needs the file at 200 that it points to, so docs2/x is appended after the given
// paths. When docs2 is selected as well, it already covers the target and nothing is appended.
TEST_F(SelectionPlan, ASelectedHardLinkBringsItsTarget) {
    ASSERT_TRUE(select_entries(plan, {"ln"}));
    EXPECT_EQ(selected_paths(), (std::vector<std::string>{"ln", "docs2/x"}));
    EXPECT_EQ(starts(), (std::vector<uint64_t>{300, 200}));

    // A second select_entries on the same plan would be refused.
    SetUp();  // a fresh plan
    ASSERT_TRUE(select_entries(plan, {"docs2", "ln"}));
    EXPECT_EQ(selected_paths(), (std::vector<std::string>{"docs2", "ln"}));  // target already inside docs2
}

// A list is taken whole or not at all: docs and s are valid, yet the bad path beside them stops
// the call before anything is cut. The loop relies on this, since its cases share one plan.
TEST_F(SelectionPlan, RefusalsLeaveThePlanAsItWas) {
    struct Case {
        std::vector<std::string> given;
        std::string text;
    } cases[] = {
        {{}, "no entries were selected. Nothing was modified"},
        {{"docs", "doc"},
         "'doc' is not in the archive. Run `vantrel list` on it to see its paths, and give one as listed. Nothing was "
         "modified"},
        {{"docs/x/y"},
         "'docs/x/y' is not in the archive. Run `vantrel list` on it to see its paths, and give one as listed. Nothing "
         "was modified"},
        {{"s", "../s"},
         "'../s' is not a path inside the archive. Give it as the archive lists it, such as docs/readme.txt. Nothing "
         "was modified"},
    };
    for (const Case& c : cases) {
        Status selected = select_entries(plan, c.given);
        ASSERT_FALSE(selected);
        EXPECT_EQ(selected.error().full_text(), c.text);
        EXPECT_FALSE(plan.selection);
        EXPECT_EQ(starts(), (std::vector<uint64_t>{400, 300, 200, 100, 0}));
        EXPECT_EQ(plan.parts[0].entries.size(), 3u);
    }

    // After a successful choice another is refused, and the first one must stay in force with its
    // single part at 100.
    ASSERT_TRUE(select_entries(plan, {"docs/x"}));
    Status second = select_entries(plan, {"s"});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().full_text(), "the entries to extract were already chosen");
    EXPECT_EQ(selected_paths(), (std::vector<std::string>{"docs/x"}));
    EXPECT_EQ(starts(), (std::vector<uint64_t>{100}));
}

TEST_F(SelectionPlan, ApplyingAJournalsPathsReplacesTheSelection) {
    // A journal's list is complete already: no link targets are added.
    apply_selection(plan, {"s/c", "ln"});
    EXPECT_EQ(selected_paths(), (std::vector<std::string>{"s/c", "ln"}));
    EXPECT_EQ(starts(), (std::vector<uint64_t>{400, 300}));

    // The first call left only s/c in the block's part, so s/b can come back only from the
    // complete part kept under 400. The link is not in the new list, and its part at 300 goes.
    apply_selection(plan, {"s/b", "s/c"});
    EXPECT_EQ(selected_paths(), (std::vector<std::string>{"s/b", "s/c"}));
    EXPECT_EQ(starts(), (std::vector<uint64_t>{400}));
    EXPECT_EQ(entry_paths(plan.parts[0]), (std::vector<std::string>{"s/b", "s/c"}));
    // The complete block survives the second cut.
    EXPECT_EQ(entry_paths(plan.selection->full_parts.at(400)), (std::vector<std::string>{"s/a", "s/b", "s/c"}));
}

// The plan holds 400, 100, 0 and the walk visits 0, 100, 400. The block is seen with three entries
// although only s/c was selected, because the visitor gets the complete part. The failure at 100
// is reported once and does not stop the walk from reaching 400.
TEST_F(SelectionPlan, TheReversedWalkGoesFromTheLowestOffsetWithCompleteParts) {
    ASSERT_TRUE(select_entries(plan, {"s/c", "docs"}));
    std::vector<std::string> seen;
    auto walk = visit_parts_reversed(plan, [&](const Part& part) -> Status {
        seen.push_back(fmt::format("{}:{}", part.start, part.entries.size()));
        if (part.start == 100) return error_msg_static("bad data").add_context("decoding docs/x");
        return ok_status();
    });
    std::optional<EngineError> failure = walk.next_failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->full_text(), "decoding docs/x: bad data");
    EXPECT_FALSE(walk.next_failure());
    EXPECT_EQ(seen, (std::vector<std::string>{"0:1", "100:1", "400:3"}));
}

// Hard links as GNU tar writes them: the second name of a file is a link entry.
TEST(SelectionOfTar, HardLinkClosureOnARealArchive) {
    // f comes before g on the tar command line, so f carries the data and g becomes the link.
    // Selecting g must then bring in f but leave out other.
    TempDir dir;
    ASSERT_EQ(testing::run_command("cd '" + dir.path().string() +
                                   "' && mkdir src && cd src && printf data > f && ln f g && printf x > other && "
                                   "tar cf ../a.tar f g other"),
              0);
    auto plan = plan_entries(dir / "a.tar", ArchiveUse::Read, std::nullopt, nullptr);
    ASSERT_TRUE(plan) << plan.error().full_text();
    ASSERT_TRUE(select_entries(*plan, {"g"}));
    std::vector<std::string> paths;
    for (const fs::path& p : plan->selection->paths) paths.push_back(p.string());
    EXPECT_EQ(paths, (std::vector<std::string>{"g", "f"}));
    ASSERT_EQ(plan->parts.size(), 2u);
    EXPECT_TRUE(plan->parts[0].entries[0].kind.is_hard_link());
    // GNU tar stores a hard link with size 0, so the 4 here is the length of f's content, "data".
    EXPECT_EQ(plan->parts[0].entries[0].size, 4u);
    EXPECT_EQ(plan->parts[1].entries[0].path, fs::path("f"));
}

// The first argument is the entry and the second the selected path. A selection covers itself and
// what lies below it, but never its parent: docs/a.txt does not select docs.
TEST(PathSelectedBy, ComparesWholeComponents) {
    EXPECT_TRUE(path_selected_by("docs/a.txt", "docs"));
    EXPECT_TRUE(path_selected_by("docs", "docs"));
    EXPECT_FALSE(path_selected_by("docs2/a.txt", "docs"));
    EXPECT_FALSE(path_selected_by("docs", "docs/a.txt"));
}

}  // namespace
}  // namespace vantrel
