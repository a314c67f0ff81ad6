#include "gui/texts/tables/settings_window_texts.h"

namespace vantrel::gui {

namespace {

using namespace settings_window;

constexpr NamedText pairs[] = {
    title,
    language_title,
    appearance_title,
    appearance_system,
    appearance_light,
    appearance_dark,
    appearance_hint,
    appearance_light_hint,
    appearance_dark_hint,
    after_extracting_title,
    after_extracting_nothing,
    after_extracting_open,
    after_extracting_open_hint,
    after_extracting_nothing_hint,
    close_when_done_hint,
    remove_archive_on_hint,
    remove_archive_off_hint,
    verify_first_hint,
    reserved_space_title,
    reserve_invalid_unit,
    reserve_hint,
    destination_next,
    destination_folder,
    destination_folder_hint,
    destination_next_hint,
    existing_files_title,
    existing_files_ask,
    existing_files_replace_hint,
    existing_files_skip_hint,
    existing_files_ask_hint,
    select_default_destination,
    explorer_menu_option,
    finder_menu_option,
    context_menu_hint,
    context_menu_added,
    context_menu_removed,
    show_in_explorer,
    show_in_finder,
    show_in_file_manager,
    settings_file_hint,
    reset_all_settings,
    reset_hint,
    reset_title,
    reset_explanation,
    reset,
};

}  // namespace

constinit const TextTable settings_window_texts{pairs, {}};

}  // namespace vantrel::gui

