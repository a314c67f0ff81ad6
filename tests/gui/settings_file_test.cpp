/*
 * Exercises parsing, loading, saving and locating the settings record, mostly through tables of
 * cases run against real files in temporary folders. Loading reports no error: input it cannot use
 * gives the default record. Saving writes a temporary file beside the destination, flushes it and
 * renames it into place, so the tests inject faults into those calls and check that the old
 * content survives. The path test changes the process environment and puts it back afterwards.
 */
#include "gui/settings/settings_file.h"

#include "platform/fault.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace vantrel::gui {
namespace {

using vantrel::testing::TempDir;
using vantrel::testing::read_file;
using vantrel::testing::write_file;

// The operating system's text as errors show it.
std::string system_text(int err) {
    // Expected messages are built from the same conversion that the errors use, so the tests do
    // not depend on how the system words an error number.
    return io_error(err).full_text();
}

// Starts from a default record and applies one change to it, so a case names just the fields that
// differ from the defaults and stays right if an unrelated default changes.
Settings with(auto change) {
    Settings settings;
    change(settings);
    return settings;
}

struct ReadCase {
    const char* name;
    std::string content;
    Settings expected;
};

// Two outcomes are told apart. A field of the wrong kind keeps its default while its neighbours
// are still read; malformed text, or a known key given twice, drops the whole record. That is why
// many cases carry keep_archive true beside the bad part: it survives the first outcome and is
// lost in the second. An enumerated word may also be written as an object with that word as its
// single key and null as the value, so {"dark":null} reads like "dark".
TEST(SettingsFile, ReadingIsLenientPerFieldAndRejectsMalformedFilesWhole) {
    const Settings defaults;
    const ReadCase cases[] = {
        {"empty object", "{}", defaults},
        {"empty array", " [ ] \n", defaults},
        {"large reserve, wrong kind", R"({"keep_free":5000000000,"verify_first":"yes"})",
         with([](Settings& s) { s.keep_free = 5000000000; })},
        {"negative reserve", R"({"keep_free":-1,"keep_archive":true})", with([](Settings& s) { s.keep_archive = true; })},
        {"fractional reserve", R"({"keep_free":1.5,"keep_archive":true})",
         with([](Settings& s) { s.keep_archive = true; })},
        {"exponent reserve", R"({"keep_free":1e3})", defaults},
        {"largest reserve", R"({"keep_free":18446744073709551615})",
         with([](Settings& s) { s.keep_free = 18446744073709551615u; })},
        {"reserve past 64 bits", R"({"keep_free":18446744073709551616})", defaults},
        {"null close_when_done", R"({"close_when_done":null})", defaults},
        {"close_when_done false", R"({"close_when_done":false})", with([](Settings& s) { s.close_when_done = false; })},
        {"null language", R"({"language":null})", defaults},
        {"number language", R"({"language":3})", defaults},
        {"empty language", R"({"language":""})", with([](Settings& s) { s.language = ""; })},
        {"word of other case", R"({"appearance":"Dark"})", defaults},
        {"word object", R"({"appearance":{"dark":null}})", with([](Settings& s) { s.appearance = Appearance::Dark; })},
        {"word object with a value", R"({"appearance":{"dark":1}})", defaults},
        {"word object with two members", R"({"appearance":{"dark":null,"light":null}})", defaults},
        {"word object with a repeated member", R"({"appearance":{"dark":null,"dark":null}})", defaults},
        {"word object, second member null", R"({"appearance":{"x":1,"dark":null}})", defaults},
        {"every word", R"({"appearance":"light","after_extracting":"open_folder","destination":"folder",)"
                       R"("destination_folder":"/media/ดิสก์","existing_files":"skip"})",
         with([](Settings& s) {
             // These words all differ from their fields' defaults, so a word that was not
             // recognised would show up as a mismatch.
             s.appearance = Appearance::Light;
             s.after_extracting = AfterExtracting::OpenFolder;
             s.destination = DestinationMode::Folder;
             s.destination_folder = "/media/ดิสก์";
             s.existing_files = ExistingFiles::Skip;
         })},
        // The system would read the path only up to the NUL: another folder.
        {"folder holding a NUL", R"({"destination_folder":"/data\u0000/../etc","keep_archive":true})",
         with([](Settings& s) { s.keep_archive = true; })},
        {"folder of the wrong kind", R"({"destination_folder":["/a"],"existing_files":{"replace":null}})",
         with([](Settings& s) { s.existing_files = ExistingFiles::Replace; })},
        {"known key twice", R"({"keep_free":1,"keep_archive":true,"keep_free":1})", defaults},
        {"known key twice, once by escape", R"({"language":"th","l\u0061nguage":"th"})", defaults},
        {"trailing comma", R"({"keep_archive":true,})", defaults},
        {"comment", "{\"keep_archive\":true /* on */}", defaults},
        {"byte-order mark", "\xEF\xBB\xBF{\"keep_archive\":true}", defaults},
        {"text after the object", R"({"keep_archive":true} x)", defaults},
        {"second object", R"({"keep_archive":true}{})", defaults},
        {"unknown key repeated", R"({"colour":1,"colour":2,"keep_archive":true,"nested":{"keep_free":1}})",
         with([](Settings& s) { s.keep_archive = true; })},
        {"unknown key with a malformed value", R"({"colour":[1,,2],"keep_archive":true})", defaults},
        {"keys are case-sensitive", R"({"Keep_Archive":true})", defaults},
        {"two-element array", "[5, true]", with([](Settings& s) {
             // An array fills the fields by position, and a short one leaves the remaining fields
             // at their defaults.
             s.keep_free = 5;
             s.verify_first = true;
         })},
        {"ten-element array", R"([5,true,true,false,"en","dark","open_folder","folder","/f","skip"])",
         with([](Settings& s) {
             // This order of positions is part of the accepted format: a field inserted in the
             // middle would shift the meaning of the later elements. An array longer than the ten
             // fields is rejected whole, as the eleven-element case shows.
             s.keep_free = 5;
             s.verify_first = true;
             s.keep_archive = true;
             s.close_when_done = false;
             s.language = "en";
             s.appearance = Appearance::Dark;
             s.after_extracting = AfterExtracting::OpenFolder;
             s.destination = DestinationMode::Folder;
             s.destination_folder = "/f";
             s.existing_files = ExistingFiles::Skip;
         })},
        {"array with an object element", R"([1,{"a":null},true])",
         with([](Settings& s) {
             // The object sits in the place of verify_first, where it is the wrong kind. It still
             // uses up its position, so the true after it lands in keep_archive.
             s.keep_free = 1;
             s.keep_archive = true;
         })},
        {"eleven-element array", "[5,true,true,false,\"en\",\"dark\",\"nothing\",\"folder\",\"/f\",\"skip\",1]",
         defaults},
        {"bare value", "true", defaults},
        {"empty file", "", defaults},
        {"invalid UTF-8 in a string", "{\"language\":\"\xff\"}", defaults},
    };
    for (const ReadCase& c : cases) {
        EXPECT_TRUE(parse_settings(c.content) == c.expected) << c.name;
    }
}

TEST(SettingsFile, MissingFileOrFolderAtThePathGivesDefaults) {
    TempDir dir;
    EXPECT_TRUE(load_settings(dir / "settings.json") == Settings{});
    // The same path now names a folder, which can exist yet cannot be read as a file.
    std::filesystem::create_directory(dir / "settings.json");
    EXPECT_TRUE(load_settings(dir / "settings.json") == Settings{});
}

// Files that must give the defaults without hanging, failing to allocate, or
// being touched.
TEST(SettingsFile, UnusableFileKindsGiveDefaultsAndStayAsTheyAre) {
    // The makers return void because ASSERT_EQ needs that in the function holding it. A failed
    // assertion leaves the maker but not the test.
    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link to a FIFO",
         [](const std::filesystem::path& p) {
             ASSERT_EQ(::mkfifo((p.native() + ".fifo").c_str(), 0600), 0);
             // The link's target is a bare file name, which resolves in the link's own folder, so
             // it reaches the FIFO made just above.
             std::filesystem::create_symlink(p.filename().native() + ".fifo", p);
         }},
        {"sparse 64 GiB file",
         [](const std::filesystem::path& p) {
             // The file begins with a valid object and is then extended to 64 * 2^30 bytes.
             // Loading the defaults therefore shows that the file was refused, since reading its
             // start alone would have set keep_archive.
             write_file(p, R"({"keep_archive":true})");
             std::filesystem::resize_file(p, std::uint64_t{64} << 30);
         }},
        {"one byte over the limit",
         [](const std::filesystem::path& p) {
             write_file(p, R"({"keep_archive":true})" + std::string(settings_read_limit, ' '));
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::filesystem::path path = dir / "settings.json";
        c.make(path);
        // symlink_status does not follow links, so for the linked FIFO this records the link
        // itself, and the later comparison would notice if loading had replaced it.
        const auto before = std::filesystem::symlink_status(path).type();
        EXPECT_TRUE(load_settings(path) == Settings{}) << c.name;
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before) << c.name;
    }
    // At the limit the file is still read.
    TempDir dir;
    // The padding brings the total to exactly settings_read_limit bytes. Trailing spaces are valid
    // after a JSON object, and keep_archive differs from its default, so a true result means the
    // text was really parsed.
    std::string text = R"({"keep_archive":true})";
    write_file(dir / "settings.json", text + std::string(settings_read_limit - text.size(), ' '));
    EXPECT_TRUE(load_settings(dir / "settings.json").keep_archive);
}

