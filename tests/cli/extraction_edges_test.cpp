// The extract command where the folders around an extraction are not as it
// left them or are reached through links: a destination or archive folder
// named through a symbolic link, outputs deleted between two runs, and a run
// killed in the end steps.
#include "cli/program_fixture.h"
#include "core/engine/extraction_fixture.h"
#include "core/engine/in_place_runs.h"
#include "core/engine/child_runs.h"
#include "platform/fault.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::ProgramRun;
using testing::read_file;
using testing::shell_quoted;
using testing::write_file;

class ExtractionEdges : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"work", "scratch", "home/state", "ref"}) fs::create_directories(dir_ / name);
        // The killed runs are children of this test and keep their outputs records here too.
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "home/state").c_str(), 1);
    }

    fs::path work() const { return dir_ / "work"; }
    fs::path ref() const { return dir_ / "ref"; }
    fs::path outputs_records() const { return dir_ / "home/state/Vantrel/outputs"; }

    std::vector<std::string> environment() const {
        return {"HOME=" + (dir_ / "home").string(), "XDG_STATE_HOME=" + (dir_ / "home/state").string()};
    }
    ProgramRun run(const std::vector<std::string>& args) {
        return testing::run_program({args, dir_ / "scratch", environment(), work()});
    }
    std::unique_ptr<testing::BackgroundProgram> start(const std::vector<std::string>& args) {
        return std::make_unique<testing::BackgroundProgram>(
            testing::ProgramStart{args, dir_ / "scratch", environment(), work()});
    }
    int shell(const std::string& line) { return testing::run_command("cd " + shell_quoted(work().string()) + " && " + line); }

    // work/src with `files` small files in a few folders (1600 make four batches).
    void make_tree(int files) {
        fs::create_directories(work() / "src/sub/deeper");
        write_file(work() / "src/readme.txt", "read me\n");
        write_file(work() / "src/sub/deeper/notes.txt", std::string(5000, 'n'));
        for (int i = 0; i < files; ++i)
            write_file(work() / fmt::format("src/sub/f{}.txt", i), fmt::format("file {}\n", i));
    }

    static bool wait_for(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    bool outputs_records_empty() const { return !fs::exists(outputs_records()) || fs::is_empty(outputs_records()); }

    testing::TempDir dir_;
};

// -o naming a link to a folder, an archive in a linked folder, and journals
// that name the destination through a link as older versions wrote them: the
// killed run's journal records real paths, and the same command completes.
TEST_F(ExtractionEdges, FoldersNamedThroughLinksAreUsedByTheirRealPaths) {
    struct Case {
        std::string name;
        std::vector<std::string> first;   // the run that is killed
        std::vector<std::string> rerun;
        std::string archive;              // in work, by its real path
        std::string destination;          // in work, by its real path
        bool older_journal;               // the journal is rewritten to name the destination through "link"
    };
    const Case cases[] = {
        {"-o naming a link", {"extract", "-y", "-o", "link", "many.zip"}, {"extract", "-y", "-o", "link", "many.zip"},
         "many.zip", "real", false},
        {"archive in a linked folder", {"extract", "-y", "alink/many.zip"}, {"extract", "-y", "alink/many.zip"},
         "arch/many.zip", "arch/many", false},
        {"older journal, -o naming the link", {"extract", "-y", "-o", "real", "many.zip"},
         {"extract", "-y", "-o", "link", "many.zip"}, "many.zip", "real", true},
        {"older journal, outputs record", {"extract", "-y", "-o", "real", "many.zip"}, {"extract", "-y", "many.zip"},
         "many.zip", "real", true},
    };
    make_tree(1600);
    ASSERT_EQ(shell("zip -q -r pristine.zip src && rm -r src && unzip -q pristine.zip -d " +
                    shell_quoted(ref().string())),
              0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* stale : {"real", "arch", "link", "alink", "many.zip"}) fs::remove_all(work() / stale);
        fs::remove_all(outputs_records());
        ASSERT_EQ(shell("mkdir real arch && ln -s real link && ln -s arch alink && cp pristine.zip " +
                        shell_quoted(c.archive)),
                  0);
        const fs::path archive = work() / c.archive;
        const fs::path destination = work() / c.destination;
        const fs::path journal = archive.string() + ".vantrel";

        auto program = start(c.first);
        ASSERT_TRUE(wait_for([&] { return fs::exists(journal); }));
        program->send(SIGKILL);
        ASSERT_EQ(program->wait().status, 128 + SIGKILL);
        const std::string recorded = read_file(journal);
        EXPECT_TRUE(has(recorded, "\"" + destination.string() + "\"")) << recorded;
        EXPECT_TRUE(has(recorded, "\"" + archive.string() + "\"")) << recorded;
        if (c.older_journal) {
            std::string older = recorded;
            const std::string real = "\"" + destination.string() + "\"";
            older.replace(older.find(real), real.size(), "\"" + (work() / "link").string() + "\"");
            write_file(journal, older);
        }

        ProgramRun r = run(c.rerun);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.out, " entries in " + destination.string() + ". The archive was removed.\n")) << r.out;
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_TRUE(testing::same_tree(ref(), destination));
        EXPECT_EQ(testing::working_files(work()), std::vector<std::string>{});
        EXPECT_TRUE(outputs_records_empty());
    }
}

