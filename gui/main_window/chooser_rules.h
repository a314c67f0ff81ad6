// The rules of the program's own file and folder chooser: what a typed path
// names, where a chooser starts, which rows it lists, what its accept button
// takes, the new folder it makes.
#pragma once

#include "core/result.h"
#include "gui/main_window/folder_listing.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::gui::main_window {

enum class ChooserMode {
    Folder,           // one folder
    OneFile,          // one file
    FilesAndFolders,  // any number of files and folders
};

// The path a typed text names, seen from the folder `shown`: white space and
// quotes around it dropped, "~" and "~/…" in `home`, a relative one under
// `shown`, then normalised. None for an empty text.
std::optional<std::filesystem::path> typed_chooser_path(std::string_view typed, const std::filesystem::path& shown,
                                                        const std::filesystem::path& home);

// The nearest existing folder at or above `wanted` (made absolute), else
// `home`, else "/".
std::filesystem::path chooser_start_folder(const std::filesystem::path& wanted, const std::filesystem::path& home);

// The rows a chooser lists: folders always; files only outside folder mode,
// and only those matching one of `patterns` ("*.zip"; ASCII case ignored).
// No patterns lists every file.
std::vector<FolderRow> chooser_rows(std::vector<FolderRow> rows, ChooserMode mode,
                                    const std::vector<std::string>& patterns);

// What the accept button takes. Folder mode: the one selected folder, else the
// folder shown. One file: the selected file. Files and folders: every
// selected row. Empty when there is nothing to take.
std::vector<std::filesystem::path> chooser_accepts(ChooserMode mode, const std::filesystem::path& shown,
                                                   const std::vector<FolderRow>& rows);

// `base_name`, or "base_name (2)", "(3)", … : the first name not taken in `folder`.
std::string free_folder_name(const std::filesystem::path& folder, std::string_view base_name);

// Makes the folder `name` (UTF-8, one component) in `folder`; an error for a
// name that is empty, ".", "..", holds "/" or is taken.
Result<std::filesystem::path> make_named_folder(const std::filesystem::path& folder, std::string_view name);

}  // namespace vantrel::gui::main_window
