/*
 * Puts the panel's text pairs into the table that other files reach through the header. The
 * plurals are empty, so an amount in these texts arrives as ready text through "{}".
 */
#include "gui/texts/tables/extract_panel_texts.h"

namespace vantrel::gui {

namespace {

using namespace extract_panel_lines;

constexpr NamedText pairs[] = {
    explain_format_kept, explain_removed, explain_removed_at_end, explain_kept, action_extract, action_extract_all, action_resume,
    action_finish, partial_notice, partial_notice_kept, all_extracted_notice, extract_to, extract_selected,
    test_action, open_another_archive, disk_space, calculating, legend_available, legend_required_removed,
    legend_required_kept, legend_reserved, legend_available_after, legend_not_enough, size_not_recorded,
    size_unknown, reserve_in_the_way, folder_too_small,
};

}  // namespace

const TextTable extract_panel_texts{pairs, {}};

}  // namespace vantrel::gui
