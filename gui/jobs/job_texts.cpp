#include "gui/jobs/job_texts.h"

namespace vantrel::gui {

std::string_view pick_text(const TextPair& pair, UiLanguage language) {
    if (language == thai && pair.thai) return pair.thai;
    return pair.english;
}

int32_t capped_count(uint64_t count) {
    return static_cast<int32_t>(count > max_text_count ? max_text_count : count);
}

}  // namespace vantrel::gui
