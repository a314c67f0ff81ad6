// Runs the built vantrel program as a user would and checks what it prints
// on each stream and the exit status.
#include "cli/program_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using testing::has;
using testing::program;
using testing::ProgramRun;
using testing::shell_quoted;

// Googletest builds a new fixture object for each test, so files written under `dir_` by one test
// are not seen by another.
class ConsoleProgram : public ::testing::Test {
protected:
    // `environment` is NAME=value entries for the program.
    ProgramRun run(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
                   const std::filesystem::path& binary = program()) {
        return testing::run_program({args, dir_.path(), environment, {}, binary});
    }

    // Runs a shell command line with "$VANTREL" set to the program.
    int shell(const std::string& line) {
        // The line is quoted so that the outer shell hands it to bash as one word; bash is named
        // because the tests use its PIPESTATUS array. Both streams are dropped here, so a test
        // that wants to read one must redirect it inside `line`.
        return testing::run_command("VANTREL=" + shell_quoted(program().string()) + " bash -c " + shell_quoted(line) +
                                    " >/dev/null 2>&1");
    }

    testing::TempDir dir_;
};

TEST_F(ConsoleProgram, HelpAndVersionGoToStandardOutputWithStatusZero) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> shown;
        std::vector<std::string> not_shown;
    };
    // `-h` gives the short help and `--help` the long one, and the texts that must be absent tell
    // them apart. `help x` must reach the help of `extract` through its alias.
    const Case cases[] = {
        {{"--help"}, {"Vantrel extracts an archive from its end", "Examples:", "  130  paused with Ctrl+C"}, {}},
        {{"-h"}, {"Extract large archives in place", "extract, x", "completions"}, {"Examples:", "Vantrel extracts"}},
        {{"help"}, {"Examples:", "Usage: vantrel [OPTIONS] <COMMAND>"}, {}},
        {{"help", "x"}, {"With --nested, once the archives given are done"}, {"Examples:"}},
        {{"extract", "--help"}, {"With --only, only the entries given", "--keep-free <SIZE>", "[default: 2GB]"}, {}},
        {{"check", "--help"}, {"Show the space plan for an archive without modifying it", "--skip-existing"}, {}},
        {{"completions", "-h"}, {"[possible values: bash, elvish, fish, powershell, zsh]"}, {}},
    };
    for (const Case& c : cases) {
        ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
        for (const std::string& s : c.shown) EXPECT_TRUE(has(r.out, s)) << c.args[0] << " lacks " << s;
        for (const std::string& s : c.not_shown) EXPECT_FALSE(has(r.out, s)) << c.args[0] << " shows " << s;
    }
    // A version request after a command prints the same line, and is answered although `list` is
    // missing its required archive.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"-V"}, {"--version"}, {"list", "-V"}}) {
        ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "vantrel 1.0.0\n");
    }
}

// The help is the same kind as above, but nobody asked for it: it goes to the error stream, and
// the status is that of a command line error.
TEST_F(ConsoleProgram, NoArgumentsShowsHelpOnTheErrorStreamWithStatusTwo) {
    ProgramRun r = run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(r.err, "Usage: vantrel [OPTIONS] <COMMAND>"));
    EXPECT_TRUE(has(r.err, "extract, x"));
}

