/*
 * Feeds argument lists to parse_gui_command_line and checks what comes back: the parsed Args, or a
 * CommandLineExit with the status to end with. The tests go through parse(), which puts the
 * program name in front, captures both output streams and returns them beside the outcome, so one
 * call shows the decision and the text the user would see. Accepted lines are compared as whole
 * Args values built by with(), so an option set by mistake fails a case just as a missing one
 * does. Refusals and help are checked by exit status, by the stream used and by parts of the text.
 */
#include "gui/command_line/gui_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::gui {
namespace {

// One run of the parser. The outcome holds either alternative, so a test has to look which one it
// is before reading it; out and err are what was printed meanwhile, newlines included.
struct Parsed {
    std::variant<Args, CommandLineExit> outcome;
    std::string out;
    std::string err;
};

// Takes the words without the program name. argv borrows the characters of words, and both are
// gone once this returns, so an outcome that kept pointers into them would dangle in the tests. No
// null pointer follows the last word: the parser has to go by the count it is given.
Parsed parse(std::vector<std::string> words) {
    std::vector<const char*> argv{"vantrel-gui"};
    for (const std::string& word : words) argv.push_back(word.c_str());
    // GoogleTest allows one capturer per stream at a time, so both captures started here must be
    // fetched before this returns, or the next call to parse() would abort.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto outcome = parse_gui_command_line(static_cast<int>(argv.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {std::move(outcome), std::move(out), std::move(err)};
}

// The help wraps long lines: compare with every run of blanks as one.
std::string one_line(const std::string& text) {
    // Example: in "a\n  b" the line feed is added as a space, and the two spaces after it are
    // dropped because out already ends in one, which gives "a b".
    std::string out;
    for (char c : text) {
        // A tab is not a blank here and would stay as it is.
        bool blank = c == ' ' || c == '\n';
        // The empty check guards back(). It also means a run of blanks at the very start leaves
        // one space instead of none.
        if (blank && !out.empty() && out.back() == ' ') continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// Starts from default Args and lets the callable set what the case is about. The other fields keep
// their defaults, so comparing with the result also proves that the parser left them alone.
Args with(auto change) {
    Args args;
    change(args);
    return args;
}

// Every path the line gave, of every option and ARCHIVE.
PathList all_paths(const Args& args) {
    // ARCHIVE comes first, then the lists in the fixed order of the loop, not in command line
    // order. Repeated paths are kept, so a path stored under two options shows up twice.
    PathList all;
    if (args.archive) all.push_back(*args.archive);
    for (const std::optional<PathList>* list : {&args.extract_here, &args.extract_to, &args.extract_files, &args.test,
                                                &args.add, &args.add_locked, &args.add_zip, &args.add_7z})
        if (*list) all.insert(all.end(), (*list)->begin(), (*list)->end());
    return all;
}

// The words leave out the program name, which parse() adds.
struct AcceptedCase {
    std::vector<std::string> words;
    Args expected;
};

TEST(GuiCommandLine, AcceptedCommandLines) {
    // The byte 0xFF cannot occur in UTF-8. A path holding it must come back byte for byte, both as
    // ARCHIVE and as an option's path.
    const std::string not_utf8 = "bad\xff.zip";
    const AcceptedCase cases[] = {
        {{}, Args{}},
        {{"--extract-here", "a", "b", "c"}, with([](Args& a) { a.extract_here = PathList{"a", "b", "c"}; })},
        {{"--extract-here", "a", "--extract-here", "b"}, with([](Args& a) { a.extract_here = PathList{"a", "b"}; })},
        {{"--test", "a", "b"}, with([](Args& a) { a.test = PathList{"a", "b"}; })},
        {{"a", "--add-locked", "b"}, with([](Args& a) {
             // A word before the first path option is ARCHIVE. In the next case the option stands
             // first, so it takes both words and archive stays unset.
             a.archive = "a";
             a.add_locked = PathList{"b"};
         })},
        {{"--add-locked", "b", "a"}, with([](Args& a) { a.add_locked = PathList{"b", "a"}; })},
        {{"--register-shell", "--add-locked", "x"}, with([](Args& a) {
             // --register-shell takes no path, so the option after it still gets its own.
             a.register_shell = true;
             a.add_locked = PathList{"x"};
         })},
        {{"--keep-archive", "--extract-to", "a"}, with([](Args& a) {
             a.keep_archive = true;
             a.extract_to = PathList{"a"};
         })},
        {{"--add-7z", "x", "--add-locked", "y"}, with([](Args& a) {
             // These two path options may stand on one line, each with its own list, unlike --test
             // with --add, which is among the refused lines below.
             a.add_7z = PathList{"x"};
             a.add_locked = PathList{"y"};
         })},
        {{not_utf8}, with([&](Args& a) { a.archive = not_utf8; })},
        {{"--add", not_utf8}, with([&](Args& a) { a.add = PathList{not_utf8}; })},
        // After "--" every word is a path of the option before it, even one
        // that looks like an option.
        {{"--keep-archive", "--extract-to", "--", "/a.zip", "--unregister-shell"}, with([](Args& a) {
             // unregister_shell stays at its default in the expected value, so the case fails if
             // the word after "--" also sets the flag.
             a.keep_archive = true;
             a.extract_to = PathList{"/a.zip", "--unregister-shell"};
         })},
        {{"--test", "--", "-x.zip"}, with([](Args& a) { a.test = PathList{"-x.zip"}; })},
        {{"--add", "--", "--add", "b=c"}, with([](Args& a) { a.add = PathList{"--add", "b=c"}; })},
        {{"--", "--help"}, with([](Args& a) { a.archive = "--help"; })},
        // An option after a path option is an option, not a path.
        {{"--extract-here", "--keep-archive", "a.zip"}, with([](Args& a) {
             a.keep_archive = true;
             a.extract_here = PathList{"a.zip"};
         })},
        {{"--extract-to", "a", "--keep-archive", "b"}, with([](Args& a) {
             // A flag in the middle does not close the list: "b" is added to extract_to and does
             // not become ARCHIVE.
             a.keep_archive = true;
             a.extract_to = PathList{"a", "b"};
         })},
        {{"--extract-files", "--keep-archive", "--", "--keep-archive"}, with([](Args& a) {
             // The same word twice: before "--" it sets the flag, after it it is a path.
             a.keep_archive = true;
             a.extract_files = PathList{"--keep-archive"};
         })},
    };
    for (const AcceptedCase& c : cases) {
        Parsed parsed = parse(c.words);
        const Args* args = std::get_if<Args>(&parsed.outcome);
        // args is null when the line was refused. Stopping here keeps the comparison below from
        // dereferencing it and prints the parser's own message.
        ASSERT_NE(args, nullptr) << testing::PrintToString(c.words) << ": " << parsed.err;
        EXPECT_TRUE(*args == c.expected) << testing::PrintToString(c.words);
        EXPECT_EQ(parsed.err, "");
    }
}

// Every option of the help, before and after each path option: the line
// means the same in both orders, and no option word is ever taken for a path.
TEST(GuiCommandLine, EveryOptionIsAnOptionWhereverItStands) {
    const std::vector<std::string> path_options = {"--extract-here", "--extract-to", "--extract-files", "--test",
                                                   "--add",          "--add-locked", "--add-zip",       "--add-7z"};
    // Options that take no path. Help and version end the run, so their pairs are compared by
    // status in the branch below.
    std::vector<std::string> options = {"--keep-archive", "--register-shell", "--unregister-shell",
                                        "-h",             "--help",           "-V",
                                        "--version"};
    // The path options join the list too, so pairs of two different path options are tried as
    // well: 8 path options times 15 options, less the 8 equal pairs, makes 112 pairs.
    options.insert(options.end(), path_options.begin(), path_options.end());
    for (const std::string& path_option : path_options)
        for (const std::string& option : options) {
            // With the same option twice, both orders would be the same line and the comparison
            // would prove nothing.
            if (option == path_option) continue;
            const std::vector<std::string> after = {path_option, option, "a.zip"};
            const std::vector<std::string> before = {option, path_option, "a.zip"};
            SCOPED_TRACE(testing::PrintToString(after));
            Parsed first = parse(after);
            Parsed second = parse(before);
            // The two lines must give the same alternative. This has to stop the test on a
            // mismatch, since std::get on second would throw below.
            ASSERT_EQ(first.outcome.index(), second.outcome.index()) << first.err << second.err;
            if (const Args* args = std::get_if<Args>(&first.outcome)) {
                EXPECT_TRUE(*args == std::get<Args>(second.outcome));
                // An option word taken for a path would appear here beside a.zip, and a.zip stored
                // twice would show as well.
                EXPECT_EQ(all_paths(*args), PathList{"a.zip"});
            } else {
                // The statuses have to agree; the messages may differ with the order of the words.
                EXPECT_EQ(std::get<CommandLineExit>(first.outcome).status,
                          std::get<CommandLineExit>(second.outcome).status)
                    << first.err << second.err;
            }
        }
}

TEST(GuiCommandLine, RefusedCommandLinesEndWithStatusTwo) {
    // The kinds of refusal: --keep-archive without an extract option, options that exclude each
    // other, ARCHIVE together with a path option, an unknown option, a second ARCHIVE, and a path
    // option without a path.
    const std::vector<std::string> cases[] = {
        {"--keep-archive", "--test", "a"},
        {"--keep-archive", "a"},
        {"--register-shell", "--unregister-shell"},
        {"--test", "a", "--add", "b"},
        {"a", "--extract-here", "b"},
        {"--extract-here", "a", "--extract-to", "b"},
        {"--no-such-option"},
        {"a", "b"},
        {"--test"},
    };
    for (const std::vector<std::string>& words : cases) {
        Parsed parsed = parse(words);
        const CommandLineExit* exit = std::get_if<CommandLineExit>(&parsed.outcome);
        ASSERT_NE(exit, nullptr) << testing::PrintToString(words);
        EXPECT_EQ(exit->status, 2) << testing::PrintToString(words);
        // rfind with position 0 can match at the start alone, so this demands that the message
        // begins with the prefix.
        EXPECT_EQ(parsed.err.rfind("error: ", 0), 0u) << parsed.err;
        EXPECT_NE(parsed.err.find("\nUsage: vantrel-gui [OPTIONS] [ARCHIVE]\n"), std::string::npos) << parsed.err;
        // A refusal goes to stderr and leaves stdout empty, so a caller reading stdout gets no
        // error text in it.
        EXPECT_EQ(parsed.out, "");
    }
}

TEST(GuiCommandLine, MessagesNameTheOffendingArguments) {
    EXPECT_NE(parse({"--keep-archive", "--test", "a"}).err.find(
                  "--keep-archive requires one of --extract-here, --extract-to, --extract-files"),
              std::string::npos);
    EXPECT_NE(parse({"--frobnicate"}).err.find("not expected: --frobnicate"), std::string::npos);
    // The first word is accepted as ARCHIVE, so the message has to name the second one, the
    // surplus.
    EXPECT_NE(parse({"a", "b"}).err.find("not expected: b"), std::string::npos);
    // Both sides of a conflict must be named; their order in the message is left open.
    std::string conflict = parse({"--test", "a", "--add", "b"}).err;
    EXPECT_NE(conflict.find("--test"), std::string::npos) << conflict;
    EXPECT_NE(conflict.find("--add"), std::string::npos) << conflict;
}

TEST(GuiCommandLine, HelpAndVersionEndWithStatusZero) {
    for (const char* flag : {"-V", "--version"}) {
        Parsed parsed = parse({flag});
        ASSERT_TRUE(std::holds_alternative<CommandLineExit>(parsed.outcome));
        EXPECT_EQ(std::get<CommandLineExit>(parsed.outcome).status, 0);
        // The whole output is compared, newline included, so a change of the version number has to
        // be made here too.
        EXPECT_EQ(parsed.out, "vantrel-gui 1.0.0\n");
    }
    for (const char* flag : {"-h", "--help"}) {
        Parsed parsed = parse({flag});
        ASSERT_TRUE(std::holds_alternative<CommandLineExit>(parsed.outcome));
        EXPECT_EQ(std::get<CommandLineExit>(parsed.outcome).status, 0);
        EXPECT_EQ(parsed.out.rfind("Extract large archives in place, removing the archive progressively.\n", 0), 0u)
            << parsed.out;
        for (const char* help : {
                 "The archive to open, or any part of a split archive",
                 "Extract into the folder each archive is in",
                 "Extract into a new folder named after each archive",
                 "Ask for a folder, then extract every archive into it",
                 "Check every file for damage, without writing anything",
                 "Open \"Add to archive\" for these files and folders",
                 "Open \"Add to archive\" as a ZIP with the password field ready",
                 "Add these files and folders to a new ZIP, without asking for options",
                 "Add these files and folders to a new 7z, without asking for options",
                 "With an extract option: keep the archive, removing nothing",
                 "Add Vantrel to the file manager's right-click menu, then exit",
                 "Remove Vantrel from the file manager's right-click menu, then exit",
                 "--extract-here <ARCHIVE>...",
                 "--add-locked <PATH>...",
             }) {
            // The texts are looked up in the unwrapped form, because a line break may fall inside
            // one of them. An expected text must therefore have single spaces between its words.
            EXPECT_NE(one_line(parsed.out).find(help), std::string::npos) << help << "\n" << parsed.out;
        }
    }
}

}  // namespace
}  // namespace vantrel::gui
