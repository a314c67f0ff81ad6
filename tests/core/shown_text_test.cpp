#include "core/shown_text.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(ShownText, EscapesControlsAndBidiCharactersOnly) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"plain/ünï.txt", "plain/ünï.txt"},
        {std::string("nul\0x", 5), "nul\\000x"},
        {"\x1b[2J\x1b]0;t\x07", "\\033[2J\\033]0;t\\a"},
        {"\b\t\n\v\f\r\x1f\x7f", "\\b\\t\\n\\v\\f\\r\\037\\177"},
        {"\xc2\x80\xc2\x9f", "\\302\\200\\302\\237"},  // C1, both ends of it
        {"\xc2\xa0", "\xc2\xa0"},                      // no-break space is text
        {"back\\slash", "back\\slash"},
        // Bytes that are not UTF-8 are shown escaped, never as themselves, and never
        // as U+FFFD, which two different names would share.
        {"a\xff\xc2", "a\\377\\302"},
        {"\x9b" "1m", "\\233" "1m"},
        {"c-\xfe|c-\xff|\xef\xbf\xbd", "c-\\376|c-\\377|\xef\xbf\xbd"},
        {"\xed\xa0\x80", "\\355\\240\\200"},  // a UTF-16 surrogate is not UTF-8
        // Bidi controls and Unicode line breaks, each byte of the character escaped.
        {"invoice\u202efdp.exe", "invoice\\342\\200\\256fdp.exe"},
        {"\u202a\u202d|\u2066\u2069|\u200e\u200f|\u061c", "\\342\\200\\252\\342\\200\\255|\\342\\201\\246\\342\\201\\251|"
                                                         "\\342\\200\\216\\342\\200\\217|\\330\\234"},
        {"a\u2028b\u2029", "a\\342\\200\\250b\\342\\200\\251"},
        // Neighbours of those ranges are text: zero-width joiner, en dash, Arabic comma, Thai.
        {"\u200d\u2013\u060c\u0e01\u202f\u2065", "\u200d\u2013\u060c\u0e01\u202f\u2065"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown_text(c.bytes), c.shown) << c.shown;
        EXPECT_EQ(shown_text(c.shown), c.shown) << "showing shown text again changes it: " << c.shown;
    }
}

TEST(ShownLines, KeepsTheMessagesLineFeedsAndEscapesTheRest) {
    EXPECT_EQ(shown_lines("2 damaged:\n  'a\x1b[1m': bad\n  'b': bad"), "2 damaged:\n  'a\\033[1m': bad\n  'b': bad");
    EXPECT_EQ(shown_lines(shown_text("x\ny") + "\nadvice"), "x\\ny\nadvice");
    EXPECT_EQ(shown_lines(""), "");
}

}  // namespace
}  // namespace vantrel
