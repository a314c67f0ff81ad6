#include "shellmenu/shell_entries.h"

#include "platform/extract_fs.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "shellmenu/desktop_exec.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::shellmenu {
namespace fs = std::filesystem;
namespace {

constexpr MenuEntry kArchiveMenu[] = {
    {"extract-files", "แตกไฟล์…", "Extract files…", "--extract-files"},
    {"extract-here", "แตกไฟล์ที่นี่", "Extract here", "--extract-here"},
    {"extract-here-keep", "แตกไฟล์ที่นี่ (เก็บไฟล์ต้นฉบับ)", "Extract here (keep archive)",
     "--keep-archive --extract-here"},
    {"extract-to", "แตกไฟล์ไปยังโฟลเดอร์ใหม่", "Extract to a new folder", "--extract-to"},
    {"test", "ทดสอบไฟล์บีบอัด", "Test archive", "--test"},
};

constexpr MenuEntry kAddMenu[] = {
    {"add", "เพิ่มเข้าไฟล์บีบอัด…", "Add to archive…", "--add"},
    {"add-locked", "เพิ่มพร้อมใส่รหัสผ่าน…", "Add with password…", "--add-locked"},
    {"add-zip", "เพิ่มเป็น ZIP", "Add to ZIP", "--add-zip"},
    {"add-7z", "เพิ่มเป็น 7z", "Add to 7z", "--add-7z"},
};

constexpr std::string_view kArchiveMenuName = "Vantrel";
constexpr std::string_view kAddMenuName = "เพิ่มด้วย Vantrel";

// The MIME types of the archive extensions; the volume type is our own
// (shared-mime-info has no glob for *.001 and *.r00).
constexpr std::string_view kVolumeMimeType = "application/x-vantrel-volume";
constexpr std::string_view kArchiveMimeTypes[] = {
    "application/zip", "application/x-7z-compressed", "application/x-tar", "application/x-compressed-tar",
    "application/gzip", "application/x-bzip-compressed-tar", "application/x-bzip", "application/x-bzip2",
    "application/x-xz-compressed-tar", "application/x-xz", "application/zstd", "application/x-zstd-compressed-tar",
    "application/vnd.rar", "application/x-rar", kVolumeMimeType,
};

constexpr std::string_view kMimePackage = "mime/packages/vantrel-volumes.xml";

std::string mime_type_list() {
    std::string list;
    for (std::string_view type : kArchiveMimeTypes) list += fmt::format("{};", type);
    return list;
}

std::string exec_line(const std::string& program, std::string_view options, std::string_view field_code) {
    return fmt::format("{} {} {}", desktop_exec_argument(program), options, field_code);
}

std::string kde_service_menu(const std::string& program, std::string_view submenu, std::string_view mime_types,
                             std::span<const MenuEntry> entries) {
    std::string ids;
    for (const MenuEntry& entry : entries) ids += fmt::format("{};", entry.id);
    std::string text = fmt::format(
        "[Desktop Entry]\nType=Service\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\nMimeType={}\n"
        "X-KDE-Submenu={}\nIcon={}\nActions={}\n",
        mime_types, submenu, kIconName, ids);
    for (const MenuEntry& entry : entries)
        text += fmt::format("\n[Desktop Action {}]\nName={}\nIcon={}\nExec={}\n", entry.id,
                            localized_verb_label(entry), kIconName, exec_line(program, entry.options, "%F"));
    return text;
}

std::string nemo_action(const std::string& program, const MenuEntry& entry, std::string_view extensions) {
    // Nemo runs the line through a shell-style parser and, with Quote=double,
    // puts each selected path in double quotes.
    return fmt::format(
        "[Nemo Action]\nName={}\nComment={}\nExec={}\nIcon-Name={}\nSelection=notnone\nExtensions={}\n"
        "Quote=double\n",
        localized_verb_label(entry), entry.english_name, exec_line(program, entry.options, "%F"), kIconName,
        extensions);
}

std::string nautilus_script(const std::string& program, const MenuEntry& entry) {
    return fmt::format("#!/bin/sh\nexec {} {} \"$@\"\n", shell_single_quoted(program), entry.options);
}

std::string application_entry(const std::string& program) {
    return fmt::format(
        "[Desktop Entry]\nType=Application\nName=Vantrel\nGenericName=Archive extractor\n"
        "Comment=Extract large archives in place, removing the archive progressively.\n"
        "Exec={} %f\nIcon={}\nTerminal=false\nCategories=Utility;Archiving;Compression;\nMimeType={}\n",
        desktop_exec_argument(program), kIconName, mime_type_list());
}

std::string mime_package() {
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"{}\">\n"
        "    <comment>Archive volume</comment>\n"
        "    <glob pattern=\"*.001\"/>\n"
        "    <glob pattern=\"*.r00\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n",
        kVolumeMimeType);
}

std::string nemo_extensions() {
    std::string list;
    for (std::string_view ext : kArchiveExtensions) list += fmt::format("{};", ext);
    return list;
}

