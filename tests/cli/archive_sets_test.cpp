/*
 * Checks how command-line archive arguments are reduced to one per set, how an archive's kind is
 * told from its name and content, and when an interrupted extraction's journal counts as present.
 * The fixture makes a temporary folder the process's current one, so bare names in the calls and
 * in the shell commands mean the same files. Expected values are written as the user would type
 * them, because the grouping hands back the arguments' own spelling, not resolved paths.
 */
#include "cli/archive_sets.h"

#include "core/session/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/journal_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;
using vantrel::testing::TempDir;
using vantrel::testing::write_file;

// Relative arguments resolve against the current folder, so each test runs
// inside its own temporary folder.
class ArchiveSetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the move, since the current folder belongs to the whole process and would
        // carry over into later tests.
        previous = fs::current_path();
        fs::current_path(dir.path());
    }
    // Runs before the fixture's members are destroyed, so the process has left the folder by the
    // time dir goes away.
    void TearDown() override { fs::current_path(previous); }

    TempDir dir;
    fs::path previous;
};

std::vector<fs::path> paths_of(const std::vector<std::string>& texts) { return {texts.begin(), texts.end()}; }

TEST_F(ArchiveSetsTest, KeepsTheFirstArgumentOfEachSet) {
    // The only file this test creates. The other groupings, such as game.part2.rar with
    // game.part1.rar, come from names that don't exist on disk.
    write_file(dir / "split.z01", "part");
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> expected;
    };
    // Order decides between volumes of a set, but not between an archive and its journal files:
    // game.zip wins even when game.zip.vantrel comes first. With no game.zip among the arguments,
    // the -tail and -folders names both stay.
    const Case cases[] = {
        {{"game.part1.rar", "game.part2.rar"}, {"game.part1.rar"}},
        {{"game.part2.rar", "game.part1.rar"}, {"game.part2.rar"}},
        {{"data.tar.003", "data.tar.001"}, {"data.tar.003"}},
        {{"game.zip", "game.zip.vantrel"}, {"game.zip"}},
        {{"game.zip.vantrel", "game.zip"}, {"game.zip"}},
        {{"game.zip.vantrel-tail", "game.zip.vantrel-folders", "game.zip"}, {"game.zip"}},
        {{"game.zip.vantrel-tail", "game.zip.vantrel-folders"}, {"game.zip.vantrel-tail", "game.zip.vantrel-folders"}},
        {{"game.zip.vantrel"}, {"game.zip.vantrel"}},
        {{"game.zip", "game.zip"}, {"game.zip"}},
        {{"game.zip", "./game.zip"}, {"game.zip"}},
        {{"game.zip", "sub/../game.zip", "sub//../game.zip"}, {"game.zip"}},
        {{"game.zip", fs::absolute("game.zip").string()}, {"game.zip"}},
        {{"game.zip", "GAME.ZIP"}, {"game.zip", "GAME.ZIP"}},
        // A .zip belongs to its .z01 part only where that part exists.
        {{"split.zip", "split.z01", "split.z03"}, {"split.zip"}},
        {{"alone.zip", "alone.z01"}, {"alone.zip", "alone.z01"}},
        {{"a.tar", "b.tar", "a.tar"}, {"a.tar", "b.tar"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        auto sets = distinct_archive_sets(paths_of(c.arguments));
        ASSERT_TRUE(sets) << c.arguments.front() << ": " << sets.error().full_text();
        // Path equality compares the text's elements and never looks at the disk, so returning
        // ./game.zip or the absolute form where game.zip came first would fail here.
        EXPECT_EQ(*sets, paths_of(c.expected)) << ::testing::PrintToString(c.arguments);
    }
}

TEST_F(ArchiveSetsTest, InvalidTextNeverNamesAJournalFile) {
    // The byte 0xff never occurs in valid UTF-8. With game.zip the .vantrel argument is dropped;
    // here both are kept.
    const std::string invalid = "bad\xff.zip";
    auto sets = distinct_archive_sets(paths_of({invalid, invalid + ".vantrel"}));
    ASSERT_TRUE(sets) << sets.error().full_text();
    EXPECT_EQ(*sets, paths_of({invalid, invalid + ".vantrel"}));
}

TEST_F(ArchiveSetsTest, AnArgumentThatCannotBeResolvedFailsTheCall) {
    // Taking the suffix off .vantrel leaves an empty name. The valid game.zip ahead of it doesn't
    // rescue the call: no partial list is returned.
    for (const std::string& argument : {std::string(), std::string(".vantrel")}) {
        auto sets = distinct_archive_sets(paths_of({"game.zip", argument}));
        ASSERT_FALSE(sets) << argument;
        EXPECT_NE(sets.error().full_text().find("resolving"), std::string::npos) << sets.error().full_text();
    }
}

TEST_F(ArchiveSetsTest, KindNeedsBothTheNameAndTheContent) {
    using vantrel::testing::run_command;
    fs::create_directory(dir / "src");
    write_file(dir / "src/file.txt", "hello");
    ASSERT_EQ(run_command("tar -C src -cf plain.tar file.txt"), 0);
    // The same gzip bytes under three names: the upper-case ending still gives tar.gz, while the
    // .zip name contradicts the content and gives no kind.
    ASSERT_EQ(run_command("tar -C src -czf data.tgz file.txt && cp data.tgz photo.TAR.GZ && cp data.tgz mislabelled.zip"), 0);
    ASSERT_EQ(run_command("tar -C src -cJf data.txz file.txt && tar -C src -cf - file.txt | zstd -q -o data.tzst"), 0);
    ASSERT_EQ(run_command("tar -C src -cjf data.tbz file.txt"), 0);
    ASSERT_EQ(run_command("cd src && zip -q ../real.zip file.txt && 7z a -bd -bso0 ../.7z file.txt"), 0);
    write_file(dir / "notes.zip", "just some notes, not an archive");
    write_file(dir / "data.bin", "");
    // The reverse mismatch to notes.zip: real tar content under an ending that isn't recognised.
    ASSERT_EQ(run_command("cp plain.tar plain.tar.unknown"), 0);

    struct Case {
        std::string name;
        std::optional<std::string_view> kind;
    };
    // A missing file and a folder, with or without the trailing slash, give an empty result like
    // any mismatch.
    const Case cases[] = {
        {"plain.tar", "tar"},
        {"data.tgz", "tar.gz"},
        {"photo.TAR.GZ", "tar.gz"},
        {"data.txz", "tar.xz"},
        {"data.tzst", "tar.zst"},
        {"data.tbz", "tar.bz2"},
        {"real.zip", "zip"},
        {".7z", "7z"},
        {"notes.zip", std::nullopt},
        {"mislabelled.zip", std::nullopt},
        {"plain.tar.unknown", std::nullopt},
        {"data.bin", std::nullopt},
        {"missing.tar", std::nullopt},
        {"src", std::nullopt},
        {"src/", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(archive_kind_from_name(c.name), c.kind) << c.name;
}

TEST_F(ArchiveSetsTest, JournalExistsWhileAnExtractionIsInterrupted) {
    const fs::path archive = vantrel::testing::make_tar(dir / "game.tar", {{"a.txt", "alpha"}});
    auto resolved = resolve_journal_paths(archive);
    ASSERT_TRUE(resolved);
    // Refers into resolved, which has to outlive it.
    const JournalPaths& paths = resolved->second;
    EXPECT_FALSE(journal_exists(paths));

    vantrel::testing::start_journal(archive, dir / "game");
    EXPECT_TRUE(journal_exists(paths));

    // Removing a file that isn't there is no error for fs::remove, so the loop needn't know which
    // of the three were written.
    for (const fs::path& file : {paths.journal, paths.tail, paths.folders}) fs::remove(file);
    EXPECT_FALSE(journal_exists(paths));
}

TEST(ReplacedFolderPath, JoinsTheDestination) {
    EXPECT_EQ(replaced_folder_path("/data/out"), fs::path("/data/out/.vantrel-replaced"));
}

}  // namespace
}  // namespace vantrel::cli
