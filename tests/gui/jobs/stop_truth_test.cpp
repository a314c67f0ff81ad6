// Every way an extraction stops, across the formats, held to one true text
// and one status, in the console and in the windows alike: each case runs the
// engine on a small archive, then words the result as the console does (the
// line after the error or the pause, and the exit status) and as the windows
// do (the event the job worker posts, shown through the job view), and
// then follows the way forward the text gives (resume, restore, the ended
// job, the files to delete, an undamaged copy put back) to see that it works.
//
// Not every stop can arise in every format:
// - a compressed tar commits only at resume points, 256 MiB of output apart,
//   and at its end, so its stops after a commit are reached by running its
//   stream step with points a MiB apart;
// - a 7z keeps its files without data in one part, which shares a batch with
//   the next block, and has no resume points inside an entry; its sizes lie in
//   its CRC-checked header, so a wrong size is refused when it is planned;
// - planning decodes a compressed tar whole, so its damage is refused there
//   (as a test refuses it), and only a change after planning reaches the
//   extraction.
#include "cli/exit_status.h"
#include "cli/extract_one.h"
#include "cli/report_error.h"
#include "cli/restore_command.h"
#include "cli/stop_advice.h"
#include "core/engine/damage_way_out.h"
#include "core/engine/entry_resume.h"
#include "core/engine/restore.h"
#include "core/engine/tar_stream_extract.h"
#include "core/journal/journal_files.h"
#include "core/engine/child_runs.h"
#include "core/engine/in_place_runs.h"
#include "core/engine/child_runs.h"
#include "core/journal/file_bytes.h"
#include "cli/program_fixture.h"
#include "core/out_of_memory.h"
#include "gui/jobs/job_status_texts.h"
#include "gui/jobs/job_worker.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "support/changed_archive.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <utility>

namespace vantrel::gui::jobs {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t mib = 1 << 20;

// What each side says after one stop.
struct Said {
    std::string console;  // the line after the error or the pause
    int status = -1;
    std::string english;  // the windows' message
    std::string thai;
    bool can_retry = false;
    bool can_restore = false;
    std::string error;  // the error itself, in full
    std::optional<JobRemains> remains;  // what the settled damage says is left
};

Said said(const ExtractResult& result, const fs::path& archive, const JournalPaths& paths, bool kept = false) {
    Said out;
    JobView view = new_job_view(JobKind::ExtractOrRestore, archive.filename().string());
    apply_job_event(view, job_event::Started{archive.parent_path() / "out", kept});
    if (const ExtractPaused* paused = std::get_if<ExtractPaused>(&result.value)) {
        out.console = cli::paused_extraction_text(*paused);
        out.status = 130;
        apply_job_event(view, paused_event(*paused, restore_accepts(paths)));
    } else if (const EngineError* error = result.error()) {
        // As both programs do: settled once, then worded.
        std::optional<DamagedAt> damage = settle_damage_stop(*error, result.failed_at, paths, result.new_folders);
        if (damage) out.remains = damage->remains;
        out.console = cli::saved_progress_advice(*error, archive.filename(), result.failed_at, damage).value_or("");
        out.status = cli::stopped_extraction_status(*error, result.failed_at);
        out.error = error->full_text();
        apply_job_event(view, failed_event(*error, result.failed_at, std::move(damage), restore_accepts(paths)));
    } else {
        out.status = 0;
    }
    out.english = update_task_status(view, ui_english).message;
    out.thai = update_task_status(view, ui_thai).message;
    out.can_retry = view.status.can_retry;
    out.can_restore = view.status.can_restore;
    return out;
}

// The texts a case must give; a console or message text is a pattern where a
// size or a name depends on where the stop fell.
// The way forward a text advises, followed after the stop.
enum class Way : uint8_t {
    Resume,         // the same command resumes or starts again, and completes
    Restore,        // restore rebuilds the rest into an archive that lists afresh
    Ended,          // nothing is left of the job but the files the text counts
    DeleteToEnd,    // deleting the files the text names leaves nothing of the job
    UndamagedCopy,  // with an undamaged copy in its place, the same command resumes and completes
};

struct Truth {
    std::string console;
    int status;
    std::string english;
    bool can_retry;
    bool can_restore;
    Way way = Way::Resume;
};

void expect_said(const Said& s, const Truth& t, const std::string& what) {
    EXPECT_TRUE(std::regex_match(s.console, std::regex(t.console))) << what << "\nconsole: " << s.console;
    EXPECT_EQ(s.status, t.status) << what << "\n" << s.error;
    EXPECT_TRUE(std::regex_match(s.english, std::regex(t.english))) << what << "\nwindows: " << s.english;
    // The Thai line is the same sentence's pair, not the English one.
    EXPECT_FALSE(s.thai.empty()) << what;
    EXPECT_NE(s.thai, s.english) << what;
    EXPECT_EQ(s.can_retry, t.can_retry) << what;
    EXPECT_EQ(s.can_restore, t.can_restore) << what;
    // The advice of the test and planning paths never stands in an extraction's error.
    EXPECT_EQ(s.error.find("was not changed"), std::string::npos) << what << "\n" << s.error;
}

std::string escaped(std::string_view text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(std::string(text), special, R"(\$&)");
}

const std::string size = R"([0-9.]+ [KMG]?B)";

// Texts of the stops.
const Truth nothing_saved_paused{
    escaped("Extraction paused. Nothing is saved yet: the extraction will start again from the beginning, and the ") +
        size + escaped(" written so far will be written again. Run the same command to start it again."),
    130,
    escaped("Nothing is saved yet: the extraction will start again from the beginning, and the ") + size +
        escaped(" written so far will be written again."),
    false, false};
const Truth saved_paused{escaped("Extraction paused. Run the same command to resume."), 130,
                         escaped("Progress is saved. The extraction can be resumed now or later."), false, true};
const Truth entries_saved_paused{
    escaped("Extraction paused. Progress is saved: the entries without data are kept, and the 1.0 MB written since "
            "then will be written again when it resumes. Run the same command to resume."),
    130,
    escaped("Progress is saved: the entries without data are kept, and the 1.0 MB written since then will be written "
            "again when the extraction resumes."),
    false, true};

// Texts of damage, for an archive named `name` and an entry matched by `entry`.
// Damage before any commit ends the job; as many files as `files` matches stay extracted.
Truth as_it_was(const std::string& name, const std::string& entry, const std::string& files = "0") {
    const std::string as_was = " Nothing of the archive was released: it is as it was.";
    const std::string kept =
        files == "0" ? escaped(" Nothing was extracted, and nothing else of this extraction is left.")
                     : " The " + files + " files extracted before the damage was found stay in .+" +
                           escaped(", and nothing else of this extraction is left.");
    const std::string english =
        files == "0" ? escaped(" Nothing was extracted, and nothing of this extraction is left.")
                     : escaped(" Extracted before the damage was found and kept in ") + ".+: " + files +
                           escaped(" entries. Nothing else of this extraction is left.");
    return {escaped(name) + " is damaged at '" + entry +
                escaped("', so running the same command again would stop there too." + as_was) + kept,
            4,
            escaped("The archive is damaged, so extracting it again would stop at the same place. Nothing of it was "
                    "released: it is as it was.") +
                english,
            false, false, Way::Ended};
}
// Damage after a commit that restore refuses: only ending the job is left. `kept` and
// `lost` are the console's sentences, `english_kept` and `english_lost` the windows' counts.
Truth stranded(const std::string& name, const std::string& entry, const std::string& kept, const std::string& lost,
               const std::string& english_kept, const std::string& english_lost) {
    return {escaped(name) + " is damaged at '" + entry +
                escaped("', so running the same command again would stop there too, and `vantrel restore` cannot "
                        "rebuild it: part of the data of the entry being extracted is already released. " +
                        kept + " " + lost + " To end the extraction, delete ") +
                ".+" + escaped(", and " + name + " itself once you no longer need what is left of it."),
            4,
            escaped("The archive is damaged, so resuming would stop at the same place, and it cannot be restored: part "
                    "of the data of the entry being extracted is already released. Extracted so far and kept in ") +
                ".+" + escaped(": " + english_kept + ". What cannot be extracted remains in what is left of the archive: " +
                               english_lost + ". To end the extraction, delete ") +
                ".+" + escaped(", and the archive itself once you no longer need what is left of it."),
            false, false, Way::DeleteToEnd};
}
// Damage after a commit of an extraction that kept the archive: the console ends it by
// restore, the windows (which offer no discard) by the files they name. `kept` is the
// console's sentence of what stays, `english_kept` the windows' count; `replaced`, the
// windows' sentence on the user's files moved aside, if any are.
Truth kept_whole(const std::string& name, const std::string& entry, const std::string& kept,
                 const std::string& english_kept, Way way, const std::string& replaced = "") {
    return {escaped(name) + " is damaged at '" + entry +
                escaped("', so running the same command again would stop there too. The extraction kept " + name +
                        " whole: nothing of it was released, and `vantrel restore " + name + "` ends the extraction" +
                        (replaced.empty() ? "" : " and puts back the files of yours that it replaced") + ". " + kept),
            4,
            escaped("The archive is damaged, so resuming would stop at the same place. The extraction kept the "
                    "archive whole: nothing of it was released. Extracted so far and kept in ") +
                ".+" + escaped(": " + english_kept + ". To end the extraction, delete ") + ".+" +
                escaped("." + (replaced.empty() ? std::string() : " " + replaced)),
            false, false, way};
}
Truth restore(const std::string& name, const std::string& entry) {
    return {escaped(name) + " is damaged at '" + entry +
                escaped("', so running the same command again would stop there too. Progress is saved: `vantrel "
                        "restore " + name + "` turns what is left of the archive back into a standard archive."),
            4,
            escaped("The archive is damaged, so resuming would stop at the same place. Progress is saved: restoring "
                    "the archive turns what is left of it back into a standard archive."),
            false, true, Way::Restore};
}
Truth changed(const std::string& name) {
    return {escaped(name) + R"( is damaged( at '[^']+')?)" +
                escaped(", so running the same command again would stop there too, and `vantrel restore` cannot read "
                        "it either. Nothing of it was released: with an undamaged copy in its place, the same command "
                        "resumes the extraction."),
            4,
            escaped("The archive changed after it was checked, so resuming would stop at the same place. Nothing of it "
                    "was released: with an undamaged copy in its place, the extraction can be resumed."),
            true, false, Way::UndamagedCopy};
}
Truth unchecked(const std::string& name) {
    return {escaped(name) + R"( changed after it was checked( at '[^']+')?)" +
                escaped(". Its data carries no checksums, so running the same command again would not notice the "
                        "change: it would extract the changed data without an error. Nothing of it was released: with "
                        "an undamaged copy in its place, the same command resumes the extraction."),
            4,
            escaped("The archive changed after it was checked, and its data carries no checksums, so extracting it "
                    "again would not notice the change. Nothing of it was released: with an undamaged copy in its "
                    "place, the extraction can be resumed."),
            true, false, Way::UndamagedCopy};
}

class StopTruth : public ::testing::Test {
protected:
    testing::TempDir dir;
    fs::path src = dir / "src";
    fs::path out = dir / "out";
    std::atomic<uint8_t> pause{0};

