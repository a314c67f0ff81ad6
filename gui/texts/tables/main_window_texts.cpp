/*
 * Collects the main window's texts into one table, with the plain texts in one array and the
 * count-dependent ones in another, so that both kinds are reached through a single object.
 */
#include "gui/texts/tables/main_window_texts.h"

namespace vantrel::gui {

namespace {

using namespace main_window_lines;

constexpr NamedText pairs[] = {
    file_menu, open_menu_item, settings_menu_item, quit_menu_item, help_menu, check_for_updates, about_menu_item,
    menu_bar, toolbar,
    formats_with_rar, formats_without_rar,
    tool_add, tool_add_locked, tool_extract, tool_test, tool_view, settings_button, up_one_folder, folder_field,
    open_archive_button, count_selected,
    places_heading, place_home, place_desktop, place_documents, place_downloads, drop_hint,
    column_name, column_size, column_type, column_modified, folder_empty, kind_folder, kind_archive, kind_file,
    kind_extension_file,
    opening, unable_to_open, open_another, enter_password_again, open_archive_title, add_files_title, menu_entries_added,
    menu_entries_removed, folder_not_shown,
    about_title, about_version, about_description, about_built_with, about_made_with_qt,
};

constexpr NamedPlural plurals[] = {count_items};

}  // namespace

// constinit makes the build fail if the table could not be initialised at compile time, so code
// that runs during start-up never sees it unfilled.
constinit const TextTable main_window_texts{pairs, plurals};

}  // namespace vantrel::gui