TEST_F(ConsoleProgram, CommandLineErrorsExitWithTwoAndShowTheUsage) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> said;
    };
    // The sizes fail in two ways. A bad number is "not a valid size": "-5GB" is taken as the
    // option's value and not as another option, and " 1.2.3GB " is quoted without its outer
    // spaces. A number followed by an unrecognised unit is an "unknown unit": in "1e9" the number
    // ends at 1 and leaves "e9", and "5 K B" has a space inside the unit.
    const Case cases[] = {
        {{"extract", "a.zip", "--bogus"}, {"--bogus", "Usage: vantrel extract [OPTIONS] <ARCHIVE>..."}},
        {{"--bogus"}, {"--bogus", "Usage: vantrel [OPTIONS] <COMMAND>"}},
        {{"frobnicate", "a.zip"}, {"frobnicate"}},
        {{"-q"}, {"Usage: vantrel [OPTIONS] <COMMAND>"}},
        {{"extract", "a.zip", "--replace", "--skip-existing"}, {"--replace", "--skip-existing"}},
        {{"check", "a.zip", "--skip-existing", "--replace"}, {"--replace", "--skip-existing", "Usage: vantrel check"}},
        {{"extract", "a.zip", "--only", "docs", "--nested"}, {"--only", "--nested"}},
        {{"extract", "a.zip", "--keep-free", "5KiB"}, {"--keep-free", "unknown unit in '5KiB'. Use B, KB, MB, GB or TB"}},
        {{"check", "a.zip", "--keep-free", " 1.2.3GB "},
         {"--keep-free", "'1.2.3GB' is not a valid size, such as 500MB or 2GB"}},
        {{"extract", "a.zip", "--keep-free"}, {"--keep-free"}},
        {{"check", "a.zip", "--keep-free", "-5GB"}, {"'-5GB' is not a valid size"}},
        {{"check", "a.zip", "--keep-free", "GB"}, {"'GB' is not a valid size"}},
        {{"check", "a.zip", "--keep-free", "."}, {"'.' is not a valid size"}},
        {{"check", "a.zip", "--keep-free", "1e9"}, {"unknown unit in '1e9'"}},
        {{"check", "a.zip", "--keep-free", "5 K B"}, {"unknown unit in '5 K B'"}},
        {{"extract", "a.zip", "--keep-free", "\xff"}, {"invalid UTF-8"}},
        {{"list", "a.zip", "--password", "\xff"}, {"invalid UTF-8"}},
        {{"extract"}, {"ARCHIVE", "Usage: vantrel extract"}},
        {{"list"}, {"ARCHIVE"}},
        {{"restore", "a.zip", "b.zip"}, {"b.zip", "Usage: vantrel restore [OPTIONS] <ARCHIVE>"}},
        {{"completions", "cmd"}, {"cmd", "bash, elvish, fish, powershell, zsh"}},
        {{"man", "extra"}, {"extra"}},
        {{"help", "nope"}, {"nope"}},
    };
    for (const Case& c : cases) {
        ProgramRun r = run(c.args);
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.out, "") << line;
        // `rfind` with position 0 can match only at the start, so this checks that the message
        // begins with "error: ".
        EXPECT_TRUE(r.err.rfind("error: ", 0) == 0) << line << r.err;
        for (const std::string& s : c.said) EXPECT_TRUE(has(r.err, s)) << line << "lacks " << s << ": " << r.err;
        EXPECT_FALSE(has(r.err, "\x1b[")) << line;
    }
}

// The test creates none of these archives, so a run may still fail for another reason. Only status
// 2 and the usage text, the marks of a refused command line, are ruled out.
TEST_F(ConsoleProgram, ValidCommandLinesAreNotCommandLineErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"extract", "a.zip", "-o", "out", "b.zip", "--only", "docs", "--only", "bin/tool.exe", "-q"},
        {"-q", "x", "a.zip", "--keep-archive", "--keep-free", "10 GB", "--verify-first", "-y", "--nested"},
        {"check", "a.zip", "--skip-existing", "--keep-archive", "-p", "secret"},
        {"l", "a.zip", "b.zip"},
        {"t", "a.zip", "--quiet"},
        {"restore", "a.zip", "-o", "Game"},
    };
    for (const std::vector<std::string>& args : cases) {
        ProgramRun r = run(args);
        EXPECT_NE(r.status, 2) << args[0] << ": " << r.err;
        EXPECT_FALSE(has(r.err, "Usage:")) << args[0];
    }
    // Accepted forms: units in either case or without the B, spaces around the size or before the
    // unit, no unit at all, and digits on just one side of the point. The last size is about 10^23
    // bytes, beyond the 1.8 * 10^19 that 64 bits hold, and must still not be a command line error.
    for (const std::string size : {"2GB", "10 gb", " 2GB ", "1.5K", ".5KB", "5.", "0", "123", "7b", "3T",
                                   "99999999999TB"}) {
        ProgramRun r = run({"check", "a.zip", "--keep-free", size});
        EXPECT_NE(r.status, 2) << size << ": " << r.err;
    }
}

