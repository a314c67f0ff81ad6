#include "support/desktop_exec_tokens.h"

namespace vantrel::testing {
namespace {

std::optional<std::string> unescape_key_file_string(std::string_view stored) {
    std::string text;
    for (size_t i = 0; i < stored.size(); ++i) {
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

}  // namespace

std::optional<std::vector<std::string>> desktop_exec_tokens(std::string_view stored) {
    auto text = unescape_key_file_string(stored);
    if (!text) return std::nullopt;
    std::vector<std::string> args;
    std::string current;
    bool in_argument = false;
    for (size_t i = 0; i < text->size(); ++i) {
        char c = (*text)[i];
        if (c == ' ') {
            if (in_argument) args.push_back(std::move(current));
            current.clear();
            in_argument = false;
        } else if (c == '"') {
            in_argument = true;
            for (++i;; ++i) {
                if (i == text->size()) return std::nullopt;
                char q = (*text)[i];
                if (q == '"') break;
                if (q == '\\') {
                    if (++i == text->size()) return std::nullopt;
                    q = (*text)[i];
                    if (q != '"' && q != '`' && q != '$' && q != '\\') return std::nullopt;
                } else if (q == '`' || q == '$') {
                    return std::nullopt;  // must be escaped inside quotes
                } else if (q == '%') {
                    if (i + 1 == text->size() || (*text)[i + 1] != '%') return std::nullopt;
                    ++i;
                }
                current += q;
            }
        } else if (c == '%' && i + 1 < text->size() && (*text)[i + 1] == '%') {
            in_argument = true;
            current += '%';
            ++i;
        } else {
            in_argument = true;
            current += c;
        }
    }
    if (in_argument) args.push_back(std::move(current));
    return args;
}

}  // namespace vantrel::testing
