/*
 * Decides from the environment and the terminal whether a stream gets escape codes, and wraps text
 * in them. The first call settles both streams, so later changes to the environment have no
 * effect.
 */
#include "cli/styling.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace vantrel::cli {

namespace {

std::string_view env_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

bool decide_styling(int fd) {
    std::string_view force = env_value("CLICOLOR_FORCE");
    // Tested before the terminal, so CLICOLOR_FORCE=1 styles even a pipe and outranks NO_COLOR.
    if (!force.empty() && force != "0") return true;
    if (isatty(fd) != 1) return false;
    if (!env_value("NO_COLOR").empty()) return false;
    if (env_value("TERM") == "dumb") return false;
    if (env_value("CLICOLOR") == "0") return false;
    return true;
}

std::string_view escape_of(Style style) {
    switch (style) {
        case Style::bold: return "\x1b[1m";
        case Style::bold_red: return "\x1b[1;31m";
        case Style::bold_green: return "\x1b[1;32m";
        case Style::dim: return "\x1b[2m";
    }
    return "";
}

}  // namespace

bool stream_is_styled(ConsoleStream stream) {
    static const bool out_styled = decide_styling(STDOUT_FILENO);
    static const bool err_styled = decide_styling(STDERR_FILENO);
    return stream == ConsoleStream::out ? out_styled : err_styled;
}

std::string styled(ConsoleStream stream, Style style, std::string_view text) {
    if (!stream_is_styled(stream)) return std::string(text);
    std::string out(escape_of(style));
    out += text;
    // The reset ends every attribute, so text styled inside other styled text would end the outer
    // style too.
    out += "\x1b[0m";
    return out;
}

}  // namespace vantrel::cli
