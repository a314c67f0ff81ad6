/*
 * Builds the text of the file manager entries and puts them below a data folder or takes them away
 * again. shell_entry_files is the one list of paths, contents and marks; registering and
 * unregistering both walk it, so neither needs a record of what was written earlier. Before a
 * target is replaced or removed, owner_of reads the file on disk and decides whose it is, and a
 * file of the user's becomes a report line instead. Nothing is kept in memory between calls: the
 * marks and the icon's manifest on disk are the whole state.
 */
#include "shellmenu/shell_entries.h"

#include "platform/extract_fs.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "shellmenu/desktop_exec.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <algorithm>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::shellmenu {
namespace fs = std::filesystem;
namespace {

// The ids, labels and order end up in file names such as vantrel-02-extract-here.nemo_action.
// Unregistering recomputes those names from this table, so files written under an earlier id,
// label or position are no longer found after a change here. The options go into the command lines
// unquoted, which lets one entry carry two of them.
constexpr MenuEntry kArchiveMenu[] = {
    {"extract-files", "แตกไฟล์…", "Extract files…", "--extract-files"},
    {"extract-here", "แตกไฟล์ที่นี่", "Extract here", "--extract-here"},
    {"extract-here-keep", "แตกไฟล์ที่นี่ (เก็บไฟล์ต้นฉบับ)", "Extract here (keep archive)",
     "--keep-archive --extract-here"},
    {"extract-to", "แตกไฟล์ไปยังโฟลเดอร์ใหม่", "Extract to a new folder", "--extract-to"},
    {"test", "ทดสอบไฟล์บีบอัด", "Test archive", "--test"},
};

// The same naming rules hold here. With five archive entries before them, these get the Nemo
// numbers 06 to 09.
constexpr MenuEntry kAddMenu[] = {
    {"add", "เพิ่มเข้าไฟล์บีบอัด…", "Add to archive…", "--add"},
    {"add-locked", "เพิ่มพร้อมใส่รหัสผ่าน…", "Add with password…", "--add-locked"},
    {"add-zip", "เพิ่มเป็น ZIP", "Add to ZIP", "--add-zip"},
    {"add-7z", "เพิ่มเป็น 7z", "Add to 7z", "--add-7z"},
};

struct MenuName {
    std::string_view english;
    std::string_view thai;
    std::string_view in(MenuLanguage language) const { return language == MenuLanguage::Thai ? thai : english; }
};

// The name is the same in both languages, so both share one Nautilus script folder;
// remove_script_folders has to allow for that.
constexpr MenuName kArchiveMenuName = {"Vantrel", "Vantrel"};
constexpr MenuName kAddMenuName = {"Add with Vantrel", "เพิ่มด้วย Vantrel"};

// The report's lines, in the language of the entries they tell of.
constexpr MenuName kFilesLine = {"File manager: .{} files", "ตัวจัดการไฟล์: ไฟล์ .{}"};
constexpr MenuName kAddLine = {"File manager: Add to archive, on files and folders",
                               "ตัวจัดการไฟล์: เพิ่มเข้าไฟล์บีบอัด สำหรับไฟล์และโฟลเดอร์"};
constexpr MenuName kLeftInPlaceLine = {"File manager: {}", "ตัวจัดการไฟล์: {}"};
constexpr MenuName kLeftInPlace = {kLeftInPlaceEnding, kThaiLeftInPlaceEnding};

constexpr MenuLanguage kLanguages[] = {MenuLanguage::English, MenuLanguage::Thai};

// Each mark has to be a whole line of the file, since holds_line compares complete lines. The
// forms differ because a shell script and an XML file need the key inside a comment of their own,
// while the desktop-style files take it as a plain key.
const std::string kScriptMark = fmt::format("# {}", kGeneratedKey);
const std::string kXmlMark = fmt::format("<!-- {} -->", kGeneratedKey);
// Beside the icon, which holds no text: its presence claims the icon.
constexpr std::string_view kManifestSuffix = ".vantrel-generated";
// Far larger than any entry file; a larger file is not ours.
constexpr std::size_t kMarkReadLimit = 1 << 20;

// The MIME types of the archive extensions; the volume type is our own
// (shared-mime-info has no glob for *.001 and *.r00).
constexpr std::string_view kVolumeMimeType = "application/x-vantrel-volume";
constexpr std::string_view kArchiveMimeTypes[] = {
    "application/zip", "application/x-7z-compressed", "application/x-tar", "application/x-compressed-tar",
    "application/gzip", "application/x-bzip-compressed-tar", "application/x-bzip", "application/x-bzip2",
    "application/x-xz-compressed-tar", "application/x-xz", "application/zstd", "application/x-zstd-compressed-tar",
    "application/vnd.rar", "application/x-rar", "application/x-cd-image", "application/x-iso9660-image",
    kVolumeMimeType,
};

// Also compared with EntryFile::relative to tell when the MIME database needs a refresh.
constexpr std::string_view kMimePackage = "mime/packages/vantrel-volumes.xml";

std::string mime_type_list() {
    std::string list;
    for (std::string_view type : kArchiveMimeTypes) list += fmt::format("{};", type);
    return list;
}

// Only the program is quoted. Quoting the options would fuse "--keep-archive --extract-here" into
// one argument, and desktop_exec_argument would turn the field code %F into a literal %%F.
std::string exec_line(const std::string& program, std::string_view options, std::string_view field_code) {
    return fmt::format("{} {} {}", desktop_exec_argument(program), options, field_code);
}

// "Key=english" and, where the Thai text differs, "Key[th]=thai".
std::string localized_key(std::string_view key, std::string_view english, std::string_view thai) {
    // Each line ends in its own line feed, so the templates that use this put the next key
    // straight after the placeholder.
    std::string text = fmt::format("{}={}\n", key, english);
    if (thai != english) text += fmt::format("{}[th]={}\n", key, thai);
    return text;
}

std::string localized_label(std::string_view key, const MenuEntry& entry) {
    return localized_key(key, entry_label(entry, MenuLanguage::English), entry_label(entry, MenuLanguage::Thai));
}

// The ids in Actions= must equal the names of the [Desktop Action ...] groups below, as KDE finds
// each action by its id. The generated key is written before the first action group and so belongs
// to the main group.
std::string kde_service_menu(const std::string& program, const MenuName& submenu, std::string_view mime_types,
                             std::span<const MenuEntry> entries) {
    std::string ids;
    for (const MenuEntry& entry : entries) ids += fmt::format("{};", entry.id);
    std::string text = fmt::format(
        "[Desktop Entry]\nType=Service\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\nMimeType={}\n{}Icon={}\n"
        "Actions={}\n{}\n",
        mime_types, localized_key("X-KDE-Submenu", submenu.english, submenu.thai), kIconName, ids, kGeneratedKey);
    for (const MenuEntry& entry : entries)
        text += fmt::format("\n[Desktop Action {}]\n{}Icon={}\nExec={}\n", entry.id, localized_label("Name", entry),
                            kIconName, exec_line(program, entry.options, "%F"));
    return text;
}

std::string nemo_action(const std::string& program, const MenuEntry& entry, std::string_view extensions) {
    // Nemo runs the line through a shell-style parser and, with Quote=double,
    // puts each selected path in double quotes.
    return fmt::format(
        "[Nemo Action]\n{}Exec={}\nIcon-Name={}\nSelection=notnone\nExtensions={}\nQuote=double\n{}\n",
        localized_label("Name", entry), exec_line(program, entry.options, "%F"), kIconName, extensions,
        kGeneratedKey);
}

// The mark stands on the second line because "#!" must be the first bytes of the file. The program
// is quoted for the shell here, not for an Exec key, and "$@" hands on each selected file as one
// argument even when its name holds spaces.
std::string nautilus_script(const std::string& program, const MenuEntry& entry) {
    return fmt::format("#!/bin/sh\n{}\nexec {} {} \"$@\"\n", kScriptMark, shell_single_quoted(program),
                       entry.options);
}

// Opening a file this way passes no options, and %f gives the program a single file per start,
// where the menu entries take the whole selection with %F.
std::string application_entry(const std::string& program) {
    return fmt::format(
        "[Desktop Entry]\nType=Application\nName=Vantrel\n{}{}"
        "Exec={} %f\nIcon={}\nTerminal=false\nCategories=Utility;Archiving;Compression;\nMimeType={}\n"
        "StartupWMClass={}\n{}\n",
        localized_key("GenericName", "Archive extractor", "โปรแกรมแตกไฟล์บีบอัด"),
        localized_key("Comment", "Extract large archives in place, removing the archive progressively.",
                      "แตกไฟล์บีบอัดขนาดใหญ่ในที่เดิม โดยลบไฟล์บีบอัดออกทีละส่วน"),
        desktop_exec_argument(program), kIconName, mime_type_list(), kWindowClass, kGeneratedKey);
}

// The mark comes after the XML declaration, which must be the very first thing in the document.
std::string mime_package() {
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "{}\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"{}\">\n"
        "    <comment>Archive volume</comment>\n"
        "    <glob pattern=\"*.001\"/>\n"
        "    <glob pattern=\"*.r00\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n",
        kXmlMark, kVolumeMimeType);
}

