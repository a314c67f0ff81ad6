/*
 * Checks how central directory records turn into planned parts, and what the plan's reader then
 * offers for them. Archives are made with zip or Python's zipfile in a temporary folder, opened
 * through the plan helper and compared with Python's own listing or with values worked out by
 * hand. The first tests look at modes, times and refused names; the last one goes on from the plan
 * to its reader, asking for stored ranges and streaming parts into a recording sink. Parts and
 * listing are matched by position, so both have to keep the directory's order.
 */
#include "core/archive/zip/zip_format.h"
#include "core/archive/zip/zip_plan_entries.h"

#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace zip_fixtures;

// Ticks are units of 100 ns, so a second has ten million.
const uint64_t second = 10'000'000;
// Ticks from 1601-01-01, where the count starts, to 1970-01-01; Unix seconds times second plus
// this gives the expected ticks.
const uint64_t epoch = 116'444'736'000'000'000ull;

// Skips format detection and calls the ZIP planner directly. The 1234 is an arbitrary tail start,
// which the first test expects to find unchanged in the result.
Result<OpenedArchive> plan(const fs::path& path, std::optional<std::string> password = std::nullopt) {
    auto set = std::make_shared<VolumeSet>(single_file_set(path));
    auto archive = ZipArchive::open(open_volume_reader(*set), ZipOpenMode::Checking);
    if (!archive) return std::move(archive).error();
    return plan_zip_entries("zip", set, std::move(*archive), 1234, password);
}

// Looks at the first entry only, which is enough where a part holds one entry. Gives nullptr when
// no part matches; the pointer is valid as long as the opened archive is.
const Part* part_named(const OpenedArchive& opened, const std::string& path) {
    for (const auto& part : opened.parts)
        if (part.entries.front().path == path) return &part;
    return nullptr;
}

