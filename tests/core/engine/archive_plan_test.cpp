/*
 * Checks how an archive becomes an extraction plan, or is refused with an exact message. The
 * TarFolder tests write real tar files and send them through plan_entries, or through
 * open_archive_plan when a format hint matters. The FakeLayout tests build parts and entries by
 * hand and pass them to check_archive_layout; some then run check_plan_entries on the plan that
 * comes back, so a layout has to pass the first check before its entries reach the second. Plans
 * list their parts from the highest start offset down, and many expected values depend on that
 * order. Every test gets a fresh fixture with its own temporary folder.
 */
#include "core/engine/archive_plan.h"

#include "core/archive/classifier.h"

#include "core/archive/tar/tar_fixtures.h"
#include "support/fake_format.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::file_entry;
using testing::folder_entry;
using testing::hard_link_entry;
using testing::make_part;
using testing::symlink_entry;
using testing::TempDir;

// A folder to make archives in with GNU tar: commands run inside src/.
struct TarFolder : ::testing::Test {
    // Members are initialised in declaration order, so dir has to stay above src and archive,
    // which are built from it.
    TempDir dir;
    fs::path src = dir / "src";
    // The archive sits beside src/, not in it, which is why the commands write to ../a.tar and tar
    // never meets its own output among the files it packs.
    fs::path archive = dir / "a.tar";

    void SetUp() override { fs::create_directory(src); }
    // ASSERT_EQ leaves the function it stands in with a plain return, so this has to return void.
    // The && means the commands run only if the cd worked.
    void shell(const std::string& commands) {
        ASSERT_EQ(testing::run_command("cd '" + src.string() + "' && " + commands), 0) << commands;
    }
};

// Keeps the plan's own order, so a comparison checks the sorting as well as the offsets.
std::vector<uint64_t> starts(const ArchivePlan& plan) {
    std::vector<uint64_t> out;
    for (const Part& part : plan.parts) out.push_back(part.start);
    return out;
}

// Flattens the entries part by part in plan order. The last part of the archive therefore comes
// first, while entries inside one part keep the order that part holds them in.
std::vector<std::string> plan_paths(const ArchivePlan& plan) {
    std::vector<std::string> out;
    for (const Part& part : plan.parts)
        for (const PlanEntry& entry : part.entries) out.push_back(entry.path.generic_string());
    return out;
}

