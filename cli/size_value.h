// Sizes typed by the user (--keep-free): a decimal number and an optional
// 1000-based unit, as a byte count.
#pragma once

#include "core/result.h"

#include <cstdint>
#include <string_view>

namespace vantrel::cli {

// Fails with the message shown to the user, which quotes the trimmed value.
// The text must be valid UTF-8 (the command line checks that first).
Result<std::uint64_t> parse_size(std::string_view text);

}  // namespace vantrel::cli