std::string nemo_extensions() {
    std::string list;
    for (std::string_view ext : kArchiveExtensions) list += fmt::format("{};", ext);
    return list;
}

fs::path script_folder(const MenuName& submenu, MenuLanguage language) {
    return fs::path("nautilus/scripts") / std::string(submenu.in(language));
}

// The scripts' submenu folders are ours; one stays while it holds a file of
// the user's, or while the kept language uses the same name.
void remove_script_folders(const fs::path& data_home, MenuLanguage language, std::optional<MenuLanguage> kept) {
    for (const MenuName* submenu : {&kArchiveMenuName, &kAddMenuName}) {
        // On a switch from English to Thai the folder "Vantrel" is kept, as Thai uses it too, and
        // only "Add with Vantrel" is tried. Without a kept language both are tried. A removal that
        // fails is ignored.
        if (kept && submenu->in(*kept) == submenu->in(language)) continue;
        (void)platform::remove_dir(data_home / script_folder(*submenu, language));
    }
}

// Adds one menu's files: its KDE service menu, a Nemo action and a Nautilus
// script per entry. Nemo numbers run on across both menus, so an archive's
// entries keep coming before the add entries.
void add_menu_files(std::vector<EntryFile>& files, const std::string& program, std::string_view kde_name,
                    const MenuName& submenu, std::string_view mime_types, std::string_view nemo_exts,
                    std::span<const MenuEntry> entries, int& nemo_number, MenuLanguage language) {
    // The file name built from kde_name "archive" is the one shell_entries_present looks for.
    files.push_back({fs::path("kio/servicemenus") / fmt::format("vantrel-{}.desktop", kde_name),
                     kde_service_menu(program, submenu, mime_types, entries), 0755, false, std::string(kGeneratedKey)});
    // The number is raised before use and padded to two digits, so the names sort in menu order:
    // 01 to 05 for the archive menu, then 06 to 09 for the add menu.
    for (const MenuEntry& entry : entries)
        files.push_back({fs::path("nemo/actions") / fmt::format("vantrel-{:02}-{}.nemo_action", ++nemo_number, entry.id),
                         nemo_action(program, entry, nemo_exts), 0644, false, std::string(kGeneratedKey)});
    // Unlike the Nemo number this one restarts for each menu, because each has its own folder: "01
    // Extract files…" in one, "01 Add to archive…" in the other.
    int position = 0;
    for (const MenuEntry& entry : entries)
        files.push_back({script_folder(submenu, language) /
                             fmt::format("{:02} {}", ++position, entry_label(entry, language)),
                         nautilus_script(program, entry), 0755, false, kScriptMark});
}

