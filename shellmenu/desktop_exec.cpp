/*
 * Quotes a program path for two readers with different rules, a desktop-entry Exec key and a POSIX
 * shell. The quoting functions take any bytes and report nothing, so a path that cannot work has
 * to be refused by check_program_path beforehand.
 */
#include "shellmenu/desktop_exec.h"

#include "core/utf8.h"

namespace vantrel::shellmenu {

std::string desktop_exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';

    // This pass comes second because a reader undoes the key file's escapes first: a$b is quoted
    // as "a\$b" and stored as "a\\$b".
    std::string stored;
    for (char c : quoted) {
        switch (c) {
        case '\\': stored += "\\\\"; break;
        case '\n': stored += "\\n"; break;
        case '\t': stored += "\\t"; break;
        case '\r': stored += "\\r"; break;
        case '%': stored += "%%"; break;
        default: stored += c;
        }
    }
    return stored;
}

Status check_program_path(std::string_view path) {
    if (!is_valid_utf8(path)) return error_msg_static("its path is not valid UTF-8, which file managers cannot run");
    for (char c : path) {
        // Where char is signed, the bytes of a Thai letter are negative and would count as below
        // 0x20 without the cast.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7f)
            return error_msg_static("its path holds a control character, which file managers cannot run");
        // GLib splits the line and looks the program up before it expands
        // field codes, so even a correct "%%" names no program there.
        if (c == '%') return error_msg_static("its path holds a %, which file managers cannot run");
    }
    return {};
}

std::string shell_single_quoted(std::string_view argument) {
    std::string quoted = "'";
    for (char c : argument) {
        // Nothing can be escaped inside single quotes, so the quote closes them, adds \' and
        // reopens them: it's gives 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace vantrel::shellmenu
