/*
 * Builds small archives with the system's own packing tools and checks what load_archive_listing
 * reports about them. The fixture lays out a source folder in a temporary directory, pack turns it
 * into an archive, and list loads that archive while recording each password question. Tests that
 * need an extraction already begun first run the window's job worker on the archive, which leaves
 * a journal beside it for the next load to find. Expected totals rest on the fixture's two files,
 * 5000 and 5 bytes, so changing either means changing every 5005.
 */
#include "gui/main_window/archive_listing.h"

#include "gui/jobs/job_worker.h"
#include "platform/fault.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::gui::main_window {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::TempDir;
using testing::write_file;

// Flattens the visible rows into one comparable string, a line per row as depth, colon and full
// path, for example "1:game/data". Row order counts, but folders and files look alike here, so
// kinds and sizes need checks of their own.
std::string rows(const ArchiveTree& tree) {
    std::string text;
    for (const VisibleRow& row : tree.visible_rows)
        text += std::to_string(row.depth) + ":" + join_path_components(tree, row.node) + "\n";
    return text;
}

// One password question as the listing put it: the archive's file name without its folder, and
// whether the answer before it was refused. The defaulted comparison lets a whole sequence of
// questions be checked at once.
struct Asked {
    std::string name;
    bool was_wrong;
    bool operator==(const Asked&) const = default;
};

class ArchiveListingTest : public ::testing::Test {
protected:
    // Points the state directory into temp, so that state kept under XDG_STATE_HOME goes away with
    // the test's other files.
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", (temp / "state").c_str(), 1);
        fs::create_directories(temp / "src" / "game" / "data");
        write_file(temp / "src" / "game" / "data" / "level.bin", std::string(5000, 'x'));
        write_file(temp / "src" / "game" / "readme.txt", "hello");
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // The game folder packed by `command`, run in the source folder; the archive lands in temp.
    fs::path pack(const std::string& command, const std::string& archive) {
        // The command's output is discarded, so the exit status is the only sign of failure, and
        // the message names the command. This has to be EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(run_command("cd '" + (temp / "src").string() + "' && " + command + " >/dev/null 2>&1"), 0)
            << command;
        return temp / archive;
    }

    // Loads the archive and answers password questions from the given list in turn. With no
    // answers, the first question is cancelled, so tests of unencrypted archives can leave the
    // list out.
    Result<ArchiveListing> list(const fs::path& archive, std::vector<std::string> answers = {}) {
        asked.clear();
        return load_archive_listing(archive, std::nullopt, std::make_shared<ReadProgress>(),
                                    [&, answers](const std::string& name, bool was_wrong) -> std::optional<std::string> {
                                        asked.push_back({name, was_wrong});
                                        // The question is recorded before this check, so the count
                                        // already includes it: with two answers, questions one and
                                        // two use indexes 0 and 1, and a third finds 3 > 2 and is
                                        // cancelled.
                                        if (asked.size() > answers.size()) return std::nullopt;
                                        return answers[asked.size() - 1];
                                    });
    }

    // An extraction of `archive` into `destination` paused by the window's job worker.
    void pause_extraction(const fs::path& archive, const fs::path& destination, bool keep) {
        auto control = std::make_shared<jobs::JobControl>();
        jobs::ExtractJob job;
        job.archive = archive;
        job.destination = destination;
        job.keep_archive = keep;
        bool paused = false;
        jobs::run_window_session(job, control, [&](jobs::JobEvent event) {
            // Asking for the pause as soon as the job reports its start stops it before any
            // content is extracted, which is why the paused test can expect all 5005 bytes to
            // remain.
            if (std::holds_alternative<jobs::job_event::Started>(event)) control->pause = 1;
            if (std::holds_alternative<jobs::job_event::Paused>(event)) paused = true;
        }, {});
        // A failure here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(paused);
    }

    TempDir temp;
    std::vector<Asked> asked;
};

