// UTF-8 checks and trimming for texts the user types on the command line.
#pragma once

#include "core/utf8.h"

#include <string_view>

namespace vantrel::cli {

using vantrel::is_valid_utf8;

// Drops Unicode white space at both ends; the text must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace vantrel::cli
