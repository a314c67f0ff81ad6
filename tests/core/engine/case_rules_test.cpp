#include "core/engine/case_rules.h"

#include "platform/fault.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

TEST(FoldNameCase, NamePairs) {
    struct Case {
        const char* a;
        const char* b;
        bool collide;
    };
    const Case cases[] = {
        {"Readme.txt", "README.TXT", true},
        {"readme.txt", "readme.txt", true},
        {"readme.txt", "readme.txz", false},
        {"a", "", false},
        // German sharp s takes its full upper-case mapping SS.
        {"Straße.txt", "STRASSE.TXT", true},
        {"straße", "strasse", true},
        {"straße", "strase", false},
        // Root locale: dotless i folds with I; dotted capital I keeps its dot.
        {"\u0131", "i", true},
        {"\u0131", "I", true},
        {"\u0130", "i\u0307", true},
        {"\u0130", "I\u0307", true},
        {"\u0130", "i", false},
        {"\u0130", "I", false},
        // Greek sigma in every form, final or not.
        {"ΟΔΟΣ", "οδος", true},
        {"οδοσ", "οδος", true},
        {"ΟΔΟΣ", "ΟΔΟ", false},
        // Composed and decomposed forms.
        {"caf\u00e9", "cafe\u0301", true},
        {"CAF\u00c9", "cafe\u0301", true},
        {"caf\u00e9", "cafe", false},
        {"\ud55c", "\u1112\u1161\u11ab", true},  // Hangul syllable and its jamo
        {"\u212a", "k", true},                   // Kelvin sign
        {"a\u0323\u0307", "a\u0307\u0323", true},  // combining marks in canonical order
        // Components fold inside whole paths.
        {"Docs/Readme", "docs/README", true},
        {"Docs/Readme", "docs-README", false},
        // Bytes that are not UTF-8 stay themselves; the text around them folds.
        {"a\xff", "A\xfe", false},
        {"a\xff" "B", "A\xff" "b", true},
        {"\u00c4\xff/\u00c9", "\u00e4\xff/e\u0301", true},
        {"x\xe2\x82", "X\xe2\x82", true},  // a cut sequence
        {"x\xe2\x82", "x\xe2\x83", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fold_name_case(c.a) == fold_name_case(c.b), c.collide) << c.a << " / " << c.b;
    }
    EXPECT_EQ(fold_name_case("Straße.TXT"), "strasse.txt");
    EXPECT_EQ(fold_name_case("\u0130"), "i\u0307");
}

TEST(SamePathIgnoringCase, LowerCasesWithoutNormalizing) {
    EXPECT_TRUE(same_path_ignoring_case("C:\\Data\\ΟΔΟΣ", "c:\\data\\οδος"));
    EXPECT_TRUE(same_path_ignoring_case("/srv/Disk.ZIP", "/srv/disk.zip"));
    EXPECT_FALSE(same_path_ignoring_case("/srv/caf\u00e9", "/srv/cafe\u0301"));
    // Only a final capital sigma lower-cases to the final form.
    EXPECT_FALSE(same_path_ignoring_case("ΟΔΟΣ", "οδοσ"));
    EXPECT_FALSE(same_path_ignoring_case("straße", "strasse"));
}

TEST(FoldedAncestorWalk, PathsThenAncestorsInnermostFirst) {
    const std::vector<fs::path> paths = {"a/B/c.txt", "X"};
    FoldedAncestorWalk walk(paths);
    std::vector<std::pair<std::string, std::string>> seen;
    while (auto item = walk.next_folded_ancestor()) seen.emplace_back(item->key, item->path.string());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a/b/c.txt", "a/B/c.txt"}, {"a/b", "a/B"}, {"a", "a"}, {"x", "X"}};
    EXPECT_EQ(seen, expected);
}

TEST(RecordCaseCollision, KeepsFirstPairPerPartingFolder) {
    CaseState state;
    record_case_collision(state, "docs/Readme.txt", "docs/README.TXT");
    record_case_collision(state, "docs/readme.txt", "docs/README.txt");
    record_case_collision(state, "README", "readme");
    record_case_collision(state, "Docs/x", "docs/x");
    ASSERT_EQ(state.collisions.size(), 2u);
    EXPECT_EQ(state.collisions.at("docs"), PathPair("docs/Readme.txt", "docs/README.TXT"));
    EXPECT_EQ(state.collisions.at(""), PathPair("README", "readme"));
    EXPECT_FALSE(state.beyond_ascii_pair);

    record_case_collision(state, "Straße", "STRASSE");
    record_case_collision(state, "caf\u00e9", "cafe\u0301");
    ASSERT_TRUE(state.beyond_ascii_pair);
    EXPECT_EQ(*state.beyond_ascii_pair, PathPair("Straße", "STRASSE"));
}

TEST(RecordCaseCollision, FolderKeysOrderByComponents) {
    CaseState state;
    record_case_collision(state, "a.b/X", "a.b/x");
    record_case_collision(state, "a/b/X", "a/b/x");
    // "a/b" sorts before "a.b" by components, though '/' sorts after '.' as a byte.
    EXPECT_EQ(state.collisions.begin()->first, fs::path("a/b"));
}