    fs::path last;  // the archive of the last run
    std::optional<JobRemains> last_remains;
    std::string undamaged;  // the archive's bytes before a change after planning
    std::optional<ReplacedFiles> replacing;  // the decision for existing files of the next run
    size_t user_files = 0;                   // files of the user's in the destination, not the job's
    std::vector<fs::path> others_files;      // working files of another extraction, never the job's

    void SetUp() override { fs::create_directories(src); }

    // Whether any of the job's own files is left in the test's folder.
    std::vector<fs::path> job_files_left() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (entry.path().filename().string().find(".vantrel") != std::string::npos &&
                std::find(others_files.begin(), others_files.end(), entry.path()) == others_files.end())
                found.push_back(entry.path());
        return found;
    }

    size_t files_in(const fs::path& folder) {
        size_t count = 0;
        if (fs::exists(folder))
            for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.is_regular_file();
        return count;
    }

    // Follows the advice: it must work as it says.
    void follow(Way way, const std::string& what) {
        switch (way) {
            case Way::Resume: {
                // A pause may come again at once from the same counts: clear it.
                pause = 0;
                ExtractResult again = testing::resume_run(last, out);
                EXPECT_TRUE(again.completed()) << what << ": " << testing::run_text(again);
                EXPECT_TRUE(job_files_left().empty()) << what;
                break;
            }
            case Way::Restore: {
                auto restored = restore_archive(last, out);
                ASSERT_TRUE(restored) << what << ": " << restored.error().full_text();
                auto listed = list_archive_entries(last);
                EXPECT_TRUE(listed) << what << ": " << listed.error().full_text();
                EXPECT_TRUE(job_files_left().empty()) << what;
                break;
            }
            case Way::Ended:
                ASSERT_TRUE(last_remains) << what;
                EXPECT_TRUE(job_files_left().empty()) << what << ": " << job_files_left().front();
                EXPECT_EQ(files_in(out), last_remains->extracted + user_files) << what;
                break;
            case Way::DeleteToEnd:
                ASSERT_TRUE(last_remains) << what;
                EXPECT_FALSE(last_remains->leftovers.empty()) << what;
                for (const fs::path& file : last_remains->leftovers) EXPECT_TRUE(fs::remove(file)) << what << file;
                // The user's own files wait where the text says; the user takes them back.
                EXPECT_EQ(files_in(replaced_folder_path(out)), last_remains->replaced.size()) << what;
                if (fs::exists(replaced_folder_path(out))) {
                    for (const auto& entry : fs::recursive_directory_iterator(replaced_folder_path(out)))
                        if (entry.is_regular_file())
                            fs::rename(entry.path(), out / fs::relative(entry.path(), replaced_folder_path(out)));
                    fs::remove_all(replaced_folder_path(out));
                }
                EXPECT_TRUE(job_files_left().empty()) << what << ": " << job_files_left().front();
                break;
            case Way::UndamagedCopy: {
                ASSERT_FALSE(undamaged.empty()) << what;
                testing::write_file(last, undamaged);
                ExtractResult again = testing::resume_run(last, out);
                EXPECT_TRUE(again.completed()) << what << ": " << testing::run_text(again);
                EXPECT_TRUE(job_files_left().empty()) << what;
                break;
            }
        }
    }

    void expect_truth(const Said& said, const Truth& truth, const std::string& what) {
        expect_said(said, truth, what);
        last_remains = said.remains;
        if (!::testing::Test::HasFailure()) follow(truth.way, what);
    }

    void reset() {
        fs::remove_all(src);
        fs::remove_all(out);
        fs::create_directories(src);
        for (const fs::path& p : fs::directory_iterator(dir.path()))
            if (p.filename() != "src") fs::remove_all(p);
        pause = 0;
        undamaged.clear();
        replacing.reset();
        user_files = 0;
        others_files.clear();
    }

    void shell(const std::string& line) {
        ASSERT_EQ(testing::run_command("cd '" + src.string() + "' && " + line), 0) << line;
    }

    // Runs a new extraction; `on_progress` sees every written chunk and the
    // flag `committed` rises once the first commit cut the archive.
    ExtractResult run(const fs::path& archive, std::function<void(uint64_t, bool)> on_progress = {},
                      bool pause_at_commit = false, bool keep = false, uint64_t keep_free = 0) {
        auto committed = std::make_shared<bool>(false);
        testing::RunOptions options;
        options.pause = &pause;
        if (on_progress) options.on_progress = [=](uint64_t n) { on_progress(n, *committed); };
        auto plan = plan_entries(archive, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
        if (!plan) return ExtractResult{std::move(plan).error()};
        JournalPaths paths = journal_paths(archive);
        auto journal = prepare_extraction(*plan, paths, out, keep, replacing);
        if (!journal) return ExtractResult{std::move(journal).error()};
        ExtractRequest request = testing::request_of(std::move(*plan), std::move(*journal), paths, std::move(options));
        request.keep_free = keep_free;
        request.job_begins = true;
        request.on_archive_left = [=, this](uint64_t) {
            *committed = true;
            if (pause_at_commit) pause = 1;
        };
        return extract_in_place(std::move(request));
    }

    // Pauses once `after` bytes were written (after the first commit when `committed_first`).
    std::function<void(uint64_t, bool)> pause_after(uint64_t after, bool committed_first = false) {
        auto seen = std::make_shared<uint64_t>(0);
        return [=, this](uint64_t n, bool committed) {
            if (committed_first && !committed) return;
            *seen += n;
            if (*seen >= after) pause = 1;
        };
    }

    Said run_and_say(const fs::path& archive, std::function<void(uint64_t, bool)> on_progress = {},
                     bool pause_at_commit = false, bool keep = false) {
        last = archive;
        ExtractResult result = run(archive, std::move(on_progress), pause_at_commit, keep);
        return said(result, archive, journal_paths(archive), keep);
    }

    fs::path zip(const std::string& files, const char* level = "-0") {
        const fs::path archive = dir / "a.zip";
        shell(fmt::format("zip -q -r {} '{}' {}", level, archive.string(), files));
        return archive;
    }

    fs::path sevenz(const std::string& files, const char* options = "-mx0") {
        const fs::path archive = dir / "a.7z";
        shell(fmt::format("7z a -bd -ms=off {} '{}' {} > /dev/null", options, archive.string(), files));
        return archive;
    }
};

void set_u32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}
uint32_t u32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// The ZIP's first entry records `less` bytes fewer than it holds, in both of its headers.
void shrink_recorded_size(const fs::path& archive, uint32_t less) {
    std::string bytes = testing::read_file(archive);
    const size_t local = bytes.find("PK\x03\x04");
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    set_u32(bytes, local + 22, u32(bytes, local + 22) - less);
    set_u32(bytes, central + 24, u32(bytes, central + 24) - less);
    testing::write_file(archive, bytes);
}

// The first ZIP entry's deflate stream starts with a block of the reserved type.
void break_first_deflate_block(const fs::path& archive) {
    std::string bytes = testing::read_file(archive);
    const size_t local = bytes.find("PK\x03\x04");
    auto u16 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
    const size_t data = local + 30 + u16(local + 26) + u16(local + 28);
    bytes[data] = static_cast<char>(bytes[data] | 0x06);
    testing::write_file(archive, bytes);
}

void flip_inside(const fs::path& archive, const std::string& marker, size_t past) {
    const std::string bytes = testing::read_file(archive);
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    testing::flip_byte(archive, at + past);
}

const char* random_file(const char* name, uint64_t bytes) {
    static std::string line;
    line = fmt::format("head -c {} /dev/urandom > {}", bytes, name);
    return line.c_str();
}

