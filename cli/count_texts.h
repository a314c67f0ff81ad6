// The count phrases of the console's reports ("1 entry", "3 entries").
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::cli {

std::string entries_text(uint64_t count);
// "1 existing file", "N existing files".
std::string existing_files_text(uint64_t count);
// "1 file already exists", "N files already exist".
std::string files_exist_text(uint64_t count);
// "1 replaced file remains", "N replaced files remain".
std::string replaced_files_text(uint64_t count);

}  // namespace vantrel::cli