TEST(ZipPlanEntriesTest, InfoZipEntriesBecomeOnePartEach) {
    testing::TempDir dir;
    fs::create_directories(dir / "src/sub");
    testing::write_file(dir / "src/run", "#!/bin/sh\n");
    testing::write_file(dir / "src/sub/data.txt", std::string(5000, 'd'));
    ::chmod((dir / "src/run").c_str(), 04755);
    fs::create_symlink("sub/data.txt", dir / "src/link");
    // With -h the link itself gets the time instead of its target, and with -y zip stores the link
    // rather than the file behind it. The touch comes after the last file is created, since
    // creating one changes its folder's time.
    run_in(dir.path(), "touch -h -d @1600000000 src/run src/link src/sub/data.txt src/sub src && zip -q -y -r a.zip src");

    auto opened = plan(dir / "a.zip");
    ASSERT_TRUE(opened) << opened.error().full_text();
    EXPECT_EQ(opened->format, "zip");
    EXPECT_EQ(opened->tail_start, 1234u);
    auto listing = python_listing(dir / "a.zip");
    ASSERT_EQ(opened->parts.size(), listing.size());
    for (size_t i = 0; i < listing.size(); ++i) {
        EXPECT_EQ(opened->parts[i].index, i);
        EXPECT_EQ(opened->parts[i].start, listing[i].header_offset);
        EXPECT_EQ(opened->parts[i].entries.size(), 1u);
        EXPECT_EQ(opened->parts[i].entries[0].size, listing[i].uncompressed);
        EXPECT_FALSE(opened->parts[i].encrypted);
    }
    struct Expect {
        std::string path;
        EntryKind kind;
        uint32_t mode;
    };
    // The leading digits are the file type: 04 folder, 010 regular file, 012 symlink. src/run was
    // set to 04755 but is expected as 0755, so the set-user-ID bit must not survive planning. The
    // folder's 0755 presumes a umask of 022.
    for (const Expect& e : {Expect{"src", EntryKind::Folder{}, 040755}, Expect{"src/run", EntryKind::File{}, 0100755},
                            Expect{"src/link", EntryKind::Symlink{}, 0120777},
                            Expect{"src/sub/data.txt", EntryKind::File{}, 0100644}}) {
        const Part* part = part_named(*opened, e.path);
        ASSERT_NE(part, nullptr) << e.path;
        const PlanEntry& entry = part->entries[0];
        EXPECT_EQ(entry.kind, e.kind) << e.path;
        EXPECT_EQ(entry.mode, e.mode) << e.path;
        ASSERT_TRUE(entry.mtime) << e.path;
        EXPECT_EQ(entry.mtime->ticks(), 1'600'000'000 * second + epoch) << e.path;  // from the UT block
    }
}

TEST(ZipPlanEntriesTest, DosAttributesAndTimeFieldsDecideModeAndTime) {
    testing::TempDir dir;
    // System 0 is DOS, whose attribute bits are 0x01 read-only, 0x10 folder and 0x20 archive;
    // system 3 is Unix, with the mode in the upper 16 bits. The NTFS block's time is 2020-01-01
    // and the UT block's is Unix second 1600000000, so together with the DOS date of 2020-01-15
    // the three sources can be told apart.
    python_zip(dir.path(),
               "def info(name, system, attr, extra=b'', date=(2020, 1, 15, 12, 0, 0)):\n"
               "  i = zipfile.ZipInfo(name, date); i.create_system = system; i.external_attr = attr; i.extra = extra\n"
               "  return i\n"
               "ntfs = struct.pack('<HHIHHQQQ', 0x000A, 32, 0, 1, 24, 132223104000000000, 0, 0)\n"
               "ut = struct.pack('<HHBI', 0x5455, 5, 1, 1600000000)\n"
               "with zipfile.ZipFile('d.zip', 'w') as z:\n"
               "  z.writestr(info('dir/', 0, 0x10), b'')\n"
               "  z.writestr(info('ro.txt', 0, 0x21), b'r')\n"
               "  z.writestr(info('ntfs.txt', 0, 0x20, ntfs), b'n')\n"
               "  z.writestr(info('ut_first.txt', 0, 0x20, ut + ntfs), b'u')\n"
               "  z.writestr(info('ntfs_first.txt', 0, 0x20, ntfs + ut), b'u')\n"
               "  z.writestr(info('day0.txt', 0, 0, b'', (2020, 1, 15, 1, 0, 0)), b'x')\n"
               "  z.writestr(info('dos.txt', 3, 0o100600 << 16), b'x')\n");
    // Patch day0.txt's DOS date to day 0 in the central record.
    std::string bytes = testing::read_file(dir / "d.zip");
    // The first hit is the record of dir/; five more steps pass ro, ntfs, ut_first and ntfs_first
    // and reach day0. The assertion below confirms it by the name at offset 46.
    size_t record = bytes.find("PK\x01\x02");
    for (int skip = 0; skip < 5; ++skip) record = bytes.find("PK\x01\x02", record + 1);
    ASSERT_EQ(bytes.substr(record + 46, 8), "day0.txt");
    // The low five bits of the date are the day. January 15, 2020 is 0x502F, so the low byte goes
    // from 0x2F to 0x20 and the month bits stay.
    bytes[record + 14] = static_cast<char>(bytes[record + 14] & 0xE0);
    testing::write_file(dir / "d.zip", bytes);

    // DOS times are local times without a zone, so the expected value holds only in a fixed zone.
    setenv("TZ", "UTC", 1);
    tzset();
    auto opened = plan(dir / "d.zip");
    ASSERT_TRUE(opened) << opened.error().full_text();
    auto entry = [&](const std::string& path) { return part_named(*opened, path)->entries[0]; };
    EXPECT_EQ(entry("dir").kind, EntryKind::Folder{});
    // A DOS entry has no Unix mode to copy: folders are expected as 0775 and read-only files as
    // 0444.
    EXPECT_EQ(entry("dir").mode, 040775u);
    EXPECT_EQ(entry("ro.txt").mode, 0100444u);
    const uint64_t ntfs = 132'223'104'000'000'000ull, ut = 1'600'000'000 * second + epoch;
    const uint64_t dos = 1'579'089'600 * second + epoch;  // 2020-01-15 12:00 UTC
    EXPECT_EQ(entry("ntfs.txt").mtime->ticks(), ntfs);
    // With both blocks present, the one that comes first in the extra field decides.
    EXPECT_EQ(entry("ut_first.txt").mtime->ticks(), ut);
    EXPECT_EQ(entry("ntfs_first.txt").mtime->ticks(), ntfs);
    EXPECT_EQ(entry("ro.txt").mtime->ticks(), dos);
    EXPECT_FALSE(entry("day0.txt").mtime);
    EXPECT_EQ(entry("dos.txt").mode, 0100600u);
    unsetenv("TZ");
    tzset();
}

TEST(ZipPlanEntriesTest, UnsafeNamesRefuseTheArchive) {
    testing::TempDir dir;
    python_zip(dir.path(),
               "with zipfile.ZipFile('u.zip', 'w') as z:\n"
               "  z.writestr('fine.txt', b'')\n"
               "  z.writestr(zipfile.ZipInfo('../../etc/x'), b'')\n");
    // One bad name refuses the whole archive, although fine.txt comes before it.
    auto opened = plan(dir / "u.zip");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().full_text(), "'../../etc/x' would be written outside the destination folder; extraction refused");

    // Among thousands of entries planned side by side, the first refused in
    // the directory's order is the one named.
    python_zip(dir.path(),
               "with zipfile.ZipFile('m.zip', 'w') as z:\n"
               "  for i in range(6000):\n"
               "    bad = {1500: '../first', 1501: '/second', 4000: '../third'}.get(i)\n"
               "    z.writestr(zipfile.ZipInfo(bad or 'f/%d' % i), b'')\n");
    opened = plan(dir / "m.zip");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().full_text(), "'../first' would be written outside the destination folder; extraction refused");
}

