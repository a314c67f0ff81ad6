/*
 * Builds every count phrase through one helper, so the choice between singular and plural is made
 * in one place.
 */
#include "cli/count_texts.h"

#include <fmt/format.h>

#include <string_view>

namespace vantrel::cli {

namespace {

// The singular text carries its own number, while the plural gets it here: 0 gives "0 entries", 1
// gives "1 entry".
std::string counted(uint64_t count, std::string_view one, std::string_view many) {
    return count == 1 ? std::string(one) : fmt::format("{} {}", count, many);
}

}  // namespace

std::string entries_text(uint64_t count) { return counted(count, "1 entry", "entries"); }
std::string existing_files_text(uint64_t count) { return counted(count, "1 existing file", "existing files"); }
std::string files_exist_text(uint64_t count) { return counted(count, "1 file already exists", "files already exist"); }
std::string replaced_files_text(uint64_t count) {
    return counted(count, "1 replaced file remains", "replaced files remain");
}

}  // namespace vantrel::cli