// Renaming onto a link would replace the link and leave its target stale, so a save has to find
// the final target first and do its work there.
TEST(SettingsFile, LinkedFileStaysALinkAndItsTargetGetsTheSave) {
    struct Case {
        const char* name;
        bool relative;
        bool chained;
    };
    const Case cases[] = {{"absolute link", false, false}, {"relative link", true, false}, {"link to a link", true, true}};
    const Settings settings = with([](Settings& s) { s.keep_archive = true; });
    for (const Case& c : cases) {
        TempDir dir;
        std::filesystem::create_directories(dir / "dotfiles");
        std::filesystem::create_directories(dir / "config");
        const std::filesystem::path target = dir / "dotfiles" / "vantrel.json";
        write_file(target, "{}");
        // A relative target is resolved from the folder that holds the link, here config, so it
        // leads through config/../dotfiles to the real file.
        std::filesystem::path first = c.relative ? std::filesystem::path("../dotfiles/vantrel.json") : target;
        if (c.chained) {
            // The chain becomes settings.json to middle.json to ../dotfiles/vantrel.json, so
            // following a single link would stop at another link.
            std::filesystem::create_symlink(first, dir / "config" / "middle.json");
            first = "middle.json";
        }
        const std::filesystem::path path = dir / "config" / "settings.json";
        std::filesystem::create_symlink(first, path);
        ASSERT_TRUE(save_settings(settings, path)) << c.name;
        EXPECT_TRUE(std::filesystem::is_symlink(path)) << c.name;
        // Loading the target directly shows that the save reached the real file; loading through
        // the link alone would also pass if the link had been replaced by a new file.
        EXPECT_TRUE(load_settings(target) == settings) << c.name;
        EXPECT_TRUE(load_settings(path) == settings) << c.name;
        // The temporary name is derived from the resolved target, not from the link, and nothing
        // may be left there after a successful save.
        EXPECT_FALSE(std::filesystem::exists(settings_temporary_path(target))) << c.name;
    }
}

