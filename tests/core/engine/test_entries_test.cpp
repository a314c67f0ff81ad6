/*
 * Feeds archive plans built from fake parts and streams to test_entries and checks the status it
 * returns, mostly by its exact text. A fake stream is tied to an entry by name, and damage is
 * staged by giving it a length other than the entry's recorded size, or an error. The
 * parameterized cases build their plans through the fixture, which picks the path under test, so
 * where the two paths differ in order or wording the expectation branches on the same parameter.
 * The division of processors among parts is checked apart from this, as plain arithmetic.
 */
#include "core/engine/test_entries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/engine/proof_fixture.h"

namespace vantrel {
namespace {

using testing::fake_plan;
using testing::FakeArchive;
using testing::FakeStream;
using testing::file_entry;
using testing::make_part;

// The counter is atomic because parts tested in parallel may report their bytes at the same time.
// Without one, the reports are dropped and only the verdict counts.
Status run_test(const ArchivePlan& plan, std::atomic<uint64_t>* total = nullptr) {
    return test_entries(plan, [total](uint64_t n) {
        if (total) total->fetch_add(n);
    });
}

// Both the parallel path and the sequential one (RAR) give the same verdicts.
class TestEntries : public ::testing::TestWithParam<bool> {
protected:
    // Overwrites whatever the archive says about being sequential, so a case can't pin itself to
    // one path.
    ArchivePlan plan(FakeArchive archive) {
        archive.sequential = GetParam();
        return fake_plan(std::move(archive));
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, TestEntries, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sequential" : "Parallel"; });

TEST_P(TestEntries, CleanPartsPassAndReportEveryByte) {
    PlanEntry folder = testing::folder_entry("docs");
    folder.size = 4096;  // recorded, with no data behind it
    PlanEntry link = testing::symlink_entry("docs/link");
    // The empty file has no stream and must still pass. The total leaves out the folder's 4096 but
    // includes the link's 4 bytes: 3145728 + 5 + 10 + 4 = 3145747.
    ArchivePlan clean = plan({.parts = {make_part(3 * testing::MiB, {file_entry("docs/big", 3 * testing::MiB + 5)}),
                                        make_part(100, {file_entry("docs/a", 10), file_entry("docs/empty", 0)}),
                                        make_part(0, {folder, link})},
                              .streams = {{"docs/big", {.length = 3 * testing::MiB + 5}},
                                          {"docs/a", {.length = 10}},
                                          {"docs/link", {.length = 4}}}});
    std::atomic<uint64_t> total = 0;
    Status tested = run_test(clean, &total);
    ASSERT_TRUE(tested) << tested.error().full_text();
    EXPECT_EQ(total.load(), 3 * testing::MiB + 5 + 10 + 4);
}

// A stop raised while the data is read ends the test soon, as a stop: a
// damaged part met before it is not reported, since the test judged nothing.
TEST_P(TestEntries, StopEndsTheTestWithoutAVerdict) {
    std::atomic<uint8_t> stop = 0;
    // The short part sits at 10, ahead of the big one at 8 MiB, so a run in archive order meets
    // the damage before the stop is raised.
    ArchivePlan big = plan({.parts = {make_part(8 * testing::MiB, {file_entry("big", 8 * testing::MiB)}),
                                      make_part(10, {file_entry("bad", 10)})},
                            .streams = {{"big", {.length = 8 * testing::MiB}}, {"bad", {.length = 3}}}});
    std::atomic<uint64_t> seen = 0;
    Status tested = test_entries(
        big,
        [&](uint64_t n) {
            // fetch_add returns the sum before this report, so n is added again to compare the sum
            // that includes it.
            if (seen.fetch_add(n) + n >= testing::MiB) stop = 1;
        },
        &stop);
    ASSERT_FALSE(tested);
    EXPECT_TRUE(tested.error().is(ErrorKind::Paused)) << tested.error().full_text();
    EXPECT_LT(seen.load(), 8 * testing::MiB);
}

TEST_P(TestEntries, NamesTheEntryAndHowItFailed) {
    struct Case {
        const char* name;
        FakeStream stream;
        std::string expected;
    };
    // The entry records 100 bytes. The trillion-byte stream must fail with the same words as a
    // single extra byte; decoding it to its end would keep the test running far too long. The CRC
    // case is set at 100, the full recorded size, so the size alone can't give it away.
    const Case cases[] = {
        {"one byte early", {.length = 99}, "'dir/a.bin': it is smaller than the archive records"},
        {"one byte too many", {.length = 101}, "'dir/a.bin': it is larger than the archive records"},
        {"far too many", {.length = 1'000'000'000'000}, "'dir/a.bin': it is larger than the archive records"},
        {"read error", testing::failing_stream(50, testing::read_failure),
         "'dir/a.bin': reading volume 1: Input/output error (os error 5)"},
        {"CRC mismatch", testing::failing_stream(100, testing::crc_mismatch), "'dir/a.bin': CRC mismatch"},
    };
    for (const Case& c : cases) {
        ArchivePlan damaged_plan =
            plan({.parts = {make_part(0, {file_entry("dir/a.bin", 100)})}, .streams = {{"dir/a.bin", c.stream}}});
        Status tested = run_test(damaged_plan);
        ASSERT_FALSE(tested) << c.name;
        EXPECT_TRUE(tested.error().is(ErrorKind::Damaged)) << c.name;
        EXPECT_EQ(tested.error().full_text(), "1 damaged:\n  " + c.expected) << c.name;
    }
}

TEST_P(TestEntries, ListsTheFirstTenOfTwelveDamagedParts) {
    FakeArchive archive;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i);
        // Positions fall as i rises: f0 lies at 1200 and f11 at 100, which makes plan order and
        // archive order exact opposites.
        archive.parts.push_back(make_part(uint64_t(12 - i) * 100, {file_entry(name, 8)}));
        archive.streams[name] = FakeStream{.length = 7};
    }
    // An intact part, last in the plan but first in the archive, must neither be counted nor
    // listed.
    archive.parts.push_back(make_part(0, {file_entry("fine", 3)}));
    archive.streams["fine"] = FakeStream{.length = 3};
    Status tested = run_test(plan(std::move(archive)));
    ASSERT_FALSE(tested);

