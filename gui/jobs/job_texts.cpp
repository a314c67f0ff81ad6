/*
 * Picks the side of a text pair for a language, and caps 64-bit counts to what an int32_t plural
 * count holds.
 */
#include "gui/jobs/job_texts.h"

namespace vantrel::gui {

std::string_view pick_text(const TextPair& pair, UiLanguage language) {
    const char* chosen = language == ui_thai && pair.thai ? pair.thai : pair.english;
    return chosen ? std::string_view(chosen) : std::string_view();
}

int32_t capped_count(uint64_t count) {
    return static_cast<int32_t>(count > max_text_count ? max_text_count : count);
}

}  // namespace vantrel::gui