TEST_F(StopTruth, Zip) {
    // Stops.
    {
        SCOPED_TRACE("before any commit");
        reset();
        shell(random_file("big.bin", 4 * mib));
        expect_truth(run_and_say(zip("big.bin"), pause_after(mib)), nothing_saved_paused, "zip before any commit");
    }
    {
        SCOPED_TRACE("after a commit of entries without data");
        reset();
        shell(std::string(random_file("big.bin", 4 * mib)) + " && mkdir e && touch $(seq -f e/%03g 0 511)");
        const fs::path archive = zip("big.bin e");
        expect_truth(run_and_say(archive, {}, true), saved_paused, "zip, paused at the commit of entries without data");
        reset();
        shell(std::string(random_file("big.bin", 4 * mib)) + " && mkdir e && touch $(seq -f e/%03g 0 511)");
        expect_truth(run_and_say(zip("big.bin e"), pause_after(mib, true)), entries_saved_paused,
                     "zip, paused after a commit of entries without data");
    }
    {
        SCOPED_TRACE("after a commit with data");
        reset();
        shell(std::string(random_file("big.bin", 4 * mib)) +
              " && mkdir d && for i in $(seq 0 511); do echo $i > d/$i; done");
        expect_truth(run_and_say(zip("big.bin d"), pause_after(mib, true)),
                     Truth{escaped("Extraction paused. Progress is saved: ") + size +
                               escaped(" is kept, and the 1.0 MB written since then will be written again when it "
                                       "resumes. Run the same command to resume."),
                           130,
                           escaped("Progress is saved: ") + size +
                               escaped(" is kept, and the 1.0 MB written since then will be written again when the "
                                       "extraction resumes."),
                           false, true},
                     "zip, paused after a commit with data");
    }
    {
        // The reserve is never counted as available: the first part does not fit.
        SCOPED_TRACE("a lack of space before any commit");
        reset();
        shell(random_file("big.bin", mib));
        const fs::path archive = zip("big.bin");
        const Said s = said(run(archive, {}, false, false, uint64_t{1} << 60), archive, journal_paths(archive));
        // The error says itself what is kept, so the console adds no line.
        expect_truth(s,
                     Truth{"", 3, escaped("The extraction stopped. It will start again from the beginning."), true,
                           false},
                     "zip, a lack of space before any commit");
        // The need is the file's blocks and the room of the commit after it.
        const std::string said_error =
            escaped("not enough disk space to continue: 'big.bin' requires ") + R"(1\.[01] MB)" +
            escaped(" and 0 B is available (") + R"([0-9.]+ TB)" + escaped(" reserved).\n") + R"(1\.[01] MB)" +
            escaped(" more is required. Nothing is saved yet; free up space and run it again: the extraction will "
                    "start again from the beginning.");
        EXPECT_TRUE(std::regex_match(s.error, std::regex(said_error)))
            << s.error;
    }
    // Damage.
    {
        SCOPED_TRACE("size mismatch");
        reset();
        shell("seq 1 200000 > big.txt");
        const fs::path archive = zip("big.txt", "-6");
        shrink_recorded_size(archive, 1000);
        expect_truth(run_and_say(archive), as_it_was("a.zip", "big.txt"), "zip size mismatch");
    }
    {
        SCOPED_TRACE("decode error");
        reset();
        shell("seq 1 200000 > big.txt");
        const fs::path archive = zip("big.txt", "-6");
        break_first_deflate_block(archive);
        expect_truth(run_and_say(archive), as_it_was("a.zip", "big.txt"), "zip decode error");
    }
    {
        SCOPED_TRACE("damage in one of four files, before any commit");
        reset();
        shell("mkdir c && for f in a b c d; do head -c 300000 /dev/urandom > c/$f.txt; done");
        const fs::path archive = zip("c");
        testing::write_file(archive, [&] {
            std::string bytes = testing::read_file(archive);
            bytes.replace(bytes.size() / 2, 4, "\xff\xff\xff\xff");
            return bytes;
        }());
        expect_truth(run_and_say(archive), as_it_was("a.zip", "c/[a-d]\\.txt", "3"), "zip, one damaged file of four");
    }
    {
        SCOPED_TRACE("damage before any commit, with a file of the user's replaced");
        reset();
        shell("mkdir c && for f in a b c d; do head -c 300000 /dev/urandom > c/$f.txt; done");
        const fs::path archive = zip("c");
        flip_inside(archive, "c/c.txt", 7 + 1000);
        fs::create_directories(out / "c");
        testing::write_file(out / "c/a.txt", "mine");
        replacing = ReplacedFiles{};
        user_files = 1;
        // The user's file comes back in place of the archive's copy, and is not counted as extracted.
        expect_truth(run_and_say(archive), as_it_was("a.zip", "c/c\\.txt", "2"), "zip, a replaced file put back");
        EXPECT_EQ(testing::read_file(out / "c/a.txt"), "mine");
    }
    {
        SCOPED_TRACE("CRC mismatch, before and after a commit");
        reset();
        shell(random_file("big.bin", 4 * mib));
        fs::path archive = zip("big.bin");
        flip_inside(archive, "big.bin", 7 + 3 * mib);
        expect_truth(run_and_say(archive), as_it_was("a.zip", "big.bin"), "zip CRC mismatch before any commit");
        reset();
        shell(std::string(random_file("big.bin", 4 * mib)) + " && mkdir e && touch $(seq -f e/%03g 0 511)");
        archive = zip("big.bin e");
        flip_inside(archive, "big.bin", 7 + 3 * mib);
        expect_truth(run_and_say(archive), restore("a.zip", "big.bin"),
                     "zip CRC mismatch after a commit of entries without data");
    }
    {
        SCOPED_TRACE("CRC mismatch after a commit, with the archive kept");
        // Each way the texts give is followed on a run of its own.
        for (Way way : {Way::Restore, Way::DeleteToEnd}) {
            reset();
            shell(std::string(random_file("big.bin", 4 * mib)) + " && mkdir e && touch $(seq -f e/%03g 0 511)");
            const fs::path archive = zip("big.bin e");
            flip_inside(archive, "big.bin", 7 + 3 * mib);
            const std::string original = testing::read_file(archive);
            expect_truth(run_and_say(archive, {}, false, true),
                         kept_whole("a.zip", "big.bin", "The 512 entries extracted so far stay in " + out.string() + ".",
                                    "512 entries", way),
                         "zip CRC mismatch after a commit, archive kept");
            EXPECT_EQ(testing::read_file(archive), original);
            EXPECT_EQ(files_in(out), 512u);
        }
    }
    {
        SCOPED_TRACE("CRC mismatch after a commit, with the archive kept and files of the user's replaced");
        for (Way way : {Way::Restore, Way::DeleteToEnd}) {
            reset();
            shell(std::string(random_file("big.bin", 4 * mib)) + " && mkdir e && touch $(seq -f e/%03g 0 511)");
            const fs::path archive = zip("big.bin e");
            flip_inside(archive, "big.bin", 7 + 3 * mib);
            fs::create_directories(out / "e");
            testing::write_file(out / "e/000", "mine");
            testing::write_file(out / "big.bin", "mine too");
            replacing = ReplacedFiles{};
            // The damaged file's path is free, so the user's file there is back at once; restore puts the
            // other back over the archive's copy, so the console counts one entry fewer than the windows.
            expect_truth(run_and_say(archive, {}, false, true),
                         kept_whole("a.zip", "big.bin", "The 511 entries extracted so far stay in " + out.string() + ".",
                                    "512 entries", way,
                                    "1 file of yours that this extraction replaced is kept in " +
                                        replaced_folder_path(out).string() +
                                        ": e/000. It is not among the files to delete."),
                         "zip CRC mismatch after a commit, archive kept, files replaced");
            ASSERT_TRUE(last_remains);
            EXPECT_EQ(last_remains->replaced, std::vector<fs::path>{"e/000"});
            // Restore puts the user's files back; in the windows' way the user took them back untouched.
            EXPECT_EQ(testing::read_file(out / "e/000"), "mine");
            EXPECT_EQ(testing::read_file(out / "big.bin"), "mine too");
        }
    }
}

// One large entry written alone with resume points (here every MiB).
TEST_F(StopTruth, ZipEntryWithResumePoints) {
    // `before_said` runs between the stop and its settling.
    auto with_points = [&](const fs::path& archive, std::function<void(uint64_t, bool)> on_progress,
                           std::function<void()> before_said = {}) {
        testing::RunOptions options;
        options.pause = &pause;
        auto written = std::make_shared<uint64_t>(0);
        options.on_progress = [=](uint64_t n) {
            *written += n;
            if (on_progress) on_progress(n, false);
        };
        last = archive;
        auto request = [&]() -> Result<ExtractRequest> {
            ArchivePlan plan = VT_TRY(plan_entries(archive, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>()));
            JournalPaths paths = journal_paths(archive);
            Journal journal = VT_TRY(prepare_extraction(plan, paths, out, false, replacing));
            // As the driver does before the first part.
            VT_TRY(move_existing_files_aside(plan.parts, out, journal, paths));
            return testing::request_of(std::move(plan), std::move(journal), std::move(paths), std::move(options));
        }();
        EXPECT_TRUE(request) << request.error().full_text();
        auto range = request->plan.reader->stored_range(request->plan.parts[0]);
        EXPECT_TRUE(range && *range);
        Result<StepEnd> ran = extract_entry_with_points(*request, 0, **range, out, true, EntryPointSpacing{mib});
        // What the driver counts at this stop: the point keeps its bytes, the rest is written again.
        const Journal& journal = request->journal;
        const uint64_t kept = journal.resume ? journal.resume->written : 0;
        const StopPoint at{kept, *written - kept, journal_holds_commit(journal)};
        ExtractResult result = ran ? ExtractResult{ExtractPaused{at}} : ExtractResult{std::move(ran).error(), at};
        if (before_said) before_said();
        return said(result, archive, request->paths);
    };
    {
        SCOPED_TRACE("paused inside the entry");
        reset();
        shell(random_file("big.bin", 6 * mib));
        // Resuming goes on from the point; restore's own check refuses a point inside an entry.
        Truth inside = saved_paused;
        inside.can_restore = false;
        expect_truth(with_points(zip("big.bin"), pause_after(3 * mib)), inside, "paused at a resume point");
    }
    {
        SCOPED_TRACE("damage before the first point");
        reset();
        shell("seq 1 2000000 > big.txt");
        const fs::path archive = zip("big.txt", "-6");
        break_first_deflate_block(archive);
        expect_truth(with_points(archive, {}), as_it_was("a.zip", "big.txt"), "decode error before any point");
    }
    {
        SCOPED_TRACE("damage after points released the front");
        reset();
        shell(random_file("big.bin", 6 * mib));
        const fs::path archive = zip("big.bin");
        flip_inside(archive, "big.bin", 7 + 5 * mib);
        // Restore refuses a point inside an entry and a rerun stops again: the text says how to end the job.
        expect_truth(with_points(archive, {}),
                     stranded("a.zip", "big.bin", "No entry was extracted whole.",
                              "'big.bin' cannot be extracted: it remains in what is left of a.zip.", "0 entries",
                              "'big.bin'"),
                     "CRC mismatch after the points");
    }
    {
        SCOPED_TRACE("damage after points, with an entry not yet extracted");
        reset();
        shell(std::string(random_file("big.bin", 6 * mib)) + " && echo small > small.txt");
        const fs::path archive = zip("small.txt big.bin");
        flip_inside(archive, "big.bin", 7 + 5 * mib);
        expect_truth(with_points(archive, {}),
                     stranded("a.zip", "big.bin", "No entry was extracted whole.",
                              "'big.bin' and the 1 entry not yet extracted cannot be extracted: they remain in what "
                              "is left of a.zip.",
                              "0 entries", "'big.bin' and the 1 entry not yet extracted"),
                     "CRC mismatch after the points, one entry still in the archive");
    }
    {
        SCOPED_TRACE("damage after points, with files of the user's replaced");
        // No archive copy will ever stand at either path, so the user's files go back at once; one whose
        // move back fails (the journal's commit is the first rename, the move the second) is named where it is.
        for (bool move_fails : {false, true}) {
            const std::string what = move_fails ? "files replaced, one cannot go back" : "files replaced";
            reset();
            shell(std::string(random_file("big.bin", 6 * mib)) + " && echo small > small.txt");
            const fs::path archive = zip("small.txt big.bin");
            flip_inside(archive, "big.bin", 7 + 5 * mib);
            fs::create_directories(out);
            testing::write_file(out / "big.bin", "mine");
            testing::write_file(out / "small.txt", "mine too");
            replacing = ReplacedFiles{};
            const Said s = with_points(archive, {}, [&] {
                if (move_fails) platform::arm_fault("rename", EPERM, 2);
            });
            platform::disarm_faults();
            ASSERT_TRUE(s.remains) << what;
            ASSERT_EQ(s.remains->replaced.size(), move_fails ? 1u : 0u) << what;
            const std::pair<const char*, const char*> mine[] = {{"big.bin", "mine"}, {"small.txt", "mine too"}};
            for (const auto& [path, bytes] : mine) {
                const bool aside = move_fails && s.remains->replaced.front() == path;
                EXPECT_EQ(testing::read_file((aside ? replaced_folder_path(out) : out) / path), bytes) << what;
            }
            Truth truth = stranded("a.zip", "big.bin", "No entry was extracted whole.",
                                   "'big.bin' and the 1 entry not yet extracted cannot be extracted: they remain in "
                                   "what is left of a.zip.",
                                   "0 entries", "'big.bin' and the 1 entry not yet extracted");
            if (move_fails) {
                const std::string aside = " 1 file of yours that this extraction replaced is kept in " +
                                          replaced_folder_path(out).string() + ": " +
                                          s.remains->replaced.front().string() +
                                          ". It is not among the files to delete.";
                truth.console += escaped(aside);
                truth.english += escaped(aside);
            } else {
                EXPECT_FALSE(fs::exists(replaced_folder_path(out))) << what;
            }
            expect_truth(s, truth, what);
            for (const fs::path& file : s.remains->leftovers)
                EXPECT_EQ(file.string().find(std::string(replaced_folder_name)), std::string::npos) << what << file;
            // The user took back the one the text named.
            EXPECT_EQ(testing::read_file(out / "big.bin"), "mine") << what;
            EXPECT_EQ(testing::read_file(out / "small.txt"), "mine too") << what;
        }
    }
}

