// The question asked before an extraction that removes the archive.
#pragma once

#include "core/result.h"

#include <filesystem>
#include <string>

namespace vantrel::cli {

// Asks on the terminal whether the archive may be removed during extraction.
Status confirm_extraction(const std::string& display_name, const std::filesystem::path& destination);

}  // namespace vantrel::cli