// Writes through a temporary sibling and a rename, so a file manager never
// reads half an entry.
Status write_entry_file(const fs::path& target, const std::string& content, mode_t mode) {
    // On a first registration the folders below the data folder may not exist yet.
    VT_TRY(platform::make_dirs(target.parent_path()));
    // The temporary lies in the target's own folder because a rename cannot cross file systems.
    // The process id keeps two running programs apart, and a leftover under the same name is
    // removed before the file is created.
    fs::path temporary = target.parent_path() / fmt::format(".{}.tmp-{}", target.filename().native(), getpid());
    (void)platform::remove_file(temporary);
    auto file = VT_TRY(platform::File::create_new(temporary, mode));
    // Each step runs only if the one before it succeeded, so the first failure is what the caller
    // gets, even after the temporary has been cleaned up. The data is synced before the rename;
    // otherwise a crash could leave the final name on a file without its content.
    Status written = file.write_all_at(0, platform::as_bytes(content));
    if (written) written = file.sync_data();
    if (written) written = file.close();
    if (written) written = platform::rename_replace(temporary, target);
    if (!written) (void)platform::remove_file(temporary);
    return written;
}

// The suffix is added to the string, not with the path operator /, which would make the manifest a
// child of the icon instead of its neighbour.
fs::path manifest_of(const fs::path& path) { return path.native() + std::string(kManifestSuffix); }

