/*
 * Checks the arithmetic that turns a 7z header's relative pack positions into absolute file
 * offsets, and the conversion of a 7z entry into a plan entry. Both are called directly with
 * values built in memory, so no archive is read or written. Offsets are tested first on layouts
 * that hold together, then on copies of a good layout with one field spoiled, and last at the edge
 * of 64 bits. The entry tests go through kind and mode, then path, size and time, and finally
 * names that must be refused. The tests share only constants and can run in any order.
 */
#include "core/archive/sevenz_offsets.h"

#include "core/archive/entry_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vantrel {
namespace {

constexpr uint64_t max64 = std::numeric_limits<uint64_t>::max();
// Each refused layout must give this exact text, whichever field is at fault.
const char* const inconsistent = "this 7z archive's header is inconsistent";

TEST(SevenzPackOffsets, BlockStartsAndEndAreAbsolute) {
    SevenZipPackLayout two_blocks{.pack_pos = 0,
                                  .pack_sizes = {100, 50},
                                  .folder_first_pack_stream = {0, 1},
                                  .pack_stream_offsets = {0, 100},
                                  .folder_count = 2};
    Result<SevenZipPackOffsets> offsets = sevenz_pack_offsets(two_blocks);
    ASSERT_TRUE(offsets.ok()) << offsets.error().full_text();
    // A block starts at 32 bytes of start header + pack_pos + the offset of its first packed
    // stream: 32 + 0 + 0 and 32 + 0 + 100. The end adds all packed sizes: 32 + 150 = 182.
    EXPECT_EQ(offsets->folder_starts, (std::vector<uint64_t>{32, 132}));
    EXPECT_EQ(offsets->end, 182u);

    // One block of two packed streams behind a 1000-byte gap.
    SevenZipPackLayout one_block{.pack_pos = 1000,
                                 .pack_sizes = {10, 20},
                                 .folder_first_pack_stream = {0},
                                 .pack_stream_offsets = {0, 10},
                                 .folder_count = 1};
    offsets = sevenz_pack_offsets(one_block);
    ASSERT_TRUE(offsets.ok()) << offsets.error().full_text();
    // The block's second stream gets no start of its own but still counts towards the end: 32 +
    // 1000 = 1032, then 1032 + 10 + 20 = 1062.
    EXPECT_EQ(offsets->folder_starts, (std::vector<uint64_t>{1032}));
    EXPECT_EQ(offsets->end, 1062u);

    // No packed data at all: only the start header.
    offsets = sevenz_pack_offsets(SevenZipPackLayout{});
    ASSERT_TRUE(offsets.ok());
    EXPECT_TRUE(offsets->folder_starts.empty());
    EXPECT_EQ(offsets->end, 32u);
}

TEST(SevenzPackOffsets, RefusesInconsistentLayouts) {
    // The same values pass in the test above, so a refusal below can come only from the one field
    // a case changes.
    const SevenZipPackLayout good{.pack_pos = 0,
                                  .pack_sizes = {100, 50},
                                  .folder_first_pack_stream = {0, 1},
                                  .pack_stream_offsets = {0, 100},
                                  .folder_count = 2};
    struct Case {
        const char* what;
        void (*change)(SevenZipPackLayout&);
    };
    // The overflow cases fail only once the 32-byte start header is counted: max64 - 31 + 32 wraps
    // to 0, and the sizes max64 - 40 and 10 still fit by themselves. Stream index 2 is one past
    // the last of two streams, and offset 151 is one past the 150 packed bytes.
    const Case cases[] = {
        {"pack position at the overflow edge", [](SevenZipPackLayout& l) { l.pack_pos = max64 - 31; }},
        {"packed sizes overflow", [](SevenZipPackLayout& l) { l.pack_sizes = {max64 - 40, 10}; }},
        {"first stream index equals the stream count",
         [](SevenZipPackLayout& l) { l.folder_first_pack_stream = {0, 2}; }},
        {"folder count differs from the folders listed", [](SevenZipPackLayout& l) { l.folder_count = 3; }},
        {"fewer folders listed than counted",
         [](SevenZipPackLayout& l) { l.folder_first_pack_stream = {0}; }},
        {"stream offset beyond the packed data", [](SevenZipPackLayout& l) { l.pack_stream_offsets[1] = 151; }},
        {"stream offset overflows", [](SevenZipPackLayout& l) { l.pack_stream_offsets[1] = max64 - 10; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from carrying over into the next.
        SevenZipPackLayout layout = good;
        c.change(layout);
        Result<SevenZipPackOffsets> offsets = sevenz_pack_offsets(layout);
        ASSERT_FALSE(offsets.ok()) << c.what;
        EXPECT_EQ(offsets.error().full_text(), inconsistent) << c.what;
    }

    // The largest pack position that still fits, with nothing packed behind it.
    SevenZipPackLayout edge_layout;
    // max64 - 32 + 32 is exactly max64; one byte more is the first case refused above.
    edge_layout.pack_pos = max64 - 32;
    Result<SevenZipPackOffsets> edge = sevenz_pack_offsets(edge_layout);
    ASSERT_TRUE(edge.ok());
    EXPECT_EQ(edge->end, max64);
}

struct ExpectedEntry {
    EntryKind kind;
    std::optional<uint32_t> mode;
};

TEST(SevenzEntryToPlan, KindAndModeFromAttributes) {
    struct Case {
        const char* what;
        bool is_dir;
        std::optional<uint32_t> attributes;
        ExpectedEntry expected;
    };
    // Bit 0x8000 decides whether the high half is a Unix mode: 0x81A48000 has it, and 0x81A4 is
    // 0100644. 0xA1FF0020 lacks it, so its link mode is ignored and the entry stays a plain file.
    // A directory entry remains a folder even under a link mode, though the mode itself is kept as
    // stored.
    const Case cases[] = {
        // 0xA1FF8020: mode 0o120777 in the high half, the Unix-extension bit, the archive bit.
        {"link mode on a file entry", false, 0xA1FF8020u, {EntryKind::Symlink{}, 0120777u}},
        {"link mode on a directory entry", true, 0xA1FF8020u, {EntryKind::Folder{}, 0120777u}},
        {"regular file mode", false, 0x81A48000u, {EntryKind::File{}, 0100644u}},
        {"folder mode", true, 0x41ED8010u, {EntryKind::Folder{}, 040755u}},
        {"mode bits without the extension bit", false, 0xA1FF0020u, {EntryKind::File{}, std::nullopt}},
        {"Windows directory attribute only", true, 0x10u, {EntryKind::Folder{}, std::nullopt}},
        {"no attributes", false, std::nullopt, {EntryKind::File{}, std::nullopt}},
    };
    for (const Case& c : cases) {
        Result<PlanEntry> planned =
            sevenz_entry_to_plan({.name = "e", .is_dir = c.is_dir, .attributes = c.attributes, .size = 0, .mtime = {}});
        ASSERT_TRUE(planned.ok()) << c.what;
        EXPECT_EQ(planned->kind, c.expected.kind) << c.what;
        EXPECT_EQ(planned->mode, c.expected.mode) << c.what;
    }
}

TEST(SevenzEntryToPlan, PathSizeAndTime) {
    Result<PlanEntry> planned = sevenz_entry_to_plan(
        {.name = "dir\\sub/file.txt", .is_dir = false, .attributes = {}, .size = 123456789012, .mtime = 0x01D882CB9B208000u});
    ASSERT_TRUE(planned.ok()) << planned.error().full_text();
    // The backslash counts as a separator, so a name mixing both kinds gives one path of three
    // components.
    EXPECT_EQ(planned->path, std::filesystem::path("dir/sub/file.txt"));
    EXPECT_EQ(planned->size, 123456789012u);
    ASSERT_TRUE(planned->mtime.has_value());
    // The 64-bit time is split in two halves: 0x01D882CB9B208000 has 0x01D882CB above and
    // 0x9B208000 below.
    EXPECT_EQ(planned->mtime->low, 0x9B208000u);
    EXPECT_EQ(planned->mtime->high, 0x01D882CBu);

    struct TimeCase {
        std::optional<uint64_t> stored;
        std::optional<uint64_t> planned;
    };
    // Zero is a real time and differs from an absent one. 2^63 - 1 is the largest value kept; from
    // 2^63 on the entry is still planned, but without a time.
    const TimeCase times[] = {
        {std::nullopt, std::nullopt},
        {0, 0},
        {(uint64_t{1} << 63) - 1, (uint64_t{1} << 63) - 1},
        {uint64_t{1} << 63, std::nullopt},  // beyond any platform time
        {max64, std::nullopt},
    };
    for (const TimeCase& t : times) {
        Result<PlanEntry> timed =
            sevenz_entry_to_plan({.name = "f", .is_dir = false, .attributes = {}, .size = 0, .mtime = t.stored});
        ASSERT_TRUE(timed.ok());
        std::optional<uint64_t> ticks;
        if (timed->mtime) ticks = timed->mtime->ticks();
        EXPECT_EQ(ticks, t.planned);
    }
}

TEST(SevenzEntryToPlan, RefusesNamesOutsideTheDestination) {
    // In a/../../x the first .. cancels a and the second climbs out of the destination, so looking
    // at the leading component alone would miss it.
    for (const char* name : {"../x", "a/../../x", "C:/Windows/x", ""}) {
        Result<PlanEntry> planned =
            sevenz_entry_to_plan({.name = name, .is_dir = false, .attributes = {}, .size = 0, .mtime = {}});
        ASSERT_FALSE(planned.ok()) << name;
        EXPECT_EQ(planned.error().full_text(), outside_destination_error(name).full_text());
    }
    // The loop compares with the helper's own text, so a changed wording would pass there; this
    // literal pins what the user reads.
    EXPECT_EQ(sevenz_entry_to_plan({.name = "../x", .is_dir = false, .attributes = {}, .size = 0, .mtime = {}})
                  .error()
                  .full_text(),
              "'../x' would be written outside the destination folder; extraction refused");
}

}  // namespace
}  // namespace vantrel
