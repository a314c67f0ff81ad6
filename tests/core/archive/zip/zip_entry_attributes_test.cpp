/*
 * Checks how the metadata of ZIP entries becomes Unix modes, Windows file times and relative
 * paths. DOS times carry no zone, so those cases switch the process's TZ through a scoped helper
 * and must do so before any conversion. The path cases run names from an archive made by Python
 * through the check that stands between an entry name and the disk.
 */
#include "core/archive/zip/zip_entry_attributes.h"

#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

using namespace zip_fixtures;

TEST(ZipEntryAttributesTest, UnixModeFollowsTheHostSystem) {
    struct Case {
        uint8_t host;
        uint32_t attributes;
        std::optional<uint32_t> mode;
    };
    // Host 0 is MS-DOS, where bit 0x10 marks a directory and 0x01 read-only, so 0x21 gives a file
    // without write permission. Host 3 is Unix, with the mode in the upper 16 bits; the setuid bit
    // of 04755 is dropped, the symlink type is kept. With nothing in the upper bits, host 3 gives
    // mode 0 but host 11 gives no mode.
    for (const Case& c : {Case{0, 0, std::nullopt}, Case{0, 0x10, 040775}, Case{0, 0x20, 0100664},
                          Case{0, 0x21, 0100444}, Case{0, 0x11, 040555}, Case{3, 0104755u << 16, 0100755},
                          Case{3, 0120777u << 16, 0120777}, Case{3, 0x20, 0}, Case{11, 0100640u << 16, 0100640},
                          Case{11, 0x20, std::nullopt}}) {
        EXPECT_EQ(zip_unix_mode(c.host, c.attributes), c.mode) << int(c.host) << " " << std::oct << c.attributes;
    }
}

TEST(ZipEntryAttributesTest, FirstUsableExtraTimeWins) {
    using Kind = ZipTimeField::Kind;
    const uint64_t unix_2020 = 1'577'836'800;
    // The same moment as unix_2020, in 100-nanosecond units since 1601. The cases add 1 to it so
    // the result shows which field was used.
    const uint64_t ntfs = 132'223'104'000'000'000ull;  // 2020-01-01 UTC
    struct Case {
        std::vector<ZipTimeField> fields;
        std::optional<uint64_t> filetime;
    };
    // Order in the list decides, not the kind of field. A field without a value, a zero, and a
    // value with the top bit set are passed over until a usable one comes.
    for (const Case& c : {
             Case{{}, std::nullopt},
             Case{{{Kind::ExtendedTimestamp, unix_2020}}, unix_2020 * 10'000'000 + filetime_unix_epoch},
             Case{{{Kind::Ntfs, ntfs + 1}, {Kind::ExtendedTimestamp, unix_2020}}, ntfs + 1},
             Case{{{Kind::ExtendedTimestamp, std::nullopt}, {Kind::Ntfs, 0}, {Kind::Ntfs, 1ull << 63},
                   {Kind::Ntfs, ntfs}},
                  ntfs},
         }) {
        EXPECT_EQ(zip_extra_filetime(c.fields), c.filetime);
    }
}

// Runs with TZ set, restoring the process's zone afterwards.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        // The value is copied because setenv may invalidate the pointer getenv returned. An empty
        // optional records that TZ was not set, so the destructor can unset it again.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

