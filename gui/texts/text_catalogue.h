// Every text table of the program, looked up by key (what the markup uses).
// A window's texts live in a table file of their own under gui/texts/tables/;
// adding one means listing it in text_catalogue.cpp.
#pragma once

#include "gui/texts/text_pair.h"

#include <span>
#include <string_view>

namespace vantrel::gui {

std::span<const TextTable* const> text_tables();

// Null for an unknown key.
const TextPair* find_text(std::string_view key);
const PluralText* find_plural(std::string_view key);

}  // namespace vantrel::gui