TEST_F(StopTruth, SevenZip) {
    {
        SCOPED_TRACE("before any commit");
        reset();
        shell(random_file("big.bin", 4 * mib));
        expect_truth(run_and_say(sevenz("big.bin"), pause_after(mib)), nothing_saved_paused, "7z before any commit");
    }
    {
        SCOPED_TRACE("after a commit with data");
        reset();
        shell("mkdir d && for i in $(seq 0 512); do echo $i > d/$i; done");
        expect_truth(run_and_say(sevenz("d"), {}, true), saved_paused, "7z paused at its first commit");
    }
    {
        SCOPED_TRACE("decode error");
        reset();
        shell("seq 1 200000 > big.txt");
        const fs::path archive = sevenz("big.txt", "-mx1");
        testing::flip_byte(archive, fs::file_size(archive) / 4);
        expect_truth(run_and_say(archive), as_it_was("a.7z", "big.txt"), "7z decode error");
    }
    {
        SCOPED_TRACE("damage in one of four blocks, before any commit");
        reset();
        shell("mkdir c && for f in a b c d; do head -c 300000 /dev/urandom > c/$f.txt; done");
        const fs::path archive = sevenz("c");
        testing::flip_byte(archive, fs::file_size(archive) / 2);
        expect_truth(run_and_say(archive), as_it_was("a.7z", "c/[a-d]\\.txt", "3"), "7z, one damaged block of four");
    }
    {
        SCOPED_TRACE("CRC mismatch");
        reset();
        shell(random_file("big.bin", 4 * mib));
        const fs::path archive = sevenz("big.bin");
        testing::flip_byte(archive, 2 * mib);
        expect_truth(run_and_say(archive), as_it_was("a.7z", "big.bin"), "7z CRC mismatch");
    }
}

// An ended job leaves the user's own things as they were: a folder made before
// the run stays, every checked file stays where the advice keeps the job's
// remains, and every file of the user's is back at its path or named with
// where it is.
TEST_F(StopTruth, EndedJobsKeepWhatIsTheUsers) {
    const fs::path default_out = out;
    // The file's middle overwritten: damage found before any commit.
    auto damage_middle = [](const fs::path& archive) {
        std::string bytes = testing::read_file(archive);
        bytes.replace(bytes.size() / 2, 4, "\xff\xff\xff\xff");
        testing::write_file(archive, bytes);
    };
    {
        SCOPED_TRACE("the folders of an ended job");
        const struct {
            bool sevenz;
            const char* destination;  // below the test's folder
            std::vector<const char*> before;  // folders the user made
        } cases[] = {
            {false, "out", {}},
            {false, "out", {"out/deep/er"}},
            {false, "a", {"a"}},  // the default destination, named after the archive
            {true, "out", {"out/deep/er"}},
            {true, "out/new/dest", {"out"}},
        };
        for (const auto& c : cases) {
            const std::string what = fmt::format("{} into {}, {} folders made before", c.sevenz ? "7z" : "zip",
                                                 c.destination, c.before.size());
            reset();
            out = dir / c.destination;
            shell("mkdir -p deep/er/still && head -c 100000 /dev/urandom > deep/er/still/only.bin");
            // No folder entries: the folders are only on the file's path.
            const fs::path archive = c.sevenz ? sevenz("deep/er/still/only.bin") : zip("deep/er/still/only.bin", "-0 -D");
            damage_middle(archive);
            for (const char* folder : c.before) fs::create_directories(dir / folder);
            expect_truth(run_and_say(archive), as_it_was(archive.filename().string(), "deep/er/still/only\\.bin"),
                         what);
            auto made_before = [&](const fs::path& folder) {
                for (const char* made : c.before)
                    for (fs::path at = dir / made; at != dir.path(); at = at.parent_path())
                        if (at == folder) return true;
                return false;
            };
            std::vector<fs::path> folders = {out / "deep/er/still", out / "deep/er", out / "deep"};
            for (fs::path at = out; at != dir.path(); at = at.parent_path()) folders.push_back(at);
            for (const fs::path& folder : folders) EXPECT_EQ(fs::exists(folder), made_before(folder)) << what << folder;
        }
        out = default_out;
    }
    {
        SCOPED_TRACE("the checked files of a job that kept the archive");
        for (bool replace : {false, true})
            for (Way way : {Way::Restore, Way::DeleteToEnd}) {
                const std::string what = fmt::format("archive kept{}, {}", replace ? ", files replaced" : "",
                                                     way == Way::Restore ? "restored" : "ended by deleting");
                reset();
                // A commit of 512 files, then damage inside the next batch, whose other files pass their checks.
                shell("mkdir d && for i in $(seq -w 0 599); do head -c 200 /dev/urandom > d/f$i; done");
                const fs::path archive = zip("d/*");  // in name order: d/f050 is in the second batch
                flip_inside(archive, "d/f050", 6 + 100);
                const std::string original = testing::read_file(archive);
                if (replace) {
                    fs::create_directories(out / "d");
                    testing::write_file(out / "d/f599", "mine");      // where a committed file lands
                    testing::write_file(out / "d/f050", "mine too");  // where the damaged one would
                    replacing = ReplacedFiles{};
                    user_files = 2;
                }
                const Said s = run_and_say(archive, {}, false, true);
                // The files on disk, each checked before it got its name.
                std::vector<fs::path> checked;
                for (const auto& entry : fs::recursive_directory_iterator(out))
                    if (entry.is_regular_file() && entry.path().string().find(".vantrel") == std::string::npos)
                        checked.push_back(entry.path());
                const size_t archives = checked.size() - (replace ? 1 : 0);  // the user's f050 is back at once
                ASSERT_GT(archives, 512u) << what;
                // Restore puts the user's f599 back over the archive's copy.
                const size_t restored = archives - (replace ? 1 : 0);
                const std::string aside =
                    replace ? "1 file of yours that this extraction replaced is kept in " +
                                  replaced_folder_path(out).string() + ": d/f599. It is not among the files to delete."
                            : "";
                expect_truth(s,
                             kept_whole("a.zip", "d/f050",
                                        fmt::format("The {} entries extracted so far stay in {}.", restored,
                                                    out.string()),
                                        fmt::format("{} entries", format_thousands(archives)), way, aside),
                             what);
                EXPECT_EQ(testing::read_file(archive), original) << what;
                for (const fs::path& file : checked) EXPECT_TRUE(fs::exists(file)) << what << file;
                if (way == Way::Restore) {
                    EXPECT_EQ(files_in(out), restored + user_files) << what;
                }
                if (replace) {
                    EXPECT_TRUE(testing::read_file(out / "d/f599") == "mine") << what;
                    EXPECT_TRUE(testing::read_file(out / "d/f050") == "mine too") << what;
                }
            }
    }
    {
        SCOPED_TRACE("a file of the user's that cannot go back");
        for (Way way : {Way::DeleteToEnd, Way::Restore}) {
            const std::string what = way == Way::Restore ? "then restored" : "then ended by deleting";
            reset();
            shell("mkdir c && for f in a b c d; do head -c 300000 /dev/urandom > c/$f.txt; done");
            const fs::path archive = zip("c");
            flip_inside(archive, "c/c.txt", 7 + 1000);
            fs::create_directories(out / "c");
            testing::write_file(out / "c/a.txt", "mine");
            replacing = ReplacedFiles{};
            user_files = 1;
            const ExtractResult result = run(archive);
            // The journal's commit that the files are no longer aside, then the move back of c/a.txt, which
            // fails: the archive's copy stays at its path, and is counted among the files that stay.
            platform::arm_fault("rename", EPERM, 2);
            const Said s = said(result, archive, journal_paths(archive));
            EXPECT_FALSE(platform::fault_pending("rename")) << what;
            platform::disarm_faults();
            const std::string aside = " 1 file of yours that this extraction replaced is kept in " +
                                      replaced_folder_path(out).string() +
                                      ": c/a.txt. It is not among the files to delete.";
            Truth truth = as_it_was("a.zip", "c/c\\.txt");
            truth.console = escaped("a.zip is damaged at '") + "c/c\\.txt" +
                            escaped("', so running the same command again would stop there too. Nothing of the "
                                    "archive was released: it is as it was. The 3 files extracted before the damage "
                                    "was found stay in " + out.string() + ". To end the extraction, delete ") +
                            ".+" + escaped("." + aside);
            truth.english = escaped("The archive is damaged, so extracting it again would stop at the same place. "
                                    "Nothing is saved yet and nothing of the archive was released: it is as it was. "
                                    "To end the extraction, delete ") +
                            ".+" + escaped("." + aside);
            // The journal that knows where the file belongs stays. Restore is not advised, but run on the
            // archive, which is as it was, it must put the file back over the archive's copy.
            truth.way = way;
            expect_truth(s, truth, what);
            ASSERT_TRUE(last_remains) << what;
            for (const fs::path& file : last_remains->leftovers)
                EXPECT_EQ(file.string().find(std::string(replaced_folder_name)), std::string::npos) << what << file;
            EXPECT_TRUE(testing::read_file(out / "c/a.txt") == "mine") << what;
            EXPECT_FALSE(fs::exists(replaced_folder_path(out))) << what;
        }
    }
}

struct StreamCase {
    const char* name;
    const char* suffix;
    const char* make;       // checked units
    const char* make_bare;  // units without checks of their own, or none
    bool kept = false;      // one unit: extracted only with the archive kept
};

class StopTruthStream : public StopTruth, public ::testing::WithParamInterface<StreamCase> {};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

