/*
 * Drives registration, removal, switching and the presence check of the file manager entries
 * against a temporary data folder, judging them by the files on disk and the report lines
 * returned. The fixture points XDG_DATA_HOME at that folder, so calls that take a folder and calls
 * that take none work on the same place. tree() turns the folder into a snapshot that can be
 * compared, while key_values() followed by desktop_exec_tokens() reads a command line back into
 * arguments. Files planted as the user's must survive, and the reports must name those standing at
 * an entry's own name.
 */
#include "shellmenu/context_menu.h"
#include "shellmenu/program_icon.h"
#include "shellmenu/shell_entries.h"

#include "support/desktop_exec_tokens.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace vantrel::shellmenu {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Every file below root with its permission bits and bytes.
std::map<std::string, std::pair<unsigned, std::string>> tree(const fs::path& root) {
    // Keyed by relative path, so snapshots come out sorted whatever order the directory iterator
    // gives.
    std::map<std::string, std::pair<unsigned, std::string>> files;
    // The iterator would throw on a missing root; an absent folder counts as an empty tree
    // instead.
    if (!fs::exists(root)) return files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        // Folders are left out, so an empty folder left behind does not show in a snapshot and
        // needs its own check.
        if (!item.is_regular_file()) continue;
        struct stat st {};
        ::stat(item.path().c_str(), &st);
        // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
        // becomes 0644.
        files[fs::relative(item.path(), root).native()] = {st.st_mode & 07777, read_file(item.path())};
    }
    return files;
}

// The report speaks the language of the entries.
std::vector<std::string> expected_report(MenuLanguage language = MenuLanguage::English) {
    const bool thai = language == MenuLanguage::Thai;
    std::vector<std::string> lines;
    // Callers compare the whole vector, so the order counts: one line for each extension in the
    // order of kArchiveExtensions, then the line for adding.
    for (std::string_view ext : kArchiveExtensions)
        lines.push_back(thai ? fmt::format("ตัวจัดการไฟล์: ไฟล์ .{}", ext) : fmt::format("File manager: .{} files", ext));
    lines.push_back(thai ? "ตัวจัดการไฟล์: เพิ่มเข้าไฟล์บีบอัด สำหรับไฟล์และโฟลเดอร์"
                         : "File manager: Add to archive, on files and folders");
    return lines;
}

// The values of one key in a key file, in order.
std::vector<std::string> key_values(const std::string& text, std::string_view key) {
    std::vector<std::string> values;
    // The key must start the line and be followed at once by "=", so asking for "Exec" passes over
    // "TryExec=...". Values come back as stored, with their escapes still in place: "Exec=/a %F"
    // gives "/a %F".
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(fmt::format("{}=", key), 0) == 0) values.push_back(line.substr(key.size() + 1));
    return values;
}

