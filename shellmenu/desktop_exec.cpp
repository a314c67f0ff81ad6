#include "shellmenu/desktop_exec.h"

namespace vantrel::shellmenu {

std::string desktop_exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';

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

std::string shell_single_quoted(std::string_view argument) {
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace vantrel::shellmenu
