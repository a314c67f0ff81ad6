// The extract command's questions and texts: the [y/N] answers, the
// existing-files refusal, the nested pass's summary and written files.
#include "cli/console_input.h"
#include "cli/existing_files.h"
#include "cli/nested_pass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;

// Pins the exact wording and path handling behind the extract command's messages, so a changed
// word or plural fails here. The helpers are called directly on literal paths that the tests never
// create. Most return their result, but the nested summary prints to stdout, so each such call
// sits between starting a capture and reading it back.
TEST(YesNoAnswers, OnlyYAndLowerCaseYesConsent) {
    // Blanks, tabs and a carriage return around the answer are ignored. The single letter counts
    // in either case.
    for (const char* yes : {"y", "Y", "yes", "  y ", "\tyes\r"}) EXPECT_TRUE(is_consent(yes)) << yes;
    // An empty answer refuses, in line with the capital N in [y/N]. The full word must be lower
    // case and stand alone.
    for (const char* no : {"", "n", "Yes", "YES", "yes please", "ye", "no"}) EXPECT_FALSE(is_consent(no)) << no;
}

TEST(ExtractTexts, ExistingFilesWording) {
    // The count includes the named file, so 1 leaves no others to mention.
    EXPECT_EQ(describe_existing_files("/d", "a.txt", 1).full_text(),
              "/d/a.txt already exists. Use --replace to replace existing files, or choose another destination");
    // Two files give "1 other file" in the singular, but the verb turns plural: "exist".
    EXPECT_EQ(describe_existing_files("/d", "a.txt", 2).full_text(),
              "/d/a.txt and 1 other file already exist. Use --replace to replace existing files, or choose another "
              "destination");
    EXPECT_EQ(describe_existing_files("/d", "x/b", 4).full_text(),
              "/d/x/b and 3 other files already exist. Use --replace to replace existing files, or choose another "
              "destination");
}

TEST(ExtractTexts, NestedSummaryNamesEveryArchivesState) {
    const std::vector<fs::path> candidates = {"/o/a.zip", "/o/b.7z", "/o/c.tar"};
    ::testing::internal::CaptureStdout();
    // The index is zero-based: 1 prints as "2 of 3", entries before it read as extracted and those
    // after it as not started.
    print_nested_summary(candidates, 1, {130, true, std::nullopt});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nStopped at nested archive 2 of 3.\n"
              "  /o/a.zip  (extracted)\n"
              "  /o/b.7z  (paused, progress saved)\n"
              "  /o/c.tar  (not started)\n"
              "To continue, run `vantrel extract <archive>` on each one that is not extracted. An archive with saved "
              "progress resumes where it stopped.\n");
    ::testing::internal::CaptureStdout();
    // With false as the second value, the stopped archive is "not extracted" and no saved progress
    // is claimed.
    print_nested_summary(std::vector<fs::path>{"/o/a.zip"}, 0, {1, false, std::nullopt});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nStopped at nested archive 1 of 1.\n  /o/a.zip  (not extracted)\n"
              "To continue, run `vantrel extract <archive>` on each one that is not extracted. An archive with saved "
              "progress resumes where it stopped.\n");
    ::testing::internal::CaptureStdout();
    // A damage location changes "paused" to "damaged" and adds the closing advice to use restore,
    // because a rerun would stop at the same entry.
    print_nested_summary(candidates, 0, {1, true, DamagedAt{"d/e.txt"}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nStopped at nested archive 1 of 3.\n"
              "  /o/a.zip  (damaged, progress saved)\n"
              "  /o/b.7z  (not started)\n"
              "  /o/c.tar  (not started)\n"
              "To continue, run `vantrel extract <archive>` on each one that is not extracted. An archive with saved "
              "progress resumes where it stopped.\n"
              "/o/a.zip is damaged at 'd/e.txt', so running the same command again would stop there too. Progress is "
              "saved: `vantrel restore /o/a.zip` turns what is left of the archive back into a standard archive.\n");
}

TEST(ExtractTexts, WrittenFilesLeaveOutKeptOnesAndAreAbsolute) {
    const std::vector<fs::path> entries = {"a/x.zip", "b.txt", "./c/d.tar"};
    // "c//d.tar" must match the entry "./c/d.tar" although the spellings differ, which leaves only
    // a/x.zip as written.
    const std::vector<fs::path> kept = {"b.txt", "c//d.tar"};
    EXPECT_EQ(written_file_paths(entries, kept, "/dest/./out"), std::vector<fs::path>{"/dest/out/a/x.zip"});
    EXPECT_TRUE(same_path("/a//b/./c", "/a/b/c"));
    // Letter case still tells two paths apart.
    EXPECT_FALSE(same_path("/a/B", "/a/b"));
}

}  // namespace
}  // namespace vantrel::cli
