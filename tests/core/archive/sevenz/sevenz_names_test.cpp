// 7z names in UTF-16: bytes that are not UTF-8 travel as U+EF80..U+EFFF and
// come back as those bytes, while a name that really holds such private-use
// characters, or spells UTF-8 with them, keeps its text.
#include "core/archive/sevenz/sevenz_names.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantrel {
namespace {

TEST(SevenZipNames, BytesThatAreNotUtf8TravelAndComeBack) {
    struct Case {
        std::u16string units;
        std::optional<std::string> name;  // none: refused
        bool written_back;                // writing the name gives the units again
    };
    const Case cases[] = {
        {u"c-\xEFFF.txt", "c-\xFF.txt", true},
        {u"d/caf\xEFFF\xEFFE", "d/caf\xFF\xFE", true},
        {u"caf\u00E9 \U0001F600", "caf\xC3\xA9 \xF0\x9F\x98\x80", true},
        // Two byte units that would spell "ÿ": kept as the characters they are.
        {u"\xEFC3\xEFBF", "\xEE\xBF\x83\xEE\xBE\xBF", true},
        {u"\xEFFF", "\xFF", true},
        {u"\xEE80", "\xEE\xBA\x80", true},  // outside the byte range: a character
        {u"a\xD800", std::nullopt, false},
        {u"\xDC00z", std::nullopt, false},
    };
    for (const Case& c : cases) {
        std::string name;
        const bool read = sevenz_name_bytes(c.units, name);
        EXPECT_EQ(read, c.name.has_value());
        if (!c.name) continue;
        EXPECT_EQ(name, *c.name);
        EXPECT_EQ(sevenz_name_units(name) == c.units, c.written_back);
    }
}

}  // namespace
}  // namespace vantrel
