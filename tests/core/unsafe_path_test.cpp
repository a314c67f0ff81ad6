/*
 * Checks single paths against a table of expected answers, then whole lists, where one bad name is
 * enough to make the list unsafe.
 */
#include "core/archive/unsafe_path.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(HasUnsafePath, Components) {
    struct Case {
        const char* path;
        bool unsafe;
    };
    // Two dots count only as a whole component: "..a/b.." passes, "a/.." does not. A lone dot
    // passes between names but not at the start.
    const Case cases[] = {
        {"", false},          {"a/b.txt", false},   {"a/./b", false},   {"a\\b", false},
        {"..a/b..", false},   {"/etc/passwd", true}, {"\\x", true},     {"\\\\server\\share", true},
        {"C:x", true},        {"c:/x", true},        {"./a", true},     {".", true},
        {"a/../b", true},     {"a\\..\\b", true},    {"..", true},      {"a/..", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_unsafe_path(c.path), c.unsafe) << c.path;
    EXPECT_FALSE(has_unsafe_path({"a", "", "b/c"}));
    EXPECT_TRUE(has_unsafe_path({"a", "b/../../c"}));
}

}  // namespace
}  // namespace vantrel