// Packs without range checks, so the tests can form impossible dates: month 13 still fits its four
// bits. 2020-01-15 becomes (40 << 9) | (1 << 5) | 15 = 20527.
uint16_t dos_date(int year, int month, int day) { return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day); }
uint16_t dos_time(int hour, int minute, int second) {
    // Seconds are stored in steps of two, so an odd second is rounded down. 62 becomes 31, which
    // still fits five bits.
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(ZipEntryAttributesTest, DosTimesAreReadInTheLocalZoneOfTheirDate) {
    TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const uint64_t second = 10'000'000;
    auto utc = [&](int64_t unix_seconds) { return static_cast<uint64_t>(unix_seconds) * second + filetime_unix_epoch; };
    // 2020-01-15 12:00 CET is 11:00 UTC; 2020-07-15 12:00 CEST is 10:00 UTC.
    EXPECT_EQ(dos_time_to_filetime(dos_date(2020, 1, 15), dos_time(12, 0, 0)), utc(1'579'086'000));
    EXPECT_EQ(dos_time_to_filetime(dos_date(2020, 7, 15), dos_time(12, 0, 0)), utc(1'594'807'200));
    // One field is out of range in each pair, and none may roll over into a neighbouring day or
    // hour as mktime would do.
    for (auto [date, time] : {std::pair{dos_date(2020, 1, 0), dos_time(1, 0, 0)},
                              std::pair{dos_date(2020, 13, 1), dos_time(1, 0, 0)},
                              std::pair{dos_date(2020, 2, 30), dos_time(1, 0, 0)},
                              std::pair{dos_date(2020, 2, 1), dos_time(24, 0, 0)},
                              std::pair{dos_date(2020, 2, 1), dos_time(1, 60, 0)},
                              std::pair{dos_date(2020, 2, 1), dos_time(1, 0, 62)}})
        EXPECT_EQ(dos_time_to_filetime(date, time), std::nullopt) << date << " " << time;
    EXPECT_TRUE(dos_time_to_filetime(dos_date(2020, 2, 29), dos_time(23, 59, 58)));
}

// The local DOS date and time of a FILETIME.
std::pair<uint16_t, uint16_t> local_dos_time(uint64_t filetime) {
    // Drops the fraction and moves the origin from 1601 to 1970, which are 11,644,473,600 seconds
    // apart.
    const auto moment = static_cast<std::time_t>(filetime / 10'000'000 - 11'644'473'600);
    std::tm local{};
    localtime_r(&moment, &local);
    return {dos_date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
            dos_time(local.tm_hour, local.tm_min, local.tm_sec)};
}

// The converter asks the zone once per date; on every date, a change of
// offset at a full hour, at a minute past midnight or by half an hour among
// them, it must give what the zone gives for each time.
TEST(ZipEntryAttributesTest, ConvertedTimesMatchTheZoneAroundItsChanges) {
    // Besides an ordinary January day, these are the 2020 Sundays on which the zones below change:
    // 29 March and 25 October for CET, for example.
    const std::vector<std::pair<int, int>> dates = {{1, 15}, {3, 8}, {3, 29}, {4, 5}, {10, 4}, {10, 25}, {11, 1}};
    for (const char* tz : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "NST3:30NDT,M3.2.0/0:01,M11.1.0/0:01",
                           "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"}) {
        TimeZone zone(tz);
        // Made anew for each zone, after TZ is set, because what it learned about a date holds for
        // one zone only. The dates form the innermost loop, so the converter meets a different
        // date on each call.
        DosTimeConverter converter;
        for (int minute = 0; minute < 24 * 60; ++minute)
            for (int second : {0, 58})
                for (auto [month, day] : dates) {
                    const uint16_t date = dos_date(2020, month, day);
                    const uint16_t time = dos_time(minute / 60, minute % 60, second);
                    const auto expected = dos_time_to_filetime(date, time);
                    const auto got = converter.filetime(date, time);
                    // A time the clocks pass twice may be read as either moment.
                    if (got != expected) {
                        ASSERT_TRUE(got && expected) << tz << " " << month << "-" << day << " " << minute;
                        // Both answers must show the same local clock time. In CET, 02:30 on 25
                        // October is 00:30 or 01:30 UTC. A time skipped in spring cannot map back
                        // to itself, so there the two must be equal.
                        ASSERT_EQ(local_dos_time(*got), std::pair(date, time)) << tz << " " << month << "-" << day;
                        ASSERT_EQ(local_dos_time(*expected), std::pair(date, time)) << tz << " " << month << "-" << day;
                    }
                }
        EXPECT_EQ(converter.filetime(dos_date(2020, 2, 30), dos_time(1, 0, 0)), std::nullopt);
        EXPECT_EQ(converter.filetime(dos_date(2020, 2, 1), dos_time(24, 0, 0)), std::nullopt);
    }
}

TEST(ZipEntryAttributesTest, EntryPathsAreSafeOrRefusedWithTheirName) {
    testing::TempDir dir;
    python_zip(dir.path(),
               "names = ['a', 'dir/', 'x/../y.txt', '../evil', 'C:boot.ini', 'n' * 243, '.', './', '/abs']\n"
               "with zipfile.ZipFile('p.zip', 'w') as z:\n"
               "  for n in names: z.writestr(zipfile.ZipInfo(n), b'')\n");
    VolumeSet set = single_file_set(dir / "p.zip");
    auto archive = ZipArchive::open(open_volume_reader(set), ZipOpenMode::Checking);
    ASSERT_TRUE(archive) << archive.error().full_text();
    std::vector<std::string> got;
    for (size_t i = 0; i < archive->size(); ++i) {
        // Refusal is per entry: the archive opens with bad names in it, and the good ones still
        // give paths.
        auto path = zip_entry_path(*archive, i);
        got.push_back(path ? "ok " + path->string() : path.error().full_text());
    }
    // One byte over the limit of 242.
    std::string long_name(243, 'n');
    // In the order the names were written. A '..' that stays inside is resolved, so 'x/../y.txt'
    // gives y.txt; './' gives an empty path, while a bare '.' is refused.
    std::vector<std::string> expected = {
        "ok a",
        "ok dir",
        "ok y.txt",
        "'../evil' would be written outside the destination folder; extraction refused",
        "'C:boot.ini' would be written outside the destination folder; extraction refused",
        "'" + long_name + "' cannot be created at this location: the name is longer than 242 bytes. The archive "
                          "was not modified",
        "'.' would be written outside the destination folder; extraction refused",
        "ok ",
        "'/abs' would be written outside the destination folder; extraction refused",
    };
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace vantrel
