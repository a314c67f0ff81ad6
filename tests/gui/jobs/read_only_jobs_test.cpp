// The windows' jobs on an archive that can only be read, in every format the
// engine reads. A job that keeps the archive extracts it; one asked to remove
// it keeps it and says so; one that would write beside it is refused; an
// interrupted one resumes, and restore discards it, with its journal in the
// state folder. The archive sits on a read-only
// bind mount, which even root cannot write through.
#include "gui/jobs/job_worker.h"

#include "gui/jobs/job_sequence.h"

#include "core/archive/rar/rar_fixtures.h"
#include "support/read_only_mount.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vantrel::gui::jobs {
namespace {

namespace fs = std::filesystem;
namespace ev = job_event;
using testing::run_command;

// A failure's message, to show with a sequence that went wrong.
std::string failure(const std::vector<JobEvent>& events) {
    const auto* failed = events.empty() ? nullptr : std::get_if<ev::Failed>(&events.back());
    return failed ? failed->message : "";
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct FormatCase {
    std::string archive;
    std::string make;  // run where src is; empty: a RAR fixture
};

const std::vector<FormatCase> formats = {
    {"a.zip", "zip -q -r a.zip src"},
    {"a.zip", "zip -q -r -s 64k a.zip src"},
    {"a.7z", "7z a -bd a.7z src"},
    {"a.tar", "tar cf a.tar src"},
    {"a.tar.gz", "tar czf a.tar.gz src"},
    {"a.tar.bz2", "tar cjf a.tar.bz2 src"},
    {"a.tar.xz", "tar cJf a.tar.xz src"},
    {"a.tar.zst", "tar --zstd -cf a.tar.zst src"},
    {"test_read_format_rar5_multiple_files.rar", ""},
    {"test_rar_multivolume_multiple_files.part1.rar", ""},
};

class ReadOnlyJobs : public ::testing::Test {
protected:
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // The archive made in stock (or the fixture copied there), the tree it
    // holds in ref, and stock seen read-only; false where no mount is allowed.
    bool prepare(size_t index, std::string& why) {
        ro_.reset();
        root_ = temp_ / ("case" + std::to_string(index));
        for (const char* name : {"stock", "ref", "state"}) fs::create_directories(root_ / name);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        const FormatCase& c = formats[index];
        if (c.make.empty()) {
            testing::copy_rar_fixture_set(c.archive, root_ / "stock");
            EXPECT_EQ(run_command("unar -q -D -o " + quoted(root_ / "ref") + " " + quoted(root_ / "stock" / c.archive) +
                                  " >/dev/null 2>&1"),
                      0);
        } else {
            const fs::path src = root_ / "ref/src";
            fs::create_directories(src / "docs");
            testing::write_file(src / "docs/readme.txt", "read me\n");
            testing::write_file(src / "empty", "");
            std::mt19937 random(5);
            std::string noise(200'000, '\0');
            for (char& b : noise) b = static_cast<char>(random());
            testing::write_file(src / "noise.bin", noise);
            EXPECT_EQ(run_command("cd " + quoted(root_ / "ref") + " && " + c.make + " >/dev/null 2>&1 && mv a.* " +
                                  quoted(root_ / "stock")),
                      0)
                << c.make;
        }
        stock_ = listing(root_ / "stock");
        ro_ = testing::ReadOnlyMount::try_mount(root_ / "stock", why);
        return ro_ != nullptr;
    }

    std::string listing(const fs::path& folder) {
        const fs::path out = root_ / "listing";
        run_command("cd " + quoted(folder) + " && find . -type f | sort | xargs -r md5sum > " + quoted(out));
        return testing::read_file(out);
    }

    bool same_tree(const fs::path& extracted) {
        return run_command("diff -r " + quoted(root_ / "ref") + " " + quoted(extracted) + " >/dev/null") == 0;
    }

    // The journal files and their folders in the state folder.
    bool state_journals_left() {
        const fs::path journals = root_ / "state/Vantrel/journals";
        return fs::exists(journals) && !fs::is_empty(journals);
    }

    ExtractJob extraction(size_t index, const std::string& output, bool keep) {
        ExtractJob job;
        job.archive = ro_->path() / formats[index].archive;
        job.destination = root_ / output;
        job.keep_archive = keep;
        return job;
    }

    std::vector<JobEvent> run(const JobRequest& request, bool pause_when_started = false) {
        reset_job_control(*control_);
        std::vector<JobEvent> events;
        run_window_session(request, control_, [&](JobEvent event) {
            if (pause_when_started && std::holds_alternative<ev::Started>(event)) control_->pause = 1;
            events.push_back(std::move(event));
        }, {});
        return events;
    }

    testing::TempDir temp_;
    fs::path root_;
    std::unique_ptr<testing::ReadOnlyMount> ro_;
    std::string stock_;
    std::shared_ptr<JobControl> control_ = std::make_shared<JobControl>();
};

TEST_F(ReadOnlyJobs, KeptOrAskedToRemoveTheArchiveIsExtractedAndKept) {
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(formats[i].make.empty() ? formats[i].archive : formats[i].make);
        std::string why;
        if (!prepare(i, why)) GTEST_SKIP() << why;
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(keep ? "kept" : "asked to remove");
            const std::string output = keep ? "kept" : "removing";
            const auto events = run(extraction(i, output, keep));
            ASSERT_EQ(sequence(events), "Begin PlannedSizes Started Extracted") << failure(events);
            const auto& started = std::get<ev::Started>(events[2]);
            EXPECT_TRUE(started.kept);
            EXPECT_EQ(started.kept_read_only, !keep);
            EXPECT_TRUE(std::get<ev::Extracted>(events.back()).kept);
            EXPECT_EQ(std::get<ev::Extracted>(events.back()).kept_read_only, !keep);
            EXPECT_TRUE(same_tree(root_ / output));
            EXPECT_FALSE(state_journals_left());
        }
        // Extract here writes on the read-only disk too: refused, with no journal left for it.
        ExtractJob here = extraction(i, "unused", true);
        here.extract_here = true;
        const auto refused = run(here);
        ASSERT_EQ(sequence(refused), "Begin Failed");
        EXPECT_NE(failure(refused).find("cannot be written (Read-only file system). Choose another destination "
                                        "folder"),
                  std::string::npos)
            << failure(refused);
        EXPECT_FALSE(state_journals_left());
        EXPECT_EQ(listing(root_ / "stock"), stock_);
    }
}

TEST_F(ReadOnlyJobs, AnInterruptedJobResumesAndRestoreDiscardsIt) {
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(formats[i].make.empty() ? formats[i].archive : formats[i].make);
        std::string why;
        if (!prepare(i, why)) GTEST_SKIP() << why;
        const ExtractJob job = extraction(i, "out", false);
        const auto paused = run(job, true);
        ASSERT_EQ(sequence(paused), "Begin PlannedSizes Started Paused") << failure(paused);
        EXPECT_TRUE(state_journals_left());
        const auto resumed = run(job);
        ASSERT_EQ(sequence(resumed), "Begin PlannedSizes Started Extracted") << failure(resumed);
        EXPECT_TRUE(same_tree(root_ / "out"));
        EXPECT_FALSE(state_journals_left());

        const auto again = run(extraction(i, "again", true), true);
        ASSERT_EQ(sequence(again), "Begin PlannedSizes Started Paused") << failure(again);
        EXPECT_TRUE(state_journals_left());
        const auto restored = run(RestoreJob{job.archive});
        ASSERT_EQ(sequence(restored), "Begin Restored") << failure(restored);
        EXPECT_TRUE(std::get<ev::Restored>(restored.back()).discarded);
        EXPECT_FALSE(state_journals_left());
        EXPECT_EQ(listing(root_ / "stock"), stock_);
    }
}

}  // namespace
}  // namespace vantrel::gui::jobs