TEST_F(TarFolder, PlansEachTarEntryAsAPartFromTheArchiveEnd) {
    shell("mkdir docs && printf hello > docs/a.txt && head -c 600 /dev/zero > b.bin && "
          "tar cf ../a.tar --format=ustar --no-recursion docs docs/a.txt b.bin");
    auto progress = std::make_shared<ReadProgress>();
    // A start value of 2^40, far above the size of this small archive, makes the later check that
    // count is at most total fail unless planning resets the counter.
    progress->count = uint64_t{1} << 40;
    auto plan = plan_entries(archive, ArchiveUse::Extract, std::nullopt, progress);
    ASSERT_TRUE(plan) << plan.error().full_text();

    // docs/ at 0, docs/a.txt at 512 (one data record), b.bin at 1536 (two).
    EXPECT_EQ(starts(*plan), (std::vector<uint64_t>{1536, 512, 0}));
    EXPECT_EQ(plan_paths(*plan), (std::vector<std::string>{"b.bin", "docs/a.txt", "docs"}));
    EXPECT_TRUE(plan->parts[2].entries[0].kind.is_folder());
    EXPECT_EQ(plan->parts[0].entries[0].size, 600u);
    EXPECT_EQ(plan->format, "tar");
    // b.bin has its header at 1536 and its data at 2048; 600 bytes round up to two records of 512,
    // so the last entry ends at 2048 + 1024 = 3072. The zero records that close a tar file follow
    // from there.
    EXPECT_EQ(plan->tail_start, 3072u);
    EXPECT_EQ(plan->length, fs::file_size(archive));
    // The plan's volumes hold the same progress object the caller passed in, not a copy, so a
    // window watching that object sees the reading as it happens.
    EXPECT_EQ(plan->volumes->progress, progress);
    EXPECT_EQ(progress->total.load(), fs::file_size(archive));
    EXPECT_LE(progress->count.load(), progress->total.load());  // reset to 0, then counts what was read
    // The checks count in the figure a window shows: whole once they are all done.
    EXPECT_EQ(progress->checked.load(), progress->check_passes.load());
    const ReadFigure figure = read_and_check_figure(*progress);
    // Without this, a figure of 0 out of 0 would satisfy the equality on the next line.
    EXPECT_GT(figure.total, 0u);
    EXPECT_EQ(figure.done, figure.total);
    // Before the checks the figure is the share of the bytes read, to its end;
    // each pass then fills a share of what the reading left.
    struct Case {
        // The third row shows the sum: a quarter read gives 0.25, and 3 passes out of 6 fill half
        // of the remaining 0.75, so 0.25 + 0.375 = 0.625. The last row has nothing read and all 6
        // passes done, which still makes a whole. Both rows rest on check_passes being 6, so a
        // change in the number of passes changes them.
        uint64_t count, checked;
        double share;
    } cases[] = {{progress->total / 4, 0, 0.25}, {progress->total, 0, 1.0}, {progress->total / 4, 3, 0.625},
                 {0, 6, 1.0}};
    for (const Case& c : cases) {
        // The loop overwrites the counters of the live progress object, so checks on what planning
        // itself counted have to come before it.
        progress->count = c.count;
        progress->checked = c.checked;
        const ReadFigure now = read_and_check_figure(*progress);
        // The tolerance absorbs integer rounding, for example in total / 4.
        EXPECT_NEAR(static_cast<double>(now.done) / static_cast<double>(now.total), c.share, 0.001)
            << c.count << " read, " << c.checked << " checked";
    }
    // These fields belong to other ways of building or running a plan; a plan made straight from
    // an archive leaves each of them unset.
    EXPECT_FALSE(plan->resume || plan->selection || plan->sparse_probe || plan->existing_outputs_own);
    EXPECT_TRUE(plan->case_state.collisions.empty());
}

TEST_F(TarFolder, NamesDifferingOnlyInCaseArePlannedAndHandedToTheCaseRules) {
    // The commands need a file system that tells case apart; on one that does not, a.txt and A.txt
    // would be one file and mkdir Docs docs would fail.
    shell("printf 1 > a.txt && printf 2 > A.txt && mkdir Docs docs && printf 3 > Docs/x.txt && printf 4 > docs/y.txt && "
          "tar cf ../a.tar --sort=name a.txt A.txt Docs docs");
    auto plan = plan_entries(archive, ArchiveUse::Read, std::nullopt, nullptr);
    ASSERT_TRUE(plan) << plan.error().full_text();
    // Only the two files pair; Docs and docs merge as folders.
    ASSERT_EQ(plan->case_state.collisions.size(), 1u);
    // Collisions are keyed by the folder that holds the two names. Both files lie at the top of
    // the archive, so the key is the empty path.
    const auto& [folder, pair] = *plan->case_state.collisions.begin();
    EXPECT_EQ(folder, fs::path());
    // Compared as a set, so this test does not depend on which name of the pair comes first;
    // CasePairsAreTheFirstOfEachFolderInPathOrder fixes that order.
    EXPECT_EQ((std::set<fs::path>{pair.first, pair.second}), (std::set<fs::path>{"a.txt", "A.txt"}));
}

struct Refusal {
    // Becomes the last piece of the test's name, so it has to be unique in the list and made of
    // letters, digits and underscores only.
    const char* name;
    std::string commands;  // run in src/, leaving ../a.tar
    std::string text;
};

