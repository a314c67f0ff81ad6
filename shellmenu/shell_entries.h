// The file manager's right-click entries of the windowed program: KDE service
// menus, Nemo actions and Nautilus scripts, with the icon, an application
// entry and a MIME package for the volume names shared-mime-info lacks.
// Everything lives below one data folder ($XDG_DATA_HOME); registering writes
// exactly the files listed by shell_entry_files, removing removes exactly those.
// Every file written is marked as Vantrel's (a marker line, or a manifest
// beside the icon); a file of the same name without the mark is the user's
// and is never replaced or removed.
#pragma once

#include "core/result.h"

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::shellmenu {

// The desktop-entry name (without ".desktop") and the window system's
// application id of the windowed program; they must agree.
inline constexpr std::string_view kApplicationId = "org.vantrel.vantrel-gui";
inline constexpr std::string_view kIconName = "vantrel-gui";
// The window's WM_CLASS instance (Qt takes it from the program name); a dock
// matches windows to the launcher by it.
inline constexpr std::string_view kWindowClass = "vantrel-gui";

inline constexpr std::array<std::string_view, 16> kArchiveExtensions = {
    "zip", "7z", "tar", "tgz", "gz", "tbz2", "tbz", "bz2", "txz", "xz", "zst", "tzst", "001", "rar", "r00", "iso"};

struct MenuEntry {
    std::string_view id;
    std::string_view thai_label;  // empty where an entry has none
    std::string_view english_name;
    std::string_view options;
};

std::span<const MenuEntry> archive_menu_entries();
std::span<const MenuEntry> add_menu_entries();

// KDE and Nemo read localised keys, so their entries carry both languages.
// Nautilus shows script file names as they are: those follow the UI language.
enum class MenuLanguage { English, Thai };

// The label of an entry in a language: the English name, or the Thai label
// (the English name for an id without one).
std::string_view entry_label(const MenuEntry& entry, MenuLanguage language);

// The line that marks a text file as Vantrel's, in the file's own syntax.
inline constexpr std::string_view kGeneratedKey = "X-Vantrel-Generated=true";

// How a report line ends that names a file of the user's left in place, in
// English and in Thai.
inline constexpr std::string_view kLeftInPlaceEnding = " is not Vantrel's and was left in place";
inline constexpr std::string_view kThaiLeftInPlaceEnding = " ไม่ใช่ของ Vantrel จึงปล่อยไว้ที่เดิม";
bool is_left_in_place_line(std::string_view line);

struct EntryFile {
    std::filesystem::path relative;  // below the data folder
    std::string content;
    mode_t mode;
    bool ends_archive_menu = false;  // the archive menu is complete once this is written
    // Which line of the content marks it; none for the icon, which is claimed
    // by a manifest beside it instead.
    std::string mark_line;
};

// Every file a registration writes, in the order it writes them; the archive
// menu's files first, then the add menu's.
std::vector<EntryFile> shell_entry_files(const std::string& program, std::span<const std::byte> icon_png,
                                         MenuLanguage language);

// Writes every entry file below data_home (each through a temporary sibling
// and a rename) and gives the report lines, in `language`: "File manager:
// .{} files" for each archive extension, then "File manager: Add to archive,
// on files and folders", and a line for each file of the user's left in place. Scripts
// named in the other language are removed. A failure stops there; what was
// written before it stays.
Result<std::vector<std::string>> register_shell_entries(const std::filesystem::path& data_home,
                                                        const std::string& program,
                                                        std::span<const std::byte> icon_png,
                                                        MenuLanguage language = MenuLanguage::English);
// Removes every marked entry file (in either language); a missing one is
// fine. Gives a line for each file of the user's left in place, in `language`.
Result<std::vector<std::string>> unregister_shell_entries(const std::filesystem::path& data_home,
                                                          MenuLanguage language = MenuLanguage::English);
// True when the archive service menu can be read.
bool shell_entries_present(const std::filesystem::path& data_home);

}  // namespace vantrel::shellmenu