TEST_P(StopTruthStream, StopsAndChanges) {
    const StreamCase& c = GetParam();
    const std::string name = std::string("a.tar") + c.suffix;
    auto make = [&](const char* how) {
        testing::MixedArchive made = testing::make_mixed_archive(dir.path(), 4, mib, how, c.suffix);
        return made.archive;
    };
    {
        SCOPED_TRACE("before any commit");
        reset();
        expect_truth(run_and_say(make(c.make), pause_after(mib), false, c.kept), nothing_saved_paused,
                     "paused before any commit");
    }
    // A byte that changes after planning: the run planned the archive, then reads other bytes.
    auto changed_run = [&](const fs::path& archive, bool keep) {
        last = archive;
        auto plan = plan_entries(archive, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
        EXPECT_TRUE(plan) << plan.error().full_text();
        JournalPaths paths = journal_paths(archive);
        auto journal = prepare_extraction(*plan, paths, out, keep, std::nullopt);
        EXPECT_TRUE(journal) << journal.error().full_text();
        undamaged = testing::read_file(archive);
        testing::flip_byte(archive, fs::file_size(archive) / 2);
        ExtractResult result =
            extract_in_place(testing::request_of(std::move(*plan), std::move(*journal), paths, {}));
        return said(result, archive, paths);
    };
    {
        SCOPED_TRACE("changed after planning");
        reset();
        expect_truth(changed_run(make(c.make), c.kept), changed(name), "changed after planning");
    }
    if (c.make_bare) {
        SCOPED_TRACE("changed after planning, without checksums");
        reset();
        // Such a stream is only extracted with the archive kept: nothing of it can be released.
        expect_truth(changed_run(make(c.make_bare), true), unchecked(name), "changed, without checksums");
    }
}

// A compressed tar whose front was released at a resume point, then damaged:
// while the resumed run extracts it, or while the run was stopped (or cut
// shorter then), so that the resumed run's planning finds the damage. Neither
// restore nor a rerun goes on: the text names every file of the job, the
// working files among them, and none of another extraction's; deleting exactly
// those leaves the checked files and the user's.
struct ReleasedStreamCase {
    const char* name;
    const char* suffix;
    const char* make;
};

class StopTruthReleasedStream : public StopTruth, public ::testing::WithParamInterface<ReleasedStreamCase> {
protected:
    // Runs the stream with a point sought every MiB and pauses once one is committed and the front released.
    void run_to_first_point(const fs::path& archive) {
        last = archive;
        auto plan = plan_entries(archive, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
        ASSERT_TRUE(plan) << plan.error().full_text();
        JournalPaths paths = journal_paths(archive);
        auto journal = prepare_extraction(*plan, paths, out, false, std::nullopt);
        ASSERT_TRUE(journal) << journal.error().full_text();
        testing::RunOptions options;
        options.pause = &pause;
        ExtractRequest request = testing::request_of(std::move(*plan), std::move(*journal), paths, options);
        request.on_archive_left = [this](uint64_t) { pause = 1; };
        const TarStreamOpener* opener = request.plan.reader->as_tar_stream();
        ASSERT_NE(opener, nullptr);
        auto ran = extract_tar_stream(request, 0, *opener, true, out, mib);
        ASSERT_TRUE(ran) << ran.error().full_text();
        ASSERT_EQ(*ran, StepEnd::Paused);
        ASSERT_TRUE(stream_front_released(paths));
        pause = 0;
    }

    // A byte of the compressed data after the journal's point.
    void damage_after_point(const fs::path& archive) {
        auto loaded = load_journal(journal_paths(archive));
        ASSERT_TRUE(loaded && loaded->journal.resume);
        const uint64_t point = loaded->journal.resume->bit / 8;
        testing::flip_byte(archive, (point + fs::file_size(archive)) / 2);
    }

    std::vector<fs::path> working_files_in(const fs::path& folder) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().extension() == working_name_ending) found.push_back(entry.path());
        return found;
    }

    // The files under their final names in the destination, with their bytes.
    std::map<fs::path, std::string> final_files() {
        std::map<fs::path, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file() && entry.path().extension() != working_name_ending)
                found[entry.path()] = testing::read_file(entry.path());
        return found;
    }
};

void PrintTo(const ReleasedStreamCase& c, std::ostream* os) { *os << c.name; }

Truth changed_released(const std::string& name) {
    return {escaped(name) + R"( is damaged( at '[^']+')?)" +
                escaped(", so running the same command again would stop there too. Progress is saved, but the front "
                        "of the archive is already released, so `vantrel restore` cannot rebuild it whole: the files "
                        "extracted so far stay where they are, and the archive keeps only its data after the last "
                        "resume point. To end the extraction, delete ") +
                ".+" + escaped(", and " + name + " itself once you no longer need what is left of it."),
            4,
            escaped("The archive changed after it was checked, and its front is already released, so it cannot be "
                    "restored whole. The files extracted so far are kept, and the archive keeps only its data after "
                    "the last resume point. To end the extraction, delete ") +
                ".+" + escaped(", and the archive itself once you no longer need what is left of it."),
            false, false, Way::DeleteToEnd};
}

// What both programs say when the damage is met by the resumed run's
// planning or by restore's check: the console's line after the error, as its
// extract and restore commands print it, and its status; the windows' message
// of the job itself, run through the job worker.
Said said_at_planning(const EngineError& error, const fs::path& archive, const JournalPaths& paths,
                      const JobRequest& request, JobView view) {
    Said out;
    std::optional<DamagedAt> damage = settle_resume_planning_damage(error, paths);
    if (!damage) return out;
    out.remains = damage->remains;
    out.console = cli::damaged_archive_text(archive.filename(), *damage);
    out.status = cli::exit_damaged;
    out.error = error.full_text();
    run_window_session(request, std::make_shared<JobControl>(),
                       [&](JobEvent event) { apply_job_event(view, std::move(event)); }, {});
    out.english = update_task_status(view, ui_english).message;
    out.thai = update_task_status(view, ui_thai).message;
    out.can_retry = view.status.can_retry;
    out.can_restore = view.status.can_restore;
    return out;
}

TEST_P(StopTruthReleasedStream, DamageAfterThePointHasAWayOut) {
    const ReleasedStreamCase& c = GetParam();
    const std::string name = std::string("a.tar") + c.suffix;
    enum class Change { WhileExtracting, WhileStopped, CutShorterWhileStopped };
    for (const Change change : {Change::WhileExtracting, Change::WhileStopped, Change::CutShorterWhileStopped}) {
        const bool while_stopped = change != Change::WhileExtracting;
        SCOPED_TRACE(change == Change::WhileExtracting ? "damaged while the resumed run extracts"
                     : change == Change::WhileStopped  ? "damaged while the run was stopped"
                                                       : "cut shorter while the run was stopped");
        reset();
        const testing::MixedArchive made = testing::make_mixed_archive(dir.path(), 4, 3 * mib / 2, c.make, c.suffix);
        fs::create_directories(out);
        testing::write_file(out / "mine.txt", "mine");
        testing::write_file(made.reference / "mine.txt", "mine");
        // Another extraction's working files in the same folder: never named for deletion.
        for (const char* other : {"notes.vantrel-part", "other-job/movie.mkv.vantrel-part"}) {
            fs::create_directories((out / other).parent_path());
            testing::write_file(out / other, "another job's");
            others_files.push_back(out / other);
        }
        run_to_first_point(made.archive);
        if (HasFatalFailure()) return;
        const JournalPaths paths = journal_paths(made.archive);
        Said s;
        if (while_stopped) {
            // A stream cut shorter holds the rest of its data nowhere: the way out of damage.
            if (change == Change::WhileStopped)
                damage_after_point(made.archive);
            else
                fs::resize_file(made.archive, fs::file_size(made.archive) - 1000);
            auto loaded = load_journal(paths);
            ASSERT_TRUE(loaded) << loaded.error().full_text();
            auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, ArchiveUse::Extract, std::nullopt,
                                                 std::make_shared<ReadProgress>());
            ASSERT_FALSE(plan);
            ExtractJob job;
            job.archive = made.archive;
            job.destination = out;
            s = said_at_planning(plan.error(), made.archive, paths, job,
                                 new_job_view(JobKind::ExtractOrRestore, made.archive.filename().string()));
        } else {
            // The resumed run plans the stream whole, then reads a changed byte.
            auto loaded = load_journal(paths);
            ASSERT_TRUE(loaded) << loaded.error().full_text();
            auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, ArchiveUse::Extract, std::nullopt,
                                                 std::make_shared<ReadProgress>());
            ASSERT_TRUE(plan) << plan.error().full_text();
            ASSERT_TRUE(scan_output_tree(*plan, out, false));
            damage_after_point(made.archive);
            s = said(extract_in_place(testing::request_of(std::move(*plan), std::move(loaded->journal), paths, {})),
                     made.archive, paths);
        }
        // Restore refuses with the same way out, never sending the user to an extract that stops again.
        auto restored = restore_archive(made.archive, out);
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error().full_text().find("Run extract"), std::string::npos) << restored.error().full_text();
        const Said refused = said_at_planning(restored.error(), made.archive, paths, RestoreJob{made.archive},
                                              new_restore_job_view(made.archive.filename().string()));
        ASSERT_TRUE(refused.remains) << restored.error().full_text();
        EXPECT_EQ(refused.remains, s.remains);
        expect_said(refused, changed_released(name), name + ", restore");

        const std::map<fs::path, std::string> checked = final_files();
        // Files were extracted before the point, besides the user's own.
        EXPECT_GT(checked.size(), 1u);
        ASSERT_TRUE(s.remains);
        for (const fs::path& other : others_files)
            EXPECT_EQ(std::count(s.remains->leftovers.begin(), s.remains->leftovers.end(), other), 0) << other;
        // The job's one working file is that of the entry its resume point lies in, where it lies in one
        // not finished since; it is named, and no other is left.
        std::vector<fs::path> working = others_files;
        {
            auto loaded = load_journal(paths);
            ASSERT_TRUE(loaded && loaded->journal.resume && loaded->journal.resume->stream);
            const auto* file = std::get_if<TarAt::File>(&loaded->journal.resume->stream->at.value);
            if (file && fs::exists(working_path_of(out / file->path))) {
                working.push_back(working_path_of(out / file->path));
                EXPECT_EQ(std::count(s.remains->leftovers.begin(), s.remains->leftovers.end(), working.back()), 1);
            }
        }
        std::vector<fs::path> found = working_files_in(out);
        std::sort(found.begin(), found.end());
        std::sort(working.begin(), working.end());
        EXPECT_EQ(found, working);
        expect_truth(s, changed_released(name), name);
        for (const fs::path& other : others_files) EXPECT_EQ(testing::read_file(other), "another job's") << other;
        // The files already extracted, checked by the stream, and the user's own stay as they were.
        EXPECT_EQ(final_files(), checked);
        EXPECT_EQ(testing::first_wrong_final_file(out, made.reference), "");
        EXPECT_EQ(testing::read_file(out / "mine.txt"), "mine");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StopTruthReleasedStream,
    ::testing::Values(ReleasedStreamCase{"Gzip", ".gz", "gzip -6 -c {in} > {out}"},
                      ReleasedStreamCase{"Xz", ".xz", "xz -1 --block-size=1MiB -c {in} > {out}"},
                      ReleasedStreamCase{"Zstd", ".zst",
                                         "split -n 3 -d {in} {in}.p && for p in {in}.p0*; do zstd -q --check -c $p; "
                                         "done > {out}"}),
    [](const ::testing::TestParamInfo<ReleasedStreamCase>& info) { return std::string(info.param.name); });

// A fault at any write, sync or rename while the journal's files are first
// written leaves the journal whole or gone; the text says the next run starts
// from the beginning, and the same command without the fault completes. A
// journal met without its tail says what to do, and doing it completes too.
class StopTruthJournalStart : public StopTruth {
protected:
    struct Format {
        const char* name;
        std::function<fs::path()> make;
    };
    // Folders with times of their own, so the folders file is written too.
    std::vector<Format> formats() {
        return {{"stored zip", [this] { return zip("d"); }},
                {"tar", [this] { return packed("a.tar", "tar cf {} d"); }},
                {"7z", [this] { return sevenz("d"); }},
                {"tar.gz", [this] { return packed("a.tar.gz", "tar czf {} d"); }}};
    }

