#include "support/desktop_exec_tokens.h"

#include "core/utf8.h"

namespace vantrel::testing {
namespace {

// A string value of a key file: UTF-8 without control characters, whose
// backslash escapes are \s, \n, \t, \r and \\ only.
std::optional<std::string> unescape_key_file_string(std::string_view stored) {
    if (!is_valid_utf8(stored)) return std::nullopt;
    std::string text;
    for (size_t i = 0; i < stored.size(); ++i) {
        const auto byte = static_cast<unsigned char>(stored[i]);
        if (byte < 0x20 || byte == 0x7f) return std::nullopt;
        if (stored[i] != '\\') {
            text += stored[i];
            continue;
        }
        if (++i == stored.size()) return std::nullopt;
        switch (stored[i]) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '\\': text += '\\'; break;
        default: return std::nullopt;
        }
    }
    return text;
}

// Characters an argument may hold only inside double quotes.
bool reserved(char c) {
    return std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

bool field_code(char c) { return std::string_view("fFuUick").find(c) != std::string_view::npos; }

// A quoted argument from just after its opening quote up to and including
// its closing one, which `i` is left on.
std::optional<std::string> quoted_argument(std::string_view text, size_t& i) {
    std::string argument;
    for (;; ++i) {
        if (i == text.size()) return std::nullopt;  // never closed
        char c = text[i];
        if (c == '"') return argument;
        if (c == '\\') {
            if (++i == text.size()) return std::nullopt;
            c = text[i];
            if (c != '"' && c != '`' && c != '$' && c != '\\') return std::nullopt;
        } else if (c == '`' || c == '$') {
            return std::nullopt;  // must be escaped inside quotes
        } else if (c == '%') {
            // No field code inside quotes; "%%" is a percent sign.
            if (++i == text.size() || text[i] != '%') return std::nullopt;
        }
        argument += c;
    }
}

}  // namespace

std::optional<std::vector<std::string>> desktop_exec_tokens(std::string_view stored) {
    auto unescaped = unescape_key_file_string(stored);
    if (!unescaped) return std::nullopt;
    const std::string_view text = *unescaped;
    std::vector<std::string> args;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        if (text[i] == '"') {
            auto argument = quoted_argument(text, ++i);
            if (!argument) return std::nullopt;
            // A quoted argument is the whole argument.
            if (i + 1 < text.size() && text[i + 1] != ' ') return std::nullopt;
            args.push_back(std::move(*argument));
            continue;
        }
        const size_t start = i;
        std::string argument;
        for (; i < text.size() && text[i] != ' '; ++i) {
            const char c = text[i];
            if (c == '%') {
                if (++i == text.size()) return std::nullopt;
                if (text[i] == '%') {
                    argument += '%';
                    continue;
                }
                // A field code stands alone as an argument and stays as it is.
                const bool alone = i == start + 1 && (i + 1 == text.size() || text[i + 1] == ' ');
                if (!field_code(text[i]) || !alone) return std::nullopt;
                argument = std::string("%") + text[i];
                continue;
            }
            if (reserved(c)) return std::nullopt;
            argument += c;
        }
        args.push_back(std::move(argument));
    }
    return args;
}

}  // namespace vantrel::testing
