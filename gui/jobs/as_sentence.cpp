/*
 * Builds a display sentence from a UTF-8 text with ICU: trailing white space goes first, then the
 * first character is upper-cased, and the end of that result decides about the full stop.
 */
#include "gui/jobs/as_sentence.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vantrel::gui::jobs {

namespace {

const uint8_t* bytes(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// The last character of a UTF-8 text and where it starts; U+FFFD for a broken sequence.
UChar32 last_character(std::string_view text, int32_t& start) {
    // U8_PREV steps start back from the end of the text to the first byte of the character it
    // reads, so text must not be empty.
    start = static_cast<int32_t>(text.size());
    UChar32 c = 0;
    U8_PREV(bytes(text), 0, start, c);
    return c < 0 ? 0xFFFD : c;
}

std::string_view without_trailing_space(std::string_view text) {
    while (!text.empty()) {
        int32_t start = 0;
        if (!u_hasBinaryProperty(last_character(text, start), UCHAR_WHITE_SPACE)) break;
        // The start of the removed space is the new length, so a multi-byte space goes whole.
        text = text.substr(0, static_cast<size_t>(start));
    }
    return text;
}

}  // namespace

std::string as_sentence(std::string_view text) {
    text = without_trailing_space(text);
    if (text.empty()) return {};
    // The first character's full upper-case mapping may be longer ("ß" gives "SS").
    int32_t first_end = 0;
    UChar32 first = 0;
    U8_NEXT(bytes(text), first_end, static_cast<int32_t>(text.size()), first);
    std::string sentence;
    // A broken first sequence is copied byte for byte, as it has no upper-case form.
    if (first < 0) sentence = text.substr(0, static_cast<size_t>(first_end));
    else icu::UnicodeString(first).toUpper(icu::Locale::getRoot()).toUTF8String(sentence);
    sentence += text.substr(static_cast<size_t>(first_end));
    int32_t start = 0;
    // Read from the new sentence because upper-casing may have replaced the sole character.
    const UChar32 last = last_character(sentence, start);
    if (u_hasBinaryProperty(last, UCHAR_ALPHABETIC) || u_getIntPropertyValue(last, UCHAR_NUMERIC_TYPE) != U_NT_NONE ||
        last == ')')
        sentence += '.';
    return sentence;
}

}  // namespace vantrel::gui::jobs