// The first three formats yield a plan and a format name. The ISO image takes the library route,
// which has neither, but reports a library total and fixes the keep choice. The tree, the 5005
// byte total and the destination must agree on both routes.
TEST_F(ArchiveListingTest, ReadsEachRouteIntoTheSameTree) {
    struct Case {
        std::string command, archive;
        std::optional<std::string> format;
        bool library;
        std::string destination;
    } cases[] = {
        {"zip -qr ../game.zip game", "game.zip", "zip", false, "game"},
        {"tar czf ../game.tar.gz game", "game.tar.gz", "tar.gz", false, "game"},
        {"7z a ../game.7z game", "game.7z", "7z", false, "game"},
        {"bsdtar -cf ../game.iso --format iso9660 game", "game.iso", std::nullopt, true, "game"},
    };
    for (const Case& c : cases) {
        const fs::path archive = pack(c.command, c.archive);
        auto listing = list(archive);
        ASSERT_TRUE(listing) << c.archive << ": " << listing.error().full_text();
        EXPECT_EQ(rows(listing->tree), "0:game\n1:game/data\n1:game/readme.txt\n") << c.archive;
        EXPECT_EQ(listing->extraction_state, ExtractionState::NotStarted);
        EXPECT_EQ(listing->info.format_name, c.format) << c.archive;
        EXPECT_EQ(listing->info.uncompressed_total, 5005u) << c.archive;
        EXPECT_EQ(listing->display_name, c.archive);
        EXPECT_EQ(listing->own_destination, temp / c.destination) << c.archive;
        EXPECT_EQ(listing->keep_fixed, c.library) << c.archive;
        EXPECT_EQ(listing->library_total.has_value(), c.library) << c.archive;
        EXPECT_EQ(listing->plan.has_value(), !c.library) << c.archive;
        if (!c.library) {
            EXPECT_EQ(listing->info.archive_size, fs::file_size(archive)) << c.archive;
            EXPECT_FALSE(listing->info.remaining);
        }
        EXPECT_TRUE(asked.empty());
        EXPECT_TRUE(fs::exists(archive));
    }
}

TEST_F(ArchiveListingTest, PlanEntriesComeInArchiveOrderWithTheirKindsAndTimes) {
    ASSERT_EQ(run_command("cd '" + (temp / "src").string() +
                          "' && ln -s readme.txt game/link && touch -d '1960-01-01 UTC' game/data/level.bin && "
                          "touch -d '2020-05-06 07:08:10 UTC' game/readme.txt"),
              0);
    // This order is deliberately not alphabetical: sorting would put game/data/level.bin first, so
    // a listing that sorts its entries fails the checks below.
    const std::string files = " game/readme.txt game/data/level.bin game/link";
    struct Case {
        std::string command, archive;
        std::optional<int64_t> readme_time;  // ZIP keeps local times, so only tar's is exact
        bool before_1970_kept;               // ZIP cannot store it and keeps 1980
    } cases[] = {
        // One part per ZIP entry, kept last first: the listing must turn them round.
        {"zip -qry ../order.zip" + files, "order.zip", std::nullopt, true},
        {"tar --format=pax -cf ../order.tar" + files, "order.tar", 1588748890, false},
    };
    for (const Case& c : cases) {
        auto listing = list(pack(c.command, c.archive));
        ASSERT_TRUE(listing) << listing.error().full_text();
        const std::vector<ListingEntry> entries = plan_listing_entries(*listing->plan);
        // Must stop the test on a mismatch, since the checks below index three entries.
        ASSERT_EQ(entries.size(), 3u) << c.archive;
        EXPECT_EQ(entries[0].path, "game/readme.txt") << c.archive;
        EXPECT_EQ(entries[0].kind, ListingKind::File);
        if (c.readme_time) {
            EXPECT_EQ(entries[0].modified, c.readme_time);
        }
        EXPECT_EQ(entries[1].path, "game/data/level.bin") << c.archive;
        // The 1960 date lies before the Unix epoch; from tar the entry must carry no time at all,
        // while from ZIP some time is present.
        EXPECT_EQ(entries[1].modified.has_value(), c.before_1970_kept) << c.archive;
        EXPECT_EQ(entries[2].path, "game/link") << c.archive;
        EXPECT_EQ(entries[2].kind, ListingKind::Symlink) << c.archive;
    }
}

TEST_F(ArchiveListingTest, EncryptedIndexAsksUntilTheRightPassword) {
    const fs::path archive = pack("zip -qr -P right ../secret.zip game", "secret.zip");
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        std::vector<Asked> asked;
        bool opens;
    } cases[] = {
        {"wrong, then right", {"wrong", "right"}, {{"secret.zip", false}, {"secret.zip", true}}, true},
        {"cancelled", {}, {{"secret.zip", false}}, false},
    };
    for (const Case& c : cases) {
        auto listing = list(archive, c.answers);
        // Compares the whole sequence, so a surplus question fails too. The second question must
        // be flagged as following a wrong answer, the first must not.
        EXPECT_EQ(asked, c.asked) << c.what;
        ASSERT_EQ(listing.ok(), c.opens) << c.what;
        if (listing) {
            EXPECT_EQ(listing->password, "right");
            EXPECT_EQ(rows(listing->tree), "0:game\n1:game/data\n1:game/readme.txt\n");
        } else {
            EXPECT_TRUE(listing.error().chain_has(ErrorKind::PasswordNeeded) ||
                        listing.error().chain_has(ErrorKind::WrongPassword))
                << listing.error().full_text();
        }
    }
    // A carried password opens it without a question.
    auto carried = load_archive_listing(archive, "right", nullptr, {});
    // Neither a progress object nor a question callback was passed, so loading must manage without
    // both when the password fits.
    ASSERT_TRUE(carried) << carried.error().full_text();
    EXPECT_EQ(carried->password, "right");
}

