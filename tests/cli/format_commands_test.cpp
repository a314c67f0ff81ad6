// list, test, check and extract through the built program on ZIP, 7z and RAR
// archives: the ZIP and 7z ones made here with zip and 7z, the RAR ones the
// shared fixtures. Trees are compared with what unzip, 7z and unar make.
#include "cli/program_fixture.h"
#include "cli/terminal_fixture.h"
#include "core/archive/rar/rar_fixtures.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::ProgramRun;
using testing::read_file;
using testing::shell_quoted;
using testing::write_file;

// Four sibling folders share one temporary directory. Each run starts in work, which holds the
// archives and what comes out of them; ref takes the standard tool's tree, while the unzip listing
// and the program's state go to the other two. Because of that separation a test can demand that
// work holds nothing but the expected result.
class FormatCommands : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"work", "scratch", "state", "ref"}) fs::create_directories(dir_ / name);
    }

    fs::path work() const { return dir_ / "work"; }
    fs::path ref() const { return dir_ / "ref"; }

    ProgramRun run(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
        // The caller's variables go after XDG_STATE_HOME, which points into the temporary
        // directory so that a run does not use the state of whoever runs the tests.
        std::vector<std::string> all = {"XDG_STATE_HOME=" + (dir_ / "state").string()};
        all.insert(all.end(), environment.begin(), environment.end());
        return testing::run_program({args, dir_ / "scratch", all, work()});
    }

    int shell(const std::string& line) {
        // The braces make the redirection cover every command in `line`, and the semicolon before
        // the closing one is shell syntax. A redirection inside `line` still wins for its own
        // command, which is how a listing can be saved. The status is that of the last command
        // run.
        return testing::run_command("cd " + shell_quoted(work().string()) + " && { " + line + "; } >/dev/null 2>&1");
    }

    // src: text, an empty file and incompressible data, in folders.
    void make_tree() {
        fs::create_directories(work() / "src/docs");
        write_file(work() / "src/docs/readme.txt", "read me\n");
        write_file(work() / "src/docs/notes.txt", std::string(20'000, 'n'));
        write_file(work() / "src/empty", "");
        // The fixed seed gives the same noise on every run. The four files add up to 8 + 20,000 +
        // 0 + 40,000 = 60,008 bytes, which the listings show as 60.0 KB.
        std::mt19937 random(11);
        std::string noise(40'000, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        write_file(work() / "src/noise.bin", noise);
    }

    // Packs src with `pack` (run in the work folder), then removes src.
    void pack(const std::string& line) {
        make_tree();
        // A failed ASSERT leaves only this helper, not the test that called it, and src then stays
        // in the work folder.
        ASSERT_EQ(shell(line), 0) << line;
        fs::remove_all(work() / "src");
    }

    // Every volume of a fixture set copied into the work folder; `first` names the set.
    void copy_fixture(const std::string& first) { testing::copy_rar_fixture_set(first, work()); }

    bool same_tree(const fs::path& a, const fs::path& b) { return testing::same_tree(a, b); }
    std::vector<std::string> working_files() { return testing::working_files(work()); }

    // A standard ZIP that unzip -t passes apart from `entry`'s CRC.
    void expect_zip_fails_only_at(const std::string& archive, const std::string& entry) {
        const fs::path listing = dir_ / "scratch/unzip";
        // The status is ignored on purpose: unzip reports failure for the bad CRC this check
        // expects, so the verdict comes from the lines it printed.
        shell("unzip -t " + shell_quoted(archive) + " > " + shell_quoted(listing.string()));
        std::istringstream lines(read_file(listing));
        // Without this flag an empty listing, or one that lacks the entry, would pass, since the
        // loop would have nothing to object to.
        bool tested_the_entry = false;
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("    testing: ")) continue;
            if (has(line, entry)) {
                tested_the_entry = true;
                EXPECT_TRUE(has(line, "bad CRC")) << line;
            } else {
                EXPECT_TRUE(line.ends_with(" OK")) << line;
            }
        }
        EXPECT_TRUE(tested_the_entry) << read_file(listing);
    }

    testing::TempDir dir_;
};

bool unsupported(const ProgramRun& r) { return has(r.err, "cannot open") && has(r.err, "archives yet"); }