    fs::path packed(const char* name, const char* how) {
        const fs::path archive = dir / name;
        shell(fmt::format(fmt::runtime(how), "'" + archive.string() + "'"));
        return archive;
    }

    void make_tree() { shell("mkdir -p d/e && seq 1 3000 > d/a.txt && head -c 70000 /dev/urandom > d/e/b.bin"); }

    // What the same command does next: resume the journal, or start again without one.
    ExtractResult same_command() {
        if (fs::exists(journal_paths(last).journal)) return testing::resume_run(last, out);
        return testing::start_new(last, out);
    }

    void expect_completed_tree(const std::string& what) {
        for (const char* file : {"d/a.txt", "d/e/b.bin"})
            EXPECT_EQ(testing::read_file(out / file), testing::read_file(src / file)) << what << ": " << file;
        EXPECT_TRUE(job_files_left().empty()) << what << ": " << job_files_left().front();
    }
};

TEST_F(StopTruthJournalStart, AFaultLeavesTheJournalWholeOrGone) {
    const std::string restarts = escaped("Nothing is saved yet: the extraction will start again from the beginning.");
    const Truth disk_full{"", 3, escaped("The extraction stopped. It will start again from the beginning."), true,
                          false};
    const Truth failed{restarts + escaped(" Run the same command to start it again."), 1,
                       escaped("The extraction stopped. It will start again from the beginning."), true, false};
    for (const Format& format : formats()) {
        reset();
        make_tree();
        last = format.make();
        const std::string archive_bytes = testing::read_file(last);
        // A full disk and an I/O error take turns, so that each of them meets every kind of step.
        for (const char* step : {"write", "fsync", "rename", "sync_dir"})
            for (int nth = 1;; ++nth) {
                const int err = nth % 2 == 1 ? ENOSPC : EIO;
                const std::string what = fmt::format("{}, {} {} failing with {}", format.name, step, nth, err);
                SCOPED_TRACE(what);
                // The archive as made, and nothing else of an earlier round.
                for (const fs::path& p : fs::directory_iterator(dir.path()))
                    if (p.filename() != "src") fs::remove_all(p);
                testing::write_file(last, archive_bytes);
                const JournalPaths paths = journal_paths(last);
                bool met = false;
                Result<Journal> journal = [&]() -> Result<Journal> {
                    ArchivePlan plan =
                        VT_TRY(plan_entries(last, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>()));
                    platform::arm_fault(step, err, nth);
                    Result<Journal> started = prepare_extraction(plan, paths, out, false, std::nullopt);
                    met = !platform::fault_pending(step);
                    platform::disarm_faults();
                    return started;
                }();
                // Past the last such call of the start: the journal was written whole.
                if (!met) {
                    ASSERT_TRUE(journal) << journal.error().full_text();
                    break;
                }
                // Whole or gone.
                if (fs::exists(paths.journal)) {
                    EXPECT_TRUE(load_journal(paths)) << load_journal(paths).error().full_text();
                }
                if (!journal) {
                    EXPECT_FALSE(fs::exists(paths.journal));
                    expect_said(said(ExtractResult{std::move(journal).error()}, last, paths),
                                err == ENOSPC ? disk_full : failed, what);
                }
                const ExtractResult again = same_command();
                EXPECT_TRUE(again.completed()) << testing::run_text(again);
                expect_completed_tree(what);
                if (HasFailure()) return;
            }
    }
}

TEST_F(StopTruthJournalStart, AJournalWithoutItsTailSaysWhatToDo) {
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.name);
        reset();
        make_tree();
        last = format.make();
        const JournalPaths paths = journal_paths(last);
        {
            auto plan = plan_entries(last, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
            ASSERT_TRUE(plan) << plan.error().full_text();
            ASSERT_TRUE(prepare_extraction(*plan, paths, out, false, std::nullopt));
        }
        fs::remove(paths.tail);
        const ExtractResult stopped = same_command();
        ASSERT_FALSE(stopped.completed());
        const std::string text = stopped.error()->full_text();
        // A sentence that names what to delete, not the system's error; following it literally completes.
        const std::smatch named = [&] {
            std::smatch m;
            std::regex_match(text, m,
                             std::regex(escaped(paths.tail.string() + " is missing, so " + paths.journal.string() +
                                                " cannot be used. Nothing of " + last.string() +
                                                " was released: delete ") +
                                        "(.+)" +
                                        escaped(" and run the extraction again to start it from the beginning. "
                                                "Nothing was modified")));
            return m;
        }();
        ASSERT_EQ(named.size(), 2u) << text;
        EXPECT_EQ(named[1].str(), fs::exists(paths.folders) ? paths.journal.string() + " and " + paths.folders.string()
                                                            : paths.journal.string());
        for (const fs::path& file : {paths.journal, paths.folders}) fs::remove(file);
        const ExtractResult again = same_command();
        EXPECT_TRUE(again.completed()) << testing::run_text(again);
        expect_completed_tree(format.name);
    }
}

// A resumed run short of space, mid-run or at its plan, saved nothing itself
// and left the archive as it found it: one status (3) and one way on (free up
// space, run the same command), in the console and the windows alike.
TEST_F(StopTruth, ResumedRunShortOfSpace) {
    std::string why;
    auto disk = testing::TmpfsMount::try_mount(24 * mib, why);
    if (!disk) GTEST_SKIP() << why;
    reset();
    // More parts than one batch takes, so the first run commits and stops with some left.
    shell("mkdir d && for i in $(seq 1100); do head -c 4096 /dev/urandom > d/$i; done");
    const fs::path archive = disk->path() / "a.zip";
    fs::copy_file(zip("d"), archive);
    out = disk->path() / "out";
    last = archive;
    ExtractResult first = run(archive, {}, true);
    ASSERT_TRUE(first.paused()) << testing::run_text(first);
    const JournalPaths paths = journal_paths(archive);
    const std::string cut = testing::read_file(archive);
    const std::string journal = testing::read_file(paths.journal);

    // Another program takes every free byte.
    const fs::path filler = disk->path() / "filler";
    auto fill = [&] {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        // The run's writers race for the same pages: a step that finds too little is halved.
        for (uint64_t step = *platform::free_space(disk->path()), left = step; left > 0;
             left = *platform::free_space(disk->path()))
            if (::fallocate(fd, 0, ::lseek(fd, 0, SEEK_END), static_cast<off_t>(std::min(step, left))) != 0) {
                if (step <= 4096) break;
                step /= 2;
            }
        ::close(fd);
    };
    auto unchanged = [&](const std::string& what) {
        EXPECT_TRUE(testing::read_file(archive) == cut) << what;
        EXPECT_EQ(testing::read_file(paths.journal), journal) << what;
    };

    // Before the resumed run begins, the same command stops at its plan, as both programs run it.
    fill();
    cli::ExtractOptions options;
    options.yes = true;
    auto console = cli::extract_one(archive, std::nullopt, std::nullopt, options);
    ASSERT_TRUE(console) << console.error().full_text();
    const auto* at_plan = std::get_if<cli::ArchiveOutcome::Stopped>(&console->value);
    ASSERT_NE(at_plan, nullptr);
    EXPECT_EQ(at_plan->status, 3);
    EXPECT_TRUE(at_plan->progress_saved);
    JobView view = new_job_view(JobKind::ExtractOrRestore, archive.filename().string());
    ExtractJob job;
    job.archive = archive;
    run_window_session(job, std::make_shared<JobControl>(),
                       [&](JobEvent event) { apply_job_event(view, std::move(event)); }, {});
    const JobStatusView shown = update_task_status(view, ui_english);
    EXPECT_EQ(view.phase(), JobPhase::NotEnoughSpace);
    EXPECT_TRUE(std::regex_match(shown.message, std::regex(escaped("Insufficient disk space. ") + size +
                                                           escaped(" more is required."))))
        << shown.message;
    EXPECT_TRUE(shown.can_retry);
    unchanged("short of space at the plan");

    // Once the resumed run has begun writing, the space goes again: the same status.
    fs::remove(filler);
    testing::RunOptions filling;
    filling.on_progress = [&, filled = false](uint64_t) mutable {
        if (!std::exchange(filled, true)) fill();
    };
    const Said mid_run = said(testing::resume_run(archive, out, std::move(filling)), archive, paths);
    EXPECT_TRUE(std::regex_match(mid_run.error,
                                 std::regex(escaped("not enough disk space to continue: the next block of ") +
                                            "[0-9]+" +
                                            escaped(" files could not be written because the disk filled up.\n"
                                                    "Progress is saved; free up space and resume the extraction: ") +
                                            ".+")))
        << mid_run.error;
    // The error says itself what is kept, so the console adds no line; the
    // windows say what the journal keeps, with the error beneath.
    expect_said(mid_run,
                Truth{"", 3,
                      escaped("Progress is saved: ") + size + escaped(" is kept, and the ") + size +
                          escaped(" written since then will be written again when the extraction resumes."),
                      true, true},
                "resumed, short of space mid-run");
    unchanged("short of space mid-run");

    // The advice, followed: with the space freed, the same command completes.
    fs::remove(filler);
    auto again = cli::extract_one(archive, std::nullopt, std::nullopt, options);
    ASSERT_TRUE(again) << again.error().full_text();
    EXPECT_TRUE(std::holds_alternative<cli::ArchiveOutcome::Extracted>(again->value));
    EXPECT_TRUE(testing::run_command("diff -r '" + (src / "d").string() + "' '" + (out / "d").string() + "'") == 0);
    EXPECT_FALSE(fs::exists(archive));
    for (const auto& entry : fs::recursive_directory_iterator(disk->path()))
        EXPECT_EQ(entry.path().filename().string().find(".vantrel"), std::string::npos) << entry.path();
}

// Memory that runs out is no damage: status 1, what the journal keeps, and a
// retry offered, in the console and the windows alike.
TEST_F(StopTruth, OutOfMemory) {
    const std::string restarts = escaped("Nothing is saved yet: the extraction will start again from the beginning") +
                                 "(, and the " + size + " written so far will be written again)?\\.";
    reset();
    shell("mkdir d && for i in $(seq 0 511); do seq $i 2000 > d/$i; done");
    auto armed = std::make_shared<bool>(false);
    const Said s = run_and_say(zip("d", "-6"), [armed](uint64_t, bool) {
        if (*armed) return;
        *armed = true;
        platform::arm_fault(alloc_fault_step, ENOMEM, 1);
    });
    platform::disarm_faults();
    EXPECT_NE(s.error.find("not enough memory"), std::string::npos) << s.error;
    expect_truth(s, {restarts + escaped(" Run the same command to start it again."), 1, restarts, true, false},
                 "out of memory before any commit");
}

