/*
 * Turns a text and its arguments into the string to show: it picks the language side, for plurals
 * also the form by count, and hands the result to fill_placeholders.
 */
#include "gui/texts/translate.h"

#include "gui/texts/fill_placeholders.h"

#include <cmath>

namespace vantrel::gui {

// In double, count - 1 cannot overflow even for the smallest int32. A count of 1 gives form 0; 0,
// -1 and 2 give form 1.
std::size_t english_plural_rule(std::int32_t count) {
    return std::fabs(static_cast<double>(count) - 1.0) < 0.000001 ? 0 : 1;
}

std::size_t thai_plural_rule(std::int32_t) {
    return 0;
}

std::string translate_pair(const TextPair& pair, UiLanguage language, std::span<const std::string> args) {
    const char* chosen = language == ui_thai && pair.thai ? pair.thai : pair.english;
    if (!chosen) return {};
    return fill_placeholders(chosen, args);
}

std::string translate_pair(const TextPair& pair, UiLanguage language, std::initializer_list<std::string> args) {
    return translate_pair(pair, language, std::span<const std::string>(args.begin(), args.size()));
}

std::string translate_plural(const PluralText& plural, UiLanguage language, std::span<const std::string> args,
                             std::int32_t count) {
    const PluralForms* forms = &plural.english;
    std::size_t (*rule)(std::int32_t) = english_plural_rule;
    // Forms and rule switch together, so a text without Thai forms follows the English rule.
    if (language == ui_thai && plural.thai) {
        forms = &plural.thai;
        rule = thai_plural_rule;
    }
    // A Thai list that is present but empty ends here as an empty string, not as English.
    if (!*forms || (*forms)->empty()) return {};
    std::size_t index = rule(count);
    // With one English form and a count of 5, index 1 is out of range and form 0 is used.
    if (index >= (*forms)->size()) index = 0;
    return fill_placeholders((**forms)[index], args, count);
}

std::string translate_plural(const PluralText& plural, UiLanguage language, std::initializer_list<std::string> args,
                             std::int32_t count) {
    return translate_plural(plural, language, std::span<const std::string>(args.begin(), args.size()), count);
}

}  // namespace vantrel::gui
