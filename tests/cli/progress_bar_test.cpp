/*
 * Checks the text of a progress line built from a template, a view of position, length, prefix,
 * message and speed, and a column limit. Expected lines are spelled out in full, so a change in
 * spacing, rounding or cutting fails a case. Two tests render whole lines; the last takes the size
 * and duration texts on their own. No terminal or clock is involved.
 */
#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace vantrel::cli {
namespace {

// The second string holds the characters for the done part, the head and the rest, in that order;
// bar() below spells out the same three. As {bar:32} fixes the width, its counts sum to 32 in an
// uncut line.
const BarStyle extract_style{
    "{prefix} [{bar:32}] {binary_bytes}/{binary_total_bytes}  {binary_bytes_per_sec}  eta {eta}  {msg}", "=> "};
const BarStyle read_style{"{prefix} [{bar:32}] {binary_bytes}/{binary_total_bytes}  {percent}%", "=> "};

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;
constexpr uint64_t GiB = 1024 * MiB;

std::string bar(size_t done, size_t head, size_t rest) {
    return std::string(done, '=') + std::string(head, '>') + std::string(rest, ' ');
}

TEST(ProgressBarRender, TemplatesWithSizesRatesAndTimeLeft) {
    struct Case {
        const BarStyle* style;
        BarView view;
        size_t columns;
        std::string expected;
    };
    // Done cells round down, and a head follows while the bar is begun but not full: 1023 of 1024
    // gives 31.97 cells, so 31 and the head. Time left is the remainder over the speed: 3 GiB less
    // 1.5 MiB at 10 MiB/s is 307.05 s, or 5m07s. Zero columns means no cut; at 20, "Reading ["
    // takes 9 and leaves 11 for the bar.
    const Case cases[] = {
        {&read_style, {0, 1 * KiB, "Reading", "", std::nullopt}, 0, "Reading [" + bar(0, 0, 32) + "] 0 B/1.00 KiB  0%"},
        {&read_style, {512, 1 * KiB, "Reading", "", std::nullopt}, 0, "Reading [" + bar(16, 1, 15) + "] 512 B/1.00 KiB  50%"},
        {&read_style, {1023, 1 * KiB, "Reading", "", std::nullopt}, 0, "Reading [" + bar(31, 1, 0) + "] 1023 B/1.00 KiB  99%"},
        {&read_style, {1 * KiB, 1 * KiB, "Reading", "", std::nullopt}, 0, "Reading [" + bar(32, 0, 0) + "] 1.00 KiB/1.00 KiB  100%"},
        // A position past the length draws a full bar, never more.
        {&read_style, {3 * KiB, 1 * KiB, "Reading", "", std::nullopt}, 0, "Reading [" + bar(32, 0, 0) + "] 3.00 KiB/1.00 KiB  100%"},
        {&extract_style, {3 * MiB / 2, 3 * GiB, "Extracting", "archive: 2.0 GB", 10.0 * MiB}, 0,
         "Extracting [" + bar(0, 1, 31) + "] 1.50 MiB/3.00 GiB  10.00 MiB/s  eta 5m07s  archive: 2.0 GB"},
        {&extract_style, {GiB, 4 * GiB, "Verifying", "", 100.0 * KiB}, 0,
         "Verifying [" + bar(8, 1, 23) + "] 1.00 GiB/4.00 GiB  100.00 KiB/s  eta 8h44m  "},
        // No speed measured yet: no time left either.
        {&extract_style, {100, 200, "Extracting", "", std::nullopt}, 0,
         "Extracting [" + bar(16, 1, 15) + "] 100 B/200 B  0 B/s  eta ?  "},
        // An empty plan: length 0 is complete.
        {&extract_style, {0, 0, "Verifying", "", std::nullopt}, 0, "Verifying [" + bar(32, 0, 0) + "] 0 B/0 B  0 B/s  eta ?  "},
        // Cut to the terminal's width.
        {&read_style, {512, 1 * KiB, "Reading", "", std::nullopt}, 20, "Reading [" + bar(11, 0, 0)},
        {&read_style, {512, 1 * KiB, "Reading", "", std::nullopt}, 1000, "Reading [" + bar(16, 1, 15) + "] 512 B/1.00 KiB  50%"},
    };
    for (const Case& c : cases) EXPECT_EQ(render_bar_line(*c.style, c.view, c.columns), c.expected);
}

TEST(ProgressBarRender, DefaultWidthUnknownKeysAndCharacters) {
    const BarStyle style{"{bar} {unknown} {bar:4}{msg}", "#- "};
    // Before the message stand 20 + 1 + 9 + 1 + 4 = 35 characters, so a limit of 36 keeps just its
    // first character, which is two bytes long.
    const BarView view{1, 2, "", "\xC3\xA9t\xC3\xA9", std::nullopt};
    EXPECT_EQ(render_bar_line(style, view, 0), "##########-         " " {unknown} ##- \xC3\xA9t\xC3\xA9");
    // Cutting counts characters, not bytes, and never splits one.
    EXPECT_EQ(render_bar_line(style, view, 36), "##########-          {unknown} ##- \xC3\xA9");
}

TEST(ProgressBarRender, SizeAndDurationTexts) {
    const std::pair<uint64_t, const char*> sizes[] = {
        {0, "0 B"},           {1023, "1023 B"},           {1024, "1.00 KiB"},
        {1536 * KiB, "1.50 MiB"}, {5 * GiB / 2, "2.50 GiB"}, {uint64_t(1) << 60, "1.00 EiB"},
        {std::numeric_limits<uint64_t>::max(), "16.00 EiB"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(binary_bytes(bytes), text) << bytes;

    // Seconds are rounded before they are split, so 59.6 becomes 60 and reads 1m00s. From an hour
    // on the seconds are dropped, and hours do not turn into days. The text for 1e300 is that of
    // 1e15 seconds, an upper bound.
    const std::pair<std::optional<double>, const char*> durations[] = {
        {0.0, "0s"},     {-3.0, "0s"},      {59.4, "59s"},      {59.6, "1m00s"},  {3599.0, "59m59s"},
        {3600.0, "1h00m"}, {90061.0, "25h01m"}, {std::nullopt, "?"}, {1e300, "277777777777h46m"},
    };
    for (const auto& [seconds, text] : durations) EXPECT_EQ(duration_text(seconds), text);
}

}  // namespace
}  // namespace vantrel::cli
