// Text taken from outside the program (names an archive holds, link targets,
// paths) made safe to write to a terminal or a pipe. Files on disk keep their
// real names; only what is shown goes through here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

// The one rule for showing a name, in the console and in the windows.
// Every byte that is not part of valid UTF-8, every control character (C0, DEL and the C1
// range U+0080 to U+009F), every bidi control (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069) and the line and paragraph separators
// U+2028, U+2029 become backslash escapes, as GNU tar lists names:
// \a \b \t \n \v \f \r for those, three octal digits per byte for the rest
// (ESC is \033, DEL \177, U+009B \302\233, U+202E \342\200\256, a lone 0xFF \377). So a name
// cannot recolour or retitle the terminal, move its cursor, break a line of
// a listing, or read backwards as another name.
std::string shown_text(std::string_view bytes);

inline std::string shown_path(const std::filesystem::path& path) { return shown_text(path.native()); }

// A path's bytes as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// A message of the program's own that may span lines: each line shown as
// shown_text shows it, the line feeds between them kept. A name put into a
// message is shown with shown_text first, so its own line feeds are escaped.
std::string shown_lines(std::string_view message);

}  // namespace vantrel