// A file the user puts at the path of an entry that no run has finished is
// the user's: the resumed run, in the console and the windows alike, refuses
// it as a new extraction refuses an existing file, or replaces or keeps it as
// asked; restore leaves it where it is. What a run named before a commit that
// never came is still the job's own.
class StopTruthUserFile : public StopTruth {
protected:
    enum class Program : uint8_t { Console, Windows };
    enum class Choice : uint8_t { Neither, Replace, Skip };

    fs::path archive;
    fs::path mine;  // the user's file, relative to `out`

    // The first batch takes the 512 files without data and commits; big.bin is left to extract.
    void make_archive() {
        reset();
        shell(std::string(random_file("big.bin", 4 * mib)) + " && mkdir e && touch $(seq -f e/%03g 0 511)");
        archive = zip("big.bin e");
        last = archive;
    }

    // The user's file at the path of the entry not extracted yet.
    void put_mine() {
        mine = "big.bin";
        ASSERT_FALSE(fs::exists(out / mine));
        testing::write_file(out / mine, "mine");
    }

    void paused_with_mine() {
        make_archive();
        ExtractResult first = run(archive, {}, true);
        ASSERT_TRUE(first.paused()) << testing::run_text(first);
        put_mine();
    }

    // What a new extraction says of one existing file.
    std::string refusal() const {
        return (out / mine).string() + " already exists. Use --replace to replace existing files, or choose another "
                                       "destination";
    }

    Result<cli::ArchiveOutcome> console(Choice choice) {
        cli::ExtractOptions options;
        options.yes = true;
        options.replace = choice == Choice::Replace;
        options.skip_existing = choice == Choice::Skip;
        return cli::extract_one(archive, out, std::nullopt, options);
    }

    // The windows' job; `asked` gets the files the window is asked about, and the answer is to cancel.
    JobView windows(const JobRequest& request, std::vector<fs::path>* asked = nullptr) {
        JobView view = std::holds_alternative<RestoreJob>(request)
                           ? new_restore_job_view(archive.filename().string())
                           : new_job_view(JobKind::ExtractOrRestore, archive.filename().string());
        WorkerPrompts prompts;
        prompts.replace = [asked](const std::vector<fs::path>& conflicts, const fs::path&, bool) {
            if (asked) *asked = conflicts;
            return std::optional<ReplacedFiles>();
        };
        run_window_session(request, std::make_shared<JobControl>(),
                           [&](JobEvent event) { apply_job_event(view, std::move(event)); }, prompts);
        return view;
    }

    ExtractJob extract_job(ExistingFiles existing) const {
        ExtractJob job;
        job.archive = archive;
        job.destination = out;
        job.existing_files = existing;
        return job;
    }

    // Every other file is the archive's, and nothing of the job is left.
    void expect_completed(bool mine_kept, const std::string& what) {
        EXPECT_FALSE(fs::exists(archive)) << what;
        EXPECT_TRUE(job_files_left().empty()) << what << ": " << job_files_left().front();
        EXPECT_FALSE(fs::exists(replaced_folder_path(out))) << what;
        if (mine_kept) {
            EXPECT_EQ(testing::read_file(out / mine), "mine") << what;
            testing::write_file(out / mine, testing::read_file(src / mine));
        }
        EXPECT_EQ(testing::run_command("diff -r '" + src.string() + "' '" + out.string() + "'"), 0) << what;
    }
};

TEST_F(StopTruthUserFile, TheResumedRunTreatsItAsANewRunDoes) {
    struct Case {
        const char* what;
        Program program;
        Choice choice;
    };
    const Case cases[] = {
        {"console, neither --replace nor --skip-existing", Program::Console, Choice::Neither},
        {"console, --replace", Program::Console, Choice::Replace},
        {"console, --skip-existing", Program::Console, Choice::Skip},
        {"windows, asked, cancelled", Program::Windows, Choice::Neither},
        {"windows, replace", Program::Windows, Choice::Replace},
        {"windows, skip", Program::Windows, Choice::Skip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paused_with_mine();
        if (HasFatalFailure()) return;
        const std::string cut = testing::read_file(archive);
        const std::string journal = testing::read_file(journal_paths(archive).journal);
        if (c.program == Program::Console) {
            auto outcome = console(c.choice);
            if (c.choice == Choice::Neither) {
                ASSERT_FALSE(outcome);
                EXPECT_EQ(outcome.error().full_text(), refusal());
                EXPECT_EQ(cli::report_error(outcome.error()), cli::exit_failure);
            } else {
                ASSERT_TRUE(outcome) << outcome.error().full_text();
                EXPECT_TRUE(std::holds_alternative<cli::ArchiveOutcome::Extracted>(outcome->value));
            }
        } else {
            std::vector<fs::path> asked;
            const ExistingFiles existing = c.choice == Choice::Replace ? ExistingFiles::Replace
                                           : c.choice == Choice::Skip  ? ExistingFiles::Skip
                                                                       : ExistingFiles::Ask;
            const JobView view = windows(extract_job(existing), &asked);
            if (c.choice == Choice::Neither) {
                EXPECT_EQ(asked, std::vector<fs::path>{mine});
                EXPECT_NE(view.phase(), JobPhase::Finished);
            } else {
                EXPECT_EQ(view.phase(), JobPhase::Finished) << update_task_status(view, ui_english).message;
            }
        }
        if (c.choice == Choice::Neither) {
            // Refused before anything changed.
            EXPECT_EQ(testing::read_file(out / mine), "mine");
            EXPECT_TRUE(testing::read_file(archive) == cut);
            EXPECT_EQ(testing::read_file(journal_paths(archive).journal), journal);
            continue;
        }
        expect_completed(c.choice == Choice::Skip, c.what);
    }
}

TEST_F(StopTruthUserFile, RestoreLeavesIt) {
    for (const Program program : {Program::Console, Program::Windows}) {
        SCOPED_TRACE(program == Program::Console ? "console" : "windows");
        paused_with_mine();
        if (HasFatalFailure()) return;
        const size_t extracted = files_in(out) - 1;
        std::string report;
        if (program == Program::Console) {
            auto outcome = restore_archive(archive, out);
            ASSERT_TRUE(outcome) << outcome.error().full_text();
            report = cli::restore_report(*outcome);
        } else {
            const JobView view = windows(RestoreJob{archive});
            EXPECT_EQ(view.phase(), JobPhase::Finished) << update_task_status(view, ui_english).message;
        }
        EXPECT_EQ(testing::read_file(out / mine), "mine");
        EXPECT_EQ(files_in(out), extracted + 1);
        auto listed = list_archive_entries(archive);
        ASSERT_TRUE(listed) << listed.error().full_text();
        // The folder's entry and the file at whose path the user's file is.
        EXPECT_EQ(listed->size(), 2u);
        if (program == Program::Console)
            EXPECT_EQ(report, fmt::format("Archive restored. a.zip is a standard zip archive again and contains the {} "
                                          "entries not yet extracted.\nExtracted files remain in {}.\n",
                                          listed->size(), out.string()));
        EXPECT_TRUE(std::any_of(listed->begin(), listed->end(), [&](const EntrySummary& e) { return e.path == mine; }));
        EXPECT_TRUE(job_files_left().empty()) << job_files_left().front();
    }
}

constexpr const char* crash_child_variable = "VANTREL_USER_FILE_CRASH_CHILD";

// The run killed at its first commit: started only by the test below.
TEST(StopTruthUserFileChild, DISABLED_KilledAtTheCommit) {
    const char* order = std::getenv(crash_child_variable);
    if (!order) GTEST_SKIP() << "only run as a child of the test below";
    const testing::KillOrder kill = testing::KillOrder::decode(order);
    auto request = testing::start_request(kill.archive, kill.dest);
    if (!request) std::_Exit(testing::child_stopped);
    platform::arm_fault(kill.step, platform::kill_process, kill.nth);
    ExtractResult result = extract_in_place(std::move(*request));
    std::_Exit(result.completed() ? testing::child_completed : testing::child_stopped);
}

// A run killed after its files got their names and before its first commit:
// those are its own on resume, and the user's file beside them is still refused.
TEST_F(StopTruthUserFile, OutputsNamedBeforeACommitThatNeverCameAreTheJobs) {
    make_archive();
    const std::string whole = testing::read_file(archive);
    // The files are linked into place unnamed; the run's first rename is its commit's.
    const testing::KillOrder order{archive, out, "rename", 1};
    ASSERT_EQ(testing::run_in_child(crash_child_variable, order.encode(),
                                    "StopTruthUserFileChild.DISABLED_KilledAtTheCommit", "killed at the commit"),
              testing::ChildEnd::Killed);
    auto loaded = load_journal(journal_paths(archive));
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    ASSERT_FALSE(journal_holds_commit(loaded->journal));
    ASSERT_TRUE(testing::read_file(archive) == whole);
    ASSERT_GT(files_in(out), 0u);
    put_mine();

    auto refused = console(Choice::Neither);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().full_text(), refusal());
    std::vector<fs::path> asked;
    windows(extract_job(ExistingFiles::Ask), &asked);
    EXPECT_EQ(asked, std::vector<fs::path>{mine});

    auto completed = console(Choice::Skip);
    ASSERT_TRUE(completed) << completed.error().full_text();
    expect_completed(true, "skipped after the failed commit");
}