// Each format's listing, test and space plan, and the plan that does not fit.
TEST_F(FormatCommands, ListTestAndCheckOnEachFormat) {
    struct Case {
        std::string archive;
        std::string make;  // empty: a RAR fixture
        std::string format;
        std::string summary;  // the listing's last line, less its archive size
        std::vector<std::pair<std::string, std::string>> lines;  // some entries: size column (empty for a folder), path
    };
    // Sizes count in thousands, so 20,000 bytes read as 20.0 KB. A folder's empty size still fills
    // the column, as ten spaces.
    const std::vector<std::pair<std::string, std::string>> src = {
        {"", "src/"}, {"", "src/docs/"}, {"8 B", "src/docs/readme.txt"}, {"20.0 KB", "src/docs/notes.txt"},
        {"0 B", "src/empty"}, {"40.0 KB", "src/noise.bin"}};
    // The six entries are two folders and four files, so folders count in the summary. For the RAR
    // sets only two entries are named; the summary covers the rest.
    const std::vector<Case> cases = {
        {"docs.zip", "zip -q -r docs.zip src", "zip", "6 entries, 60.0 KB uncompressed, ", src},
        {"docs.7z", "7z a -bd docs.7z src", "7z", "6 entries, 60.0 KB uncompressed, ", src},
        {"test_read_format_rar5_multiple_files.rar", "", "rar", "4 entries, 16.4 KB uncompressed, ",
         {{"4.1 KB", "test1.bin"}, {"4.1 KB", "test4.bin"}}},
        {"test_rar_multivolume_multiple_files.part1.rar", "", "rar", "2 entries, 40.2 KB uncompressed, ",
         {{"20.1 KB", "LibarchiveAddingTest2.html"}, {"20.1 KB", "LibarchiveAddingTest.html"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        if (c.make.empty()) {
            copy_fixture(c.archive);
        } else {
            pack(c.make);
        }
        ProgramRun listed = run({"list", c.archive});
        // A format the program cannot open yet is reported once as a failure, and the loop moves
        // on so that the other formats are still tested.
        if (unsupported(listed)) {
            ADD_FAILURE() << listed.err;
            continue;
        }
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.err, "");
        // rfind with position 0 can match only at the start, so this is a prefix test. The
        // heading's size column is ten wide, like the entry lines below.
        EXPECT_EQ(listed.out.rfind("      Size  Name\n", 0), 0u) << listed.out;
        for (const auto& [size, path] : c.lines) {
            // The newlines at both ends pin a whole line, so a longer path cannot match by
            // accident. The heading comes first, so even the first entry has a newline before it.
            // For example, "8 B" becomes seven spaces, "8 B", two spaces and the path.
            const std::string line = fmt::format("\n{:>10}  {}\n", size, path);
            EXPECT_TRUE(has(listed.out, line)) << line << listed.out;
        }
        // The search starts at size - 2 to step over the newline that ends the output; one past
        // the newline it finds is where the last line begins.
        const size_t last = listed.out.rfind('\n', listed.out.size() - 2) + 1;
        EXPECT_EQ(listed.out.substr(last, c.summary.size()), c.summary) << listed.out;
        EXPECT_TRUE(has(listed.out.substr(last), " " + c.format + " archive\n")) << listed.out;

        ProgramRun tested = run({"test", c.archive});
        EXPECT_EQ(tested.status, 0) << tested.err;
        // The summary up to its comma, such as "6 entries", is also the count that test prints.
        const std::string entries = c.summary.substr(0, c.summary.find(','));
        EXPECT_EQ(tested.out, "Test passed: " + entries + " verified.\n");

        ProgramRun checked = run({"check", c.archive});
        EXPECT_EQ(checked.status, 0) << checked.err;
        EXPECT_EQ(checked.out.rfind(c.archive + " ", 0), 0u) << checked.out;
        EXPECT_TRUE(has(checked.out, " " + c.format + ", ")) << checked.out;

        const std::string before = read_file(work() / c.archive);
        // Asking to keep 99999TB free makes the plan impossible on an ordinary disk, so the
        // refusal path runs whatever space the machine has. It must give status 3 and leave the
        // archive's bytes alone.
        ProgramRun full = run({"check", c.archive, "--keep-free", "99999TB"});
        EXPECT_EQ(full.status, 3) << full.err;
        EXPECT_TRUE(has(full.out, "Insufficient disk space: ")) << full.out;
        EXPECT_EQ(read_file(work() / c.archive), before);
    }
}

TEST_F(FormatCommands, DamagedArchivesAreStatusFour) {
    // A stored entry whose data has one byte flipped: the index is sound, the entry is not.
    make_tree();
    // With -0 the data is stored uncompressed, so the run of n's from notes.txt can be found in
    // the archive's bytes.
    ASSERT_EQ(shell("zip -q -0 -r docs.zip src"), 0);
    std::string bytes = read_file(work() / "docs.zip");
    const size_t notes = bytes.find(std::string(100, 'n'));
    ASSERT_NE(notes, std::string::npos);
    // Offset 5000 lies well inside the 20,000 n's. Flipping 0x20 turns 'n' (0x6e) into 'N' (0x4e),
    // so no length or offset changes and only the entry's CRC stops matching.
    bytes[notes + 5000] ^= 0x20;
    write_file(work() / "flipped.zip", bytes);

    // A split ZIP whose central directory, in its last part, is overwritten.
    ASSERT_EQ(shell("head -c 150000 /dev/urandom > src/more.bin && zip -q -r -s 64k split.zip src && rm -r src"), 0);
    ASSERT_TRUE(fs::exists(work() / "split.z01"));
    std::string last = read_file(work() / "split.zip");
    const size_t central = last.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // The first record's signature and the fields up to offset 10 are kept, so it is still
    // recognised as a central directory header. The 30 bytes after them, among them the method,
    // CRC, sizes and name length, become 0xff.
    for (size_t i = central + 10; i < central + 40; ++i) last[i] = '\xff';
    write_file(work() / "split.zip", last);

    ProgramRun tested = run({"test", "flipped.zip"});
    EXPECT_EQ(tested.status, 4) << tested.err;
    EXPECT_EQ(tested.out, "");
    EXPECT_EQ(tested.err.rfind("error: ", 0), 0u) << tested.err;
    EXPECT_TRUE(has(tested.err, "src/docs/notes.txt")) << tested.err;
    // The same archive still lists with status 0: damage in an entry's data is for test to find,
    // not list.
    EXPECT_EQ(run({"list", "flipped.zip"}).status, 0);

    for (const std::string command : {"list", "test", "check"}) {
        ProgramRun r = run({command, "split.zip"});
        EXPECT_EQ(r.status, 4) << command << ": " << r.err;
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << command << ": " << r.err;
        EXPECT_EQ(r.out, "") << command;
    }
}

// Damage found while extracting stops the run; the same command would stop
// there again, so the text names the entry. The archives are one batch each,
// so the damage stops it before any commit: the job is ended, the archive is
// whole, and the files extracted before the damage stay, as the text says.
TEST_F(FormatCommands, DamageFoundInTheOnlyBatchSaysTheArchiveIsWhole) {
    struct Case {
        std::string archive;
        std::string make;
    };
    // Both tools store without compressing (-0 and -mx0), so the n's can be found and one of them
    // flipped in either format.
    const Case cases[] = {
        {"docs.zip", "zip -q -0 -r docs.zip src"},
        {"docs.7z", "7z a -bd -mx0 docs.7z src"},
    };
    const std::string entry = "src/docs/notes.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        fs::remove_all(work());
        fs::create_directories(work());
        pack(c.make);
        std::string bytes = read_file(work() / c.archive);
        const size_t notes = bytes.find(std::string(100, 'n'));
        ASSERT_NE(notes, std::string::npos);
        bytes[notes + 5000] ^= 0x20;
        write_file(work() / c.archive, bytes);
        // A second archive with the same damage, under another name and so with another
        // destination, is for the run that is given two archives.
        write_file(work() / ("copy-" + c.archive), bytes);
        const std::string advice = " is damaged at '" + entry +
                                   "', so running the same command again would stop there too. Nothing of the "
                                   "archive was released: it is as it was. The ";
        // What the ended job leaves: the files it counts, no journal, the archive as it was.
        auto expect_ended = [&](const std::string& archive, const std::string& err) {
            const fs::path destination = work() / fs::path(archive).stem();
            const std::string kept = " files extracted before the damage was found stay in " + destination.string() +
                                     ", and nothing else of this extraction is left.\n";
            static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
            // The expected text holds dots and a path, so each special character gets a backslash
            // before it enters the regex: "docs.zip" becomes "docs\.zip". In the replacement, $&
            // stands for the matched character.
            auto literal = [&](const std::string& text) { return std::regex_replace(text, special, R"(\$&)"); };
            // The leading newline ties the archive's name to the start of a line, so the text for
            // "copy-docs.zip" cannot pass as the one for "docs.zip". The captured number is
            // compared with the files really on disk.
            const std::regex said(literal("\n" + archive + advice) + "([0-9]+)" + literal(kept));
            std::smatch found;
            ASSERT_TRUE(std::regex_search(err, found, said)) << err;
            size_t files = 0;
            for (const auto& item : fs::recursive_directory_iterator(destination)) files += item.is_regular_file();
            EXPECT_EQ(std::to_string(files), found[1].str());
            // The streamed message is evaluated only when the check fails, so front() is never
            // called on an empty list.
            EXPECT_TRUE(working_files().empty()) << working_files().front();
            EXPECT_EQ(read_file(work() / archive), bytes);
        };

        // Damage found while extracting gives the status a test of the archive gives.
        ProgramRun one = run({"extract", "-y", c.archive});
        EXPECT_EQ(one.status, 4) << one.err;
        EXPECT_TRUE(has(one.err, "'" + entry + "'")) << one.err;
        expect_ended(c.archive, one.err);
        // The job has ended, so the text must not offer to resume it or to restore the archive.
        EXPECT_FALSE(has(one.err, "Progress is saved")) << one.err;
        EXPECT_FALSE(has(one.err, "restore")) << one.err;

        // Without the kept files, the same command meets the damage again and says the same.
        fs::remove_all(work() / "docs");
        ProgramRun again = run({"extract", "-y", c.archive});
        EXPECT_EQ(again.status, 4);
        expect_ended(c.archive, again.err);

        fs::remove_all(work() / "docs");
        const std::string copy = "copy-" + c.archive;
        // With two archives the damage text is expected on standard output, beside the per-archive
        // summary, instead of on standard error. The status is still 4.
        ProgramRun several = run({"extract", "-y", copy, c.archive});
        EXPECT_EQ(several.status, 4) << several.err;
        EXPECT_TRUE(has(several.out, "  " + copy + "  (damaged)\n")) << several.out;
        expect_ended(copy, several.out);
        if (c.archive == "docs.zip") expect_zip_fails_only_at(c.archive, entry);
    }
}

TEST_F(FormatCommands, PasswordsMissingWrongAndFromTheEnvironment) {
    // Encrypted RAR entries need the UnRAR library, which this build has not.
    struct Case {
        std::string archive;
        std::string make;
        std::string password;
    };
    const Case cases[] = {
        {"locked.zip", "zip -q -r -P hunter2 locked.zip src", "hunter2"},
        {"locked.7z", "7z a -bd -phunter2 locked.7z src", "hunter2"},
    };
    const std::string advice = "Pass --password or set VANTREL_PASSWORD when not running in a terminal.\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        pack(c.make);
        const std::string before = read_file(work() / c.archive);
        // Neither archive hides its entry names, as zip does not encrypt them and 7z does so only
        // on request, yet list must ask for the password just as test and check do.
        for (const std::string command : {"list", "test", "check"}) {
            ProgramRun missing = run({command, c.archive});
            EXPECT_EQ(missing.status, 5) << command << ": " << missing.err;
            // The whole error output is compared, so with no terminal there must be no prompt,
            // only the error and the advice.
            EXPECT_EQ(missing.err, "error: this archive is password protected\n" + advice) << command;

            ProgramRun wrong = run({command, c.archive, "-p", "wrong"});
            EXPECT_EQ(wrong.status, 5) << command << ": " << wrong.err;
            EXPECT_EQ(wrong.err.rfind("Incorrect password.\nerror: ", 0), 0u) << command << ": " << wrong.err;
            EXPECT_TRUE(has(wrong.err, "\nThe password given with --password or VANTREL_PASSWORD is not this "
                                       "archive's password.\n"))
                << command << ": " << wrong.err;
            // A password was given, so advice on how to pass one would mislead.
            EXPECT_FALSE(has(wrong.err, advice)) << command;
        }
        ProgramRun tested = run({"test", c.archive}, {"VANTREL_PASSWORD=" + c.password});
        EXPECT_EQ(tested.status, 0) << tested.err;
        EXPECT_TRUE(has(tested.out, "Test passed: ")) << tested.out;
        EXPECT_EQ(read_file(work() / c.archive), before);
    }
}