// Adds one menu's files: its KDE service menu, a Nemo action and a Nautilus
// script per entry. Nemo numbers run on across both menus, so an archive's
// entries keep coming before the add entries.
void add_menu_files(std::vector<EntryFile>& files, const std::string& program, std::string_view kde_name,
                    std::string_view submenu, std::string_view mime_types, std::string_view nemo_exts,
                    std::span<const MenuEntry> entries, int& nemo_number) {
    files.push_back({fs::path("kio/servicemenus") / fmt::format("vantrel-{}.desktop", kde_name),
                     kde_service_menu(program, submenu, mime_types, entries), 0755});
    for (const MenuEntry& entry : entries)
        files.push_back({fs::path("nemo/actions") / fmt::format("vantrel-{:02}-{}.nemo_action", ++nemo_number, entry.id),
                         nemo_action(program, entry, nemo_exts), 0644});
    int position = 0;
    for (const MenuEntry& entry : entries)
        files.push_back({fs::path("nautilus/scripts") / std::string(submenu) /
                             fmt::format("{:02} {}", ++position, localized_verb_label(entry)),
                         nautilus_script(program, entry), 0755});
}

// Writes through a temporary sibling and a rename, so a file manager never
// reads half an entry.
Status write_entry_file(const fs::path& target, const std::string& content, mode_t mode) {
    VT_TRY(platform::make_dirs(target.parent_path()));
    fs::path temporary = target.parent_path() / fmt::format(".{}.tmp-{}", target.filename().native(), getpid());
    (void)platform::remove_file(temporary);
    auto file = VT_TRY(platform::File::create_new(temporary, mode));
    Status written = file.write_all_at(0, platform::as_bytes(content));
    if (written) written = file.sync_data();
    if (written) written = file.close();
    if (written) written = platform::rename_replace(temporary, target);
    if (!written) (void)platform::remove_file(temporary);
    return written;
}

// Refreshes the MIME database below data_home where the tool is installed;
// file managers then know the volume type. Its absence is no error.
void update_mime_database(const fs::path& data_home) {
    const std::string folder = (data_home / "mime").native();
    const char* argv[] = {"update-mime-database", folder.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) == 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

std::span<const MenuEntry> archive_menu_entries() { return kArchiveMenu; }
std::span<const MenuEntry> add_menu_entries() { return kAddMenu; }

std::string_view localized_verb_label(const MenuEntry& entry) {
    return entry.thai_label.empty() ? entry.english_name : entry.thai_label;
}

std::vector<EntryFile> shell_entry_files(const std::string& program, std::span<const std::byte> icon_png) {
    std::vector<EntryFile> files;
    files.push_back({fs::path("icons/hicolor/64x64/apps") / fmt::format("{}.png", kIconName),
                     std::string(reinterpret_cast<const char*>(icon_png.data()), icon_png.size()), 0644});
    files.push_back({fs::path("applications") / fmt::format("{}.desktop", kApplicationId),
                     application_entry(program), 0644});
    files.push_back({fs::path(kMimePackage), mime_package(), 0644});
    int nemo_number = 0;
    add_menu_files(files, program, "archive", kArchiveMenuName, mime_type_list(), nemo_extensions(), kArchiveMenu,
                   nemo_number);
    files.back().ends_archive_menu = true;
    add_menu_files(files, program, "add", kAddMenuName, "all/all;", "any;", kAddMenu, nemo_number);
    return files;
}

Result<std::vector<std::string>> register_shell_entries(const fs::path& data_home, const std::string& program,
                                                        std::span<const std::byte> icon_png) {
    std::vector<std::string> lines;
    for (const EntryFile& file : shell_entry_files(program, icon_png)) {
        const fs::path target = data_home / file.relative;
        VT_TRY_CONTEXT(write_entry_file(target, file.content, file.mode), fmt::format("creating {}", target.native()));
        if (file.relative == kMimePackage) update_mime_database(data_home);
        if (file.ends_archive_menu)
            for (std::string_view ext : kArchiveExtensions) lines.push_back(fmt::format("File manager: .{} files", ext));
    }
    lines.push_back("File manager: Add to archive, on files and folders");
    return lines;
}

Status unregister_shell_entries(const fs::path& data_home) {
    bool mime_package_removed = false;
    for (const EntryFile& file : shell_entry_files({}, {})) {
        const fs::path target = data_home / file.relative;
        Status removed = platform::remove_file(target);
        if (!removed && !removed.error().is_io(IoKind::NotFound))
            return std::move(removed).error().add_context(fmt::format("removing {}", target.native()));
        if (removed && file.relative == kMimePackage) mime_package_removed = true;
    }
    // The scripts' submenu folders are ours; left in place while they hold a file of the user's.
    for (std::string_view submenu : {kArchiveMenuName, kAddMenuName})
        (void)platform::remove_dir(data_home / "nautilus/scripts" / std::string(submenu));
    if (mime_package_removed) update_mime_database(data_home);
    return {};
}

bool shell_entries_present(const fs::path& data_home) {
    return platform::File::open_read(data_home / "kio/servicemenus/vantrel-archive.desktop").ok();
}

}  // namespace vantrel::shellmenu
