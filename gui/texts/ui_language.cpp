/*
 * Maps setting and locale codes to a language index, keeps the current index for the process, and
 * builds the list of language choices. Codes are compared exactly, so "TH" or "th_TH" does not
 * count as Thai.
 */
#include "gui/texts/ui_language.h"

#include "gui/texts/tables/foundation_texts.h"
#include "gui/texts/translate.h"

#include <atomic>

namespace vantrel::gui {

namespace {

// Relaxed access keeps each read and write of the index whole but orders no other data around it.
std::atomic<UiLanguage> g_current_language{ui_english};

}  // namespace

UiLanguage ui_language_for_setting(const std::optional<std::string>& setting, UiLanguage system_language) {
    if (setting) {
        for (UiLanguage index = 0; index < built_in_languages.size(); ++index) {
            if (*setting == built_in_languages[index].code) return index;
        }
    }
    return system_language == ui_thai ? ui_thai : ui_english;
}

UiLanguage ui_language_for_locale(std::string_view language_code) {
    return language_code == "th" ? ui_thai : ui_english;
}

// Not the inverse of ui_language_for_setting: English gives "", which that function resolves to
// the system language.
std::string_view ui_language_code(UiLanguage language) {
    return language == ui_thai ? "th" : "";
}

UiLanguage current_ui_language() {
    return g_current_language.load(std::memory_order_relaxed);
}

void set_current_ui_language(UiLanguage language) {
    g_current_language.store(language, std::memory_order_relaxed);
}

LanguageList language_list(UiLanguage language, const std::optional<std::string>& code) {
    LanguageList list;
    list.choices.push_back(translate_pair(foundation::use_system_language.pair, language));
    for (const BuiltInLanguage& built_in : built_in_languages) list.choices.emplace_back(built_in.own_name);
    // Choice 0 is the system language, so built-in index 1 ("th") becomes selection 2.
    list.selected = 0;
    if (code) {
        for (std::size_t index = 0; index < built_in_languages.size(); ++index) {
            if (*code == built_in_languages[index].code) list.selected = static_cast<int>(index) + 1;
        }
    }
    return list;
}

}  // namespace vantrel::gui
