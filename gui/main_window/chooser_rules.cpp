/*
 * Turns what the user types, selects or names in a chooser into paths, and filters the rows to
 * show. Most functions only compute or query the disk; make_named_folder is the one that changes
 * it. A name from free_folder_name is only a proposal, since the disk may change before
 * make_named_folder runs.
 */
#include "gui/main_window/chooser_rules.h"

#include "core/error.h"
#include "gui/main_window/typed_folder.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>

namespace vantrel::gui::main_window {

namespace fs = std::filesystem;

std::optional<fs::path> typed_chooser_path(std::string_view typed, const fs::path& shown, const fs::path& home) {
    fs::path path = typed_folder_target(typed, shown, home);
    if (path.empty() && typed_folder_path(typed).empty()) return std::nullopt;
    path = path.lexically_normal();
    // "/a/b/" names the folder b: keep no empty last component.
    if (path.has_parent_path() && path.filename().empty()) path = path.parent_path();
    return path;
}

fs::path chooser_start_folder(const fs::path& wanted, const fs::path& home) {
    std::error_code error;
    fs::path at = wanted.empty() ? fs::path() : fs::absolute(wanted, error).lexically_normal();
    while (!error && !at.empty()) {
        if (fs::is_directory(at, error)) return at;
        // The root is its own parent, so this comparison ends the climb.
        if (!at.has_parent_path() || at.parent_path() == at) break;
        at = at.parent_path();
        // The failed look-up may have set error, which the loop condition tests. With only /a
        // present, /a/b/c is tried, then /a/b, then /a.
        error.clear();
    }
    if (!home.empty() && fs::is_directory(home, error)) return home;
    return "/";
}

namespace {

bool matches(const FolderRow& row, const std::vector<std::string>& patterns) {
    if (patterns.empty()) return true;
    const std::string name = row.path.filename().native();
    for (const std::string& pattern : patterns) {
        // FNM_PERIOD makes a leading dot match only a literal dot, so "*.zip" does not match
        // ".zip".
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) return true;
    }
    return false;
}

}  // namespace

std::vector<FolderRow> chooser_rows(std::vector<FolderRow> rows, ChooserMode mode,
                                    const std::vector<std::string>& patterns) {
    std::erase_if(rows, [&](const FolderRow& row) {
        if (row.is_folder) return false;
        return mode == ChooserMode::Folder || !matches(row, patterns);
    });
    return rows;
}

std::vector<fs::path> chooser_accepts(ChooserMode mode, const fs::path& shown, const std::vector<FolderRow>& rows) {
    std::vector<fs::path> taken;
    for (const FolderRow& row : rows) {
        if (!row.selected) continue;
        // Comparing the two booleans takes folders in Folder mode and files in OneFile mode.
        if (mode == ChooserMode::FilesAndFolders || (mode == ChooserMode::Folder) == row.is_folder)
            taken.push_back(row.path);
    }
    if (mode == ChooserMode::Folder) {
        // Several selected folders count like none: the shown folder is taken.
        if (taken.size() != 1) taken = {shown};
    } else if (mode == ChooserMode::OneFile && taken.size() > 1) {
        taken.clear();
    }
    return taken;
}

std::string free_folder_name(const fs::path& folder, std::string_view base_name) {
    std::string name(base_name);
    std::error_code error;
    // symlink_status does not follow links, so a broken link still occupies its name. With "New"
    // and "New (2)" present, the result is "New (3)".
    for (int n = 2; fs::symlink_status(folder / name, error).type() != fs::file_type::not_found && n < 10000; ++n)
        name = std::string(base_name) + " (" + std::to_string(n) + ")";
    return name;
}

Result<fs::path> make_named_folder(const fs::path& folder, std::string_view name) {
    // A NUL byte would cut the name short in c_str(), and a slash would reach into another folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return error_msg_static("the name cannot be a folder's name");
    const fs::path made = folder / std::string(name);
    // mkdir fails on an existing name, so a folder that is already there is never reported as
    // made.
    if (::mkdir(made.c_str(), 0777) != 0) return io_error_context(errno, "creating " + made.string());
    return made;
}

}  // namespace vantrel::gui::main_window
