/*
 * Fixes, by tables of names, how a stored entry name becomes a relative path and when it is
 * refused, and which length of a single name is too much. The names are handled as bytes
 * throughout, so text that is not valid UTF-8 has to pass unchanged.
 */
#include "core/archive/entry_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

using namespace std::string_literals;

TEST(SanitizeEntryPath, KeepsPlainNamesAndRefusesEscapes) {
    struct Case {
        // A std::string because one name contains a NUL; as a C string it would end there and read
        // as the harmless name a.
        std::string name;
        const char* expected;  // nullptr: refused
    };
    // Both slashes separate, and empty and single-dot parts drop out, so ./a//b/ gives a/b. A part
    // that starts with one letter and a colon is refused at any depth, while 1: and bc:d are kept.
    // Names with nothing left after this, such as ./, are refused too.
    const Case cases[] = {
        {"a/b\\c", "a/b/c"},
        {"./a//b/", "a/b"},
        {"/etc/passwd", "etc/passwd"},
        {"\\\\server\\share\\x", "server/share/x"},
        {"...", "..."},
        {"a..b", "a..b"},
        {"1:", "1:"},
        {"a/bc:d", "a/bc:d"},
        {"con", "con"},
        {"caf\xc3\xa9/x", "caf\xc3\xa9/x"},
        {"bad\xff\xfe/x", "bad\xff\xfe/x"},  // invalid UTF-8 stays as bytes
        {"a/../b", nullptr},
        {"..", nullptr},
        {"../a", nullptr},
        {"a\\..\\..\\b", nullptr},
        {"C:/x", nullptr},
        {"C:x", nullptr},
        {"a/C:x", nullptr},
        {"a/x:", nullptr},
        {"c:", nullptr},
        {"", nullptr},
        {"/", nullptr},
        {"\\", nullptr},
        {"./", nullptr},
        {"a\0b"s, nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::filesystem::path> path = sanitize_entry_path(c.name);
        if (c.expected == nullptr) {
            EXPECT_FALSE(path.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(path.has_value()) << c.name;
        EXPECT_EQ(path->native(), c.expected) << c.name;
        EXPECT_TRUE(path->is_relative()) << c.name;
    }
}

TEST(SanitizeEntryPath, OutsideDestinationErrorNamesTheStoredName) {
    EXPECT_EQ(outside_destination_error("../x").full_text(),
              "'../x' would be written outside the destination folder; extraction refused");
}

TEST(CheckWindowsName, LimitsOnlyTheLengthInBytes) {
    const std::string too_long_reason = "the name is longer than 242 bytes";
    struct Case {
        std::string component;
        bool refused;
    };
    // The 61 characters are just 122 UTF-16 units, yet refused, which shows that neither
    // characters nor units are counted. Bytes of 0xFF count one each although they form no
    // character.
    const Case cases[] = {
        {std::string(242, 'a'), false},
        {std::string(243, 'a'), true},
        // 121 two-byte characters are 242 bytes; one more byte is too long.
        {[] { std::string s; for (int i = 0; i < 121; ++i) s += "\xc3\xa9"; return s; }(), false},
        {[] { std::string s; for (int i = 0; i < 121; ++i) s += "\xc3\xa9"; return s + "x"; }(), true},
        // 61 characters beyond U+FFFF are 244 bytes.
        {[] { std::string s; for (int i = 0; i < 61; ++i) s += "\xf0\x9f\x98\x80"; return s; }(), true},
        {std::string(243, '\xff'), true},
        // Windows-only rules do not apply on Linux.
        {"con", false},
        {"CONOUT$", false},
        {"trailing.", false},
        {"trailing ", false},
        {"na|me", false},
        {"a?b*c<d>e\"f:g", false},
        {"tab\there", false},
    };
    for (const Case& c : cases) {
        std::optional<std::string_view> reason = check_windows_name(c.component);
        EXPECT_EQ(reason.has_value(), c.refused) << c.component;
        if (reason) {
            EXPECT_EQ(*reason, too_long_reason);
        }
    }
}

}  // namespace
}  // namespace vantrel