// The bytes of a regular file, if it is one of a size an entry file can have;
// a link, a FIFO or anything else gives none.
std::optional<std::string> small_file_bytes(const fs::path& path) {
    auto file = platform::File::open_regular(path, O_RDONLY | O_NOFOLLOW);
    if (!file) return std::nullopt;
    auto size = file->size();
    // The limit is checked before the buffer is allocated, so a huge file under one of our names
    // costs no memory.
    if (!size || *size > kMarkReadLimit) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(*size), '\0');
    auto got = file->read_full_at(0, std::as_writable_bytes(std::span<char>(bytes)));
    if (!got) return std::nullopt;
    // The file may have become shorter since its size was read; only the bytes really read are
    // kept.
    bytes.resize(*got);
    return bytes;
}

// Compares whole lines only, so "# X-Vantrel-Generated=true" does not count as the bare key. A
// last line without a line feed is compared too: in "a\nb" the starts are 0 and 2, and the next
// one, 4, lies past the size of 3 and ends the loop.
bool holds_line(std::string_view text, std::string_view line) {
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        if (text.substr(at, end - at) == line) return true;
        at = end + 1;
    }
    return false;
}

enum class Owner { None, Vantrel, User };

// Whose the file at the target is. Vantrel's: it holds its mark, or for the
// icon the manifest beside it does; a file with exactly the bytes about to be
// written is Vantrel's too, since replacing it loses nothing.
Owner owner_of(const fs::path& target, const EntryFile& file) {
    // The link itself is looked at, not what it points to. A dangling link therefore counts as
    // present, and since small_file_bytes does not follow links it is then the user's.
    auto st = platform::lstat_path(target);
    // Nothing readable there: writing it reports the real fault, if any.
    if (!st) return Owner::None;
    auto bytes = small_file_bytes(target);
    // Whatever cannot be read as a small regular file, a folder or an oversized file for instance,
    // is treated as the user's and stays untouched.
    if (!bytes) return Owner::User;
    // Unregistering builds its list without icon bytes, so the icon's content is empty there.
    // Without the first test an empty icon file of the user's would match it and be removed.
    if (!file.content.empty() && *bytes == file.content) return Owner::Vantrel;
    if (!file.mark_line.empty()) return holds_line(*bytes, file.mark_line) ? Owner::Vantrel : Owner::User;
    auto manifest = small_file_bytes(manifest_of(target));
    return manifest && holds_line(*manifest, kGeneratedKey) ? Owner::Vantrel : Owner::User;
}

// The format string depends on the language and so must be a runtime one. The ending is appended
// unformatted, exactly as is_left_in_place_line looks for it.
std::string left_in_place_line(const fs::path& target, MenuLanguage language) {
    return fmt::format(fmt::runtime(kLeftInPlaceLine.in(language)), target.native()) + std::string(kLeftInPlace.in(language));
}

