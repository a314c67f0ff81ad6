#include "gui/main_window/archive_opening_rules.h"

#include <gtest/gtest.h>

namespace vantrel::gui::main_window {
namespace {

using std::chrono::milliseconds;

TEST(ArchiveOpeningRules, ReadingPercent) {
    struct Case {
        uint64_t done, total;
        int elapsed_ms;
        std::optional<int> percent;
    } cases[] = {
        {42, 100, 500, 42},   {42, 100, 499, std::nullopt}, {995, 1000, 900, 100},
        {994, 1000, 900, 99}, {5, 0, 900, std::nullopt},     {100, 100, 900, std::nullopt},
        {150, 100, 900, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reading_percent(c.done, c.total, milliseconds(c.elapsed_ms)), c.percent) << c.done << "/" << c.total;
}

TEST(ArchiveOpeningRules, PasswordCarriesOnlyToTheSameArchive) {
    struct Case {
        const char* opening;
        std::optional<std::filesystem::path> open_now;
        std::optional<std::string> archive_password, job_password, carried;
    } cases[] = {
        {"/a/x.zip", "/a/x.zip", "p", "j", "p"},
        {"/a/./x.zip", "/a//x.zip", "p", std::nullopt, "p"},  // the same path, component by component
        {"/a/x.zip", "/a/x.zip", std::nullopt, "j", "j"},
        {"/a/y.zip", "/a/x.zip", "p", "j", std::nullopt},
        {"/a/X.zip", "/a/x.zip", "p", "j", std::nullopt},
        {"/a/x.zip", std::nullopt, "p", "j", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(carried_password(c.opening, c.open_now, c.archive_password, c.job_password), c.carried)
            << c.opening;
}

TEST(ArchiveOpeningRules, PatternsInPairs) {
    const auto patterns = archive_file_patterns();
    ASSERT_GE(patterns.size(), 4u);
    EXPECT_EQ(patterns[0], "*.zip");
    EXPECT_EQ(patterns[1], "*.ZIP");
    EXPECT_EQ(patterns[2], "*.7z");
    EXPECT_EQ(patterns[3], "*.7Z");
    EXPECT_EQ(patterns.back(), "*.001");
    EXPECT_EQ(patterns[patterns.size() - 3], "*.EXE");
}

}  // namespace
}  // namespace vantrel::gui::main_window
