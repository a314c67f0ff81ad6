/*
 * Builds the archive view's table by constant initialisation from the listed pairs; the plurals
 * are empty, as no text here changes with a number.
 */
#include "gui/texts/tables/archive_view_texts.h"

namespace vantrel::gui {

namespace {

using namespace archive_view_lines;

constexpr NamedText pairs[] = {
    create_archive, extract, extract_all, resume_extraction, finish, test, info, empty, all_extracted, available,
    kind_link, link_size, archives_filter, all_files_filter,
};

}  // namespace

constinit const TextTable archive_view_texts{pairs, {}};

}  // namespace vantrel::gui
