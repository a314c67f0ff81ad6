/*
 * Gathers the tables into one fixed list and searches it by key, pairs and plurals separately.
 * Each search is linear, table by table, and the first match wins, so a key used twice yields the
 * entry of the earlier table.
 */
#include "gui/texts/text_catalogue.h"

#include "gui/texts/tables/add_window_texts.h"
#include "gui/texts/tables/archive_view_texts.h"
#include "gui/texts/tables/chooser_texts.h"
#include "gui/texts/tables/extract_panel_texts.h"
#include "gui/texts/tables/foundation_texts.h"
#include "gui/texts/tables/job_texts.h"
#include "gui/texts/tables/main_window_texts.h"
#include "gui/texts/tables/settings_window_texts.h"
#include "gui/texts/tables/task_window_texts.h"


namespace vantrel::gui {

namespace {

// One line per table file.
const TextTable* const tables[] = {
    &foundation_texts,
    &job_texts,
    &settings_window_texts,
    &add_window_texts,
    &task_window_texts,
    &main_window_texts,
    &archive_view_texts,
    &extract_panel_texts,
    &chooser_texts,
};

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const TextTable* const> text_tables() {
    return tables;
}

// The result points into the table itself, not to a copy.
const TextPair* find_text(std::string_view key) {
    for (const TextTable* table : tables) {
        for (const NamedText& text : table->pairs) {
            if (text.key == key) return &text.pair;
        }
    }
    return nullptr;
}

const PluralText* find_plural(std::string_view key) {
    for (const TextTable* table : tables) {
        for (const NamedPlural& text : table->plurals) {
            if (text.key == key) return &text.plural;
        }
    }
    return nullptr;
}

}  // namespace vantrel::gui
