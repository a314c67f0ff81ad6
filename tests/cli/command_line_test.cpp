/*
 * Tests the command-line definition, the readers that turn its matches into records, and the error
 * reporter in process, without starting the program. `parse` feeds words to the real definition
 * and returns the whole `Cli`; `parse_as` narrows that to the record of one command, whose fields
 * the tests compare. The readers are also run on definitions that lack their arguments. Two kinds
 * of process-wide state are touched and must be put back: the password variable, by a fixture, and
 * descriptors 0 and 2, by `report_to_file`.
 */
#include "cli/command_definition.h"
#include "cli/command_line.h"
#include "cli/extract_options.h"
#include "cli/report_error.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Parses a command line with the real definition and reads the records from it.
Cli parse(std::vector<std::string> words) {
    std::unique_ptr<CLI::App> definition = build_cli_command();
    // The first word stands for the program name and is not parsed as an argument. The other
    // pointers borrow from `words`, which lives until the function returns.
    std::vector<const char*> argv{"vantrel"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    // CLI11 throws on a command line it refuses. Nothing here catches that, so the calling test
    // fails with the exception.
    definition->parse(static_cast<int>(argv.size()), argv.data());
    Result<Cli> cli = cli_from_matches(*definition);
    EXPECT_TRUE(cli) << cli.error().full_text();
    return std::move(cli).value();
}

// `Record` can't be deduced, so the caller names the command it expects. Another command fails the
// check and then makes `std::get` throw, which ends the test; a call whose result is dropped
// therefore still tests something.
template <typename Record>
Record parse_as(std::vector<std::string> words) {
    Cli cli = parse(std::move(words));
    EXPECT_TRUE(std::holds_alternative<Record>(cli.command));
    return std::get<Record>(std::move(cli.command));
}

// The environment belongs to the whole process: clearing before the test shuts out a value set by
// whoever runs the tests, and clearing after it keeps "from-env" from reaching later tests.
class PasswordVariable : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("VANTREL_PASSWORD"); }
    void TearDown() override { unsetenv("VANTREL_PASSWORD"); }
};

