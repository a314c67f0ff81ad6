// Quoting a program path for the command lines that file managers run.
#pragma once

#include "core/result.h"

#include <string>
#include <string_view>

namespace vantrel::shellmenu {

// One argument of a desktop-entry Exec key as it is stored in the file: in
// double quotes with `"`, `` ` ``, `$` and `\` backslash-escaped, then the
// key file's own escapes (`\` doubled, control characters as `\n`, `\t`,
// `\r`) and `%` doubled so that no field code is formed.
std::string desktop_exec_argument(std::string_view argument);

// Whether a program path can be written into the entries at all: they are
// UTF-8 text, a key file has no escape for control characters other than
// tab, line feed and carriage return, and GLib's launcher cannot run a
// program whose path holds a %.
Status check_program_path(std::string_view path);

// One argument for a POSIX shell: in single quotes, each `'` as `'\''`.
std::string shell_single_quoted(std::string_view argument);

}  // namespace vantrel::shellmenu
