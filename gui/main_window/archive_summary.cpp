/*
 * Builds the summary line by collecting its pieces in display order and joining them, so that a
 * piece that does not apply leaves no stray separator.
 */
#include "gui/main_window/archive_summary.h"

#include "core/engine/format_bytes.h"
#include "gui/jobs/job_view.h"
#include "gui/texts/ui_texts.h"

#include <vector>

namespace vantrel::gui::main_window {

std::string archive_summary_text(const ArchiveInfo& info, UiLanguage language) {
    std::vector<std::string> parts;
    if (info.format_name) {
        parts.push_back(text_archive_kind(language, *info.format_name));
        const std::string entries =
            text_entries(language, jobs::format_thousands(info.entry_count), jobs::text_count(info.entry_count));
        // For a partly extracted archive one piece joins the remaining bytes and the entry count,
        // and the archive's own size is left out.
        if (info.remaining) {
            parts.push_back(text_in_remaining(language, format_bytes(*info.remaining), entries));
        } else {
            parts.push_back(format_bytes(info.archive_size));
            parts.push_back(entries);
        }
    }
    parts.push_back(text_uncompressed(language, format_bytes(info.uncompressed_total)));
    std::string line;
    // The separator goes before each piece but the first, which finds the line still empty.
    for (const std::string& part : parts) line += (line.empty() ? "" : " \u00b7 ") + part;
    return line;
}

std::string selection_sentence(uint64_t count, UiLanguage language) {
    return text_items_selected(language, jobs::format_thousands(count), jobs::text_count(count));
}

}  // namespace vantrel::gui::main_window