// Records the entries a part hands over.
struct RecordingSink final : EntrySink {
    std::vector<PlanEntry> seen;
    // The content is left unread and success returned, so a test sees just which entries were
    // announced.
    Status take_entry(const PlanEntry& entry, ByteReader&) override {
        seen.push_back(entry);
        return {};
    }
};

TEST(ZipFormatTest, StoredRangesAndPasswordsFollowTheEntries) {
    testing::TempDir dir;
    fs::create_directories(dir / "src/empty");
    testing::write_file(dir / "src/stored.bin", std::string(3000, 's'));
    testing::write_file(dir / "src/deflated.txt", std::string(3000, 'd'));
    testing::write_file(dir / "src/bzip2.txt", std::string(3000, 'b'));
    // The last call writes its result to b.zip and leaves a.zip as it was, so b.zip has one
    // encrypted entry beside plain ones.
    run_in(dir.path(),
           "zip -q -0 a.zip src/stored.bin && zip -q -9 a.zip src/deflated.txt && zip -q -Z bzip2 a.zip src/bzip2.txt "
           "&& zip -q a.zip src/empty && zip -q -P secret a.zip src/stored.bin -O b.zip");
    auto opened = plan(dir / "a.zip");
    ASSERT_TRUE(opened) << opened.error().full_text();
    auto listing = python_listing(dir / "a.zip");
    for (size_t i = 0; i < opened->parts.size(); ++i) {
        const Part& part = opened->parts[i];
        if (part.entries[0].kind.is_folder()) continue;  // the engine asks for file entries only
        auto range = opened->reader->stored_range(part);
        ASSERT_TRUE(range) << range.error().full_text();
        const std::string path = part.entries[0].path.string();
        // Two layers are checked: the outer result says the question could be answered, the inner
        // optional is empty when the data cannot be used as stored or deflated bytes.
        if (path == "src/bzip2.txt") {
            EXPECT_FALSE(*range);
            continue;
        }
        ASSERT_TRUE(*range) << path;
        EXPECT_EQ((*range)->deflated, path != "src/stored.bin") << path;
        EXPECT_EQ((*range)->crc32, listing[i].crc);
        EXPECT_EQ((*range)->size, listing[i].compressed);
        // Data follows 30 fixed bytes, the name and the local extra field. That field's length is
        // read from the file, as it may differ from the central one; taking the low byte presumes
        // fewer than 256 bytes. For src/stored.bin, 14 characters, and 28 extra bytes the data
        // would start 72 bytes after the header.
        EXPECT_EQ((*range)->start, listing[i].header_offset + 30 + listing[i].name.size() +
                                       (testing::read_file(dir / "a.zip")[listing[i].header_offset + 28] & 0xFF));
    }

    auto streams = opened->reader->entry_streams(1);
    ASSERT_TRUE(streams);
    RecordingSink sink;
    const Part* folder = part_named(*opened, "src/empty");
    ASSERT_NE(folder, nullptr);
    // A folder has no data, yet it must still reach the sink.
    EXPECT_TRUE((*streams)->stream_part(*folder, sink));
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_EQ(sink.seen[0].kind, EntryKind::Folder{});

    // Planning works without the password, because ZipCrypto hides the data and not the names. The
    // password is missed only when the part is streamed.
    auto locked = plan(dir / "b.zip");
    ASSERT_TRUE(locked) << locked.error().full_text();
    bool any_encrypted = false;
    for (const Part& part : locked->parts) {
        if (!part.encrypted) continue;
        any_encrypted = true;
        auto range = locked->reader->stored_range(part);
        ASSERT_TRUE(range);
        EXPECT_FALSE(*range);
        auto locked_streams = locked->reader->entry_streams(1);
        auto status = (*locked_streams)->stream_part(part, sink);
        ASSERT_FALSE(status);
        EXPECT_TRUE(status.error().is(ErrorKind::PasswordNeeded));
    }
    // Without this the loop would also pass if it had skipped every part.
    EXPECT_TRUE(any_encrypted);
}

}  // namespace
}  // namespace vantrel