// Fixes the layout: two-space indent, fields in record order and no newline at the end. The
// language and destination_folder keys are absent because those fields are unset by default. The
// parent folder does not exist beforehand, so saving also has to create it.
TEST(SettingsFile, DefaultRecordIsSavedAsExactBytes) {
    TempDir dir;
    const std::filesystem::path path = dir / "Vantrel" / "settings.json";
    ASSERT_TRUE(save_settings(Settings{}, path));
    EXPECT_EQ(read_file(path),
              "{\n  \"keep_free\": 2000000000,\n  \"verify_first\": false,\n  \"keep_archive\": false,\n"
              "  \"close_when_done\": true,\n  \"appearance\": \"system\",\n  \"after_extracting\": \"nothing\",\n"
              "  \"destination\": \"next_to_archive\",\n  \"existing_files\": \"ask\"\n}");
    EXPECT_FALSE(std::filesystem::exists(settings_temporary_path(path)));
}

TEST(SettingsFile, SavedRecordReadsBackUnchanged) {
    TempDir dir;
    const std::filesystem::path path = dir / "settings.json";
    const Settings settings = with([](Settings& s) {
        s.keep_free = 0;
        s.close_when_done = false;
        s.language = "th";
        s.appearance = Appearance::Dark;
        s.destination = DestinationMode::Folder;
        // Quotes, a backslash and a control character need escaping in JSON, while the Thai
        // letters do not. The hex escape ends before the s because s is not a hex digit; a letter
        // from a to f there would be taken into it.
        s.destination_folder = "/home/ผู้ใช้/\"quoted\"\\back\x01slash";
        s.existing_files = ExistingFiles::Replace;
    });
    ASSERT_TRUE(save_settings(settings, path));
    EXPECT_TRUE(load_settings(path) == settings) << read_file(path);
    EXPECT_NE(read_file(path).find("ผู้ใช้"), std::string::npos);  // written as UTF-8, not escaped
}

// The byte 0xff cannot occur in UTF-8, so the record has no valid JSON form. The save must fail
// without leaving even the parent folder behind.
TEST(SettingsFile, FolderPathThatIsNotUtf8WritesNothing) {
    TempDir dir;
    const std::filesystem::path path = dir / "Vantrel" / "settings.json";
    Status saved = save_settings(with([](Settings& s) { s.destination_folder = "/media/\xff"; }), path);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().full_text(), "path contains invalid UTF-8 characters");
    EXPECT_FALSE(std::filesystem::exists(dir / "Vantrel"));
}