// A kept --replace extraction stopped, then the extracted copy of a replaced
// file changed: restore keeps both, and both programs name the one set aside.
TEST_F(StopTruthUserFile, PutBackKeepsAFileChangedAfterExtraction) {
    for (const Program program : {Program::Console, Program::Windows}) {
        SCOPED_TRACE(program == Program::Console ? "console" : "windows");
        make_archive();
        // Extracted in the first batch, which commits before big.bin is written.
        mine = "e/511";
        fs::create_directories(out / "e");
        testing::write_file(out / mine, "mine");
        replacing = ReplacedFiles{};
        ExtractResult first = run(archive, pause_after(mib), false, true);
        ASSERT_TRUE(first.paused()) << testing::run_text(first);
        ASSERT_EQ(testing::read_file(out / mine), "");
        testing::write_file(out / mine, "edited");

        const std::string folder = replaced_folder_path(out).string();
        if (program == Program::Console) {
            auto outcome = restore_archive(archive, out);
            ASSERT_TRUE(outcome) << outcome.error().full_text();
            EXPECT_EQ(cli::restore_report(*outcome),
                      "Extraction progress discarded. a.zip was kept and was not modified.\nExtracted files remain in " +
                          out.string() + ".\n" + mine.string() + " stays in " + folder +
                          ": the file extracted at its path was changed since, so both are kept.\n");
        } else {
            const JobView view = windows(RestoreJob{archive});
            const std::string message = update_task_status(view, ui_english).message;
            EXPECT_NE(message.find(mine.string() + " stays in " + folder +
                                   ": the file extracted at its path was changed since, so both are kept."),
                      std::string::npos)
                << message;
        }
        EXPECT_EQ(testing::read_file(out / mine), "edited");
        EXPECT_EQ(testing::read_file(replaced_folder_path(out) / mine), "mine");
        EXPECT_EQ(files_in(replaced_folder_path(out)), 1u);
        EXPECT_FALSE(fs::exists(journal_paths(archive).journal));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StopTruthStream,
    ::testing::Values(
        StreamCase{"Gzip", ".gz", "gzip -6 -c {in} > {out}", nullptr},
        StreamCase{"Bzip2", ".bz2", "bzip2 -c {in} > {out}", nullptr},
        StreamCase{"Xz", ".xz", "xz -1 --block-size=1MiB -c {in} > {out}",
                   "xz -1 --block-size=1MiB --check=none -c {in} > {out}"},
        StreamCase{"Zstd", ".zst",
                   "split -n 3 -d {in} {in}.p && for p in {in}.p0*; do zstd -q --check -c $p; done > {out}",
                   "split -n 3 -d {in} {in}.p && for p in {in}.p0*; do zstd -q --no-check -c $p; done > {out}"},
        // One frame decodes on a thread of its own, checked by stretches as it goes.
        StreamCase{"ZstdOneFrame", ".zst", "zstd -q --check -c {in} > {out}", "zstd -q --no-check -c {in} > {out}",
                   true}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

constexpr const char* kill_variable = "VANTREL_STOP_TRUTH_KILL_CHILD";

// The killed runs, started only by the tests below: a new extraction of the
// order's archive, killed at the order's step; "start:" before the step kills
// while the journal's files are first written, and only then.
TEST(StopTruthKillChild, DISABLED_Run) {
    const char* text = std::getenv(kill_variable);
    if (!text) GTEST_SKIP() << "only run as a child of the stop truth's kill tests";
    const testing::KillOrder order = testing::KillOrder::decode(text);
    const bool at_start = order.step.starts_with("start:");
    const std::string step = at_start ? order.step.substr(6) : order.step;
    auto plan = plan_entries(order.archive, ArchiveUse::Extract, std::nullopt, std::make_shared<ReadProgress>());
    if (!plan) std::_Exit(testing::child_stopped);
    const JournalPaths paths = journal_paths(order.archive);
    if (at_start) platform::arm_fault(step, platform::kill_process, order.nth);
    auto journal = prepare_extraction(*plan, paths, order.dest, false, std::nullopt);
    platform::disarm_faults();
    if (!journal) std::_Exit(testing::child_stopped);
    if (!at_start) platform::arm_fault(step, platform::kill_process, order.nth);
    ExtractRequest request = testing::request_of(std::move(*plan), std::move(*journal), paths, {});
    request.job_begins = true;
    const ExtractResult result = extract_in_place(std::move(request));
    std::_Exit(result.completed() ? testing::child_completed : testing::child_stopped);
}

testing::ChildEnd run_killed(const fs::path& archive, const fs::path& dest, const std::string& step, int nth) {
    return testing::run_in_child(kill_variable, testing::KillOrder{archive, dest, step, nth}.encode(),
                                 "StopTruthKillChild.DISABLED_Run", step + " " + std::to_string(nth));
}

// Damage before any commit found by the run after a killed one: the empty
// folders that run made go with the job, the journal's files a crash left
// under their aside names too, a folder of the user's stays, and the text
// names each empty folder it cannot tell from one of the user's.
TEST_F(StopTruth, AKilledRunsFilesGoWhenTheJobEnds) {
    const struct {
        const char* what;
        const char* step;  // the killed run's last step, after its journal was written
        int nth;
        bool user_folder;  // the user makes a folder in the destination between the runs
    } cases[] = {
        {"killed at its first write", "write", 1, false},
        {"killed at its first write, with a folder of the user's made since", "write", 1, true},
        // The first rename of the run is the commit's, of the journal written aside.
        {"killed at the journal's rename in the first commit", "rename", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // Folder entries with times, so the folders file records them.
        shell(std::string("mkdir -p docs/deep && ") + random_file("docs/deep/big.bin", 6 * mib));
        const fs::path archive = zip("docs");
        last = archive;
        const JournalPaths paths = journal_paths(archive);
        ASSERT_EQ(run_killed(archive, out, c.step, c.nth), testing::ChildEnd::Killed);
        ASSERT_TRUE(fs::exists(paths.journal));
        ASSERT_TRUE(fs::is_directory(out / "docs/deep"));
        if (std::string_view(c.step) == "rename") {
            ASSERT_TRUE(fs::exists(with_suffix(paths.journal, ".tmp")));
        }
        if (c.user_folder) fs::create_directories(out / "mine");
        flip_inside(archive, "docs/deep/big.bin", 17 + 3 * mib);
        const Said s = said(testing::resume_run(archive, out), archive, paths);
        const std::string entry = "docs/deep/big\\.bin";
        if (c.user_folder) {
            expect_truth(s, as_it_was("a.zip", entry), c.what);
            EXPECT_TRUE(fs::is_directory(out / "mine"));
        } else {
            const std::string stays = "Nothing was extracted. The empty folder " + out.string() +
                                      " stays: this extraction cannot tell whether it made it or you did. Nothing "
                                      "else of this extraction is left.";
            Truth truth = as_it_was("a.zip", entry);
            truth.console = escaped("a.zip is damaged at '") + entry +
                            escaped("', so running the same command again would stop there too. Nothing of the "
                                    "archive was released: it is as it was. " + stays);
            truth.english = escaped("The archive is damaged, so extracting it again would stop at the same place. "
                                    "Nothing of it was released: it is as it was. " + stays);
            expect_truth(s, truth, c.what);
            ASSERT_TRUE(s.remains);
            EXPECT_EQ(s.remains->folders_kept, std::vector<fs::path>{out});
            EXPECT_TRUE(fs::is_directory(out));
        }
        EXPECT_FALSE(fs::exists(out / "docs"));
    }
}

// Whatever step of the journal's first writing a kill meets, every file of
// the journal is whole or absent, the split ZIP's marker included, and the
// same command completes.
TEST_F(StopTruth, AKillWhileTheJournalIsFirstWrittenLeavesItWholeOrAbsent) {
    reset();
    shell(random_file("a.bin", 200000));
    shell(random_file("b.bin", 200000));
    shell(fmt::format("zip -q -0 -s 64k '{}' a.bin b.bin", (dir / "sp.zip").string()));
    // Opened from its first part: the last part gets the marker.
    const fs::path archive = dir / "sp.z01";
    const JournalPaths paths = journal_paths(archive);
    ASSERT_TRUE(paths.marker);
    std::map<fs::path, std::string> parts;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.is_regular_file()) parts[entry.path()] = testing::read_file(entry.path());
    for (const char* step : {"write", "fsync", "rename", "sync_dir"})
        for (int nth = 1;; ++nth) {
            const std::string what = fmt::format("killed at {} {}", step, nth);
            SCOPED_TRACE(what);
            for (const auto& [path, bytes] : parts) testing::write_file(path, bytes);
            fs::remove_all(out);
            const testing::ChildEnd end = run_killed(archive, out, std::string("start:") + step, nth);
            ASSERT_NE(end, testing::ChildEnd::Failed);
            if (end == testing::ChildEnd::Completed) break;
            if (fs::exists(*paths.marker)) {
                EXPECT_TRUE(is_split_zip_marker(*paths.marker)) << what;
            }
            if (fs::exists(paths.journal)) {
                EXPECT_TRUE(load_journal(paths)) << what;
            }
            last = archive;
            const ExtractResult again = fs::exists(paths.journal) ? testing::resume_run(archive, out)
                                                                  : testing::start_new(archive, out);
            EXPECT_TRUE(again.completed()) << what << ": " << testing::run_text(again);
            EXPECT_TRUE(job_files_left().empty()) << what << ": " << job_files_left().front();
            for (const char* file : {"a.bin", "b.bin"})
                EXPECT_EQ(testing::read_file(out / file), testing::read_file(src / file)) << what;
            if (HasFailure()) return;
        }
}

// A run that stops before it wrote or moved anything leaves no journal, in
// both programs: nothing was modified, and any command can follow, here an
// extraction into another folder.
TEST_F(StopTruth, ARunThatWroteNothingLeavesNoJournal) {
    reset();
    shell(random_file("big.bin", mib));
    const fs::path archive = zip("big.bin");
    const std::string original = testing::read_file(archive);
    for (const bool windows : {false, true}) {
        const std::string what = windows ? "windows" : "console";
        SCOPED_TRACE(what);
        // As on a read-only file system: no folder can be made.
        platform::arm_fault_calls("mkdir", EROFS, 1000);
        if (windows) {
            JobView view = new_job_view(JobKind::ExtractOrRestore, archive.filename().string());
            ExtractJob job;
            job.archive = archive;
            job.destination = out;
            job.keep_archive = true;
            run_window_session(job, std::make_shared<JobControl>(),
                               [&](JobEvent event) { apply_job_event(view, std::move(event)); }, {});
            platform::disarm_faults();
            const JobStatusView shown = update_task_status(view, ui_english);
            EXPECT_EQ(view.phase(), JobPhase::Failed);
            EXPECT_NE(shown.message.find("reating output folder"), std::string::npos) << shown.message;
            EXPECT_EQ(shown.message.find("start again"), std::string::npos) << shown.message;
            EXPECT_FALSE(shown.can_restore);
        } else {
            cli::ExtractOptions options;
            options.yes = true;
            options.keep = true;
            auto console = cli::extract_one(archive, out, std::nullopt, options);
            platform::disarm_faults();
            ASSERT_TRUE(console) << console.error().full_text();
            const auto* stopped = std::get_if<cli::ArchiveOutcome::Stopped>(&console->value);
            ASSERT_NE(stopped, nullptr);
            EXPECT_EQ(stopped->status, 1);
            EXPECT_FALSE(stopped->progress_saved);
        }
        EXPECT_TRUE(job_files_left().empty()) << job_files_left().front();
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(testing::read_file(archive) == original);
    }
    const ExtractResult elsewhere = testing::start_new(archive, dir / "elsewhere");
    EXPECT_TRUE(elsewhere.completed()) << testing::run_text(elsewhere);
    EXPECT_EQ(testing::read_file(dir / "elsewhere/big.bin"), testing::read_file(src / "big.bin"));
}

// With the error stream on a full disk, a stop ends with its own status, as it
// does with its text shown: here damage, whose error and advice go there.
TEST_F(StopTruth, AStatusStaysTheRunsOwnWithoutItsText) {
    for (const char* errors : {"/dev/null", "/dev/full"}) {
        SCOPED_TRACE(errors);
        reset();
        shell(random_file("big.bin", mib));
        const fs::path archive = zip("big.bin");
        flip_inside(archive, "big.bin", 7 + mib / 2);
        const int status = testing::run_command(fmt::format("'{}' extract -y -o '{}' '{}' >/dev/null 2>{}",
                                                            testing::program().string(), out.string(),
                                                            archive.string(), errors));
        EXPECT_EQ(status, 4);
        EXPECT_TRUE(job_files_left().empty()) << job_files_left().front();
    }
}

}  // namespace
}  // namespace vantrel::gui::jobs
