// The fixture of the restore tests: files made into a tar (or a ZIP or 7z),
// an extraction paused once its first batch is committed, and the runs that
// follow a restore.
#pragma once

#include "core/engine/restore.h"

#include "core/engine/leftovers.h"
#include "core/engine/restore_undo.h"
#include "core/engine/resume_plan.h"
#include "core/journal/journal_files.h"
#include "core/session/session.h"
#include "platform/fault.h"

#include "core/engine/extraction_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::testing {

namespace restore_fs = std::filesystem;

inline constexpr int file_count = 600;  // one batch of 512 parts, then 88 (and the hard link)

inline std::string file_name(int i) { return fmt::format("f{:03}", i); }

class Restore : public TarExtraction {
protected:
    void SetUp() override {
        TarExtraction::SetUp();
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    void TearDown() override {
        platform::disarm_faults();
        ::unsetenv("XDG_STATE_HOME");
    }

    // f000..f599 and, last in the archive, a hard link to f000.
    void make_files() {
        shell(fmt::format("for i in $(seq -w 0 {}); do echo \"data $i\" > f$i; done && ln f000 zlink",
                          file_count - 1));
        make_tar();
    }

    // Runs the extraction until its first batch is committed (and the archive cut unless kept).
    void extract_first_batch(const std::optional<ReplacedFiles>& replace = std::nullopt, bool keep = false) {
        auto started = start(keep, replace);
        ASSERT_TRUE(started) << started.error().full_text();
        std::atomic<int> calls{0};
        ExtractResult result = extract_in_place(request_for(std::move(*started), [&](uint64_t) {
            if (++calls == 520) pause = 1;
        }));
        ASSERT_TRUE(result.paused()) << result_text(result);
        pause = 0;
    }

    std::string listing() {
        std::string out;
        EXPECT_EQ(run_command("tar tf '" + archive.string() + "' > '" + (dir / "list").string() +
                                       "' 2> '" + (dir / "list.err").string() + "'"),
                  0);
        EXPECT_EQ(read_file(dir / "list.err"), "");
        return read_file(dir / "list");
    }

    // f000..f088 and the hard link, as `tar t` prints them.
    std::string expected_listing() {
        std::string out;
        for (int i = 0; i <= 88; ++i) out += file_name(i) + "\n";
        return out + "zlink\n";
    }

    std::optional<Journal> journal_on_disk() {
        auto loaded = load_journal(journal_paths(archive));
        if (!loaded) return std::nullopt;
        return loaded->journal;
    }

    void expect_no_journal_files() {
        const JournalPaths paths = journal_paths(archive);
        EXPECT_FALSE(restore_fs::exists(paths.journal));
        EXPECT_FALSE(restore_fs::exists(paths.tail));
        EXPECT_FALSE(restore_fs::exists(paths.folders));
        EXPECT_FALSE(restore_fs::exists(dir / "state" / "Vantrel" / "outputs") &&
                     !restore_fs::is_empty(dir / "state" / "Vantrel" / "outputs"));
    }

    // One block per file, and two entries without data.
    void make_7z() {
        archive = dir / "a.7z";
        shell(fmt::format("for i in $(seq -w 0 {}); do echo \"data $i\" > f$i; done && : > empty && mkdir emptydir && "
                          "7z a -bd -ms=off -mx=1 '{}' f* empty emptydir > /dev/null",
                          file_count - 1, archive.string()));
    }

    // The files of the batch the pause left uncommitted, which restore would
    // remove first: gone, the restore's own removals are the first ones.
    void remove_leftovers() {
        auto loaded = load_journal(journal_paths(archive));
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, ArchiveUse::Extract, std::nullopt,
                                             std::make_shared<ReadProgress>());
        ASSERT_TRUE(plan) << plan.error().full_text();
        ASSERT_TRUE(scan_output_tree(*plan, dest, true));
    }

    // What a later extract does: the session undoes an interrupted restore, then resumes.
    ExtractResult extract_again() {
        auto resolved = resolve_journal_paths(archive);
        if (!resolved) return ExtractResult{std::move(resolved).error()};
        auto session = open_session(resolved->first, resolved->second, dest, std::nullopt, ArchiveUse::Extract, std::nullopt,
                                    std::make_shared<ReadProgress>());
        if (!session) return ExtractResult{std::move(session).error()};
        auto* resumed = std::get_if<Session::Resume>(&session->value);
        if (!resumed) return ExtractResult{error_msg_static("not a resumed session")};
        if (Status clean = scan_output_tree(resumed->plan, dest, false); !clean)
            return ExtractResult{std::move(clean).error()};
        ExtractRequest request;
        request.plan = std::move(resumed->plan);
        request.journal = std::move(resumed->journal);
        request.paths = resolved->second;
        request.pause = &pause;
        return extract_in_place(std::move(request));
    }
};

}  // namespace vantrel::testing
