// The add queue's records: each path's exact bytes ended by a NUL, since a
// name may hold a line feed or invalid UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The records of `paths`, each made absolute, without a trailing "/".
std::string add_queue_records(const std::vector<std::filesystem::path>& paths);

// The paths of the records, sorted bytewise, duplicates and empty records
// removed; a last record without its NUL still counts.
std::vector<std::filesystem::path> add_queue_paths(std::string_view records);

}  // namespace vantrel