// Gives each test an empty data folder of its own and puts the two environment variables back
// afterwards. The register and unregister calls without a folder argument find their place through
// XDG_DATA_HOME, so without this they would work on the real home of whoever runs the tests.
class ShellEntries : public ::testing::Test {
protected:
    // Both variables are saved before either is changed. The fixed umask makes the permission bits
    // in the golden listing independent of the caller's: a file created with 0666 ends as 0644.
    void SetUp() override {
        save("XDG_DATA_HOME");
        save("APPIMAGE");
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        ::unsetenv("APPIMAGE");
        ::umask(022);
    }
    void TearDown() override {
        // A variable that was unset is unset again, not set to an empty string, which is a
        // different state to programs that only ask whether it exists.
        for (auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    void save(const std::string& name) {
        // The value is copied at once, because the pointer from getenv may no longer be valid
        // after a later setenv.
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    TempDir home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ShellEntries, RegistrationWritesTheExpectedTreeOnceAndAgain) {
    auto lines = register_shell_entries(home_.path(), "/opt/Vantrel/vantrel-gui", program_icon_png());
    ASSERT_TRUE(lines.ok()) << lines.error().full_text();
    EXPECT_EQ(*lines, expected_report());

    // A copy for the golden comparison, from which generated caches are dropped; the second half
    // of the test takes a fresh snapshot that keeps them.
    auto written = tree(home_.path());
    // update-mime-database, where installed, adds its caches below mime/; they are not ours.
    std::erase_if(written, [](const auto& file) {
        return file.first.rfind("mime/", 0) == 0 && file.first != "mime/packages/vantrel-volumes.xml";
    });
    // Each file becomes a header with its path and octal mode, followed by its bytes. Icons are
    // binary, so they get a placeholder in the listing and only their signature is looked at.
    std::string listing;
    for (const auto& [path, file] : written) {
        if (path.ends_with(".png")) {
            // A PNG file starts with the byte 0x89 and then the letters "PNG", hence the three
            // bytes from offset 1.
            EXPECT_EQ(file.second.substr(1, 3), "PNG");
            listing += fmt::format("== {} {:o} (icon)\n", path, file.first);
        } else {
            // No newline is added after the contents, so the next "==" header starts a line only
            // when the file before it ends with one.
            listing += fmt::format("== {} {:o}\n{}", path, file.first, file.second);
        }
    }
    EXPECT_EQ(listing, read_file(fs::path(VANTREL_TEST_SOURCE_DIR) / "tests/shellmenu/entries.golden"));

    // Registering again over its own files must change nothing: modes, bytes and the set of files
    // are compared over the whole tree, caches below mime/ included, and the report must not call
    // any of these files the user's.
    auto before = tree(home_.path());
    auto again = register_shell_entries(home_.path(), "/opt/Vantrel/vantrel-gui", program_icon_png());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, expected_report());
    EXPECT_EQ(tree(home_.path()), before);
}

TEST_F(ShellEntries, TheApplicationEntryValidates) {
    if (std::system("command -v desktop-file-validate >/dev/null") != 0) GTEST_SKIP() << "desktop-file-validate missing";
    // The space in the path makes the Exec line need quoting, so the validator sees the harder
    // form.
    ASSERT_TRUE(register_shell_entries(home_.path(), "/opt/A B/vantrel-gui", program_icon_png()).ok());
    fs::path entry = home_.path() / "applications" / fmt::format("{}.desktop", kApplicationId);
    fs::path report = home_ / "validate.txt";
    int status = std::system(fmt::format("desktop-file-validate '{}' >'{}' 2>&1", entry.native(), report.native()).c_str());
    EXPECT_EQ(status, 0) << read_file(report);
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_EQ(read_file(report), "");
}

TEST_F(ShellEntries, EveryCommandLineGivesBackTheProgramPath) {
    // Nautilus scripts are run for real: the program prints its arguments.
    const std::vector<std::string> names = {"plain", "with space", "quote\"d", "dollar$HOME", "back\\slash",
                                            "single'quote", "tick`id`", "tab\there",
                                            "line\nfeed", "แตกไฟล์ ~(a)|b;c"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TempDir bin;
        // The awkward name is a folder on the way to the program, so it lands in the middle of the
        // path that each entry must quote.
        fs::path program = bin.path() / name / "vantrel-gui";
        fs::create_directories(program.parent_path());
        // Brackets around each argument keep the boundaries visible: "/a b" prints as [/a b],
        // whereas a wrongly split one would print as [/a][b].
        write_file(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
        fs::permissions(program, fs::perms::owner_all);
        TempDir home;
        ASSERT_TRUE(register_shell_entries(home.path(), program.native(), program_icon_png()).ok());

        // Icons, the MIME files and the Nautilus scripts hold no Exec key; the scripts are checked
        // below by running one.
        for (const auto& [path, file] : tree(home.path())) {
            if (path.ends_with(".png") || path.ends_with(".xml") || path.rfind("mime/", 0) == 0) continue;
            if (path.rfind("nautilus/", 0) == 0) continue;
            for (const std::string& exec : key_values(file.second, "Exec")) {
                // Undoes both layers in turn, first the key file's backslash escapes and then the
                // quoting of the Exec value. No result means that one of the layers was malformed.
                auto args = testing::desktop_exec_tokens(exec);
                ASSERT_TRUE(args.has_value()) << path << ": " << exec;
                ASSERT_GE(args->size(), 2u) << exec;
                EXPECT_EQ(args->front(), program.native()) << path;
                // The files come last, as a field code left for the file manager to fill in: %F
                // for a list, %f for a single file.
                EXPECT_TRUE(args->back() == "%F" || args->back() == "%f") << exec;
            }
        }
        fs::path script = home.path() / "nautilus/scripts/Vantrel/03 Extract here (keep archive)";
        fs::path out = bin / "out.txt";
        // The script must put its own options before the arguments it was given and pass those on
        // unsplit. The awkward program path is not part of this command line; it is quoted inside
        // the script, which is what is being tried.
        ASSERT_EQ(std::system(fmt::format("'{}' '/a b' c >'{}'", script.native(), out.native()).c_str()), 0);
        EXPECT_EQ(read_file(out), "[--keep-archive][--extract-here][/a b][c]");
    }
}

TEST_F(ShellEntries, RemovalTakesExactlyWhatRegistrationWrote) {
    // Removing when nothing was registered is a success with an empty report, not an error.
    auto removed = unregister_context_menu();
    ASSERT_TRUE(removed.ok()) << removed.error().full_text();
    EXPECT_TRUE(removed->empty());
    EXPECT_FALSE(context_menu_present());

    auto made = register_context_menu();
    ASSERT_TRUE(made.ok()) << made.error().full_text();
    EXPECT_EQ(*made, expected_report());
    EXPECT_TRUE(context_menu_present());
    // These lie in the same folders as the entries but under other names, so removal has to pick
    // out its own files and cannot clear whole folders.
    const std::vector<fs::path> foreign = {"kio/servicemenus/mine.desktop", "nemo/actions/mine.nemo_action",
                                           "nautilus/scripts/Vantrel/mine", "applications/mine.desktop"};
    for (const fs::path& file : foreign) write_file(home_.path() / file, "mine");

    removed = unregister_context_menu();
    ASSERT_TRUE(removed.ok()) << removed.error().full_text();
    EXPECT_TRUE(removed->empty());
    EXPECT_FALSE(context_menu_present());
    std::vector<std::string> left;
    // Caches that update-mime-database made may remain below mime/, so that folder is left out
    // here and its one registered file is checked separately below.
    for (const auto& [path, file] : tree(home_.path()))
        if (path.rfind("mime/", 0) != 0) left.push_back(path);
    std::vector<std::string> expected_left;
    for (const fs::path& file : foreign) expected_left.push_back(file.native());
    // tree() lists paths in string order, so the expected list is sorted to match.
    std::sort(expected_left.begin(), expected_left.end());
    EXPECT_EQ(left, expected_left);
    EXPECT_FALSE(fs::exists(home_.path() / "mime/packages/vantrel-volumes.xml"));
    // This scripts folder held nothing of the user's, so the folder itself must go, unlike the
    // Vantrel one, which still holds "mine".
    EXPECT_FALSE(fs::exists(home_.path() / "nautilus/scripts/Add with Vantrel"));
}

// Files of the user's at the entries' names, made before a registration:
// neither registering nor removing touches them, and both say so.
TEST_F(ShellEntries, UserFilesOfTheSameNamesAreLeftInPlaceAndNamed) {
    const std::string program = "/opt/Vantrel/vantrel-gui";
    const std::vector<fs::path> own = {
        fs::path("applications") / fmt::format("{}.desktop", kApplicationId),
        "kio/servicemenus/vantrel-archive.desktop",
        "icons/hicolor/64x64/apps/vantrel-gui.png",
        "nautilus/scripts/Vantrel/02 Extract here",
        "mime/packages/vantrel-volumes.xml",
        "nemo/actions/vantrel-01-extract-files.nemo_action",
    };
    // The same text stands at every name, the icon and the XML file included, so each kind of
    // entry meets contents that registration did not write.
    for (const fs::path& file : own) {
        fs::create_directories((home_.path() / file).parent_path());
        write_file(home_.path() / file, "[Desktop Entry]\nName=mine\n");
    }
    // A link of the user's in an entry's place is his too, and is never followed.
    write_file(home_ / "target", "mine");
    fs::create_directories(home_.path() / "kio/servicemenus");
    fs::create_symlink(home_ / "target", home_.path() / "kio/servicemenus/vantrel-add.desktop");

    // Both sides are sorted, so the test fixes which files are named but not the order they are
    // named in.
    auto expected_lines = [&] {
        std::vector<std::string> lines;
        for (const fs::path& file : own)
            lines.push_back(fmt::format("File manager: {} is not Vantrel's and was left in place",
                                        (home_.path() / file).native()));
        lines.push_back(fmt::format("File manager: {} is not Vantrel's and was left in place",
                                    (home_.path() / "kio/servicemenus/vantrel-add.desktop").native()));
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    auto left_lines = [](std::vector<std::string> lines) {
        // A registration also reports the entries it made; those lines are dropped so that the
        // same comparison serves registering and removing.
        std::erase_if(lines, [](const std::string& line) { return line.find("left in place") == std::string::npos; });
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    auto user_files_unchanged = [&] {
        for (const fs::path& file : own) EXPECT_EQ(read_file(home_.path() / file), "[Desktop Entry]\nName=mine\n") << file;
        // is_symlink looks at the link itself, and the next check reads its target: together they
        // catch both a replaced link and a write that went through it.
        EXPECT_TRUE(fs::is_symlink(home_.path() / "kio/servicemenus/vantrel-add.desktop"));
        EXPECT_EQ(read_file(home_ / "target"), "mine");
    };

    auto made = register_shell_entries(home_.path(), program, program_icon_png());
    ASSERT_TRUE(made.ok()) << made.error().full_text();
    EXPECT_EQ(left_lines(*made), expected_lines());
    user_files_unchanged();
    // The rest was written.
    EXPECT_TRUE(fs::exists(home_.path() / "nemo/actions/vantrel-02-extract-here.nemo_action"));
    EXPECT_FALSE(fs::exists(home_.path() / "icons/hicolor/64x64/apps/vantrel-gui.png.vantrel-generated"));

    auto removed = unregister_shell_entries(home_.path());
    ASSERT_TRUE(removed.ok()) << removed.error().full_text();
    EXPECT_EQ(left_lines(*removed), expected_lines());
    user_files_unchanged();
    EXPECT_FALSE(fs::exists(home_.path() / "nemo/actions/vantrel-02-extract-here.nemo_action"));

    // Removing with no registration at all removes nothing of the user's.
    removed = unregister_shell_entries(home_.path());
    ASSERT_TRUE(removed.ok());
    user_files_unchanged();
}

// Nautilus shows script names as they are: a registration in the other
// language renames them, and an unchanged entry keeps its mark.
TEST_F(ShellEntries, ScriptsFollowTheLanguageOfTheLatestRegistration) {
    // The cases run in order on one data folder, so each starts from the scripts the case before
    // it left. English comes twice to show the renaming works in both directions.
    struct Case {
        MenuLanguage language;
        std::vector<fs::path> present;
        std::vector<fs::path> absent;
    };
    const Case cases[] = {
        {MenuLanguage::English,
         {"nautilus/scripts/Vantrel/02 Extract here", "nautilus/scripts/Add with Vantrel/01 Add to archive…"},
         {"nautilus/scripts/Vantrel/02 แตกไฟล์ที่นี่", "nautilus/scripts/เพิ่มด้วย Vantrel"}},
        {MenuLanguage::Thai,
         {"nautilus/scripts/Vantrel/02 แตกไฟล์ที่นี่", "nautilus/scripts/เพิ่มด้วย Vantrel/01 เพิ่มเข้าไฟล์บีบอัด…"},
         {"nautilus/scripts/Vantrel/02 Extract here", "nautilus/scripts/Add with Vantrel"}},
        {MenuLanguage::English,
         {"nautilus/scripts/Vantrel/02 Extract here", "nautilus/scripts/Add with Vantrel/01 Add to archive…"},
         {"nautilus/scripts/Vantrel/02 แตกไฟล์ที่นี่", "nautilus/scripts/เพิ่มด้วย Vantrel"}},
    };
    for (const Case& c : cases) {
        auto made = register_shell_entries(home_.path(), "/opt/Vantrel/vantrel-gui", program_icon_png(), c.language);
        ASSERT_TRUE(made.ok()) << made.error().full_text();
        EXPECT_EQ(*made, expected_report(c.language));
        for (const fs::path& file : c.present) EXPECT_TRUE(fs::exists(home_.path() / file)) << file;
        for (const fs::path& file : c.absent) EXPECT_FALSE(fs::exists(home_.path() / file)) << file;
    }
    // A folder holding a file of the user's stays, with that file.
    write_file(home_.path() / "nautilus/scripts/Add with Vantrel/mine", "mine");
    // The last case left the English folder in place. Switching to Thai now takes its script away,
    // but the folder cannot go while the user's file is in it.
    ASSERT_TRUE(register_shell_entries(home_.path(), "/opt/Vantrel/vantrel-gui", program_icon_png(),
                                       MenuLanguage::Thai).ok());
    EXPECT_EQ(read_file(home_.path() / "nautilus/scripts/Add with Vantrel/mine"), "mine");
    EXPECT_FALSE(fs::exists(home_.path() / "nautilus/scripts/Add with Vantrel/01 Add to archive…"));
}

TEST_F(ShellEntries, PresenceFollowsTheArchiveMenu) {
    EXPECT_FALSE(context_menu_present());
    ASSERT_TRUE(register_context_menu().ok());
    EXPECT_TRUE(context_menu_present());
    // Every other entry is still there; losing this one file is enough for the menu to count as
    // absent.
    fs::remove(home_.path() / "kio/servicemenus/vantrel-archive.desktop");
    EXPECT_FALSE(context_menu_present());
}

TEST_F(ShellEntries, TheProgramPathComesFromAppImageWhenItIsSet) {
    struct Case {
        std::optional<std::string> appimage;
        bool expect_appimage;
    };
    // An empty APPIMAGE counts as unset, so the first two cases both expect the running program's
    // own path.
    for (const Case& c : {Case{std::nullopt, false}, Case{"", false}, Case{"/opt/A B/x.AppImage", true}}) {
        if (c.appimage) ::setenv("APPIMAGE", c.appimage->c_str(), 1);
        else ::unsetenv("APPIMAGE");
        // Each round registers over the one before, so the command line read below must follow the
        // latest path.
        ASSERT_TRUE(register_context_menu().ok());
        std::string menu = read_file(home_.path() / "kio/servicemenus/vantrel-archive.desktop");
        auto args = testing::desktop_exec_tokens(key_values(menu, "Exec").at(0));
        ASSERT_TRUE(args.has_value());
        // Without APPIMAGE the program is the running executable, which here is the test binary.
        std::string expected = c.expect_appimage ? *c.appimage : fs::read_symlink("/proc/self/exe").native();
        EXPECT_EQ(args->front(), expected) << (c.appimage ? *c.appimage : "(unset)");
    }
}

// A key file has no escape for most control characters and is UTF-8 text:
// such a program path would give entries no file manager reads back.
TEST_F(ShellEntries, ProgramPathsTheEntriesCannotHoldAreRefused) {
    struct Case {
        std::string appimage;
        std::string error;
    };
    const std::string control = "finding vantrel-gui itself: its path holds a control character, which file managers "
                                "cannot run";
    // In the fourth path the byte 0xe9 opens a three-byte UTF-8 sequence, but a plain "/" follows
    // it, so the text is invalid.
    const Case cases[] = {
        {"/opt/bell\x07/x.AppImage", control},
        {"/opt/escape\x1b[0m/x.AppImage", control},
        {"/opt/delete\x7f/x.AppImage", control},
        {"/opt/caf\xe9/x.AppImage",
         "finding vantrel-gui itself: its path is not valid UTF-8, which file managers cannot run"},
        // GLib's launcher would find no program: the entry would silently do nothing.
        {"/opt/per%Fcent/x.AppImage", "finding vantrel-gui itself: its path holds a %, which file managers cannot run"},
    };
    for (const Case& c : cases) {
        ::setenv("APPIMAGE", c.appimage.c_str(), 1);
        auto lines = register_context_menu();
        ASSERT_FALSE(lines.ok()) << c.appimage;
        EXPECT_EQ(lines.error().full_text(), c.error);
        // The refusal must come before the first write: not even an empty folder may be left.
        EXPECT_TRUE(fs::is_empty(home_.path())) << c.appimage;
    }
}

TEST_F(ShellEntries, AFileWhereAFolderBelongsStopsTheRegistration) {
    // A regular file named kio makes it impossible to create kio/servicemenus below it.
    write_file(home_.path() / "kio", "in the way");
    auto lines = register_context_menu();
    ASSERT_FALSE(lines.ok());
    // Just the start of the message is compared, since the reason that follows it is not fixed
    // here.
    const std::string expected = fmt::format("creating {}", (home_.path() / "kio/servicemenus/vantrel-archive.desktop").native());
    EXPECT_EQ(lines.error().full_text().rfind(expected, 0), 0u) << lines.error().full_text();
    // The files before it stay.
    EXPECT_TRUE(fs::exists(home_.path() / "applications" / fmt::format("{}.desktop", kApplicationId)));
    // Entries are written in turn, the application entry before the service menus and the Nemo
    // actions after them, so a failure in the middle leaves the later folders uncreated.
    EXPECT_FALSE(fs::exists(home_.path() / "nemo/actions"));
}

TEST_F(ShellEntries, TogglesGiveNoLinesAndTheLastRequestStays) {
    auto on = toggle_context_menu(true);
    ASSERT_TRUE(on.ok());
    EXPECT_TRUE(on->empty());
    auto off = toggle_context_menu(false);
    ASSERT_TRUE(off.ok());
    EXPECT_TRUE(off->empty());
    // A file of the user's is the one thing a switch tells.
    const fs::path own = home_.path() / "applications" / fmt::format("{}.desktop", kApplicationId);
    write_file(own, "mine");
    // Switching on and switching off must both give exactly this one line and leave the file
    // alone.
    for (bool wanted : {true, false}) {
        auto told = toggle_context_menu(wanted);
        ASSERT_TRUE(told.ok());
        EXPECT_EQ(*told, ReportLines{fmt::format("File manager: {} is not Vantrel's and was left in place", own.native())});
    }
    EXPECT_EQ(read_file(own), "mine");
    fs::remove(own);

    // Shared with the callbacks, which hold them by reference and may run on another thread, so
    // order is touched only under the mutex.
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<bool> order;
    const std::vector<bool> requests = {true, false, true, false, true};
    for (bool wanted : requests)
        request_context_menu_change(wanted, MenuLanguage::English, [&](bool done_wanted, Result<ReportLines> outcome) {
            EXPECT_TRUE(outcome.ok());
            std::lock_guard lock(mutex);
            order.push_back(done_wanted);
            // Notified while the lock is held: the waiting test cannot go on, and destroy the
            // condition variable, before this call is done with it.
            finished.notify_all();
        });
    std::unique_lock lock(mutex);
    // The predicate also covers callbacks that finished before the wait began, and the time limit
    // turns a lost callback into a failure instead of a hang.
    ASSERT_TRUE(finished.wait_for(lock, std::chrono::seconds(20), [&] { return order.size() == requests.size(); }));
    // Five requests must give five answers in the order they were made, with none merged or
    // skipped, so the menu ends as the last one asked.
    EXPECT_EQ(order, requests);
    EXPECT_TRUE(context_menu_present());
}

}  // namespace
}  // namespace vantrel::shellmenu