TEST(SettingsFile, FolderThatCannotBeCreatedIsReported) {
    TempDir dir;
    write_file(dir / "file", "x");
    // A regular file stands where a parent folder is needed, so creating the folder fails with
    // ENOTDIR, and the message names the folder instead of the settings file.
    const std::filesystem::path folder = dir / "file" / "Vantrel";
    Status saved = save_settings(Settings{}, folder / "settings.json");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().full_text(), "creating " + folder.native() + ": " + system_text(ENOTDIR));
}

TEST(SettingsFile, DeniedMoveIsRetriedTenTimes) {
    struct Case {
        int denials;
        int err;
        bool saved;
    };
    // Ten denials are followed by a successful eleventh call, while eleven denials use up the
    // first try and its ten retries. EBUSY is retried like EACCES. EXDEV is not: one failure is
    // injected, so a retry would have succeeded, and the expected failure shows that none was
    // made.
    const Case cases[] = {{10, EACCES, true}, {3, EBUSY, true}, {11, EACCES, false}, {1, EXDEV, false}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::filesystem::path path = dir / "settings.json";
        write_file(path, "old");
        const Settings settings = with([](Settings& s) { s.keep_archive = true; });
        // The fault is set after the old file is written, so the setup cannot hit it, and it ends
        // with this loop pass.
        platform::ScopedFault fault("rename", c.err, platform::ScopedFault::NextCalls{c.denials});
        Status saved = save_settings(settings, path);
        EXPECT_EQ(saved.ok(), c.saved) << c.denials;
        if (c.saved) {
            EXPECT_TRUE(load_settings(path) == settings);
            continue;
        }
        EXPECT_EQ(saved.error().full_text(), "replacing " + path.native() + ": " + system_text(c.err));
        EXPECT_EQ(read_file(path), "old");
        // After a move that finally fails, the temporary file stays on disk beside the untouched
        // old one.
        EXPECT_TRUE(std::filesystem::exists(settings_temporary_path(path)));
    }
}

// The flush comes before the rename, so a failed fsync stops the save while the old file is still
// in place. The message names the temporary file, as that is the one being written.
TEST(SettingsFile, FlushFailureLeavesTheOldFile) {
    TempDir dir;
    const std::filesystem::path path = dir / "settings.json";
    write_file(path, "old");
    platform::ScopedFault fault("fsync", EIO);
    Status saved = save_settings(Settings{}, path);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().full_text(),
              "writing " + settings_temporary_path(path).native() + ": " + system_text(EIO));
    EXPECT_EQ(read_file(path), "old");
}

TEST(SettingsFile, TemporaryNameIsPrivateToTheProcess) {
    // The process id keeps two processes that save the same settings from writing into one
    // temporary file. Staying in the same folder lets the rename replace the file in one step.
    EXPECT_EQ(settings_temporary_path("/c/settings.json"),
              std::filesystem::path("/c/settings.json.tmp." + std::to_string(::getpid())));
}

struct EnvCase {
    const char* config_home;  // null: unset
    const char* home;
    // Empty when neither variable yields an absolute base folder.
    std::optional<std::filesystem::path> expected;
};

// XDG_CONFIG_HOME counts only when it holds an absolute path; an unset, empty or relative value
// falls back to .config under HOME. HOME must be absolute too, so "home" gives no path.
TEST(SettingsFile, PathFollowsTheBaseDirectoryRules) {
    const EnvCase cases[] = {
        {"/cfg", "/home/u", "/cfg/Vantrel/settings.json"},
        {nullptr, "/home/u", "/home/u/.config/Vantrel/settings.json"},
        {"", "/home/u", "/home/u/.config/Vantrel/settings.json"},
        {"relative", "/home/u", "/home/u/.config/Vantrel/settings.json"},
        {nullptr, "", std::nullopt},
        {nullptr, "home", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    // Null removes the variable, which is a different case from setting it to an empty string.
    auto set = [](const char* name, const char* value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    };
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    // The values are copied into strings because later setenv and unsetenv calls may invalidate
    // the pointers that getenv returned.
    const std::optional<std::string> saved_config = old_config ? std::optional<std::string>(old_config) : std::nullopt;
    const std::optional<std::string> saved_home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
    for (const EnvCase& c : cases) {
        set("XDG_CONFIG_HOME", c.config_home);
        set("HOME", c.home);
        // The environment changes on each pass, so settings_path has to read it on every call; a
        // remembered result would fail from the second case on.
        EXPECT_EQ(settings_path(), c.expected) << (c.config_home ? c.config_home : "(unset)") << " "
                                               << (c.home ? c.home : "(unset)");
    }
    set("XDG_CONFIG_HOME", saved_config ? saved_config->c_str() : nullptr);
    set("HOME", saved_home ? saved_home->c_str() : nullptr);
}

}  // namespace
}  // namespace vantrel::gui