TEST_F(FormatCommands, FourWrongPasswordsOnATerminalModifyNothing) {
    pack("zip -q -r -P hunter2 locked.zip src");
    const std::string before = read_file(work() / "locked.zip");
    const std::string binary = testing::program().string();
    const std::string folder = work().string();
    const std::string state = "XDG_STATE_HOME=" + (dir_ / "state").string();
    testing::TerminalRun shown = testing::run_on_terminal(
        [&] {
            // This runs in the child. The strings it uses were built beforehand and outlive the
            // call, which matters because putenv keeps the pointer instead of copying. Statuses
            // 126 and 127 tell a failed chdir or exec from the program's own 5.
            if (chdir(folder.c_str()) != 0) return 126;
            ::unsetenv("VANTREL_PASSWORD");
            ::putenv(const_cast<char*>(state.c_str()));
            execl(binary.c_str(), binary.c_str(), "extract", "-y", "-p", "wrong", "locked.zip", nullptr);
            return 127;
        },
        {"nope\n", "still\n", "no\n"});
    // The password from -p is refused without a prompt, then three typed ones follow: four
    // refusals but three prompts. The lower-case "password." in the refusals does not count as a
    // prompt.
    EXPECT_EQ(shown.child_status, 5) << shown.shown;
    EXPECT_EQ(testing::count_of(shown.shown, "Incorrect password."), 4u) << shown.shown;
    EXPECT_EQ(testing::count_of(shown.shown, "Password: "), 3u) << shown.shown;
    EXPECT_FALSE(has(shown.shown, "nope")) << shown.shown;
    EXPECT_FALSE(has(shown.shown, "Pass --password")) << shown.shown;
    EXPECT_TRUE(shown.echoes_after);
    EXPECT_EQ(read_file(work() / "locked.zip"), before);
    EXPECT_FALSE(fs::exists(work() / "locked"));
    EXPECT_EQ(working_files(), std::vector<std::string>{});
}