// Both checks are needed: the name must appear, to show that the help mentions the variable at
// all, and the value given to this run must not.
TEST_F(ConsoleProgram, HelpNamesThePasswordVariableButNeverItsValue) {
    ProgramRun r = run({"extract", "--help"}, {"VANTREL_PASSWORD=hunter2-secret"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.out, "VANTREL_PASSWORD"));
    EXPECT_FALSE(has(r.out, "hunter2-secret"));
}

TEST_F(ConsoleProgram, StylingOnlyWhereTheStreamShowsIt) {
    // Redirected streams are plain; CLICOLOR_FORCE styles them on purpose.
    EXPECT_FALSE(has(run({"--bogus"}).err, "\x1b["));
    // The codes are bold red before "error:" and a reset right after it, so the message itself
    // stays unstyled.
    EXPECT_TRUE(has(run({"--bogus"}, {"CLICOLOR_FORCE=1"}).err, "\x1b[1;31merror:\x1b[0m"));
}

// The sleep gives `true` time to exit and close the pipe. `exec` puts the program in the place of
// the group's shell, so PIPESTATUS[0] is the program's own status; without the explicit exit the
// line would return that of `true`. Death by SIGPIPE would show as 128 + 13 = 141, so 0 means the
// program ended by itself.
TEST_F(ConsoleProgram, AClosedPipeIsNotAnErrorButAFailedWriteIs) {
    // The reader is gone before the program writes its first byte.
    EXPECT_EQ(shell("{ sleep 0.3; exec \"$VANTREL\" man; } | true; exit ${PIPESTATUS[0]}"), 0);
    EXPECT_EQ(shell("{ sleep 0.3; exec \"$VANTREL\" --help; } | true; exit ${PIPESTATUS[0]}"), 0);

    std::string err = (dir_ / "err").string();
    // /dev/full can be opened, but each write to it fails with ENOSPC, which is 28 on Linux. The
    // redirection inside the line takes effect over the one `shell` adds, so the message lands in
    // the file.
    EXPECT_EQ(shell("\"$VANTREL\" man >/dev/full 2>" + shell_quoted(err)), 1);
    EXPECT_EQ(testing::read_file(err), "error: failed printing to stdout: No space left on device (os error 28)\n");
}

TEST_F(ConsoleProgram, ManPageIsCleanRoff) {
    ProgramRun r = run({"man"});
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.out, ".TH vantrel 1"));
    EXPECT_TRUE(has(r.out, "VANTREL_PASSWORD"));
    testing::write_file(dir_ / "vantrel.1", r.out);
    // `-ww` turns on all of groff's warnings and `-z` drops the formatted page. A warning need not
    // change the exit status, so the error file must be empty as well.
    EXPECT_EQ(testing::run_command("groff -ww -man -z " + shell_quoted((dir_ / "vantrel.1").string()) + " 2>" +
                                   shell_quoted((dir_ / "groff.err").string())),
              0);
    EXPECT_EQ(testing::read_file(dir_ / "groff.err"), "");
}

