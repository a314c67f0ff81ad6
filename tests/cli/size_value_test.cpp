/*
 * Checks how a size typed by the user becomes a number of bytes, or an error whose whole text is
 * compared. One table holds accepted texts, the other refused ones, and both go through
 * parse_size.
 */
#include "cli/size_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vantrel::cli {
namespace {

struct SizeCase {
    std::string text;
    std::uint64_t bytes;
};

TEST(ParseSize, ReadsNumbersWithThousandBasedUnits) {
    // Units ignore case, and no unit means bytes. Fractions of a byte are dropped, so 0.0001KB, a
    // tenth of a byte, gives 0. Too large a value is held at the maximum instead of wrapping:
    // 18446744073709551616 is 2^64, one more than fits.
    const SizeCase cases[] = {
        {"2GB", 2'000'000'000},
        {"500MB", 500'000'000},
        {"10gb", 10'000'000'000},
        {"10 GB", 10'000'000'000},
        {"1.5K", 1'500},
        {"0", 0},
        {"123", 123},
        {"7b", 7},
        {"3t", 3'000'000'000'000},
        {"2TB", 2'000'000'000'000},
        {"  2GB \t", 2'000'000'000},
        {"\u00a02GB\u3000", 2'000'000'000},  // Unicode white space is trimmed too
        {".5KB", 500},
        {"5.", 5},
        {"1.005KB", 1'004},  // the double product lies just below 1005; the fraction is dropped
        {"0.0001KB", 0},
        {"99999999999TB", UINT64_MAX},
        {"18446744073709551616", UINT64_MAX},
    };
    for (const SizeCase& c : cases) {
        Result<std::uint64_t> size = parse_size(c.text);
        // Stops before the value of a failed result is read; error() is called only in that case.
        ASSERT_TRUE(size) << c.text << ": " << size.error().full_text();
        EXPECT_EQ(*size, c.bytes) << c.text;
    }
}

TEST(ParseSize, RefusesWithTheMessageQuotingTheTrimmedValue) {
    struct Refusal {
        std::string text;
        std::string message;
    };
    // A bad number and a bad unit have different messages. In 1e9 the number ends at 1 and e9 is
    // taken as the unit; 1,000 likewise leaves ",000". Outer spaces are trimmed from the quoted
    // value, inner ones stay.
    const Refusal cases[] = {
        {"-5GB", "'-5GB' is not a valid size, such as 500MB or 2GB"},
        {"GB", "'GB' is not a valid size, such as 500MB or 2GB"},
        {" 1.2.3GB ", "'1.2.3GB' is not a valid size, such as 500MB or 2GB"},
        {".", "'.' is not a valid size, such as 500MB or 2GB"},
        {"", "'' is not a valid size, such as 500MB or 2GB"},
        {"+5", "'+5' is not a valid size, such as 500MB or 2GB"},
        {"5KiB", "unknown unit in '5KiB'. Use B, KB, MB, GB or TB"},
        {"1e9", "unknown unit in '1e9'. Use B, KB, MB, GB or TB"},
        {" 5 K B ", "unknown unit in '5 K B'. Use B, KB, MB, GB or TB"},
        {"1,000", "unknown unit in '1,000'. Use B, KB, MB, GB or TB"},
    };
    for (const Refusal& c : cases) {
        Result<std::uint64_t> size = parse_size(c.text);
        ASSERT_FALSE(size) << c.text;
        EXPECT_EQ(size.error().full_text(), c.message);
    }
}

}  // namespace
}  // namespace vantrel::cli
