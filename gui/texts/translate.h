// The one text lookup of every window: the side of the language (else English),
// the plural form by count, then the placeholders.
#pragma once

#include "gui/texts/text_pair.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace vantrel::gui {

// Form 0 exactly for a count of 1.
std::size_t english_plural_rule(std::int32_t count);
// Thai has one form.
std::size_t thai_plural_rule(std::int32_t count);

std::string translate_pair(const TextPair& pair, UiLanguage language, std::span<const std::string> args = {});
std::string translate_pair(const TextPair& pair, UiLanguage language, std::initializer_list<std::string> args);

// The count chooses the form; the arguments fill it (a caller shows a count
// through its own formatted count text, "{n}" is the bare count).
std::string translate_plural(const PluralText& plural, UiLanguage language, std::span<const std::string> args,
                             std::int32_t count);
std::string translate_plural(const PluralText& plural, UiLanguage language, std::initializer_list<std::string> args,
                             std::int32_t count);

}  // namespace vantrel::gui
