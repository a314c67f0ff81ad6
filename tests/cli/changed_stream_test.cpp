// A compressed tar that changes between its check and its extraction: one
// byte flipped once the plan is made (at the confirmation prompt, which comes
// after the whole stream was decoded). No file may then reach its final name
// with bytes other than tar's, the status is that of damage, the advice
// never promises a rerun that must fail, and once the byte is back the same
// command finishes the extraction.
#include "cli/program_fixture.h"
#include "cli/terminal_fixture.h"
#include "support/changed_archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;

// vantrel extract on a terminal; `at_prompt` runs when the confirmation
// question shows, before it is answered yes.
testing::TerminalRun extract_on_terminal(const fs::path& archive, const fs::path& out,
                                         const std::function<void()>& at_prompt) {
    bool changed = false;
    // The question discards what was typed before it reads, so the answer is
    // typed again until the program goes on past the question.
    size_t asked_at = std::string::npos;
    return testing::drive_on_terminal(
        testing::program_child(testing::program().string(),
                               {"extract", "--keep-free", "0", "-o", out.string(), archive.string()}),
        std::chrono::minutes(5), [&](const std::string& shown, const testing::Terminal& terminal) {
            if (asked_at == std::string::npos) {
                const size_t question = shown.find("[y/N] ");
                if (question == std::string::npos) return;
                asked_at = question + 6;
            }
            if (!std::exchange(changed, true)) at_prompt();
            // Nothing after the question but the echo of earlier answers: not read yet.
            if (shown.find_first_not_of("y\r\n", asked_at) == std::string::npos)
                (void)!::write(terminal.master, "y\n", 2);
        });
}

struct ChangedCase {
    const char* name;
    const char* make;    // the compressor's shell command
    const char* suffix;  // the archive's extension
    double flip_at;      // the flipped byte, as a fraction of the archive's size
    size_t random_files = 8;
    size_t random_size = 3 << 20;
};

void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.name; }

class ChangedStream : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(ChangedStream, NoWrongFileGetsItsNameAndTheSameCommandFinishesOnceTheByteIsBack) {
    const ChangedCase& c = GetParam();
    testing::TempDir dir;
    const auto [archive, reference] =
        testing::make_mixed_archive(dir.path(), c.random_files, c.random_size, c.make, c.suffix);
    const uint64_t at = static_cast<uint64_t>(static_cast<double>(fs::file_size(archive)) * c.flip_at);

    const fs::path out = dir / "out";
    const testing::TerminalRun changed = extract_on_terminal(archive, out, [&] { testing::flip_byte(archive, at); });
    ASSERT_TRUE(has(changed.shown, "[y/N]")) << changed.shown;
    EXPECT_EQ(changed.child_status, 4) << changed.shown;
    EXPECT_EQ(testing::first_wrong_final_file(out, reference), "") << changed.shown;
    EXPECT_TRUE(has(changed.shown, "the archive changed after it was checked")) << changed.shown;
    // Nothing was released (the output stays below the spacing of resume
    // points), so the advice is the undamaged copy and the same command.
    EXPECT_TRUE(has(changed.shown, "running the same command again would stop there too")) << changed.shown;
    EXPECT_TRUE(has(changed.shown, "with an undamaged copy in its place, the same command resumes")) << changed.shown;
    EXPECT_FALSE(has(changed.shown, "Run the same command to resume")) << changed.shown;

    testing::flip_byte(archive, at);  // the undamaged copy
    const fs::path scratch = dir / "run";
    fs::create_directories(scratch);
    const testing::ProgramRun again =
        testing::run_program({{"extract", "-y", "--keep-free", "0", "-o", out.string(), archive.string()}, scratch});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_TRUE(testing::same_tree(out, reference)) << again.out << again.err;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ChangedStream,
    ::testing::Values(
        // Twelve 6 MB random files and twelve text files, as a user's archive would be.
        ChangedCase{"Gzip6Half", "gzip -6 -c {in} > {out}", ".gz", 0.5, 12, 6000000},
        ChangedCase{"Gzip6NinetyPercent", "gzip -6 -c {in} > {out}", ".gz", 0.9},
        ChangedCase{"Gzip6NearTheEnd", "gzip -6 -c {in} > {out}", ".gz", 0.99},
        ChangedCase{"ThreeGzipMembersHalf",
                    "split -n 3 -d {in} {in}.p && for p in {in}.p0*; do gzip -6 -c $p; done > {out}", ".gz", 0.5},
        ChangedCase{"ThreeGzipMembersNinetyPercent",
                    "split -n 3 -d {in} {in}.p && for p in {in}.p0*; do gzip -6 -c $p; done > {out}", ".gz", 0.9},
        ChangedCase{"PigzHalf", "pigz -6 -c {in} > {out}", ".gz", 0.5},
        ChangedCase{"PigzNearTheEnd", "pigz -6 -c {in} > {out}", ".gz", 0.99},
        ChangedCase{"Bzip2Half", "bzip2 -c {in} > {out}", ".bz2", 0.5, 4, 1 << 20},
        ChangedCase{"XzBlocksHalf", "xz -1 --block-size=1MiB -c {in} > {out}", ".xz", 0.5, 4, 1 << 20},
        ChangedCase{"ZstdFramesHalf",
                    "split -n 3 -d {in} {in}.p && for p in {in}.p0*; do zstd -q --check -c $p; done > {out}", ".zst",
                    0.5}),
    [](const ::testing::TestParamInfo<ChangedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel
