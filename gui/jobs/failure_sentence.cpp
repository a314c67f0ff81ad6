/*
 * Words an engine error for display, picking the reason text by error kind and passing it through
 * as_sentence; a missing folder instead gets a complete translated text of its own.
 */
#include "gui/jobs/failure_sentence.h"

#include "core/shown_text.h"
#include "gui/jobs/as_sentence.h"
#include "gui/texts/tables/chooser_texts.h"
#include "gui/texts/translate.h"

#include <cstring>

namespace vantrel::gui::jobs {

std::string failure_sentence(const NamedText& frame, const EngineError& error, const std::filesystem::path& path,
                             UiLanguage language) {
    if (error.is_io(IoKind::NotFound)) return translate_pair(chooser::no_such_folder.pair, language, {shown_path(path)});
    std::string reason;
    if (error.is(ErrorKind::Io)) {
        char buffer[256];
        // This is the strerror_r that returns a pointer, which need not point into buffer; the
        // assignment copies the text while buffer still exists.
        reason = strerror_r(error.sys_code(), buffer, sizeof buffer);
    } else {
        reason = error.full_text();
    }
    return as_sentence(translate_pair(frame.pair, language, {reason}));
}

std::string error_sentence(const EngineError& error) { return as_sentence(error.reason_text()); }

std::string reason_sentence(const EngineError& error) {
    const std::string all = error.reason_text();
    const size_t line_end = all.find('\n');
    if (!error.chain_has(ErrorKind::NoSpace) || line_end == std::string::npos) return as_sentence(all);
    std::string reason = all.substr(0, line_end);
    const std::string_view second(std::string_view(all).substr(line_end + 1));
    // What the second line says before its advice stays.
    const size_t last_sentence = second.rfind(". ");
    // The + 1 keeps the full stop and drops the space: "A. B. C" leaves "A. B.". With no ". " in
    // the second line, that whole line is left out.
    if (last_sentence != std::string_view::npos) reason += std::string(" ") + std::string(second.substr(0, last_sentence + 1));
    return as_sentence(reason);
}

}  // namespace vantrel::gui::jobs