TEST_F(ArchiveListingTest, PausedExtractionOpensWithTheJournalsDestination) {
    for (const bool keep : {false, true}) {
        // Removing the old archive first makes each round start from a newly created file instead
        // of the one the previous round worked on.
        const fs::path archive = pack("rm -f ../game.tar.gz && tar czf ../game.tar.gz game", "game.tar.gz");
        const fs::path elsewhere = temp / (keep ? "kept" : "elsewhere");
        pause_extraction(archive, elsewhere, keep);
        auto listing = list(archive);
        ASSERT_TRUE(listing) << listing.error().full_text();
        EXPECT_EQ(listing->extraction_state, ExtractionState::Partial);
        // The job's folder differs from the default "game", so this passes only if the destination
        // was read back from the journal.
        EXPECT_EQ(listing->own_destination, elsewhere);
        EXPECT_EQ(listing->keep_fixed, keep);
        EXPECT_FALSE(listing->journal_selection);
        // Nothing was released, so restore's own check accepts the journal and Restore stays offered.
        EXPECT_FALSE(listing->restore_refused);
        EXPECT_EQ(listing->info.remaining, 5005u);
        EXPECT_EQ(listing->info.uncompressed_total, 5005u);
        EXPECT_EQ(listing->info.format_name, "tar.gz");
        EXPECT_EQ(rows(listing->tree), "0:game\n1:game/data\n1:game/readme.txt\n");
        // Without this, the second round would begin with the journal of the first.
        fs::remove(temp / "game.tar.gz.vantrel");
    }
}

TEST_F(ArchiveListingTest, FinishedJournalOpensEmptyWithItsTotal) {
    const fs::path archive = pack("zip -qr ../game.zip game", "game.zip");
    {
        // Deleting the emptied volume at the end fails, so only the finishing steps remain.
        platform::ScopedFault fault("ftruncate", EIO);
        auto control = std::make_shared<jobs::JobControl>();
        jobs::ExtractJob job;
        job.archive = archive;
        jobs::run_window_session(job, control, [](jobs::JobEvent) {}, {});
    }
    ASSERT_TRUE(fs::exists(temp / "game.zip.vantrel"));
    auto listing = list(archive);
    ASSERT_TRUE(listing) << listing.error().full_text();
    EXPECT_EQ(listing->extraction_state, ExtractionState::AllExtracted);
    EXPECT_TRUE(listing->tree.visible_rows.empty());
    EXPECT_FALSE(listing->plan);
    EXPECT_FALSE(listing->info.format_name);
    // With no plan and an empty tree, the total cannot come from entries, yet it must still be
    // reported.
    EXPECT_EQ(listing->info.uncompressed_total, 5005u);
    EXPECT_EQ(listing->own_destination, temp / "game");
}

TEST_F(ArchiveListingTest, RefusesWhatIsNoRegularFileWithoutReadingIt) {
    // Opening a pipe for reading blocks until a writer appears, and there is none here, so a
    // listing that opened the path before checking its type would hang the test.
    ASSERT_EQ(::mkfifo((temp / "pipe.zip").c_str(), 0600), 0);
    fs::create_directories(temp / "folder.zip");
    fs::create_symlink(temp / "pipe.zip", temp / "link.zip");
    struct Case {
        fs::path path;
        std::string sentence;
    } cases[] = {
        {temp / "pipe.zip", (temp / "pipe.zip").string() + " is a named pipe, not an archive file"},
        {temp / "link.zip", (temp / "link.zip").string() + " is a named pipe, not an archive file"},
        {temp / "folder.zip", (temp / "folder.zip").string() + " is a folder, not an archive file"},
        {"/dev/null", "/dev/null is a device, not an archive file"},
    };
    for (const Case& c : cases) {
        auto listing = list(c.path);
        ASSERT_FALSE(listing) << c.path;
        // The whole sentence is compared. For link.zip it names the link's own path but the kind
        // of its target.
        EXPECT_EQ(listing.error().full_text(), c.sentence);
    }
    // A link to a real archive is followed.
    const fs::path archive = pack("zip -qr ../game.zip game", "game.zip");
    fs::create_symlink(archive, temp / "to-game.zip");
    EXPECT_TRUE(list(temp / "to-game.zip"));
}

}  // namespace
}  // namespace vantrel::gui::main_window