// The destination folds case: every probe of the test finds it so.
class CaseRulesCheck : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 16; ++i) platform::arm_fault("case_probe", EEXIST);
    }
    void TearDown() override { platform::disarm_faults(); }

    testing::TempDir dir;
    fs::path dest = dir / "out";
};

// The temporary folder keeps such names apart, as Linux file systems do: the
// pairs pass, and only a folder that folds case is refused.
TEST(CaseRulesOnLinux, FoldersThatKeepNamesApartPassAndOnlyFoldingOnesAreRefused) {
    testing::TempDir dir;
    const fs::path dest = dir / "out";
    fs::create_directories(dest / "docs");
    CaseState state;
    record_case_collision(state, "docs/Readme.txt", "docs/README.TXT");
    record_case_collision(state, "new/A", "new/a");
    EXPECT_TRUE(check_case_rules(state, dest).ok());
    const std::vector<fs::path> folders = {"docs", "new"};
    EXPECT_TRUE(check_case_collisions(dest, folders).ok());
    EXPECT_TRUE(keeps_case_apart(dest / "missing/deeper"));
    // The probe leaves nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1);

    // Only the second folder's probe folds: its pair is the one refused.
    platform::ScopedFault folds("case_probe", EEXIST, 2);
    Status st = check_case_rules(state, dest);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().full_text().rfind("'new/A' and 'new/a' differ only in case, and " + dest.string(), 0), 0u)
        << st.error().full_text();
}

TEST_F(CaseRulesCheck, PairNamesEntriesAndNearestExistingFolder) {
    CaseState state;
    record_case_collision(state, "docs/Readme.txt", "docs/README.TXT");
    const std::string tail = " is not known to keep such names apart; extraction refused. Extract to a "
                             "folder on a case-sensitive filesystem, or with another program";

    Status missing = check_case_rules(state, dest);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().full_text(),
              "'docs/Readme.txt' and 'docs/README.TXT' differ only in case, and " +
                  dir.path().string() + tail);

    fs::create_directories(dest / "docs");
    Status present = check_case_rules(state, dest);
    ASSERT_FALSE(present.ok());
    EXPECT_EQ(present.error().full_text(),
              "'docs/Readme.txt' and 'docs/README.TXT' differ only in case, and " +
                  (dest / "docs").string() + tail);
}

TEST_F(CaseRulesCheck, RootPairNamesDestinationAndNoVariableRelaxesIt) {
    fs::create_directories(dest);
    CaseState state;
    record_case_collision(state, "README", "readme");
    ::setenv("VANTREL_IGNORE_CASE_AT", dest.c_str(), 1);
    Status st = check_case_rules(state, dest);
    ::unsetenv("VANTREL_IGNORE_CASE_AT");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().full_text(),
              "'README' and 'readme' differ only in case, and " + dest.string() +
                  " is not known to keep such names apart; extraction refused. Extract to a "
                  "folder on a case-sensitive filesystem, or with another program");
    EXPECT_TRUE(check_case_rules(CaseState{}, dest).ok());
}

TEST_F(CaseRulesCheck, MoreThanThousandFoldersGivesTheCount) {
    fs::create_directories(dest);
    CaseState state;
    for (int i = 0; i < 1000; ++i) {
        std::string folder = "d" + std::to_string(i);
        record_case_collision(state, folder + "/A", folder + "/a");
    }
    Status thousand = check_case_rules(state, dest);
    ASSERT_FALSE(thousand.ok());
    EXPECT_EQ(thousand.error().full_text().rfind("'d0/A' and 'd0/a' differ only in case", 0), 0u)
        << thousand.error().full_text();

    record_case_collision(state, "e/A", "e/a");
    Status over = check_case_rules(state, dest);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().full_text(),
              "this archive has names that differ only in case in 1001 folders, more than "
              "Vantrel can keep track of; extraction refused. Extract this archive with another "
              "program");
}

TEST_F(CaseRulesCheck, JournalFoldersAreRefused) {
    fs::create_directories(dest / "sub");
    EXPECT_TRUE(check_case_collisions(dest, {}).ok());

    const std::vector<fs::path> folders = {"sub/deeper", "other"};
    Status st = check_case_collisions(dest, folders);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().full_text(),
              "this extraction has names that differ only in case, and " + (dest / "sub").string() +
                  " is not known to keep such names apart, so going on here could lose files. "
                  "Move the output folder back to a case-sensitive filesystem and run the command "
                  "again");

    // A rebuilt plan's recorded folders come first.
    CaseState state;
    state.case_folders = {""};
    record_case_collision(state, "A", "a");
    Status rules = check_case_rules(state, dest);
    ASSERT_FALSE(rules.ok());
    EXPECT_EQ(rules.error().full_text().rfind("this extraction has names", 0), 0u);
}

TEST(NearestExistingPath, WalksUpToWhatExists) {
    testing::TempDir dir;
    EXPECT_EQ(nearest_existing_path(dir / "a/b/c"), dir.path());
    EXPECT_EQ(nearest_existing_path(dir.path()), dir.path());
    EXPECT_EQ(nearest_existing_path(""), fs::path("."));
    EXPECT_EQ(nearest_existing_path("no-such-folder-here"), fs::current_path());
}

}  // namespace
}  // namespace vantrel
