// The UI language and its font, applied when a window is set up and again
// when the user picks another language.
#pragma once

#include "gui/texts/text_pair.h"
#include "shellmenu/shell_entries.h"

#include <optional>
#include <string>

namespace vantrel::gui {

class Theme;

// Thai when the system locale's language is Thai (LANG, LC_MESSAGES), else English.
UiLanguage system_ui_language();

// "en" English, "th" Thai, anything else the system language.
void apply_ui_language(const std::optional<std::string>& setting);

// The file manager's script names follow the UI language.
shellmenu::MenuLanguage menu_language_of(UiLanguage language);

// The language's font values on the theme: Inter (Qt finds Noto Sans Thai for
// Thai letters), no size offset, both flags off.
void apply_language_font(Theme& theme);

}  // namespace vantrel::gui