// TarFolder already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class TarRefusals : public TarFolder, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TarRefusals, RefusesBeforeAnyByteChanges) {
    shell(GetParam().commands);
    // The bytes and the modification time are both taken before planning. Equal bytes alone would
    // not reveal a write that put the same content back, but the time would.
    const std::string before = testing::read_file(archive);
    struct stat st_before {};
    ASSERT_EQ(::stat(archive.c_str(), &st_before), 0);

    auto plan = plan_entries(archive, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().full_text(), GetParam().text);

    struct stat st_after {};
    ASSERT_EQ(::stat(archive.c_str(), &st_after), 0);
    EXPECT_EQ(testing::read_file(archive), before);
    // The nanoseconds matter because the archive was written only a moment earlier, so a rewrite
    // could fall within the same second.
    EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
    EXPECT_EQ(st_after.st_mtim.tv_sec, st_before.st_mtim.tv_sec);
}

// One byte over the 242 that the refusal names, yet within the 255 bytes common Linux file systems
// allow, so the shell can still create the file to pack.
const std::string long_name(243, 'n');

// Several cases need names that cannot exist together in one folder, so tar collects them from two
// trees. Each -C is taken relative to the one before it, hence -C d1 followed by -C ../d2. In
// link_to_no_file, tar stores g as a hard link to f, and --delete then removes f, leaving a link
// whose target is gone. The capitals in working_name show that the ending is matched without
// regard to case.
INSTANTIATE_TEST_SUITE_P(
    Archives, TarRefusals,
    ::testing::Values(
        Refusal{"duplicate", "printf a > x && tar cf ../a.tar x && tar rf ../a.tar x",
                "'x' appears more than once in the archive; extraction refused"},
        Refusal{"file_where_folder_needed",
                "mkdir -p d1 d2/docs && printf a > d1/docs && printf b > d2/docs/readme && "
                "tar cf ../a.tar -C d1 docs -C ../d2 docs/readme",
                "'docs' is a file, but 'docs/readme' requires a folder at that location; extraction refused"},
        Refusal{"file_and_folder",
                "mkdir -p d1 d2/docs && printf a > d1/docs && tar cf ../a.tar -C d1 docs -C ../d2 docs",
                "'docs' is both a file and a folder in the archive; extraction refused"},
        Refusal{"name_too_long", "printf a > " + long_name + " && tar cf ../a.tar " + long_name,
                "'" + long_name +
                    "' cannot be created at this location: the name is longer than 242 bytes. The archive was not "
                    "modified"},
        Refusal{"link_to_no_file", "printf a > f && ln f g && tar cf ../a.tar f g && tar --delete -f ../a.tar f",
                "hard link 'g' points to 'f', which is not a file in the archive; extraction refused"},
        Refusal{"working_name", "mkdir data && printf a > data/Report.VANTREL-PART && tar cf ../a.tar data/Report.VANTREL-PART",
                "'data/Report.VANTREL-PART' uses a name ending in .vantrel-part, which Vantrel gives a file while "
                "it writes it, so extraction is refused. Extract this archive with another program. Nothing was "
                "modified"}),
    [](const auto& info) { return std::string(info.param.name); });

// GNU tar strips "../" when it writes, so these members are made by hand.
TEST_F(TarFolder, LinksAndPathsLeavingTheDestinationAreRefused) {
    // Type '1' is a hard link in the tar format, so the first case has a harmless name and only
    // its target climbs out of the folder. The second case has the climbing path as the entry's
    // own name.
    struct Case {
        std::string members, text;
    } cases[] = {
        {testing::file_member("f", "x") + testing::tar_member({.name = "link", .type = '1', .link = "../f"}),
         "hard link 'link' points outside the destination folder; extraction refused"},
        {testing::file_member("../evil", "x"), "'../evil' would be written outside the destination folder; extraction refused"},
    };
    for (const Case& c : cases) {
        // Two records of zeros mark the end of a tar archive.
        const std::string bytes = c.members + testing::zero_records(2);
        testing::write_file(archive, bytes);
        auto plan = plan_entries(archive, ArchiveUse::Extract, std::nullopt, nullptr);
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().full_text(), c.text);
        EXPECT_EQ(testing::read_file(archive), bytes);
    }
}

