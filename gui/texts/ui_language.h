// Which UI language the windows speak: the mapping from the language setting,
// the built-in languages, and the process's current language index.
#pragma once

#include "gui/texts/text_pair.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::gui {

struct BuiltInLanguage {
    std::string_view code;
    std::string_view own_name;
};

// In index order: the index is the UiLanguage.
inline constexpr std::array<BuiltInLanguage, 2> built_in_languages{{{"en", "English"}, {"th", "ไทย"}}};

// "en" English, "th" Thai; absent, empty or any other code: the system's language.
UiLanguage ui_language_for_setting(const std::optional<std::string>& setting, UiLanguage system_language);

// The system language from a locale's language code ("th" -> Thai, else English).
UiLanguage ui_language_for_locale(std::string_view language_code);

// The code stored for the language font step: "" for English, "th" for Thai.
std::string_view ui_language_code(UiLanguage language);

// The language of the UI thread, shared by every window; English until set.
// The Qt layer sets it and tells its bindings; plain callers read it.
UiLanguage current_ui_language();
void set_current_ui_language(UiLanguage language);

// The settings window's language choices and the one selected for a code:
// 1 for exactly "en", 2 for exactly "th", else 0 (the system language).
struct LanguageList {
    std::vector<std::string> choices;
    int selected = 0;
};
LanguageList language_list(UiLanguage language, const std::optional<std::string>& code);

}  // namespace vantrel::gui