TEST_F(ConsoleProgram, CompletionScriptsAreValidForTheirShells) {
    struct Case {
        std::string shell;
        std::string checker;  // empty: no checker installed here
    };
    const Case cases[] = {
        {"bash", "bash -n"}, {"zsh", "zsh -n"}, {"fish", "fish --no-execute"}, {"elvish", ""}, {"powershell", ""},
    };
    for (const Case& c : cases) {
        ProgramRun r = run({"completions", c.shell});
        EXPECT_EQ(r.status, 0) << c.shell;
        EXPECT_EQ(r.err, "") << c.shell;
        // A script without this word ends the whole test, so the shells after it are not tried.
        ASSERT_TRUE(has(r.out, "extract")) << c.shell;
        EXPECT_TRUE(has(r.out, "keep-free")) << c.shell;
        if (c.checker.empty()) continue;
        std::filesystem::path script = dir_ / ("completion." + c.shell);
        testing::write_file(script, r.out);
        // The checkers only parse the script and run none of it. For elvish and powershell the
        // words looked for above are the whole check.
        EXPECT_EQ(testing::run_command(c.checker + " " + shell_quoted(script.string())), 0) << c.shell;
    }
    // Quiet does not silence the product of the command.
    EXPECT_EQ(run({"-q", "completions", "fish"}).out, run({"completions", "fish"}).out);
}

TEST_F(ConsoleProgram, BashCompletesCommandsOptionsAndShellNames) {
    ProgramRun r = run({"completions", "bash"});
    ASSERT_EQ(r.status, 0);
    std::filesystem::path script = dir_ / "vantrel.bash";
    testing::write_file(script, r.out);
    struct Case {
        std::string words;  // the words typed, the last one being completed
        std::string expected;
    };
    // The second case goes through the alias `x`, so the script must know aliases too. It has two
    // matches, which are expected in this order with one space between them.
    const Case cases[] = {
        {"vantrel ex", "extract"},
        {"vantrel x --keep-", "--keep-archive --keep-free"},
        {"vantrel -q check --skip", "--skip-existing"},
        {"vantrel completions f", "fish"},
        {"vantrel list --pass", "--password"},
    };
    for (const Case& c : cases) {
        // Does by hand what bash does on Tab: fill COMP_WORDS, point COMP_CWORD at the last word,
        // call the completion function and read COMPREPLY. For "vantrel x --keep-" there are 3
        // words, so the index is 2. `c.words` is left unquoted so that bash splits it, and `[*]`
        // joins the matches with spaces.
        std::string line = "source " + shell_quoted(script.string()) + "; COMP_WORDS=(" + c.words +
                           "); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); _vantrel; printf '%s' \"${COMPREPLY[*]}\" > " +
                           shell_quoted((dir_ / "reply").string());
        ASSERT_EQ(testing::run_command("bash -c " + shell_quoted(line)), 0) << c.words;
        // `printf '%s'` writes no newline, so the reply can be compared whole. The redirection
        // empties the file for each case, so an earlier reply can't pass for this one.
        EXPECT_EQ(testing::read_file(dir_ / "reply"), c.expected) << c.words;
    }
}

// Both links lead to the same program file, so only the name it is started under differs. Taking
// the name from the resolved file would make the first run fail.
TEST_F(ConsoleProgram, CompletionsUseTheNameVtOnlyUnderThatName) {
    std::filesystem::path vt = dir_ / "vt";
    std::filesystem::path other = dir_ / "vantrel-copy";
    std::filesystem::create_symlink(program(), vt);
    std::filesystem::create_symlink(program(), other);
    ProgramRun as_vt = run({"completions", "bash"}, {}, vt);
    EXPECT_TRUE(has(as_vt.out, "complete -F _vt -o")) << as_vt.out.substr(0, 200);
    ProgramRun as_other = run({"completions", "bash"}, {}, other);
    // The " -o" right after the function name rules out a longer name made from "vantrel-copy",
    // and the line end in the next check does the same for the command being completed.
    EXPECT_TRUE(has(as_other.out, "complete -F _vantrel -o"));
    EXPECT_TRUE(has(as_other.out, "default vantrel\n"));
}

}  // namespace
}  // namespace vantrel
