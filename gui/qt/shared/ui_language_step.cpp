/*
 * Turns the language setting and the system locale into the one UI language kept in Texts; the
 * font step takes no language, so English and Thai get the same theme values.
 */
#include "gui/qt/shared/ui_language_step.h"

#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"
#include "gui/texts/ui_language.h"

#include <QLocale>

namespace vantrel::gui {

UiLanguage system_ui_language() {
    // Only the language part of the locale goes in, so th_TH gives "th".
    return ui_language_for_locale(QLocale::languageToCode(QLocale::system().language()).toStdString());
}

void apply_ui_language(const std::optional<std::string>& setting) {
    Texts::instance().set_language(ui_language_for_setting(setting, system_ui_language()));
}

shellmenu::MenuLanguage menu_language_of(UiLanguage language) {
    return language == ui_thai ? shellmenu::MenuLanguage::Thai : shellmenu::MenuLanguage::English;
}

void apply_language_font(Theme& theme) {
    theme.set_system_font_family(QString::fromLatin1(default_font_family));
    theme.set_text_size_offset(0);
    theme.set_language_flag_1(false);
    theme.set_language_flag_2(false);
}

}  // namespace vantrel::gui
