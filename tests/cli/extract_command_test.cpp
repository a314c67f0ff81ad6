// The extract command end to end: the built program runs on archives made
// here with tar, and the tree it leaves is compared with what tar -x makes
// of a copy of the same archive.
#include "cli/held_pause.h"
#include "cli/program_fixture.h"
#include "core/engine/stop_point.h"
#include "core/journal/journal_files.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::read_file;
using testing::shell_quoted;
using testing::write_file;

using testing::has;

class ExtractCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The archives and their output go to work, the program's captured run to scratch, its
        // state to home, and tar's own extraction to ref. Keeping ref apart means the program
        // cannot touch what it is compared with.
        for (const char* name : {"work", "scratch", "home", "ref"}) fs::create_directories(dir_ / name);
    }

    fs::path work() const { return dir_ / "work"; }

    // HOME and XDG_STATE_HOME keep the outputs records inside the test's folder.
    ProgramRun run(const std::vector<std::string>& args, const std::vector<std::string>& more = {}) {
        // The program runs inside work, which is why the tests can name archives without a folder
        // and find the output beside them.
        return testing::run_program({args, dir_ / "scratch", environment(more), work()});
    }
    std::vector<std::string> environment(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> all = {"HOME=" + (dir_ / "home").string(),
                                        "XDG_STATE_HOME=" + (dir_ / "home/state").string()};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }

    // Returns the line's exit status. The caller quotes what is inside the line, and nothing of it
    // runs if changing into the folder fails.
    int shell(const std::string& line) {
        return testing::run_command("cd " + shell_quoted(work().string()) + " && " + line);
    }

    // A tree of folders, text, an empty file and incompressible data.
    void make_tree(const fs::path& root, int small_files = 3) {
        // With root itself this makes three folders. The four fixed files below and the small ones
        // add to that, so the default tree has 3 + 4 + 3 = 10 entries.
        fs::create_directories(root / "sub/deeper");
        write_file(root / "readme.txt", "read me\n");
        write_file(root / "sub/empty", "");
        write_file(root / "sub/deeper/notes.txt", std::string(5000, 'n'));
        // A fixed seed gives the same bytes in each run. Since gzip cannot shrink them, the
        // compressed archives stay large too.
        std::mt19937 random(7);
        std::string noise(300'000, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        write_file(root / "sub/noise.bin", noise);
        for (int i = 0; i < small_files; ++i)
            write_file(root / ("sub/f" + std::to_string(i) + ".txt"), "file " + std::to_string(i) + "\n");
    }

    // Packs work/src into work/<name> with `tar_flags`, and unpacks a copy into ref/<folder>.
    fs::path make_archive(const std::string& name, const std::string& tar_flags, const std::string& folder) {
        // tar runs inside work, so the entries are named src/... and selections with --only have
        // to be written that way.
        EXPECT_EQ(shell("tar " + tar_flags + " " + shell_quoted(name) + " src"), 0);
        fs::create_directories(dir_ / "ref" / folder);
        // The reference has to be unpacked now, because an extraction in place later consumes the
        // archive.
        EXPECT_EQ(testing::run_command("tar -xf " + shell_quoted((work() / name).string()) + " -C " +
                                       shell_quoted((dir_ / "ref" / folder).string())),
                  0);
        return work() / name;
    }

    bool same_tree(const fs::path& a, const fs::path& b) { return testing::same_tree(a, b); }
    std::vector<std::string> working_files() { return testing::working_files(work()); }

    fs::path ref(const std::string& folder) const { return dir_ / "ref" / folder; }

    // GoogleTest builds a new fixture object for each test, so no test sees another's folder.
    testing::TempDir dir_;
};