// Below the folder the user named, a link is still never written through.
TEST_F(ExtractionEdges, ALinkInsideTheDestinationIsStillRefused) {
    ASSERT_EQ(shell("mkdir -p src/docs elsewhere real && echo a > src/docs/a.txt && zip -q -r a.zip src && rm -r src && "
                    "mkdir -p real/src && ln -s ../../elsewhere real/src/docs && ln -s real link"),
              0);
    for (const std::string& named : {std::string("real"), std::string("link")}) {
        SCOPED_TRACE(named);
        ProgramRun r = run({"extract", "-y", "-o", named, "a.zip"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.err, (work() / "real/src/docs").string() +
                                   " is a link, and 'src/docs/a.txt' would be extracted through it. Nothing was "
                                   "modified"))
            << r.err;
        EXPECT_TRUE(fs::is_empty(work() / "elsewhere"));
        EXPECT_TRUE(fs::exists(work() / "a.zip"));
        EXPECT_EQ(testing::working_files(work()), std::vector<std::string>{});
    }
}

// Killed after its first batch, then the destination deleted: the files of
// that batch are lost, and the resumed run stops before it gives any more of
// the archive back, however often it is run; restore keeps what is left. A
// ZIP's index, kept in the tail, names the lost entries; a tar keeps no
// record of them, so only the missing folder is seen, before anything is written.
TEST_F(ExtractionEdges, OutputsDeletedBeforeAResumeStopItBeforeTheArchiveIsReleased) {
    struct Case {
        std::string archive;
        std::string pack;    // makes it from src, then unpacks a copy into {}
        std::string rest;    // unpacks what it still holds into many
        std::string error;   // the pattern of the stopped run's error
        bool counted;        // the error's first number is how many entries are lost
    };
    const std::string dest = (work() / "many").string();
    const Case cases[] = {
        {"many.zip", "zip -q -r many.zip src && unzip -q many.zip -d {}", "unzip -q -o many.zip -d many",
         "error: ([0-9]+) entries extracted earlier are missing from " + dest +
             " or changed since: 'src/[^']+', '[^\\n]* and ([0-9]+) more\\. The archive no longer holds them, so "
             "the rest of it was kept\\. Put them back and run the same command to complete the extraction, or run "
             "restore to turn the rest back into an archive of the entries not yet extracted\\n",
         true},
        {"many.tar", "tar -cf many.tar src && tar -xf many.tar -C {}", "tar -xf many.tar -C many",
         "error: " + dest +
             " is missing, and the archive no longer holds the entries extracted into it before, so the rest of it "
             "was kept\\. Put the folder back and run the same command to complete the extraction, or run restore "
             "to turn the rest back into an archive of the entries not yet extracted\\. Nothing was modified\\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        fs::remove_all(ref());
        fs::create_directories(ref());
        make_tree(1600);
        ASSERT_EQ(shell(fmt::format(fmt::runtime(c.pack), shell_quoted(ref().string())) + " && rm -r src"), 0);
        const fs::path archive = work() / c.archive;
        const auto full = fs::file_size(archive);

        auto program = start({"extract", "-y", c.archive});
        ASSERT_TRUE(wait_for([&] {
            std::error_code gone;
            const auto size = fs::file_size(archive, gone);
            return !gone && size < full;
        }));
        program->send(SIGKILL);
        ASSERT_EQ(program->wait().status, 128 + SIGKILL);
        ASSERT_TRUE(fs::exists(archive.string() + ".vantrel"));
        fs::remove_all(dest);

        ProgramRun stopped = run({"extract", "-y", c.archive});
        EXPECT_EQ(stopped.status, 1) << stopped.out;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(stopped.err, found, std::regex(c.error))) << stopped.err;
        if (c.counted) {
            EXPECT_EQ(std::stoi(found[2]), std::stoi(found[1]) - 5);
        }
        EXPECT_FALSE(has(stopped.out, "Extraction complete"));

        // The same command stops in the same place and leaves the archive as it was.
        const std::string left = read_file(archive);
        ProgramRun again = run({"extract", "-y", c.archive});
        EXPECT_EQ(again.status, 1);
        EXPECT_TRUE(has(again.err, found[0].str())) << again.err;
        EXPECT_EQ(read_file(archive), left);

        ProgramRun restored = run({"restore", c.archive});
        ASSERT_EQ(restored.status, 0) << restored.err;
        fs::create_directories(dest);
        ASSERT_EQ(shell(c.rest), 0);
        EXPECT_EQ(testing::working_files(work()), std::vector<std::string>{});
        // Only the entries of the first batch are lost (as many as the error counted); the rest is whole.
        int absent = 0;
        for (const auto& item : fs::recursive_directory_iterator(ref())) {
            const fs::path relative = item.path().lexically_relative(ref());
            const fs::path extracted = dest / relative;
            if (!fs::exists(extracted)) {
                ++absent;
            } else if (item.is_regular_file()) {
                EXPECT_EQ(read_file(extracted), read_file(item.path())) << relative;
            }
        }
        EXPECT_GT(absent, 0);
        if (c.counted) {
            EXPECT_EQ(absent, std::stoi(found[1]));
        }
        fs::remove_all(dest);
        fs::remove(archive);
    }
}