// The index region is kept in memory: 1,000,000,000 bytes after the last entry pass, one more does not.
TEST_F(TarFolder, TailOfMoreThanOneGigabyteIsRefused) {
    shell("printf a > x && tar cf ../a.tar x");
    const uint64_t tail_start = 1024;  // one header, one data record
    // resize_file extends the file with bytes that read as zeros, so the archive gains no entries
    // and only the region after the last one grows. On file systems with sparse files this takes
    // hardly any disk space.
    fs::resize_file(archive, tail_start + max_tail_bytes);
    auto plan = plan_entries(archive, ArchiveUse::Read, std::nullopt, nullptr);
    ASSERT_TRUE(plan) << plan.error().full_text();
    EXPECT_EQ(plan->tail_start, tail_start);

    // The limit itself is allowed and the refusal starts one byte above it, so both sides of the
    // boundary are tested on the same archive.
    fs::resize_file(archive, tail_start + max_tail_bytes + 1);
    plan = plan_entries(archive, ArchiveUse::Read, std::nullopt, nullptr);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().full_text(),
              "this archive holds more than 1.0 GB after its last entry, which Vantrel would have to keep in memory "
              "for the whole extraction. The archive was not modified");
}

TEST_F(TarFolder, TheClassifierTakesAJournalsFormatAndFallsBackToTheName) {
    testing::write_file(archive, "");  // no signature: "tar" by its name
    auto plan = plan_entries(archive, ArchiveUse::Read, std::nullopt, nullptr);
    ASSERT_TRUE(plan) << plan.error().full_text();
    // An empty file is a valid tar with nothing in it: the plan succeeds and has no parts.
    EXPECT_TRUE(plan->parts.empty());
    EXPECT_EQ(plan->format, "tar");

    auto volumes = std::make_shared<VolumeSet>(*discover_volumes(archive, ArchiveUse::Read));
    auto opened = open_archive_plan(volumes, OpenHints{.format = "tar"}, std::nullopt);
    ASSERT_TRUE(opened) << opened.error().full_text();
    EXPECT_EQ(opened->format, "tar");
    // The file is still called a.tar, which was enough to plan it above. A format hint takes
    // precedence, and one that is not known is refused instead of falling back to the name.
    opened = open_archive_plan(volumes, OpenHints{.format = "cpio"}, std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().full_text(), "unknown archive format 'cpio' in the journal");
}

// Layouts only other formats have, through the fake reader.
struct FakeLayout : ::testing::Test {
    TempDir dir;
    uint64_t total = 100'000;
    // The volume set is always total bytes long. The length argument is separate: it is how much
    // of the archive is still there, and a smaller value stands for an extraction that was
    // interrupted partway.
    Result<ArchivePlan> check(testing::FakeArchive archive, std::optional<uint64_t> length = std::nullopt) {
        return check_archive_layout(testing::sparse_volume_set(dir / "a.7z", total), testing::open_fake(std::move(archive)),
                                    length.value_or(total));
    }
};

// One part of a thousand files f/0 to f/999.
Part many_files() {
    std::vector<PlanEntry> entries;
    for (int i = 0; i < 1000; ++i) entries.push_back(file_entry("f/" + std::to_string(i)));
    return make_part(0, std::move(entries));
}

struct LayoutCase {
    const char* name;
    std::vector<Part> parts;
    uint64_t tail_start;
    std::string text;  // empty: planned
    // Whether the error must be of the kind Damaged. It is compared for every refusal, so a
    // refusal for another reason must not claim damage.
    bool damaged = false;
};

