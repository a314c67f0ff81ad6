/*
 * Collects the chooser's text pairs into a constant-initialised table with no plurals; a new pair
 * must be listed too.
 */
#include "gui/texts/tables/chooser_texts.h"

namespace vantrel::gui {

namespace {

using namespace chooser;

constexpr NamedText pairs[] = {
    select_folder, open, add, new_folder, create, home, location, go, file_type, no_such_folder, not_a_folder, cannot_read,
    cannot_create, reading_folder,
};

}  // namespace

constinit const TextTable chooser_texts{pairs, {}};

}  // namespace vantrel::gui
