/*
 * Gathers the Add window's constants into one table by constant initialisation, ready before any
 * start-up code runs; a text added to the header must be listed here too.
 */
#include "gui/texts/tables/add_window_texts.h"

namespace vantrel::gui {

namespace {

using namespace add_window;

constexpr NamedText pairs[] = {
    title, archive_name, save_in, format, compression, password, store, fast, normal, best, no_password_here,
    create_archive, adding_files, archive_created, archive_not_created, cannot_write, no_memory_for_file, no_memory,
    taken_over,
};

constexpr NamedPlural plurals[] = {changed_while_read};

}  // namespace

constinit const TextTable add_window_texts{pairs, plurals};

}  // namespace vantrel::gui
