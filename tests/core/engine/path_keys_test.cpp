/*
 * Checks path_key against a table of spellings, first with keys written out by hand, then with
 * keys joined from the components std::filesystem yields.
 */
#include "core/engine/path_keys.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantrel {
namespace {

TEST(PathKey, JoinsTheComponentsOfEverySpelling) {
    struct Case {
        const char* path;
        // The sv literals carry their length, so bytes after an embedded NUL count; read as a C
        // string, "a\0b" would end at "a".
        std::string_view key;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"", ""sv},
        {"a", "a"sv},
        {"a/b/c.txt", "a\0b\0c.txt"sv},
        {"a//b", "a\0b"sv},
        {"a/b/", "a\0b"sv},
        {"a/./b", "a\0.\0b"sv},
        {"a/../b", "a\0..\0b"sv},
        {"/a/b", "/\0a\0b"sv},
        {"//a", "/\0a"sv},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_key(c.path), c.key) << c.path;
        // The key is the path's own component list, whatever way it is found.
        std::string joined;
        for (const auto& component : std::filesystem::path(c.path)) {
            // A trailing slash yields an empty last component, which would otherwise leave "a/b/"
            // ending in a NUL.
            if (component.empty()) continue;
            if (!joined.empty()) joined.push_back('\0');
            joined += component.native();
        }
        EXPECT_EQ(path_key(c.path), joined) << c.path;
    }
}

}  // namespace
}  // namespace vantrel