    std::string expected = "12 damaged:";
    // The parallel path lists failures in plan order, the sequential one in archive order.
    for (int k = 0; k < 10; ++k) {
        // For k = 0 to 9 this names f0 to f9 in parallel and f11 down to f2 sequentially. The
        // heading still counts all twelve, and the exact comparison rules out any line after the
        // tenth.
        const int i = GetParam() ? 11 - k : k;
        expected += "\n  'f" + std::to_string(i) + "': it is smaller than the archive records";
    }
    EXPECT_EQ(tested.error().full_text(), expected);
}

TEST_P(TestEntries, DecodesThePartWholeWhereTheSelectionCutItDown) {
    ArchivePlan selected = plan({.parts = {make_part(0, {file_entry("keep", 4)}, 0, false)},
                                 .streams = {{"keep", {.length = 4}}, {"other", {.length = 1}}}});
    // Only the whole part contains "other", whose stream is one byte short of its 2. The error can
    // therefore appear only if the whole part is decoded in place of the reduced one.
    selected.selection = Selection{{"keep"}, {{0, make_part(0, {file_entry("keep", 4), file_entry("other", 2)})}}};
    Status tested = run_test(selected);
    ASSERT_FALSE(tested);
    EXPECT_EQ(tested.error().full_text(), "1 damaged:\n  'other': it is smaller than the archive records");
}

TEST_P(TestEntries, AStreamOpenerThatFails) {
    ArchivePlan broken = plan({.parts = {make_part(100, {file_entry("a")}), make_part(0, {file_entry("b")})},
                               .open_error = [] { return std::optional(error_msg_static("no decoder")); }});
    Status tested = run_test(broken);
    ASSERT_FALSE(tested);
    // Sequentially the opener's error comes back as it is; in parallel it is
    // the failure of every part of the run.
    EXPECT_EQ(tested.error().full_text(), GetParam() ? "no decoder" : "2 damaged:\n  no decoder\n  no decoder");
}

TEST(ThreadsPerPart, SharesTheProcessorsOutAmongTheParts) {
    struct Case {
        size_t parts;
        unsigned processors;
        uint32_t threads;
    };
    // The quotient is rounded down and never drops below one: 16 / 3 gives 5, while 16 / 40 would
    // give 0 and becomes 1. Zero parts count as one, so 8 processors give 8 threads, and zero
    // processors still give one.
    const Case cases[] = {{3, 16, 5}, {40, 16, 1}, {16, 16, 1}, {1, 16, 16}, {0, 8, 8}, {0, 0, 1}, {5, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(threads_per_part(c.parts, c.processors), c.threads) << c.parts << " parts, " << c.processors;
}

}  // namespace
}  // namespace vantrel
