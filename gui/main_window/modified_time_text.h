// The local date and time both listings show for a modification time.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::gui::main_window {

// "YYYY-MM-DD HH:MM" in the local zone, each time with the offset its own
// date has there (so summer and winter times are both right); empty outside
// the years -9999 to 9999, before or after the conversion.
std::string format_modified_time(int64_t unix_seconds);

}  // namespace vantrel::gui::main_window