// Removes the file if it is Vantrel's; a user's file gives a report line.
Status remove_if_ours(const fs::path& target, const EntryFile& file, std::vector<std::string>& lines, bool& removed,
                      MenuLanguage language) {
    removed = false;
    switch (owner_of(target, file)) {
    case Owner::None: return {};
    case Owner::User: lines.push_back(left_in_place_line(target, language)); return {};
    case Owner::Vantrel: break;
    }
    // The icon goes before its manifest. If this removal fails, the manifest still claims the icon
    // and a later attempt can remove it.
    VT_TRY_CONTEXT(platform::remove_file(target), fmt::format("removing {}", target.native()));
    removed = true;
    if (file.mark_line.empty()) {
        const fs::path manifest = manifest_of(target);
        Status gone = platform::remove_file(manifest);
        // A manifest that is already gone is the state wanted, so only other failures are passed
        // on.
        if (!gone && !gone.error().is_io(IoKind::NotFound))
            return std::move(gone).error().add_context(fmt::format("removing {}", manifest.native()));
    }
    return {};
}

// Refreshes the MIME database below data_home where the tool is installed;
// file managers then know the volume type. Its absence is no error.
void update_mime_database(const fs::path& data_home) {
    // argv points into this string, so it must live until the tool has been started.
    const std::string folder = (data_home / "mime").native();
    const char* argv[] = {"update-mime-database", folder.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's messages are discarded so that they do not mix with the program's own output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawnp searches PATH and returns an error number, not -1. If the tool does not start
    // there is no child to wait for, and nothing is reported.
    if (posix_spawnp(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) == 0) {
        int status = 0;
        // Waiting keeps the child from staying behind as a zombie; a wait cut short by a signal is
        // repeated. The tool's exit status is not looked at.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

std::span<const MenuEntry> archive_menu_entries() { return kArchiveMenu; }
std::span<const MenuEntry> add_menu_entries() { return kAddMenu; }

std::string_view entry_label(const MenuEntry& entry, MenuLanguage language) {
    return language == MenuLanguage::Thai && !entry.thai_label.empty() ? entry.thai_label : entry.english_name;
}

// With an empty program and icon the paths and marks are the same as in a real registration; only
// the contents differ. Unregistering relies on this, so neither a path nor a mark may come to
// depend on those two arguments.
std::vector<EntryFile> shell_entry_files(const std::string& program, std::span<const std::byte> icon_png,
                                         MenuLanguage language) {
    std::vector<EntryFile> files;
    // The empty mark line is what sends the icon down the manifest route in owner_of, registering
    // and removing.
    files.push_back({fs::path("icons/hicolor/64x64/apps") / fmt::format("{}.png", kIconName),
                     std::string(reinterpret_cast<const char*>(icon_png.data()), icon_png.size()), 0644, false, {}});
    files.push_back({fs::path("applications") / fmt::format("{}.desktop", kApplicationId),
                     application_entry(program), 0644, false, std::string(kGeneratedKey)});
    files.push_back({fs::path(kMimePackage), mime_package(), 0644, false, kXmlMark});
    // Shared by both add_menu_files calls, which advance it by reference.
    int nemo_number = 0;
    add_menu_files(files, program, "archive", kArchiveMenuName, mime_type_list(), nemo_extensions(), kArchiveMenu,
                   nemo_number, language);
    // This must directly follow the first call, while the last file in the list is still the
    // archive menu's last Nautilus script.
    files.back().ends_archive_menu = true;
    // These types match files of any kind and folders too, since anything can be added to an
    // archive.
    add_menu_files(files, program, "add", kAddMenuName, "all/all;", "any;", kAddMenu, nemo_number, language);
    return files;
}

Result<std::vector<std::string>> register_shell_entries(const fs::path& data_home, const std::string& program,
                                                        std::span<const std::byte> icon_png, MenuLanguage language) {
    std::vector<std::string> lines;
    const std::vector<EntryFile> files = shell_entry_files(program, icon_png, language);
    for (const EntryFile& file : files) {
        const fs::path target = data_home / file.relative;
        // A file of the user's does not stop the registration: the line is noted and the remaining
        // files are still written.
        if (owner_of(target, file) == Owner::User) {
            lines.push_back(left_in_place_line(target, language));
        } else {
            // The manifest first: an icon is never Vantrel's without a claim.
            if (file.mark_line.empty())
                VT_TRY_CONTEXT(write_entry_file(manifest_of(target), fmt::format("{}\n", kGeneratedKey), 0644),
                               fmt::format("creating {}", manifest_of(target).native()));
            VT_TRY_CONTEXT(write_entry_file(target, file.content, file.mode),
                           fmt::format("creating {}", target.native()));
            // The refresh comes once the package is in place, and before the menus that name the
            // volume type are written.
            if (file.relative == kMimePackage) update_mime_database(data_home);
        }
        // This stands outside the branch above so that the sixteen lines, one per extension, also
        // appear when the script carrying the flag was left to the user.
        if (file.ends_archive_menu)
            for (std::string_view ext : kArchiveExtensions)
                lines.push_back(fmt::format(fmt::runtime(kFilesLine.in(language)), ext));
    }
    lines.push_back(std::string(kAddLine.in(language)));
    // The scripts named in the other language go: their names are what the
    // user sees, and the language may have changed since they were written.
    for (MenuLanguage other : kLanguages) {
        if (other == language) continue;
        // Lines about files of the user's under the other language's names are dropped, since this
        // registration does not want those names anyway.
        std::vector<std::string> ignored;
        for (const EntryFile& file : shell_entry_files(program, icon_png, other)) {
            // Only the Nautilus paths depend on the language. The other files have the same path
            // in both lists and were written just above, so removing them here would undo the
            // registration.
            if (file.relative.begin()->native() != "nautilus") continue;
            // An entry without a Thai label falls back to its English name and, in the shared
            // "Vantrel" folder, has the same path in both languages. That script is the one just
            // written and must stay.
            if (std::find_if(files.begin(), files.end(), [&](const EntryFile& kept) {
                    return kept.relative == file.relative;
                }) != files.end())
                continue;
            bool removed = false;
            VT_TRY(remove_if_ours(data_home / file.relative, file, ignored, removed, language));
        }
        // The folders come after their scripts, as a folder that still holds files is not removed.
        remove_script_folders(data_home, other, language);
    }
    return lines;
}

// Both endings are tried because the caller passes only the line, not its language.
bool is_left_in_place_line(std::string_view line) {
    return line.ends_with(kLeftInPlaceEnding) || line.ends_with(kThaiLeftInPlaceEnding);
}

Result<std::vector<std::string>> unregister_shell_entries(const fs::path& data_home, MenuLanguage report_language) {
    std::vector<std::string> lines;
    bool mime_package_removed = false;
    std::vector<fs::path> seen;
    for (MenuLanguage language : kLanguages) {
        for (const EntryFile& file : shell_entry_files({}, {}, language)) {
            // Each list holds 23 files. The 14 that are not Nautilus scripts have the same path in
            // both languages and are skipped the second time; otherwise a user's file among them
            // would be reported twice.
            if (std::find(seen.begin(), seen.end(), file.relative) != seen.end()) continue;
            seen.push_back(file.relative);
            bool removed = false;
            VT_TRY(remove_if_ours(data_home / file.relative, file, lines, removed, report_language));
            if (removed && file.relative == kMimePackage) mime_package_removed = true;
        }
    }
    // With no language kept, the folder names of both languages are tried, once all scripts have
    // been dealt with.
    for (MenuLanguage language : kLanguages) remove_script_folders(data_home, language, std::nullopt);
    // Run once at the end, and only if our package was really removed; otherwise the database has
    // nothing to forget.
    if (mime_package_removed) update_mime_database(data_home);
    return lines;
}

// One file answers for the whole set, and its mark is not read. The name must match the one
// add_menu_files builds for the archive menu.
bool shell_entries_present(const fs::path& data_home) {
    return platform::File::open_read(data_home / "kio/servicemenus/vantrel-archive.desktop").ok();
}

}  // namespace vantrel::shellmenu