constexpr const char* end_child_variable = "VANTREL_END_STEPS_CHILD";

// The killed runs: a new extraction whose Nth call of a step after the last
// release of archive space, that is in the end steps, kills the process.
TEST(EndStepsChild, DISABLED_Run) {
    const char* text = std::getenv(end_child_variable);
    if (!text) GTEST_SKIP() << "only run as a child of the end steps test";
    const testing::KillOrder order = testing::KillOrder::decode(text);
    testing::run_new_extraction_child(order, [&](ExtractRequest& request) {
        request.on_archive_left = [&](uint64_t) { platform::arm_fault(order.step, platform::kill_process, order.nth); };
    });
}

// Killed at every call the end steps make (links, folder times and modes, the
// archive's deletion, the journal files' removal), the same command completes
// the tree tar makes and leaves nothing of the extraction behind.
TEST_F(ExtractionEdges, AKillAnywhereInTheEndStepsIsCompletedByTheSameCommand) {
    ASSERT_EQ(shell("mkdir -p src/d1/d2 && printf top > src/top.txt && printf a > src/d1/a.txt && "
                    "head -c 70000 /dev/urandom > src/d1/d2/b.bin && ln src/top.txt src/d1/hard && "
                    "chmod 600 src/d1/a.txt && chmod 700 src/d1/d2 && touch -d 2001-02-03 src/d1 src/d1/d2 && "
                    "tar -cf pristine.tar src && rm -r src && tar -xf pristine.tar --no-same-permissions "
                    "--no-same-owner -C " +
                    shell_quoted(ref().string())),
              0);
    const auto expected = testing::tree_state(ref());
    const fs::path archive = work() / "a.tar";
    const fs::path dest = work() / "a";
    constexpr int most_calls = 64;

    for (const char* step : {"open", "write", "fsync", "rename", "unlink", "sync_dir", "link", "mkdir", "ftruncate"}) {
        for (int nth = 1;; ++nth) {
            const std::string describe = fmt::format("killed at {} number {}", step, nth);
            SCOPED_TRACE(describe);
            ASSERT_LT(nth, most_calls);
            fs::remove_all(dest);
            fs::remove_all(outputs_records());
            fs::copy_file(work() / "pristine.tar", archive, fs::copy_options::overwrite_existing);
            const testing::KillOrder order{archive, dest, step, nth};
            const testing::ChildEnd end =
                testing::run_in_child(end_child_variable, order.encode(), "EndStepsChild.DISABLED_Run", describe);
            ASSERT_NE(end, testing::ChildEnd::Failed);
            if (end == testing::ChildEnd::Completed) break;  // past the step's last call

            ProgramRun r = run({"extract", "-y", "a.tar"});
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_TRUE(has(r.out, "Extraction complete.")) << r.out;
            EXPECT_EQ(testing::tree_state(dest), expected);
            EXPECT_FALSE(fs::exists(archive));
            EXPECT_EQ(testing::working_files(work()), std::vector<std::string>{});
            EXPECT_TRUE(outputs_records_empty());
        }
    }
}

// What an interrupted clean-up of an older version leaves once the journal
// is gone: the rerun removes it and reports the extraction complete.
TEST_F(ExtractionEdges, TailOrFoldersFileLeftBesideAMissingArchiveIsRemoved) {
    const std::vector<std::vector<std::string>> leftovers = {
        {"a.zip.vantrel-tail"}, {"a.zip.vantrel-folders"}, {"a.zip.vantrel-tail", "a.zip.vantrel-folders"}};
    for (const auto& files : leftovers) {
        SCOPED_TRACE(files.back());
        for (const std::string& file : files) write_file(work() / file, "left by a clean-up");
        ProgramRun r = run({"extract", "-y", "a.zip"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Extraction complete. a.zip was already extracted; the files its journal left were removed.\n");
        EXPECT_EQ(testing::working_files(work()), std::vector<std::string>{});
    }

    // Among several archives, such a set counts as one that exists.
    write_file(work() / "a.zip.vantrel-tail", "left by a clean-up");
    ASSERT_EQ(shell("mkdir src && echo b > src/b.txt && zip -q -r b.zip src && rm -r src"), 0);
    ProgramRun r = run({"extract", "-y", "a.zip", "b.zip"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "a.zip was already extracted")) << r.out;
    EXPECT_TRUE(has(r.out, "All 2 archives extracted.")) << r.out;
    EXPECT_EQ(read_file(work() / "b/src/b.txt"), "b\n");
    EXPECT_EQ(testing::working_files(work()), std::vector<std::string>{});
}

}  // namespace
}  // namespace vantrel
