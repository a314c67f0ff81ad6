/*
 * Checks how the window's extraction inputs become jobs, and when the window may start one. Each
 * builder returns a WindowJob with two halves that must agree: the request, which says what to do,
 * and the view, which says what is shown meanwhile. The view's phase and flags then feed the
 * checks for a running job and for a removed archive. The last tests cover the guards on
 * extracting a selection and the choice of a default destination, which looks at real folders in a
 * temporary directory.
 */
#include "gui/main_window/main_window_jobs.h"

#include "gui/main_window/extraction_destination.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vantrel::gui::main_window {
namespace {

namespace fs = std::filesystem;

// The fixed values are easy to tell apart, such as 1234 for the reserve and "pw" for the password,
// so a field dropped or mixed up on its way into a request shows. Only the session, the keep
// choice and the journal's selection flag vary between tests.
ExtractionInputs inputs_for(ExtractionState session, bool keep, bool journal_selection = false) {
    return ExtractionInputs{
        .archive = "/a/x.zip",
        .archive_name = "x.zip",
        .destination = "/a/x",
        .session = session,
        .journal_has_selection = journal_selection,
        .password = "pw",
        .reserve = 1234,
        .verify_first = true,
        .keep_archive = keep,
        .existing_files = jobs::ExistingFiles::Skip,
    };
}

// Only a fresh extraction sends the destination from the inputs. Partial and AllExtracted inputs
// hold "/a/x" as well, yet their requests must carry no destination, or a resumed extraction could
// part from the folder its journal recorded.
TEST(ExtractAllJob, RequestAndViewForEachRecord) {
    struct Case {
        const char* name;
        ExtractionInputs inputs;
        std::optional<fs::path> destination;
        // keep is compared with the request, kept and selected_only with the view.
        bool keep, kept, selected_only;
    };
    ExtractionInputs no_destination = inputs_for(ExtractionState::NotStarted, false);
    no_destination.destination.clear();
    const Case cases[] = {
        {"fresh", inputs_for(ExtractionState::NotStarted, false), fs::path("/a/x"), false, false, false},
        {"fresh kept", inputs_for(ExtractionState::NotStarted, true), fs::path("/a/x"), true, true, false},
        {"partial: the journal's destination", inputs_for(ExtractionState::Partial, false), std::nullopt, false, false,
         false},
        {"partial selective", inputs_for(ExtractionState::Partial, true, true), std::nullopt, true, true, true},
        {"finish", inputs_for(ExtractionState::AllExtracted, false), std::nullopt, false, false, false},
        // An empty path would be the working folder.
        {"empty destination", no_destination, std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        const WindowJob job = extract_all_job(c.inputs);
        // std::get throws if the job holds another kind of request, so a wrong kind fails the test
        // here.
        const auto& request = std::get<jobs::ExtractJob>(job.request);
        EXPECT_EQ(request.archive, fs::path("/a/x.zip")) << c.name;
        EXPECT_EQ(request.destination, c.destination) << c.name;
        EXPECT_EQ(request.keep_archive, c.keep) << c.name;
        // Even the partial selective case sends no list of names; only its view tells that a
        // selection is being extracted.
        EXPECT_EQ(request.selected, std::nullopt) << c.name;
        EXPECT_EQ(request.password, "pw") << c.name;
        EXPECT_EQ(request.keep_free, 1234u) << c.name;
        EXPECT_TRUE(request.verify_first) << c.name;
        EXPECT_FALSE(request.extract_here) << c.name;
        EXPECT_EQ(request.existing_files, jobs::ExistingFiles::Skip) << c.name;
        EXPECT_EQ(job.view.archive_kept, c.kept) << c.name;
        EXPECT_EQ(job.view.selected_only, c.selected_only) << c.name;
        // 1 is the lowest phase that job_active counts as running, so a job reads as active from
        // the moment it is built.
        EXPECT_EQ(job.view.status.phase, 1u) << c.name;
    }
}

// The inputs ask for the archive not to be kept and name "/a/x". Both are overruled: a selection
// leaves other entries in the archive, so it is kept, and the chosen folder replaces the
// destination.
TEST(ExtractSelectedJob, KeepsTheArchiveAndGoesToTheChosenFolder) {
    const WindowJob job = extract_selected_job(inputs_for(ExtractionState::NotStarted, false), {"d", "f"}, "/chosen");
    const auto& request = std::get<jobs::ExtractJob>(job.request);
    EXPECT_EQ(request.destination, fs::path("/chosen"));
    EXPECT_EQ(request.selected, (std::vector<std::string>{"d", "f"}));
    EXPECT_TRUE(request.keep_archive);
    EXPECT_EQ(job.view.destination, fs::path("/chosen"));
    EXPECT_TRUE(job.view.archive_kept);
    EXPECT_TRUE(job.view.selected_only);
}

// Only a whole extraction that let the archive go removes it.
TEST(ArchiveRemoved, OnlyAFinishedExtractionThatDidNotKeepIt) {
    // Builds a finished view from the flags that matter. The first check below is the only
    // combination that counts as removed.
    const auto finished = [](bool has_folder, bool kept, bool test, bool restore) {
        jobs::JobView view;
        view.status.phase = static_cast<uint8_t>(jobs::JobPhase::Finished);
        view.status.has_folder = has_folder;
        view.archive_kept = kept;
        view.is_test = test;
        view.is_restore = restore;
        return view;
    };
    EXPECT_TRUE(archive_removed(finished(true, false, false, false)));
    EXPECT_FALSE(archive_removed(finished(true, true, false, false))) << "kept";
    EXPECT_FALSE(archive_removed(finished(false, false, true, false))) << "a test";
    EXPECT_FALSE(archive_removed(finished(false, false, false, true))) << "a restore";
    // Differs from the removed case in the phase alone, so the flags without a finished job are
    // not enough.
    jobs::JobView paused = finished(true, false, false, false);
    paused.status.phase = static_cast<uint8_t>(jobs::JobPhase::Paused);
    EXPECT_FALSE(archive_removed(paused)) << "paused";
}

TEST(WindowJobs, TestAndRestoreRequests) {
    const WindowJob test = test_job(inputs_for(ExtractionState::NotStarted, false));
    EXPECT_EQ(std::get<jobs::TestJob>(test.request).password, "pw");
    EXPECT_TRUE(test.view.is_test);
    const WindowJob restore = restore_job(inputs_for(ExtractionState::Partial, false));
    EXPECT_EQ(std::get<jobs::RestoreJob>(restore.request).archive, fs::path("/a/x.zip"));
    EXPECT_TRUE(restore.view.is_restore);
}

// Phases 1 to 4 count as active. The loop also tries 0 and 5 to 8, so a shift at either end of the
// range shows, and no job at all counts as inactive.
TEST(JobActive, PreparingToPausingOnly) {
    EXPECT_FALSE(job_active(std::nullopt));
    for (uint8_t phase = 0; phase <= 8; ++phase) {
        jobs::JobView view;
        view.status.phase = phase;
        // The cast makes a failure print the phase as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(job_active(view), phase >= 1 && phase <= 4) << int(phase);
    }
}

TEST(SelectionGuards, RefusedWhileAJobRunsOnAnotherRecordOrArchive) {
    struct Case {
        bool active;
        ExtractionState session;
        std::optional<fs::path> open;
        bool allowed;
    };
    // The first two rows are allowed, and each later one changes a single condition from the
    // first. "/a//x.zip" passes because fs::path compares element by element, so a doubled slash
    // makes no difference.
    const Case cases[] = {
        {false, ExtractionState::NotStarted, fs::path("/a/x.zip"), true},
        {false, ExtractionState::NotStarted, fs::path("/a//x.zip"), true},
        {true, ExtractionState::NotStarted, fs::path("/a/x.zip"), false},
        {false, ExtractionState::Partial, fs::path("/a/x.zip"), false},
        {false, ExtractionState::NotStarted, fs::path("/a/y.zip"), false},
        {false, ExtractionState::NotStarted, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(may_start_selection(c.active, c.session, c.open, "/a/x.zip"), c.allowed)
            << c.active << int(c.session) << (c.open ? c.open->string() : "none");
    // Allowed only with no active job, a session not yet started and a true last argument; each of
    // the next three lines turns one of these round.
    EXPECT_TRUE(may_choose_selection_folder(false, ExtractionState::NotStarted, true));
    EXPECT_FALSE(may_choose_selection_folder(false, ExtractionState::NotStarted, false));
    EXPECT_FALSE(may_choose_selection_folder(true, ExtractionState::NotStarted, true));
    EXPECT_FALSE(may_choose_selection_folder(false, ExtractionState::Partial, true));
}

TEST(DefaultDestination, TheSettingsFolderWhileItExistsAndNothingElseDecides) {
    testing::TempDir dir;
    // Only "target" is made and "gone" never is, since the settings' folder counts only while it
    // exists. The folder next to the archive needs no such check: dir / "a" is not made either,
    // and is still the expected answer.
    fs::create_directory(dir / "target");
    Settings folder_mode;
    folder_mode.destination = DestinationMode::Folder;
    folder_mode.destination_folder = dir / "target";
    Settings missing_folder = folder_mode;
    missing_folder.destination_folder = dir / "gone";
    // The last part, "x", is the folder named after the archive. Folder mode moves that name under
    // the settings' folder, giving target/x, and a single top folder drops it, giving a or target.
    const fs::path base = dir / "a" / "x";
    const DestinationState open{.archive_open = true};
    const DestinationState one_top{.archive_open = true, .single_top_folder = true};
    struct Case {
        const char* name;
        DestinationState state;
        Settings settings;
        std::optional<fs::path> destination;
    };
    // No value is expected where something else has settled the destination or no archive is open,
    // even when the settings name a folder that exists.
    const Case cases[] = {
        {"next to the archive", open, Settings{}, base},
        {"the settings' folder", open, folder_mode, dir / "target" / "x"},
        {"a missing folder falls back", open, missing_folder, base},
        {"picked with Browse…", {.picked = true, .archive_open = true}, folder_mode, std::nullopt},
        {"the journal decides", {.session = ExtractionState::Partial, .archive_open = true}, folder_mode, std::nullopt},
        {"no archive", {}, folder_mode, std::nullopt},
        {"a job is shown", {.archive_open = true, .job_shown = true}, folder_mode, std::nullopt},
        // An archive that brings its own top folder needs no folder named after it.
        {"one top folder: the archive's folder", one_top, Settings{}, dir / "a"},
        {"one top folder: the settings' folder itself", one_top, folder_mode, dir / "target"},
        {"one top folder, picked", {.picked = true, .archive_open = true, .single_top_folder = true}, Settings{},
         std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(default_destination(c.state, base, c.settings), c.destination) << c.name;
}

}  // namespace
}  // namespace vantrel::gui::main_window