TEST_F(FakeLayout, LayoutChecks) {
    // Two files of 2^61 bytes add up to exactly 2^62, the largest sum accepted; one byte more is
    // refused. In the overflow case 2^64 - 1 plus 2 would wrap round to 1, so a plain sum compared
    // with the limit would let it through.
    const uint64_t half = uint64_t{1} << 61;
    const std::string past_end =
        "this archive records data past the end of the file, so it is damaged or incomplete. Nothing was modified";
    const std::string too_big =
        "the file sizes recorded in this archive add up to more than any disk can hold, so the archive is damaged. "
        "Nothing was modified";
    // A part has to start below the length, so 100,000 is refused, while a tail may start exactly
    // there and be empty. The three cases of equal starts put the pair apart, side by side in
    // rising order and side by side in falling order, so that finding it does not depend on how
    // the reader lists its parts. The path d//a counts as d/a, and the message prints the short
    // form.
    const LayoutCase cases[] = {
        {"no parts", {}, 0, ""},
        {"part at the end", {make_part(100'000, {file_entry("a")})}, 0, past_end, true},
        {"tail past the end", {make_part(0, {file_entry("a")})}, 100'001, past_end, true},
        {"tail at the end", {make_part(0, {file_entry("a")})}, 100'000, ""},
        {"equal starts",
         {make_part(10, {file_entry("a")}), make_part(500, {file_entry("b")}), make_part(10, {file_entry("c")})},
         1000,
         "two parts of this archive start at the same offset, so extracting it in place could destroy data before "
         "it is extracted; extraction refused"},
        {"equal starts in archive order",
         {make_part(10, {file_entry("a")}), make_part(10, {file_entry("b")}), make_part(500, {file_entry("c")})}, 1000,
         "two parts of this archive start at the same offset, so extracting it in place could destroy data before "
         "it is extracted; extraction refused"},
        {"equal starts from the end",
         {make_part(500, {file_entry("a")}), make_part(10, {file_entry("b")}), make_part(10, {file_entry("c")})}, 1000,
         "two parts of this archive start at the same offset, so extracting it in place could destroy data before "
         "it is extracted; extraction refused"},
        {"sizes of exactly 2^62", {make_part(0, {file_entry("a", half), file_entry("b", half)})}, 1000, ""},
        {"sizes of 2^62 + 1", {make_part(0, {file_entry("a", half), file_entry("b", half + 1)})}, 1000, too_big, true},
        {"sizes overflowing",
         {make_part(0, {file_entry("a", ~uint64_t{0})}), make_part(1, {file_entry("b", 2)})}, 1000, too_big, true},
        {"duplicate file across parts", {make_part(0, {file_entry("d/a")}), make_part(9, {file_entry("d//a")})}, 1000,
         "'d/a' appears more than once in the archive; extraction refused"},
        {"folder listed twice", {make_part(0, {folder_entry("d"), folder_entry("d"), file_entry("d/x")})}, 1000, ""},
        {"duplicate after many other names", {many_files(), make_part(9, {file_entry("f/17")})}, 1000,
         "'f/17' appears more than once in the archive; extraction refused"},
        {"component of 242 bytes", {make_part(0, {file_entry("d/" + std::string(242, 'x'))})}, 1000, ""},
        {"component of 243 bytes in a folder", {make_part(0, {folder_entry(std::string(243, 'x') + "/d")})}, 1000,
         "'" + std::string(243, 'x') +
             "/d' cannot be created at this location: the name is longer than 242 bytes. The archive was not modified"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = check({.parts = c.parts, .tail_start = c.tail_start});
        if (c.text.empty()) {
            // A planned case has no error to compare, so the loop moves on before the refusal
            // checks.
            EXPECT_TRUE(plan) << plan.error().full_text();
            continue;
        }
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().full_text(), c.text);
        EXPECT_EQ(plan.error().is(ErrorKind::Damaged), c.damaged);
    }
}

TEST_F(FakeLayout, PartsComeOutHighestStartFirstAndExtractedOnesAreDropped) {
    testing::FakeArchive archive{.parts = {make_part(0, {file_entry("a")}, 0), make_part(300, {file_entry("b")}, 1),
                                           make_part(700, {file_entry("c"), file_entry("d")}, 2, true),
                                           make_part(900, {file_entry("e")}, 3)},
                                 .tail_start = 950,
                                 .format = "7z"};
    // Passed as a copy, because the same archive is planned again below with a shorter length.
    auto plan = check(archive);
    ASSERT_TRUE(plan) << plan.error().full_text();
    EXPECT_EQ(starts(*plan), (std::vector<uint64_t>{900, 700, 300, 0}));
    EXPECT_EQ(plan->parts[1].index, 2u);
    EXPECT_TRUE(plan->parts[1].encrypted);
    EXPECT_EQ(plan->format, "7z");
    EXPECT_EQ(plan->tail_start, 950u);
    EXPECT_EQ(plan->length, total);

    // A resumed plan covers only what is left below its committed length.
    plan = check(archive, 700);
    ASSERT_TRUE(plan) << plan.error().full_text();
    EXPECT_EQ(starts(*plan), (std::vector<uint64_t>{300, 0}));
    EXPECT_EQ(plan->length, 700u);
}

// Whatever order a reader lists its parts in, each part keeps its own entries
// and fields on the way into the plan.
TEST_F(FakeLayout, PartsInAnyReaderOrderComeOutHighestStartFirst) {
    // Part k starts at 100 * k, holds the entry "k" and has the index k.
    const auto listed = [](std::vector<uint64_t> order) {
        std::vector<Part> parts;
        // Start, entry name, index and the encrypted flag all derive from k, so a part that picked
        // up another part's field while being sorted gives itself away.
        for (uint64_t k : order) parts.push_back(make_part(100 * k, {file_entry(std::to_string(k))}, k, k == 2));
        return parts;
    };
    struct Case {
        const char* name;
        std::vector<uint64_t> order;
        // A part counts as extracted when its start is at or above this length. With 200, the part
        // at 200 is extracted; with 250 it still has bytes below the limit and stays planned.
        uint64_t length;
        std::vector<uint64_t> planned, extracted;
    } cases[] = {
        {"from the start", {0, 1, 2, 3}, total, {3, 2, 1, 0}, {}},
        {"from the end", {3, 2, 1, 0}, total, {3, 2, 1, 0}, {}},
        {"mixed", {1, 3, 0, 2}, total, {3, 2, 1, 0}, {}},
        {"one", {0}, total, {0}, {}},
        {"from the start, resumed", {0, 1, 2, 3}, 200, {1, 0}, {2, 3}},
        {"mixed, resumed", {2, 0, 3, 1}, 250, {2, 1, 0}, {3}},
        {"all extracted", {1, 2}, 100, {}, {1, 2}},
    };
    const auto parts_of = [](const std::vector<Part>& parts) {
        std::vector<uint64_t> numbers;
        for (const Part& part : parts) {
            // The index serves as the part's identity, and the other fields are checked against
            // it.
            const uint64_t k = part.index;
            EXPECT_EQ(part.start, 100 * k);
            EXPECT_EQ(part.entries.size(), 1u);
            EXPECT_EQ(part.entries.front().path, std::to_string(k));
            EXPECT_EQ(part.encrypted, k == 2);
            numbers.push_back(k);
        }
        return numbers;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = check({.parts = listed(c.order), .tail_start = 400}, c.length);
        ASSERT_TRUE(plan) << plan.error().full_text();
        EXPECT_EQ(parts_of(plan->parts), c.planned);
        // Parts dropped from the plan are kept in extracted with their entries intact, so the same
        // field checks run on them.
        EXPECT_EQ(parts_of(plan->extracted), c.extracted);
    }
}

struct EntryCase {
    const char* name;
    std::vector<PlanEntry> entries;  // one part each, in archive order
    std::string text;                // empty: planned
};

TEST_F(FakeLayout, EntryChecks) {
    // Where two entries conflict, the message names the one met first in plan order, which runs
    // from the last entry listed here to the first. In the final case d is met first, then d/c, so
    // d/c is named and not d/a. The ending .vantrel-part counts in any component of a path, but
    // only at its end: a.vantrel-part.txt passes, and so does .vantrel-par, one letter short.
    const EntryCase cases[] = {
        {"file where a folder is needed",
         {file_entry("docs/readme"), file_entry("docs/readme/a.txt")},
         "'docs/readme' is a file, but 'docs/readme/a.txt' requires a folder at that location; extraction refused"},
        {"file and folder", {file_entry("docs"), folder_entry("docs")},
         "'docs' is both a file and a folder in the archive; extraction refused"},
        {"symbolic link where a folder is needed", {symlink_entry("s"), folder_entry("s/x")},
         "'s' is a symbolic link, but 's/x' requires a folder at that location; extraction refused"},
        {"hard link to a symbolic link", {symlink_entry("s"), hard_link_entry("h", "s")},
         "hard link 'h' points to 's', which is not a file in the archive; extraction refused"},
        {"hard link to a folder", {folder_entry("d"), hard_link_entry("h", "d")},
         "hard link 'h' points to 'd', which is not a file in the archive; extraction refused"},
        {"hard link without files", {hard_link_entry("h", "f")},
         "hard link 'h' points to 'f', which is not a file in the archive; extraction refused"},
        {"hard link to a file", {file_entry("f", 3), hard_link_entry("h", "f")}, ""},
        {"hard link before its file", {hard_link_entry("h", "d/f"), file_entry("d/f", 3)}, ""},
        // Plan order runs from the archive's end: h1 and h2 are checked before h3.
        {"last of the hard links to no file",
         {hard_link_entry("h3", "g"), file_entry("f", 3), hard_link_entry("h2", "f"), hard_link_entry("h1", "f")},
         "hard link 'h3' points to 'g', which is not a file in the archive; extraction refused"},
        {"working name on a folder component", {file_entry("x.vantrel-part/file.txt")},
         "'x.vantrel-part/file.txt' uses a name ending in .vantrel-part, which Vantrel gives a file while it writes "
         "it, so extraction is refused. Extract this archive with another program. Nothing was modified"},
        {"working name inside a name", {file_entry("a.vantrel-part.txt")}, ""},
        {"working name in capitals", {file_entry("d/X.VANTREL-PART")},
         "'d/X.VANTREL-PART' uses a name ending in .vantrel-part, which Vantrel gives a file while it writes it, so "
         "extraction is refused. Extract this archive with another program. Nothing was modified"},
        {"working name after letters beyond ASCII", {file_entry("\xC3\x84.Vantrel-Part")},
         "'\xC3\x84.Vantrel-Part' uses a name ending in .vantrel-part, which Vantrel gives a file while it writes it, "
         "so extraction is refused. Extract this archive with another program. Nothing was modified"},
        {"working name alone", {file_entry(".vantrel-par")}, ""},
        {"first of many entries that need the folder",
         {file_entry("d/a"), file_entry("d/b"), file_entry("d/c"), file_entry("d")},
         "'d' is a file, but 'd/c' requires a folder at that location; extraction refused"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeArchive archive{.tail_start = 1000};
        // Starts ten bytes apart keep the parts distinct, since equal starts would already be
        // refused by the layout check.
        for (size_t i = 0; i < c.entries.size(); ++i) archive.parts.push_back(make_part(i * 10, {c.entries[i]}, i));
        auto plan = check(archive);
        // The layout check accepts these conflicts between entries; refusing them is left to
        // check_plan_entries.
        ASSERT_TRUE(plan) << plan.error().full_text();
        Status checked = check_plan_entries(*plan);
        if (c.text.empty())
            EXPECT_TRUE(checked) << checked.error().full_text();
        else
            EXPECT_EQ(checked ? std::string() : checked.error().full_text(), c.text);
    }
}

TEST_F(FakeLayout, CasePairsInsideASolidPartPartInTheirFolder) {
    auto plan = check({.parts = {make_part(0, {file_entry("Docs/x.txt"), file_entry("docs/y.txt"), file_entry("p/Q"),
                                               folder_entry("p/q"), file_entry("p/q/r")})},
                       .tail_start = 1000});
    ASSERT_TRUE(plan) << plan.error().full_text();
    ASSERT_TRUE(check_plan_entries(*plan));
    // Docs and docs are folders only and merge; the file p/Q folds like the folder p/q.
    ASSERT_EQ(plan->case_state.collisions.size(), 1u);
    EXPECT_EQ(plan->case_state.collisions.begin()->first, fs::path("p"));
    // Within a pair the name that sorts first by bytes comes first, and capitals sort before small
    // letters in ASCII.
    EXPECT_EQ(plan->case_state.collisions.begin()->second, PathPair("p/Q", "p/q"));

    // Names beyond ASCII fold by the Unicode rules, among many names that fold alone.
    std::vector<PlanEntry> entries;
    for (int i = 0; i < 500; ++i) entries.push_back(file_entry("n/" + std::to_string(i)));
    // The literal is split because a hex escape takes in every hex digit that follows, and the e
    // would be read as part of it. The two bytes are the letter ß in UTF-8, which folds to ss, so
    // this name and STRASSE both fold to strasse.
    entries.push_back(file_entry("u/Stra\xC3\x9F" "e"));
    entries.push_back(file_entry("u/STRASSE"));
    plan = check({.parts = {make_part(0, std::move(entries))}, .tail_start = 1000});
    ASSERT_TRUE(plan) << plan.error().full_text();
    ASSERT_TRUE(check_plan_entries(*plan));
    ASSERT_EQ(plan->case_state.collisions.size(), 1u);
    EXPECT_EQ(plan->case_state.collisions.begin()->first, fs::path("u"));
    EXPECT_EQ(plan->case_state.collisions.begin()->second, PathPair("u/STRASSE", "u/Stra\xC3\x9F" "e"));
}

// The first pair of each folder is the one recorded, among names that fold alone.
TEST_F(FakeLayout, CasePairsAreTheFirstOfEachFolderInPathOrder) {
    using Pairs = std::map<fs::path, PathPair>;
    struct Case {
        const char* name;
        std::vector<PlanEntry> entries;  // one solid part, beside 300 names that fold alone
        Pairs pairs;
        // Set only when a recorded pair contains letters outside ASCII; for the other rows it has
        // to stay empty.
        std::optional<PathPair> beyond_ascii;
    } cases[] = {
        {"none", {file_entry("a/X"), file_entry("b/x"), folder_entry("D"), folder_entry("d")}, {}, std::nullopt},
        {"one pair", {file_entry("d/pair"), file_entry("d/Pair")}, {{"d", {"d/Pair", "d/pair"}}}, std::nullopt},
        {"three alike", {file_entry("x/ab"), file_entry("x/Ab"), file_entry("x/AB")}, {{"x", {"x/AB", "x/Ab"}}},
         std::nullopt},
        {"a pair in each of two folders",
         {file_entry("b/y"), file_entry("a/X"), file_entry("b/Y"), file_entry("a/x")},
         {{"a", {"a/X", "a/x"}}, {"b", {"b/Y", "b/y"}}}, std::nullopt},
        {"a file folding like a folder", {file_entry("top/Q"), file_entry("top/q/r")}, {{"top", {"top/Q", "top/q"}}},
         std::nullopt},
        {"beyond ASCII", {file_entry("\xC3\xA4.txt"), file_entry("\xC3\x84.txt")},
         {{"", {"\xC3\x84.txt", "\xC3\xA4.txt"}}}, PathPair("\xC3\x84.txt", "\xC3\xA4.txt")},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PlanEntry> entries;
        // These names have no partner, so none of them may show up in the expected pairs.
        for (int i = 0; i < 300; ++i) entries.push_back(file_entry("alone/" + std::to_string(i)));
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        auto plan = check({.parts = {make_part(0, std::move(entries))}, .tail_start = 1000});
        ASSERT_TRUE(plan) << plan.error().full_text();
        ASSERT_TRUE(check_plan_entries(*plan));
        // Compares the whole map, so an extra folder or a different pair fails as surely as a
        // missing one.
        EXPECT_EQ(plan->case_state.collisions, c.pairs);
        EXPECT_EQ(plan->case_state.beyond_ascii_pair, c.beyond_ascii);
    }
}

}  // namespace
}  // namespace vantrel
