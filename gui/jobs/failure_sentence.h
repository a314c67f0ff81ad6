// A failure at a path as the windows say it: one sentence, without the
// system's error number.
#pragma once

#include "core/error.h"
#include "gui/texts/text_pair.h"
#include "gui/texts/ui_language.h"

#include <filesystem>
#include <string>

namespace vantrel::gui::jobs {

// After `frame` ("The folder cannot be read: {}"): a missing `path` says so,
// a system error gives its reason without its code, anything else its own text.
std::string failure_sentence(const NamedText& frame, const EngineError& error, const std::filesystem::path& path,
                             UiLanguage language);

// Any failure as one sentence of its own lines, a system error by its reason
// alone: "Reading a.zip: No such file or directory."
std::string error_sentence(const EngineError& error);

// The same for a window that gives its own advice after it: a lack of
// space is said without the engine's advice, the last sentence of its
// second line ("… 2 MB more is required. Progress is saved; free up space
// and resume the extraction").
std::string reason_sentence(const EngineError& error);

}  // namespace vantrel::gui::jobs