TEST_F(ExtractCommand, ExtractsInPlaceToTheTreeTarMakes) {
    struct Case {
        std::string name;
        std::string flags;
        std::string folder;
    };
    // Both names lead to the folder "game": the double ending .tar.gz is dropped as a whole.
    const Case cases[] = {{"game.tar", "-cf", "game"}, {"game.tar.gz", "-czf", "game"}};
    for (const Case& c : cases) {
        fs::remove_all(work());
        // The two cases share one reference folder, so files from the first would otherwise pass
        // for the second's.
        fs::remove_all(ref(c.folder));
        fs::create_directories(work());
        make_tree(work() / "src");
        fs::path archive = make_archive(c.name, c.flags, c.folder);
        // Leaves the archive alone in work, so that everything found there afterwards came from
        // the program.
        fs::remove_all(work() / "src");

        ProgramRun r = run({"extract", "-y", c.name});
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        // The ten entries are the three folders and seven files of the default tree, so folders
        // count as entries.
        EXPECT_TRUE(has(r.out, "Extraction complete: 10 entries in " + (work() / c.folder).string() +
                                   ". The archive was removed.\n"))
            << r.out;
        // The figures start in one column.
        EXPECT_TRUE(has(r.out, "\n  available" + std::string(20, ' ')));
        // Each label and its blanks make 29 characters: 9 + 20, 25 + 4, 8 + 21 and 15 + 14. A
        // renamed label needs its count changed here.
        EXPECT_TRUE(has(r.out, "\n  standard extraction needs" + std::string(4, ' ')));
        EXPECT_TRUE(has(r.out, "\n  required" + std::string(21, ' ')));
        EXPECT_TRUE(has(r.out, "\n  available after" + std::string(14, ' ')));
        EXPECT_FALSE(fs::exists(archive)) << c.name;
        EXPECT_TRUE(same_tree(ref(c.folder), work() / c.folder)) << c.name;
        EXPECT_EQ(working_files(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(ExtractCommand, QuietPrintsNothingOnSuccess) {
    make_tree(work() / "src");
    make_archive("game.tar", "-cf", "game");
    // -q stands before the command name because it belongs to the program as a whole, while -y
    // belongs to extract.
    ProgramRun r = run({"-q", "extract", "-y", "game.tar"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_tree(ref("game"), work() / "game"));
}

TEST_F(ExtractCommand, KeepArchiveLeavesTheArchiveByteIdenticalAndAsksNothing) {
    make_tree(work() / "src");
    fs::path archive = make_archive("game.tar.gz", "-czf", "game");
    const std::string before = read_file(archive);

    // No -y is passed: with the archive kept nothing is removed, so there is nothing to confirm
    // even without a terminal.
    ProgramRun r = run({"extract", "--keep-archive", "game.tar.gz"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "note: the archive is kept, so space is required for all extracted files"));
    // The row compares extraction in place with the ordinary way, so it has no place in a plan
    // that keeps the archive.
    EXPECT_FALSE(has(r.out, "standard extraction needs"));
    EXPECT_TRUE(has(r.out, "The archive was kept.\n"));
    EXPECT_EQ(read_file(archive), before);
    EXPECT_TRUE(same_tree(ref("game"), work() / "game"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});
}

TEST_F(ExtractCommand, OnlyExtractsTheSelectionAndKeepsTheArchive) {
    make_tree(work() / "src");
    fs::path archive = make_archive("game.tar", "-cf", "game");
    const std::string before = read_file(archive);

    // Selections use the entry's full path in the archive. There is no -y, as --only already
    // implies that the archive is kept.
    ProgramRun r = run({"extract", "game.tar", "--only", "src/sub/deeper/notes.txt", "--only", "src/readme.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "Only the selected entries are extracted, so the archive is kept (--only implies "
                           "--keep-archive).\n"));
    EXPECT_EQ(read_file(archive), before);
    EXPECT_EQ(read_file(work() / "game/src/readme.txt"), "read me\n");
    EXPECT_EQ(read_file(work() / "game/src/sub/deeper/notes.txt"), std::string(5000, 'n'));
    // noise.bin sits in a folder that had to be made for the selected notes.txt, so this shows
    // that making a parent does not bring its other entries along.
    EXPECT_FALSE(fs::exists(work() / "game/src/sub/noise.bin"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});
}

TEST_F(ExtractCommand, NestedExtractsTheArchivesAmongTheWrittenFiles) {
    make_tree(work() / "inner_src");
    // Prepares three candidates: a real archive, a tar under the name .jar, and plain text under
    // the name .zip. inner.tar.gz is packed from within its folder, so its files have no src/ in
    // front.
    ASSERT_EQ(shell("mkdir -p src && tar -czf src/inner.tar.gz -C inner_src . && tar -cf src/kept.jar -C inner_src . "
                    "&& echo 'not a zip' > src/fake.zip && rm -r inner_src"),
              0);
    make_archive("outer.tar", "-cf", "outer");
    fs::remove_all(work() / "src");

    ProgramRun r = run({"extract", "-y", "--nested", "outer.tar"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "Archives inside:\n  " + (work() / "outer/src/inner.tar.gz").string() + "\n")) << r.out;
    EXPECT_TRUE(has(r.out, "Nested archive: " + (work() / "outer/src/inner.tar.gz").string() + "\n"));
    EXPECT_TRUE(has(r.out, "The nested archive was extracted.\n"));
    // Nested archives are extracted in place like the outer one: inner.tar.gz disappears and its
    // content lands in a folder "inner" beside it.
    EXPECT_FALSE(fs::exists(work() / "outer/src/inner.tar.gz"));
    EXPECT_EQ(read_file(work() / "outer/src/inner/readme.txt"), "read me\n");
    // Other names, or a name whose content is not that format, are left as files.
    EXPECT_TRUE(fs::exists(work() / "outer/src/kept.jar"));
    EXPECT_TRUE(fs::exists(work() / "outer/src/fake.zip"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});

    // The second round packs a tree without archives, where --nested must succeed with a plain
    // note.
    make_tree(work() / "src");
    make_archive("plain.tar", "-cf", "plain");
    r = run({"extract", "-y", "--nested", "plain.tar"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "No archives among the extracted files.\n"));
}

TEST_F(ExtractCommand, ExistingFilesAreRefusedReplacedOrKept) {
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string said;
        std::string mine_after;  // what the existing file holds afterwards
    };
    // The texts differ from "mine", which marks the user's file, and "read me\n", which is the
    // archive's copy, so the content afterwards tells which of the two survived.
    const Case cases[] = {
        {{}, 1, "game/src/readme.txt already exists. Use --replace to replace existing files, or choose another "
                "destination", "mine"},
        {{"--skip-existing"}, 0, "  note: 1 existing file will be kept instead of the archive's copies\n", "mine"},
        {{"--replace"}, 0, "  note: 1 existing file will be replaced, and deleted when the extraction completes\n",
         "read me\n"},
    };
    for (const Case& c : cases) {
        fs::remove_all(work());
        fs::create_directories(work());
        make_tree(work() / "src");
        // Packed anew for each case, since the successful ones consume the archive.
        fs::path archive = make_archive("game.tar", "-cf", "game");
        const std::string before = read_file(archive);
        fs::create_directories(work() / "game/src");
        // Only this one path collides with the archive; the other entries have to come out
        // whichever way the collision is settled.
        write_file(work() / "game/src/readme.txt", "mine");

        std::vector<std::string> args = {"extract", "-y", "game.tar"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProgramRun r = run(args);
        const std::string label = c.options.empty() ? "none" : c.options[0];
        EXPECT_EQ(r.status, c.status) << label << r.err;
        // The refusal is an error while the notes are part of the plan, so both streams are
        // searched and one column can serve all cases.
        EXPECT_TRUE(has(r.out + r.err, c.said)) << label << r.out << r.err;
        EXPECT_EQ(read_file(work() / "game/src/readme.txt"), c.mine_after) << label;
        if (c.status != 0) {
            EXPECT_EQ(read_file(archive), before) << label;
            // The missing folder shows that the collision was found before any entry was written,
            // not when its turn came.
            EXPECT_FALSE(fs::exists(work() / "game/src/sub")) << label;
        } else {
            EXPECT_FALSE(fs::exists(archive)) << label;
            EXPECT_EQ(read_file(work() / "game/src/sub/deeper/notes.txt"), std::string(5000, 'n')) << label;
            // A replaced file is set aside in this folder during the run and deleted at the end,
            // so a finished extraction leaves no trace of it.
            EXPECT_FALSE(fs::exists(work() / "game/.vantrel-replaced")) << label;
        }
        EXPECT_EQ(working_files(), std::vector<std::string>{}) << label;
    }
}

TEST_F(ExtractCommand, AReserveBeyondTheFreeSpacePrintsThePlanAndModifiesNothing) {
    make_tree(work() / "src");
    fs::path archive = make_archive("game.tar", "-cf", "game");
    const std::string before = read_file(archive);

    // A reserve far beyond any test machine's disk makes the shortage certain, whatever space is
    // free.
    ProgramRun r = run({"extract", "-y", "--keep-free", "900TB", "game.tar"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(has(r.out, "game.tar  ")) << r.out;
    EXPECT_TRUE(has(r.out, "(+900.0 TB reserved)"));
    EXPECT_TRUE(has(r.out, "Insufficient disk space: ")) << r.out;
    EXPECT_TRUE(has(r.out, " more is required. Free up space or lower --keep-free.\n"));
    // A shortage is the plan's verdict and goes to standard output; the error stream stays empty
    // although the status is not 0.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(archive), before);
    EXPECT_FALSE(fs::exists(work() / "game"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});

    // Under --quiet the verdict still shows.
    r = run({"-q", "extract", "-y", "--keep-free", "900TB", "game.tar"});
    EXPECT_EQ(r.status, 3);
    // rfind with position 0 only matches at the start, so this also proves that the plan was left
    // out before the verdict.
    EXPECT_TRUE(r.out.rfind("Insufficient disk space: ", 0) == 0) << r.out;
}

TEST_F(ExtractCommand, AnSfvListIsCheckedBeforeAnythingIsModified) {
    make_tree(work() / "src");
    fs::path archive = make_archive("game.tar", "-cf", "game");
    const std::string bytes = read_file(archive);
    // 0 is zlib's starting value for a CRC. The cast to its 32-bit length is fine for an archive
    // of a few hundred kilobytes.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));

    // Flipping the lowest bit guarantees a wrong value that is still a valid line of eight hex
    // digits, so the mismatch is reported and not a malformed list.
    write_file(work() / "game.sfv", fmt::format("game.tar {:08x}\n", crc ^ 1));
    ProgramRun r = run({"extract", "-y", "--verify-first", "game.tar"});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_TRUE(r.err.rfind("error: game.tar does not match its CRC-32 in game.sfv", 0) == 0) << r.err;
    EXPECT_EQ(read_file(archive), bytes);
    EXPECT_FALSE(fs::exists(work() / "game"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});

    write_file(work() / "game.sfv", fmt::format("game.tar {:08x}\n", crc));
    // The archive is the one the failed run refused, and it can be used again only because that
    // run changed nothing.
    r = run({"extract", "-y", "--verify-first", "game.tar"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "Checksums match: volumes verified against game.sfv.\n")) << r.out;
    EXPECT_TRUE(same_tree(ref("game"), work() / "game"));
}

TEST_F(ExtractCommand, WithoutATerminalOrYesTheRemovalIsNotConfirmed) {
    make_tree(work() / "src");
    fs::path archive = make_archive("game.tar", "-cf", "game");
    const std::string before = read_file(archive);
    // Neither -y nor --keep-archive is given and no terminal can be asked, so the program has to
    // refuse instead of assuming consent.
    ProgramRun r = run({"extract", "game.tar"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "error: Vantrel removes the archive during extraction; pass --yes to confirm, or --keep-archive to "
              "keep it\n");
    EXPECT_EQ(read_file(archive), before);
    EXPECT_FALSE(fs::exists(work() / "game"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});
}

TEST_F(ExtractCommand, SeveralArchivesRunInOrderUntilOneStops) {
    make_tree(work() / "src");
    fs::path one = make_archive("one.tar", "-cf", "one");
    fs::path two = make_archive("two.tar.gz", "-czf", "two");
    const std::string before = read_file(one);

    ProgramRun r = run({"extract", "-y", "one.tar", "two.tar.gz", "three.tar"});
    EXPECT_EQ(r.status, 1);
    // three.tar is not there yet. All names are checked before the first extraction starts, so
    // one.tar must still be whole although it comes first and is valid.
    EXPECT_EQ(r.err, "error: three.tar does not exist. No archive was extracted\n");
    EXPECT_EQ(read_file(one), before);

    r = run({"extract", "-y", "--only", "src/readme.txt", "one.tar", "two.tar.gz"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: --only selects entries of one archive; give a single archive with it\n");

    // The second stops the run: an error line, then the summary of every archive.
    fs::path three = make_archive("three.tar", "-cf", "three");
    fs::create_directories(work() / "two/src");
    // A file in the way of the second archive stops the run in the middle, which gives the summary
    // one archive in each state.
    write_file(work() / "two/src/readme.txt", "mine");
    r = run({"extract", "-y", "one.tar", "two.tar.gz", "three.tar"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.rfind("error: " + (work() / "two/src/readme.txt").string() + " already exists.", 0) == 0)
        << r.err;
    EXPECT_TRUE(has(r.out, "\n\nStopped at archive 2 of 3.\n  one.tar  (extracted)\n  two.tar.gz  (not extracted)\n"
                           "  three.tar  (not started)\nTo continue, run extract again with the archives that are not "
                           "extracted. An archive with saved progress resumes where it stopped.\n"))
        << r.out;
    // What was finished before the stop stays finished: one.tar is consumed, while the other two
    // can be given again.
    EXPECT_FALSE(fs::exists(one));
    EXPECT_TRUE(fs::exists(two));
    EXPECT_TRUE(fs::exists(three));
    // The outputs have to go, or the next run would refuse them as existing files. two.tar.gz was
    // never touched and is used again, but one.tar must be packed anew.
    fs::remove_all(work() / "one");
    fs::remove_all(work() / "two");
    make_archive("one.tar", "-cf", "one");

    r = run({"extract", "-y", "one.tar", "two.tar.gz"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.rfind("Archive 1 of 2: one.tar\n", 0) == 0) << r.out;
    EXPECT_TRUE(has(r.out, "\n\nArchive 2 of 2: two.tar.gz\n"));
    EXPECT_TRUE(has(r.out, "\n\nAll 2 archives extracted.\n"));
    EXPECT_TRUE(same_tree(ref("one"), work() / "one"));
    EXPECT_TRUE(same_tree(ref("two"), work() / "two"));
    EXPECT_FALSE(fs::exists(one));
    EXPECT_FALSE(fs::exists(two));
}

TEST_F(ExtractCommand, PasswordsFromTheOptionOrTheEnvironmentAndNoPromptWithoutATerminal) {
    fs::create_directories(work() / "src");
    write_file(work() / "src/secret.txt", "the plans\n");
    // Two copies are needed: one is consumed by the extraction with the variable, the other
    // remains for the question of which password wins.
    ASSERT_EQ(shell("zip -q -r -P hunter2 locked.zip src && cp locked.zip kept.zip && rm -r src"), 0);
    const std::string before = read_file(work() / "locked.zip");

    ProgramRun r = run({"extract", "-y", "locked.zip"});
    // Whether the build reads ZIP archives only shows in the program's answer, so the decision to
    // skip comes after the first run.
    if (has(r.err, "cannot open zip archives yet")) GTEST_SKIP() << "this build reads no ZIP archives";
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err,
              "error: this archive is password protected\n"
              "Pass --password or set VANTREL_PASSWORD when not running in a terminal.\n");

    // A password was given: the answer says it was wrong, not that none was given.
    r = run({"extract", "-y", "-p", "wrong", "locked.zip"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "Incorrect password.\nerror: incorrect password\nThe password given with --password or "
                     "VANTREL_PASSWORD is not this archive's password.\n");
    // Checked after both refusals: a missing and a wrong password have to leave the archive and
    // the folder alone.
    EXPECT_EQ(read_file(work() / "locked.zip"), before);
    EXPECT_FALSE(fs::exists(work() / "locked"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});

    r = run({"extract", "-y", "locked.zip"}, {"VANTREL_PASSWORD=hunter2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(work() / "locked/src/secret.txt"), "the plans\n");
    EXPECT_FALSE(fs::exists(work() / "locked.zip"));

    // --password wins over the variable.
    r = run({"extract", "--keep-archive", "-p", "hunter2", "kept.zip"}, {"VANTREL_PASSWORD=wrong"});
    // The variable holds a wrong password on purpose, so success proves that the option was used.
    // Keeping the archive spares the -y.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(work() / "kept/src/secret.txt"), "the plans\n");
}

// Interrupting needs an extraction of several batches that lasts a while.
class InterruptedExtraction : public ExtractCommand {
protected:
    void SetUp() override {
        // Must come first, since the base class makes the folders the tree is written to.
        ExtractCommand::SetUp();
        make_tree(work() / "src", 1600);  // four batches
        archive_ = make_archive("many.tar", "-cf", "many");
        fs::remove_all(work() / "src");
    }

    // Starts the extraction of the archive named last and returns once its
    // journal exists. Where reads can be held, the archive's first read after
    // that is held until pause() or release(), so the extraction is surely
    // under way then.
    std::unique_ptr<testing::BackgroundProgram> start(std::vector<std::string> args = {"extract", "-y", "many.tar"}) {
        // The archive has to be the last argument, because its journal is named after it: many.tar
        // gives many.tar.vantrel. The condition below copies the path, as it may be asked after
        // this call has returned.
        const fs::path journal = work() / (args.back() + ".vantrel");
        return start_held(std::move(args), [journal] { return fs::exists(journal); });
    }

    // Presses Ctrl+C while the archive's reading is held where one is. The
    // hold has ended when this returns, whether it was reached or not, so a
    // program still reading takes the signal.
    void pause(testing::BackgroundProgram& program) {
        // Without a hold, or when the signal could not be sent during one, SIGINT is sent
        // directly, so the program gets its Ctrl+C either way.
        if (!hold_ || !testing::pause_while_held(program, *hold_)) program.send(SIGINT);
    }
    void release() {
        if (hold_) hold_->end();
    }

    // Presses Ctrl+C once the archive has shrunk, so that at least one batch is out.
    std::unique_ptr<testing::BackgroundProgram> start_and_pause_after_a_batch(const std::vector<std::string>& args) {
        const fs::path archive = work() / args.back();
        // Taken before the program starts; extraction in place makes the archive smaller as
        // batches are finished.
        const auto full = fs::file_size(archive);
        const auto shrunk = [archive, full] {
            // The archive may already be gone when this is asked. file_size then reports an error
            // and returns the largest number, which is not below `full`, so the error itself has
            // to count as shrunk.
            std::error_code gone;
            return fs::file_size(archive, gone) < full || gone;
        };
        auto program = start_held(args, shrunk);
        if (!hold_) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!shrunk() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pause(*program);
        return program;
    }

    // Starts the program and waits until its read is held, or, where reads cannot be held, until
    // `reached` is true. It also returns when the program ends early or after 60 seconds, so
    // callers must check the state they rely on.
    std::unique_ptr<testing::BackgroundProgram> start_held(std::vector<std::string> args,
                                                           const std::function<bool()>& reached) {
        std::string why;
        // The watch is set up before the program starts, so that no read can slip past it. A null
        // result means this system does not allow it. The new hold replaces that of an earlier
        // start.
        hold_ = testing::ReadHold::watch(work() / args.back(), why);
        if (hold_) hold_->hold_when(reached);
        auto program = std::make_unique<testing::BackgroundProgram>(
            testing::ProgramStart{args, dir_ / "scratch", environment(), work()});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // With a hold this waits up to 20 ms for it in each round; otherwise it asks the condition
        // directly. A program that has ended can reach neither, hence the check that it still
        // runs.
        while (!(hold_ ? hold_->held_within(std::chrono::milliseconds(20)) : reached()) && program->running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return program;
    }

    // Whether this system lets the test hold the program's reads.
    bool holds_reads() const { return hold_ != nullptr; }

    // What a shell command line in the work folder printed.
    std::string shell_output(const std::string& line) {
        // The output goes to scratch, because a file in work could turn up among the things the
        // tests check there. In a line of several commands only the last one's output is caught.
        const fs::path out = dir_ / "scratch/shell";
        EXPECT_EQ(shell(line + " >" + shell_quoted(out.string())), 0) << line;
        return read_file(out);
    }

    fs::path archive_;
    // A member because start() returns while the program is still held; pause() or release() has
    // to reach the same hold later.
    std::unique_ptr<testing::ReadHold> hold_;
};

TEST_F(InterruptedExtraction, CtrlCPausesAndTheSameCommandCompletes) {
    auto program = start_and_pause_after_a_batch({"extract", "-y", "many.tar"});
    ASSERT_TRUE(fs::exists(work() / "many.tar.vantrel"));
    ProgramRun paused = program->wait();
    // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl+C.
    EXPECT_EQ(paused.status, 130) << paused.out << paused.err;
    EXPECT_TRUE(has(paused.err,
                    "\nPausing now. What was written since the last saved point is written again on resume. Press "
                    "Ctrl+C again to exit immediately.\n"))
        << paused.err;
    EXPECT_TRUE(has(paused.out, "Extraction paused. "));
    EXPECT_TRUE(has(paused.out, "Run the same command to "));
    // The journal has to outlive the pause, since the same command finds its saved progress there.
    EXPECT_TRUE(fs::exists(work() / "many.tar.vantrel"));

    // Part of the archive is gone, so it can no longer be kept.
    ProgramRun kept = run({"extract", "--keep-archive", "many.tar"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err,
              "error: this archive is partially extracted in place, so part of it is already removed and it cannot "
              "be kept. Resume without --keep-archive, or run restore first\n");
    // --only implies keeping the archive, so it is refused for the same reason, with its own
    // wording.
    ProgramRun only = run({"extract", "--only", "src/readme.txt", "many.tar"});
    EXPECT_EQ(only.status, 1);
    EXPECT_TRUE(has(only.err, "--only needs the archive kept. Resume without --only, or run restore first. Nothing "
                              "was modified\n"))
        << only.err;

    ProgramRun resumed = run({"extract", "-y", "many.tar"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(has(resumed.out, "  resuming: "));
    EXPECT_TRUE(has(resumed.out, "Extraction complete: "));
    EXPECT_FALSE(fs::exists(archive_));
    // The tree combines the files of both runs, so a batch lost or cut short at the pause would
    // show here.
    EXPECT_TRUE(same_tree(ref("many"), work() / "many"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});
}

// Ctrl+C while the journal holds no commit yet: one account of what is kept,
// and since nothing of the archive is removed, --keep-archive goes on with it kept.
TEST_F(InterruptedExtraction, CtrlCBeforeTheFirstCommitLetsTheArchiveBeKept) {
    const std::string before = read_file(archive_);
    auto program = start();
    ASSERT_TRUE(fs::exists(work() / "many.tar.vantrel"));
    pause(*program);
    ProgramRun paused = program->wait();
    ASSERT_EQ(paused.status, 130) << paused.err;
    // Read only after the program has ended, so the journal can no longer change between this
    // check and the next run.
    auto loaded = load_journal(journal_paths(archive_));
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    // Without a hold the program may have committed a batch before the signal came, and the test
    // has lost its subject: it is skipped. With a hold that cannot happen by chance, so it is a
    // failure.
    if (journal_holds_commit(loaded->journal)) {
        // Held at its first read after the journal, the extraction had nothing to commit.
        ASSERT_FALSE(holds_reads()) << "a batch was committed after the pause";
        GTEST_SKIP() << "the first batch was committed before the pause";
    }
    EXPECT_TRUE(has(paused.err, "\nPausing now. Press Ctrl+C again to exit immediately.\n")) << paused.err;
    EXPECT_FALSE(has(paused.err, "written again on resume")) << paused.err;
    // The clause about the amount written is optional, as the pause can come before any output.
    // The closing $ makes sure no second account follows.
    EXPECT_TRUE(std::regex_search(
        paused.out, std::regex(R"(\nExtraction paused\. Nothing is saved yet: the extraction will start again from )"
                               R"(the beginning(, and the [0-9.]+ [KMG]?B written so far will be written again)?\. )"
                               R"(Run the same command to start it again\.\n$)")))
        << paused.out;
    EXPECT_EQ(read_file(archive_), before);

    // A journal exists already, but with no commit in it the archive is still whole, so the way of
    // extracting can change between the runs.
    ProgramRun kept = run({"extract", "--keep-archive", "many.tar"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(has(kept.out, "The archive was kept.\n")) << kept.out;
    EXPECT_EQ(read_file(archive_), before);
    EXPECT_TRUE(same_tree(ref("many"), work() / "many"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});
}

// Status 3 as --help tells it: a resumed run short of space saved nothing
// itself, and the archive is as the run before left it, already cut.
TEST_F(InterruptedExtraction, AResumedRunShortOfSpaceLeavesTheArchiveAsItFoundIt) {
    const uint64_t whole = fs::file_size(archive_);
    // The program object is a temporary that lives until the end of this statement, so wait()
    // finishes before it is destroyed.
    ASSERT_EQ(start_and_pause_after_a_batch({"extract", "-y", "many.tar"})->wait().status, 130);
    // The state to compare with is the one after the pause: an archive already cut, together with
    // the journal that describes it.
    const std::string cut = read_file(archive_);
    const std::string journal = read_file(work() / "many.tar.vantrel");
    // Makes sure the first run really removed something; otherwise the comparison below would say
    // nothing about a resumed run.
    ASSERT_LT(cut.size(), whole);

    ProgramRun short_of_space = run({"extract", "-y", "--keep-free", "1000TB", "many.tar"});
    EXPECT_EQ(short_of_space.status, 3) << short_of_space.out << short_of_space.err;
    EXPECT_TRUE(has(short_of_space.out, " more is required. Free up space or lower --keep-free.\n"))
        << short_of_space.out;
    EXPECT_EQ(read_file(archive_), cut);
    // The journal must be the same byte for byte, since one that no longer matched the cut archive
    // would spoil the next resume.
    EXPECT_EQ(read_file(work() / "many.tar.vantrel"), journal);
    // Ties the help text to the behaviour just tested, so that changing one calls for changing the
    // other.
    EXPECT_TRUE(has(run({"--help"}).out, "\n  3    insufficient disk space before this run saved anything, at the plan "
                                          "or during the run; the archive is as it was before the run, and what an "
                                          "earlier run saved is kept\n"));

    ProgramRun resumed = run({"extract", "-y", "many.tar"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(same_tree(ref("many"), work() / "many"));
}

TEST_F(InterruptedExtraction, AResumeKeepsTheArchiveWhenTheStartKeptIt) {
    const std::string before = read_file(archive_);
    auto program = start({"extract", "--keep-archive", "many.tar"});
    pause(*program);
    const ProgramRun paused = program->wait();
    ASSERT_EQ(paused.status, 130) << paused.out << paused.err;

    // Given without --keep-archive and without -y: the choice comes from the first run, so nothing
    // is to be removed and no confirmation is needed.
    ProgramRun resumed = run({"extract", "many.tar"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(resumed.out.rfind("This extraction was started with --keep-archive; the archive is kept.\n", 0) == 0)
        << resumed.out;
    EXPECT_TRUE(has(resumed.out, "The archive was kept.\n"));
    EXPECT_EQ(read_file(archive_), before);
    EXPECT_TRUE(same_tree(ref("many"), work() / "many"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});
}

TEST_F(InterruptedExtraction, AKillAtARandomPointThenTheSameCommandGivesTheSameTree) {
    std::random_device seed_source;
    // Kept in a variable so that it can be named in a failure, which makes the same delay
    // available again.
    const unsigned seed = seed_source();
    std::mt19937 random(seed);
    auto program = start();
    // The hold is ended at once, so the extraction runs freely and the kill can fall in any phase
    // of it.
    release();
    // Waits between 0 and 399 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
    // SIGKILL cannot be caught, so unlike after Ctrl+C the program has no chance to save or tidy
    // up.
    program->send(SIGKILL);
    ProgramRun killed = program->wait();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", first run status " + std::to_string(killed.status));

    // A kill can land after the work is done (archive and journal gone) and
    // before the exit: nothing is then left for the same command to do.
    if (killed.status != 0 && (fs::exists(archive_) || !working_files().empty())) {
        ProgramRun resumed = run({"extract", "-y", "many.tar"});
        EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
    }
    EXPECT_FALSE(fs::exists(archive_));
    EXPECT_TRUE(same_tree(ref("many"), work() / "many"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});
}

TEST_F(InterruptedExtraction, RestoreAfterCtrlCLeavesAStandardArchiveOfTheEntriesNotYetExtracted) {
    // Everything that differs between the two formats is in the table, so the steps of the loop
    // are the same for both.
    struct Case {
        std::string name;
        std::string pack;   // makes the archive from src
        std::string check;  // the standard tool's own test of the archive
        std::string names;  // one line per entry
        std::string rest;   // extracts what the archive still holds into many
    };
    const Case cases[] = {
        {"many.tar", "", "tar -tf many.tar >/dev/null", "tar -tf many.tar", "tar -xf many.tar -C many"},
        {"many.zip", "zip -q -r many.zip src", "unzip -tq many.zip >/dev/null", "unzip -Z1 many.zip",
         "unzip -q -o many.zip -d many"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case filled this folder, and its files would be refused as existing ones.
        fs::remove_all(work() / "many");
        // many.tar already exists from the setup and needs no packing; the zip is made only when
        // its turn comes.
        if (!c.pack.empty()) {
            make_tree(work() / "src", 1600);
            ASSERT_EQ(shell(c.pack + " && rm -r src"), 0);
        }
        auto program = start_and_pause_after_a_batch({"extract", "-y", c.name});
        ProgramRun paused = program->wait();
        ASSERT_EQ(paused.status, 130) << paused.out << paused.err;
        ASSERT_TRUE(fs::exists(work() / c.name));

        ProgramRun restored = run({"restore", c.name});
        EXPECT_EQ(restored.status, 0) << restored.err;
        EXPECT_EQ(restored.err, "");
        // The system's own tool judges the archive, so the test does not rely on the program
        // reading what it wrote itself.
        EXPECT_EQ(shell(c.check), 0);
        const std::string names = shell_output(c.names);
        // The listing has one line for each entry, folders included, so the line breaks give the
        // number the program has to report.
        const size_t left = static_cast<size_t>(std::count(names.begin(), names.end(), '\n'));
        EXPECT_GT(left, 0u);
        EXPECT_LT(left, 1608u);  // the first batch is out
        // The part after the dot names the format in the message: many.zip gives "zip".
        const std::string format = c.name.substr(c.name.find('.') + 1);
        EXPECT_EQ(restored.out, fmt::format("Archive restored. {} is a standard {} archive again and contains the {} "
                                            "entries not yet extracted.\nExtracted files remain in {}.\n",
                                            c.name, format, left, (work() / "many").string()));
        EXPECT_EQ(working_files(), std::vector<std::string>{});
        // What was extracted and what the archive still holds make the whole tree.
        EXPECT_EQ(shell(c.rest), 0);
        // Only holds if no entry was lost between the two: one that was neither extracted nor left
        // in the archive would be missing here.
        EXPECT_TRUE(same_tree(ref("many"), work() / "many"));
        // The first restore settled the extraction, so there is nothing left to restore and the
        // second has to fail.
        EXPECT_EQ(run({"-q", "restore", c.name}).status, 1);
        fs::remove(work() / c.name);
    }
}

TEST_F(InterruptedExtraction, RestoreOfAnExtractionThatKeptTheArchiveDiscardsItsProgress) {
    const std::string before = read_file(archive_);
    auto program = start({"extract", "--keep-archive", "many.tar"});
    pause(*program);
    const ProgramRun paused = program->wait();
    ASSERT_EQ(paused.status, 130) << paused.out << paused.err;

    // The output folder is named with -o here, while the other restores leave it out.
    ProgramRun restored = run({"restore", "many.tar", "-o", "many"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    // With the archive kept nothing has to be rebuilt; only the record of the progress goes, and
    // the files already written stay.
    EXPECT_EQ(restored.out, "Extraction progress discarded. many.tar was kept and was not modified.\n"
                            "Extracted files remain in " + (work() / "many").string() + ".\n");
    EXPECT_EQ(read_file(archive_), before);
    EXPECT_EQ(working_files(), std::vector<std::string>{});
    // The archive has to open normally again, with no trace of an extraction under way.
    EXPECT_EQ(run({"list", "many.tar"}).status, 0);
}

TEST_F(InterruptedExtraction, RestoreNamesTheReplacedFilesThatStayAside) {
    // Every path of the archive already exists, so each extracted file moves one aside.
    for (const auto& item : fs::recursive_directory_iterator(ref("many"))) {
        // Carries a path from the reference over to the output: ref/many/src/readme.txt becomes
        // work/many/src/readme.txt.
        const fs::path target = work() / "many" / item.path().lexically_relative(ref("many"));
        if (item.is_directory()) {
            // The iterator gives a folder before its content, so the parent of each file exists by
            // the time it is written.
            fs::create_directories(target);
        } else {
            write_file(target, "old");
        }
    }
    // Paused after at least one batch, so some old files are set aside while others are still in
    // place.
    auto program = start_and_pause_after_a_batch({"extract", "-y", "--replace", "many.tar"});
    ASSERT_EQ(program->wait().status, 130);

    ProgramRun restored = run({"restore", "many.tar"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    const fs::path aside = work() / "many/.vantrel-replaced";
    size_t kept = 0;
    // Adds 1 for a file and 0 for a folder, as the message counts files only.
    for (const auto& item : fs::recursive_directory_iterator(aside)) kept += item.is_regular_file();
    // More than one is needed, both to show that files were set aside and because the expected
    // text uses the plural.
    ASSERT_GT(kept, 1u);
    EXPECT_TRUE(has(restored.out, fmt::format("\n{} replaced files remain in {}, since the files extracted at their "
                                              "paths are no longer in the archive.\n",
                                              kept, aside.string())))
        << restored.out;
}

}  // namespace
}  // namespace vantrel
