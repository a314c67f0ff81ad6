#include "gui/jobs/as_sentence.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vantrel::gui::jobs {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The last character of a UTF-8 text, U+FFFD for a broken sequence.
UChar32 last_character(const std::string& text) {
    int32_t end = static_cast<int32_t>(text.size());
    UChar32 c = 0;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, end, c);
    return c < 0 ? 0xFFFD : c;
}

}  // namespace

std::string as_sentence(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    std::string sentence(text);
    if (sentence.empty()) return sentence;
    if (sentence.front() >= 'a' && sentence.front() <= 'z')
        sentence.front() = static_cast<char>(sentence.front() - 'a' + 'A');
    const UChar32 last = last_character(sentence);
    if (u_isalnum(last) || last == ')') sentence += '.';
    return sentence;
}

}  // namespace vantrel::gui::jobs
