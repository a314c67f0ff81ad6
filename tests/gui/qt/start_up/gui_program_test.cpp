// The built vantrel-gui as a user starts it: what it prints and its status
// before any window, and the one line when the window system cannot start.
#include "cli/program_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vantrel::testing {
namespace {

// The GUI program is looked for in the same folder as the one program() names.
std::filesystem::path gui_program() { return program().parent_path() / "vantrel-gui"; }

class GuiProgram : public ::testing::Test {
protected:
    ProgramRun run(std::vector<std::string> args, std::vector<std::string> environment = {}) {
        // Home, settings, runtime and data folders all point into the scratch folder, so
        // registering entries or saving settings does not touch those of the person running the
        // tests.
        environment.push_back("HOME=" + (scratch_ / "home").string());
        environment.push_back("XDG_CONFIG_HOME=" + (scratch_ / "config").string());
        environment.push_back("XDG_RUNTIME_DIR=" + (scratch_ / "runtime").string());
        environment.push_back("XDG_DATA_HOME=" + (scratch_ / "data").string());
        return run_program({std::move(args), scratch_.path(), std::move(environment), {}, gui_program()});
    }
    TempDir scratch_;
};

TEST_F(GuiProgram, VersionAndHelpEndWithZero) {
    ProgramRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vantrel-gui 1.0.0\n");
    ProgramRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test; the rest of the help text may change freely.
    EXPECT_EQ(help.out.rfind("Extract large archives in place, removing the archive progressively.", 0), 0u) << help.out;
}

TEST_F(GuiProgram, CommandLineErrorsEndWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--keep-archive", "--test", "a.zip"}, {"--test", "a", "--add", "b"}, {"--no-such-option"}};
    for (const auto& args : cases) {
        ProgramRun run_result = run(args);
        EXPECT_EQ(run_result.status, 2) << args[0];
        EXPECT_TRUE(has(run_result.err, "error: ")) << run_result.err;
        // The message belongs on stderr alone, so a script that reads stdout gets nothing from a
        // refused command line.
        EXPECT_EQ(run_result.out, "");
    }
}

TEST_F(GuiProgram, WindowSystemThatCannotStartGivesOneLineAndOne) {
    // Qt normally aborts the process when it cannot load a platform plugin. An ordinary exit with
    // status 1 shows that the program handled the failure itself.
    ProgramRun run_result = run({}, {"QT_QPA_PLATFORM=nosuchplatform"});
    EXPECT_EQ(run_result.status, 1);
    EXPECT_EQ(run_result.err.rfind("vantrel-gui: starting the window system: ", 0), 0u) << run_result.err;
    // Counting newlines also catches a message from Qt printed beside the program's own line.
    EXPECT_EQ(std::count(run_result.err.begin(), run_result.err.end(), '\n'), 1) << run_result.err;
    // A start that fails this early must not leave a settings folder behind.
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "config" / "Vantrel"));
}

// The entries are changed without a window system: a platform that cannot
// start would end the program with 1.
TEST_F(GuiProgram, ContextMenuChangesNeedNoWindowSystem) {
    const std::vector<std::string> no_display = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=nosuchplatform"};
    ProgramRun added = run({"--register-shell"}, no_display);
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.err, "");
    EXPECT_NE(added.out, "");
    EXPECT_TRUE(std::filesystem::exists(scratch_ / "data" / "applications" / "org.vantrel.vantrel-gui.desktop"));

    // Both runs share the scratch folder of this test, so the second one finds the entries that
    // the first one wrote.
    ProgramRun removed = run({"--unregister-shell"}, no_display);
    EXPECT_EQ(removed.status, 0) << removed.err;
    // Just the last line is compared here, whatever the report may print before it.
    EXPECT_TRUE(removed.out.ends_with("Context menu entries removed.\n")) << removed.out;
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "data" / "applications" / "org.vantrel.vantrel-gui.desktop"));
}

// What a user of each language finds in the file manager after registering.
TEST_F(GuiProgram, RegisteredEntriesSpeakTheUsersLanguage) {
    struct Case {
        const char* lang;
        const char* stored;  // the settings file's language, or null for none
        const char* script;
    };
    // Without a stored language LANG decides; a stored one outranks it in both directions, so
    // th_TH with "en" gives the English name and en_GB with "th" the Thai one. Nautilus shows a
    // script's file name as its menu text, which is why the name itself is translated.
    const Case cases[] = {
        {"en_US.UTF-8", nullptr, "Vantrel/02 Extract here"},
        {"th_TH.UTF-8", nullptr, "Vantrel/02 แตกไฟล์ที่นี่"},
        {"th_TH.UTF-8", "en", "Vantrel/02 Extract here"},
        {"en_GB.UTF-8", "th", "Vantrel/02 แตกไฟล์ที่นี่"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + (c.stored ? c.stored : "-"));
        // The cases share one scratch folder. A script left by an earlier case could satisfy the
        // check below, and a leftover settings file would override the next LANG.
        std::filesystem::remove_all(scratch_ / "data");
        std::filesystem::remove_all(scratch_ / "config");
        if (c.stored) {
            std::filesystem::create_directories(scratch_ / "config" / "Vantrel");
            write_file(scratch_ / "config" / "Vantrel" / "settings.json", std::string("{\"language\":\"") + c.stored + "\"}");
        }
        // LC_ALL and LC_MESSAGES rank above LANG, and an empty value counts as unset, so emptying
        // them lets LANG decide.
        ProgramRun added = run({"--register-shell"}, {"LC_ALL=", "LC_MESSAGES=", std::string("LANG=") + c.lang});
        // Nothing below can hold if registering failed, so the test stops here with the program's
        // own message.
        ASSERT_EQ(added.status, 0) << added.err;
        EXPECT_TRUE(std::filesystem::exists(scratch_ / "data" / "nautilus/scripts" / c.script));
        // KDE and Nemo pick the localised key themselves.
        const std::string menu = read_file(scratch_ / "data" / "kio/servicemenus/vantrel-archive.desktop");
        // The newlines at both ends make this match two whole, adjacent lines. The plain Name is
        // English and Thai has its own key in all four cases, whatever language the run used.
        EXPECT_TRUE(has(menu, "\nName=Extract here\nName[th]=แตกไฟล์ที่นี่\n")) << menu;
        const std::string action = read_file(scratch_ / "data" / "nemo/actions/vantrel-02-extract-here.nemo_action");
        EXPECT_TRUE(has(action, "\nName=Extract here\nName[th]=แตกไฟล์ที่นี่\n")) << action;
        const std::string launcher = read_file(scratch_ / "data" / "applications/org.vantrel.vantrel-gui.desktop");
        EXPECT_TRUE(has(launcher, "\nStartupWMClass=vantrel-gui\n")) << launcher;
    }
}

}  // namespace
}  // namespace vantrel::testing