TEST(CommandLine, ExtractReadsEveryOptionInCommandLineOrder) {
    Extract e = parse_as<Extract>({"extract", "a.zip", "-o", "out", "b.zip", "--only", "docs", "--only",
                                   "bin/tool.exe", "--replace", "--verify-first", "--keep-free", "10GB", "-y"});
    EXPECT_EQ(e.target.archives, (Paths{"a.zip", "b.zip"}));
    EXPECT_EQ(e.target.output, std::filesystem::path("out"));
    // A repeated `--only` adds to the list in the order typed, and each one takes a single value.
    EXPECT_EQ(e.only, (Paths{"docs", "bin/tool.exe"}));
    EXPECT_TRUE(e.replace.replace);
    EXPECT_FALSE(e.replace.skip_existing);
    EXPECT_TRUE(e.verify_first);
    EXPECT_TRUE(e.yes);
    EXPECT_FALSE(e.nested);
    EXPECT_FALSE(e.keep.keep_archive);
    // Units are decimal: 10GB is 10 * 1000^3 = 10'000'000'000, not 10 * 2^30 = 10'737'418'240.
    EXPECT_EQ(e.space.keep_free, 10'000'000'000u);
}

TEST(CommandLine, DefaultsWhenNothingIsGiven) {
    Extract e = parse_as<Extract>({"extract", "a.zip"});
    EXPECT_EQ(e.space.keep_free, 2'000'000'000u);
    EXPECT_TRUE(e.only.empty());
    EXPECT_FALSE(e.target.output);
    EXPECT_FALSE(e.replace.replace || e.replace.skip_existing || e.verify_first || e.yes || e.nested);

    Check c = parse_as<Check>({"check", "a.zip", "--skip-existing"});
    EXPECT_EQ(c.space.keep_free, 2'000'000'000u);
    EXPECT_TRUE(c.replace.skip_existing);
}

TEST(CommandLine, AliasesChooseTheSameCommands) {
    Extract by_alias = parse_as<Extract>({"x", "a.zip", "--nested"});
    EXPECT_EQ(by_alias.target.archives, (Paths{"a.zip"}));
    EXPECT_TRUE(by_alias.nested);
    parse_as<Check>({"c", "a.zip"});
    EXPECT_EQ(parse_as<List>({"l", "a.zip", "b.zip"}).archives, (Paths{"a.zip", "b.zip"}));
    // Inside a test body a plain `Test` would name googletest's base class, hence `cli::Test`. The
    // names are given as b, a to show that the order typed is kept and not sorted.
    EXPECT_EQ(parse_as<cli::Test>({"t", "b.zip", "a.zip"}).archives, (Paths{"b.zip", "a.zip"}));
}

// The flag is accepted at the top level and after a command, and both places must end in the same
// field.
TEST(CommandLine, QuietCountsBeforeAndAfterTheCommandName) {
    EXPECT_TRUE(parse({"-q", "list", "a.zip"}).quiet);
    EXPECT_TRUE(parse({"list", "a.zip", "--quiet"}).quiet);
    EXPECT_FALSE(parse({"list", "a.zip"}).quiet);
}

TEST(CommandLine, RestoreCompletionsAndMan) {
    Restore r = parse_as<Restore>({"restore", "game.zip", "-o", "Game"});
    EXPECT_EQ(r.archive, std::filesystem::path("game.zip"));
    EXPECT_EQ(r.output, std::filesystem::path("Game"));
    EXPECT_EQ(parse_as<Completions>({"completions", "powershell"}).shell, CompletionShell::powershell);
    EXPECT_EQ(parse_as<Completions>({"completions", "zsh"}).shell, CompletionShell::zsh);
    parse_as<Man>({"man"});
}

TEST_F(PasswordVariable, CommandLineWinsOverTheVariable) {
    EXPECT_FALSE(parse_as<List>({"list", "a.zip"}).secret.password);

    setenv("VANTREL_PASSWORD", "from-env", 1);
    EXPECT_EQ(parse_as<List>({"list", "a.zip"}).secret.password, "from-env");
    EXPECT_EQ(parse_as<Extract>({"extract", "a.zip"}).target.secret.password, "from-env");
    // The variable is still set here, so "typed" shows which source wins and not just that the
    // option is read.
    EXPECT_EQ(parse_as<cli::Test>({"test", "a.zip", "-p", "typed"}).secret.password, "typed");
}

TEST(ExtractOptions, OnlyImpliesKeepingTheArchive) {
    struct Case {
        std::vector<std::string> words;
        bool has_only, keep, only_implies_keep;
    };
    // With `--only` alone the archive is kept and the keeping counts as implied. With
    // `--keep-archive` as well it is still kept, but by request, so `only_implies_keep` is false.
    const Case cases[] = {
        {{"extract", "a.zip"}, false, false, false},
        {{"extract", "a.zip", "--keep-archive"}, false, true, false},
        {{"extract", "a.zip", "--only", "docs"}, true, true, true},
        {{"extract", "a.zip", "--only", "docs", "--keep-archive"}, true, true, false},
    };
    for (const Case& c : cases) {
        ExtractOptions options = extract_options_from(parse_as<Extract>(c.words));
        // The word count names the failing row, as the rows have 2, 3, 4 and 5 words.
        EXPECT_EQ(options.only.has_value(), c.has_only) << c.words.size();
        EXPECT_EQ(options.keep, c.keep) << c.words.size();
        EXPECT_EQ(options.only_implies_keep, c.only_implies_keep) << c.words.size();
        EXPECT_FALSE(options.several_archives);
        EXPECT_EQ(options.keep_free, 2'000'000'000u);
    }
}

TEST(CommandLine, ReadersRefuseADefinitionWithoutTheirArguments) {
    // A definition that lacks what a reader asks for: the guard a mismatch trips.
    CLI::App bare{"", "bare"};
    bare.parse(std::vector<std::string>{});
    EXPECT_EQ(keep_from_matches(bare).error().full_text(),
              "the following required argument was not provided: keep_archive");
    EXPECT_EQ(space_from_matches(bare).error().full_text(),
              "the following required argument was not provided: keep_free");
    EXPECT_EQ(replace_from_matches(bare).error().full_text(),
              "the following required argument was not provided: replace");
    EXPECT_EQ(cli_from_matches(bare).error().full_text(), "the following required argument was not provided: quiet");
    // These two readers treat a missing argument as not given: no password, no archives, and no
    // error.
    EXPECT_FALSE(secret_from_matches(bare).password);
    EXPECT_TRUE(target_from_matches(bare)->archives.empty());

    // `quiet` is read before the command is looked for, so the flag has to exist for the missing
    // command to be the error reported.
    CLI::App no_command{"", "vantrel"};
    no_command.add_flag("-q,--quiet");
    no_command.parse(std::vector<std::string>{});
    EXPECT_EQ(cli_from_matches(no_command).error().full_text(), "a subcommand is required but one was not provided");
}

// Runs report_error with the error stream in a file and standard input from
// /dev/null (not a terminal); returns what it wrote.
std::string report_to_file(const EngineError& error, std::uint8_t& status) {
    testing::TempDir dir;
    std::filesystem::path path = dir / "stderr";
    // The duplicates hold the real streams while 2 and 0 point elsewhere. Between the swap and the
    // restore there is no assertion, so no early exit can leave the streams redirected.
    int saved_err = dup(STDERR_FILENO);
    int saved_in = dup(STDIN_FILENO);
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null_in = open("/dev/null", O_RDONLY);
    dup2(file, STDERR_FILENO);
    dup2(null_in, STDIN_FILENO);
    status = report_error(error);
    dup2(saved_err, STDERR_FILENO);
    dup2(saved_in, STDIN_FILENO);
    for (int fd : {saved_err, saved_in, file, null_in}) close(fd);
    return testing::read_file(path);
}

TEST(ReportError, StatusFollowsTheKindBeneathTheContextLines) {
    std::uint8_t status = 0;
    // Each context goes in front of the earlier text, so the last one added is read first. The
    // status still comes from the error at the bottom: 5 for a password, 4 for damage, 1 for the
    // others tried here.
    std::string text = report_to_file(wrong_password().add_context("opening a.zip").add_context("checking"), status);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(text,
              "error: checking: opening a.zip: incorrect password\n"
              "The password given with --password or VANTREL_PASSWORD is not this archive's password.\n");

    EXPECT_NE(report_to_file(password_needed(), status).find("\nPass --password"), std::string::npos);
    EXPECT_EQ(status, 5);

    text = report_to_file(damaged(error_msg("bad header")).add_context("the archive is damaged; no files were extracted"),
                          status);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(text, "error: the archive is damaged; no files were extracted: bad header\n");

    // The wording alone must not count: a plain error that speaks of damage gets 1, not 4.
    report_to_file(error_msg("the archive is damaged, says the text"), status);
    EXPECT_EQ(status, 1);
    report_to_file(io_error_context(ENOENT, "opening a.zip"), status);
    EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace vantrel::cli