// The tree a -y extraction leaves equals the standard tool's, the archive gone.
TEST_F(FormatCommands, ExtractEqualsTheStandardExtraction) {
    struct Case {
        std::string archive;
        std::string make;  // empty: a RAR fixture
        std::string folder;
        std::string reference;  // extracts {archive} into {ref}
    };
    // The folder is the archive's name without its extension and, for a RAR set, without the
    // ".part1" or ".part01" as well. unar gets -D so that it adds no enclosing folder, which would
    // make the trees differ.
    const Case cases[] = {
        {"game.zip", "zip -q -r game.zip src", "game", "unzip -q {archive} -d {ref}"},
        {"game.7z", "7z a -bd game.7z src", "game", "7z x -bd -o{ref} {archive}"},
        {"test_rar_multivolume_multiple_files.part1.rar", "", "test_rar_multivolume_multiple_files",
         "unar -q -D -o {ref} {archive}"},
        {"test_read_format_rar5_multiarchive.part01.rar", "", "test_read_format_rar5_multiarchive",
         "unar -q -D -o {ref} {archive}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        fs::remove_all(work());
        fs::remove_all(ref());
        fs::create_directories(work());
        fs::create_directories(ref());
        if (c.make.empty()) {
            copy_fixture(c.archive);
        } else {
            pack(c.make);
        }
        std::string line = c.reference;
        // The counts 5 and 9 are the lengths of the two placeholders.
        line.replace(line.find("{ref}"), 5, shell_quoted(ref().string()));
        line.replace(line.find("{archive}"), 9, shell_quoted((work() / c.archive).string()));
        // The reference has to be extracted first, because the program's own run consumes the
        // archive.
        ASSERT_EQ(shell(line), 0) << line;

        ProgramRun r = run({"extract", "-y", c.archive});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has(r.out, "Extraction complete: ")) << r.out;
        EXPECT_TRUE(same_tree(ref(), work() / c.folder));
        // Every volume is gone with the archive.
        std::vector<std::string> left;
        for (const auto& item : fs::directory_iterator(work())) left.push_back(item.path().filename().string());
        // The destination must be the only thing left, which rules out leftover volumes and
        // working files alike.
        EXPECT_EQ(left, std::vector<std::string>{c.folder});
    }
}

}  // namespace
}  // namespace vantrel
