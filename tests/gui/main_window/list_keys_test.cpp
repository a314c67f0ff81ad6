// The listings' shared keys: where Home, End and the page keys put the
// current row, and which row the letters typed so far find.
#include "gui/main_window/list_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::gui::main_window {
namespace {

// Every result is held between 0 and count - 1. Page Down from row 17 by 5 would reach 22 and
// stops at 19, and Page Up from the stale row 30 gives 25, which is also brought back to 19. With
// no current row (-1) the same sum gives -1 + 5 = 4. A page of 0 counts as one row, so 3 becomes
// 4. An empty list has no row to give and answers -1.
TEST(ListKeys, JumpsStayInsideTheList) {
    struct Case {
        const char* what;
        ListJump jump;
        int current;
        int count;
        int page;
        int expected;
    } cases[] = {
        {"Home", ListJump::first, 7, 20, 5, 0},
        {"End", ListJump::last, 7, 20, 5, 19},
        {"Page Down", ListJump::page_down, 7, 20, 5, 12},
        {"Page Down near the end", ListJump::page_down, 17, 20, 5, 19},
        {"Page Up", ListJump::page_up, 7, 20, 5, 2},
        {"Page Up near the top", ListJump::page_up, 3, 20, 5, 0},
        {"Page Down with no current row: the last row of the first page", ListJump::page_down, -1, 20, 5, 4},
        {"Page Up with no current row", ListJump::page_up, -1, 20, 5, 0},
        {"a view too small for one row still moves", ListJump::page_down, 3, 20, 0, 4},
        {"a current row past the end comes back", ListJump::page_up, 30, 20, 5, 19},
        {"empty list", ListJump::last, -1, 0, 5, -1},
        {"empty list, Home", ListJump::first, -1, 0, 5, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(row_after_jump(c.jump, c.current, c.count, c.page), c.expected) << c.what;
}

// Each step types `typed` at `at` ms with the current row as the step before left it.
struct Step {
    const char* typed;
    // Handed to find() as a plain number, so the test sets the time between two letters itself and
    // needs no real waiting.
    int64_t at;
    // -1 stands for nothing found.
    int expected;
};

TEST(ListKeys, TypeAheadFindsByThePrefixTypedInTime) {
    // The cases depend on this order: "b" fits rows 1, 2 and 4, "br" only 2 and 4, and "brava"
    // only 4. That is why a repeated "b" goes 1, 2, 4 and back to 1.
    const std::vector<std::string> names{"Alpha", "beta", "Bravo.txt", "charlie", "bravado", "\u00c9t\u00e9", "\u0e01\u0e02"};
    struct Case {
        const char* what;
        int start;
        std::vector<Step> steps;
    } cases[] = {
        {"a first letter, ignoring case", -1, {{"b", 1000, 1}}},
        {"letters in time make one prefix", -1, {{"b", 1000, 1}, {"r", 1100, 2}, {"a", 1200, 2}}},
        {"a longer prefix moves on from a row that no longer fits", -1,
         {{"b", 1000, 1}, {"r", 1100, 2}, {"a", 1200, 2}, {"v", 1300, 2}, {"a", 1400, 4}}},
        {"one letter again walks the rows it starts, wrapping", -1, {{"b", 1000, 1}, {"b", 1100, 2}, {"b", 1200, 4}, {"b", 1300, 1}}},
        {"after the interval a letter starts a new prefix", -1, {{"b", 1000, 1}, {"r", 1100, 2}, {"c", 2000, 3}}},
        {"a late second letter alone finds nothing", -1, {{"b", 1000, 1}, {"r", 2000, -1}}},
        {"no name fits", 3, {{"z", 1000, -1}}},
        {"accents and Thai match as typed, case folded", -1, {{"\u00e9", 1000, 5}, {"\u0e01", 2000, 6}}},
        {"a new letter starts after the current row", 1, {{"b", 1000, 2}}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so no prefix is carried over. With an interval of 400,
        // letters 100 ms apart join, while one typed at 2000 after one at 1100 starts again.
        TypeAhead type_ahead(400);
        int current = c.start;
        for (const Step& step : c.steps) {
            const int found = type_ahead.find(step.typed, step.at, current, names);
            EXPECT_EQ(found, step.expected) << c.what << ", typed " << step.typed;
            // A miss leaves the current row where it was, so the next step searches from there.
            if (found >= 0) current = found;
        }
    }
}

TEST(ListKeys, TypeAheadLeavesOtherKeys) {
    TypeAhead type_ahead(400);
    const std::vector<std::string> names{"a b", "a c"};
    EXPECT_FALSE(type_ahead.takes("", 0));
    EXPECT_FALSE(type_ahead.takes("\t", 0));
    EXPECT_FALSE(type_ahead.takes("\x7f", 0));
    // Space starts no prefix: it has its own meaning in the listings.
    EXPECT_FALSE(type_ahead.takes(" ", 0));
    EXPECT_EQ(type_ahead.find(" ", 0, -1, names), -1);
    EXPECT_EQ(type_ahead.find("a", 1000, -1, names), 0);
    EXPECT_TRUE(type_ahead.takes(" ", 1100));
    // The prefix is now "a ", which row 0 still fits, so the row does not move.
    EXPECT_EQ(type_ahead.find(" ", 1100, 0, names), 0);
    // "a c" no longer fits "a b", so the search moves on to row 1.
    EXPECT_EQ(type_ahead.find("c", 1200, 0, names), 1);
    // 500 ms after the last letter the prefix has run out, and Space is left to the listing again.
    EXPECT_FALSE(type_ahead.takes(" ", 1700));
    EXPECT_EQ(TypeAhead(400).find("a", 0, -1, {}), -1);
}

}  // namespace
}  // namespace vantrel::gui::main_window
