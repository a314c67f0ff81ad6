/*
 * Checks how ZIP indexes are opened, decoded and compared with the data they describe, using
 * archives made by zip, 7z and Python. Most tests build an archive in a temporary directory,
 * overwrite chosen fields at their offsets in the ZIP records, write the bytes back and open the
 * file again. ZipArchive::open parses the index in a checking or a lenient mode;
 * read_zip_central_directory then compares the entries with their local headers and returns where
 * the data ends. Further tests cover name decoding, safe output paths, and the local headers of
 * split archives. Edits take effect only once the bytes are written to disk.
 */
#include "core/archive/zip/central_directory.h"
#include "core/archive/zip/cp437.h"
#include "core/archive/zip/split_zip_index.h"
#include "core/archive/zip/zip_archive.h"
#include "core/archive/zip/zip_bytes.h"
#include "core/journal/file_bytes.h"

#include "zip_byte_edits.h"
#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace zip_fixtures;

// The reader made here goes to the archive, so tests that continue with read_zip_central_directory
// open a second one over the same set.
Result<ZipArchive> open_zip(const VolumeSet& set, ZipOpenMode mode) {
    return ZipArchive::open(open_volume_reader(set), mode);
}

// Positions of every record with this signature in a file's bytes.
std::vector<size_t> find_all(const std::string& bytes, std::string_view signature) {
    // Matches come in ascending order, so front() and back() are the first and last in the file.
    // This is a plain byte search that would also hit the same bytes inside file data, which is
    // why some callers check the count before they use a position.
    std::vector<size_t> found;
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1))
        found.push_back(at);
    return found;
}

// Python's zipfile acts as an independent reading of the same file. An ASSERT in here leaves only
// this helper, not the calling test; it keeps the loop from indexing past the shorter of the two
// lists.
void expect_matches_python(const ZipArchive& archive, const fs::path& path) {
    auto listing = python_listing(path);
    ASSERT_EQ(archive.size(), listing.size()) << path;
    for (size_t i = 0; i < listing.size(); ++i) {
        const ZipEntry& e = archive.entry(i);
        EXPECT_EQ(e.name, listing[i].name) << path;
        EXPECT_EQ(e.header_start, listing[i].header_offset) << e.name;
        EXPECT_EQ(e.compressed_size, listing[i].compressed) << e.name;
        EXPECT_EQ(e.uncompressed_size, listing[i].uncompressed) << e.name;
        EXPECT_EQ(e.crc32, listing[i].crc) << e.name;
        EXPECT_EQ(e.method, listing[i].method) << e.name;
    }
}

class ZipReaderTest : public ::testing::Test {
protected:
    // The four files land under src/, which together with the directory itself gives the five
    // entries counted further down.
    void SetUp() override { write_sources(dir.path(), 4, 5'000); }
    testing::TempDir dir;
};

TEST_F(ZipReaderTest, TablesOfArchivesFromEveryToolMatchPython) {
    // The empty directory is added by a second run, so the index also holds an entry without data
    // that was appended to an existing archive.
    run_in(dir.path(), "zip -q -r info.zip src && mkdir -p src/empty && zip -q -r info.zip src/empty");
    // -fz forces ZIP64 records although nothing here is large enough to need them, which exercises
    // that path with small files.
    run_in(dir.path(), "zip -q -fz -r zip64.zip src");
    run_in(dir.path(), "7z a -tzip -mx=1 sevenzip.zip src");
    python_zip(dir.path(),
               "with zipfile.ZipFile('py.zip', 'w') as z:\n"
               "  z.writestr('stored.txt', b'abc' * 100, compress_type=zipfile.ZIP_STORED)\n"
               "  z.writestr('deflated.txt', b'abc' * 100, compress_type=zipfile.ZIP_DEFLATED)\n"
               "  z.writestr('caf\\u00e9/\\u00fcber.txt', b'x')\n"
               "  with z.open('forced64.bin', 'w', force_zip64=True) as f: f.write(b'y' * 1000)\n");
    for (const char* name : {"info.zip", "zip64.zip", "sevenzip.zip", "py.zip"}) {
        VolumeSet set = single_file_set(dir / name);
        auto archive = open_zip(set, ZipOpenMode::Checking);
        ASSERT_TRUE(archive) << name << ": " << archive.error().full_text();
        expect_matches_python(*archive, dir / name);

        // Python's archives have no gaps and no descriptors: data ends at the directory.
        auto data_end = read_zip_central_directory(*archive, open_volume_reader(set));
        ASSERT_TRUE(data_end) << name << ": " << data_end.error().full_text();
        // Data may stop short of the directory, for example where a descriptor follows the last
        // entry, but may not reach into it.
        EXPECT_LE(*data_end, archive->central_directory_start());
        // The name is a plain pointer, so it is wrapped in a string_view to compare the characters
        // and not the addresses.
        if (std::string_view(name) == "py.zip") {
            EXPECT_EQ(*data_end, archive->central_directory_start());
        }
    }
}

// Covers an archive with 1,000 foreign bytes in front. In adjusted.zip, zip -A has rewritten the
// offsets to count from the start of the file; in the two shifted files they are still 1,000 too
// small, once with plain and once with ZIP64 end records.
TEST_F(ZipReaderTest, DataBeforeTheArchiveIsFoundByOffsetsOrByTheLenientMode) {
    run_in(dir.path(), "zip -q -r plain.zip src && zip -q -fz -r wide.zip src");
    testing::write_file(dir / "stub", std::string(1000, 'M'));
    run_in(dir.path(),
           "cat stub plain.zip > adjusted.zip && zip -q -A adjusted.zip && cat stub plain.zip > shifted.zip && "
           "cat stub wide.zip > wide_shifted.zip");
    struct Case {
        const char* name;
        bool checking_opens;
    };
    for (const Case& c : {Case{"adjusted.zip", true}, Case{"shifted.zip", false}, Case{"wide_shifted.zip", false}}) {
        VolumeSet set = single_file_set(dir / c.name);
        // Checking mode takes stored offsets at their word, so it opens only the adjusted file;
        // lenient mode must open all three.
        EXPECT_EQ(open_zip(set, ZipOpenMode::Checking).ok(), c.checking_opens) << c.name;
        auto archive = open_zip(set, ZipOpenMode::Lenient);
        ASSERT_TRUE(archive) << c.name << ": " << archive.error().full_text();
        expect_matches_python(*archive, dir / c.name);
        // Positions must count from the start of the file, so no entry can begin before byte 1000,
        // even where the stored offset is 0.
        EXPECT_GT(archive->entry(0).header_start, 999u);
        ASSERT_TRUE(read_zip_central_directory(*archive, open_volume_reader(set))) << c.name;
    }
}

TEST_F(ZipReaderTest, LenientModePassesOverALocatorThatLeadsNowhere) {
    run_in(dir.path(), "zip -q -fz -r wide.zip src");
    std::string bytes = testing::read_file(dir / "wide.zip");
    auto locators = find_all(bytes, "PK\x06\x07");
    // Exactly one match proves that the position is the locator and not the same bytes in file
    // data.
    ASSERT_EQ(locators.size(), 1u);
    // Byte 8 of the locator starts the 64-bit position of the ZIP64 end record. Taking 16 off its
    // low half makes it point just before the record, where the signature is not found.
    put32(bytes, locators[0] + 8, get32(bytes, locators[0] + 8) - 16);
    testing::write_file(dir / "wide.zip", bytes);
    VolumeSet set = single_file_set(dir / "wide.zip");
    auto checking = open_zip(set, ZipOpenMode::Checking);
    ASSERT_FALSE(checking);
    EXPECT_EQ(checking.error().full_text(), "invalid ZIP archive: there is no ZIP64 end record where its locator points");
    // The same bytes must open in lenient mode, which does not treat the stray locator as fatal.
    auto lenient = open_zip(set, ZipOpenMode::Lenient);
    ASSERT_TRUE(lenient) << lenient.error().full_text();
    EXPECT_EQ(lenient->size(), 5u);  // src/ and its four files
}

TEST_F(ZipReaderTest, DamagedIndexesAreRefusedWithoutACrash) {
    run_in(dir.path(), "zip -q -r good.zip src");
    const std::string good = testing::read_file(dir / "good.zip");
    // The end record closes the file, so the last match is the right one; the first directory
    // record is likewise the first match. The lambdas below use these positions on fresh copies of
    // the same bytes.
    const size_t end = find_all(good, "PK\x05\x06").back();
    const size_t first_record = find_all(good, "PK\x01\x02").front();
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::string error;
    };
    // An end record is 22 bytes long, so 21 cannot hold one. In it, byte 10 starts the total entry
    // count and byte 16 the directory's offset. In a directory record, byte 20 starts the
    // compressed size, where all ones refers to a ZIP64 field, and byte 28 starts the name length;
    // 0xFFFF claims a 65,535-byte name, more than the directory has left.
    std::vector<Case> cases = {
        {"shorter than an end record", [](std::string& b) { b = b.substr(0, 21); },
         "invalid ZIP archive: could not find the end of the central directory"},
        {"no end record", [&](std::string& b) { b[end] = 'X'; },
         "invalid ZIP archive: could not find the end of the central directory"},
        {"directory offset past the end", [&](std::string& b) { put32(b, end + 16, 0xFFFFFF00); },
         "invalid ZIP archive: the central directory is not where the end record says"},
        {"more entries than records", [&](std::string& b) { put16(b, end + 10, 60000); },
         "invalid ZIP archive: the central directory ends before its last record"},
        {"record signature broken", [&](std::string& b) { b[first_record + 1] = 'X'; },
         "invalid ZIP archive: the central directory is not where the end record says"},
        {"size marker without ZIP64", [&](std::string& b) { put32(b, first_record + 20, 0xFFFFFFFF); },
         "invalid ZIP archive: a record's ZIP64 field is missing"},
        {"name running into the end records", [&](std::string& b) { put16(b, first_record + 28, 0xFFFF); },
         "invalid ZIP archive: the central directory ends before its last record"},
    };
    for (const auto& c : cases) {
        // Each case starts from the intact bytes, so damage does not add up from one case to the
        // next.
        std::string bytes = good;
        c.damage(bytes);
        testing::write_file(dir / "bad.zip", bytes);
        VolumeSet set = single_file_set(dir / "bad.zip");
        // Lenient mode forgives misplaced data but not these faults, and both modes must give the
        // same message.
        for (ZipOpenMode mode : {ZipOpenMode::Checking, ZipOpenMode::Lenient}) {
            auto archive = open_zip(set, mode);
            ASSERT_FALSE(archive) << c.what;
            EXPECT_EQ(archive.error().full_text(), c.error) << c.what;
        }
    }
}

// Stored entries a.txt ("aaaa"), b.txt ("bbbbbbbb") and c.txt ("cc"), edited
// by each case before it is read.
class LayoutTest : public ::testing::Test {
public:
    // Builds the archive anew and reloads bytes and records. Tests also call it directly between
    // cases to drop the previous edit. It is public, like the members, because the edit lambdas
    // reach them through a LayoutTest reference, which protected access would not allow from a
    // derived test class.
    void SetUp() override {
        python_zip(dir.path(),
                   "with zipfile.ZipFile('l.zip', 'w') as z:\n"
                   "  for n, d in (('a.txt', b'aaaa'), ('b.txt', b'bbbbbbbb'), ('c.txt', b'cc')): z.writestr(n, d)\n");
        bytes = testing::read_file(dir / "l.zip");
        // Offsets of the three central records in entry order. Edits must not change the length of
        // bytes, or these positions would no longer fit.
        records = find_all(bytes, "PK\x01\x02");
        ASSERT_EQ(records.size(), 3u);
    }
    // Writes the edited bytes out, then opens and checks them. A failure to open and a failure of
    // the layout check come back through the same Result, so a case need not say which step
    // refuses it.
    Result<uint64_t> layout() {
        testing::write_file(dir / "l.zip", bytes);
        VolumeSet set = single_file_set(dir / "l.zip");
        auto archive = open_zip(set, ZipOpenMode::Checking);
        if (!archive) return std::move(archive).error();
        return read_zip_central_directory(*archive, open_volume_reader(set));
    }
    testing::TempDir dir;
    std::string bytes;
    std::vector<size_t> records;
};

TEST_F(LayoutTest, EntriesMayTouchButNotShareBytes) {
    auto touching = layout();
    ASSERT_TRUE(touching) << touching.error().full_text();
    EXPECT_EQ(*touching, records[0]);  // the last entry ends where the directory starts

    const std::string overlap = "entries in this archive overlap, which in-place extraction cannot handle safely";
    // Adding one to the compressed size at byte 20 of a record is enough. For a.txt, 4 becomes 5
    // and its data runs into b.txt's local header; for c.txt, 2 becomes 3 and it runs into the
    // directory. The list copies the offsets, so calling SetUp() inside the loop does not disturb
    // it.
    for (size_t record : {records[0], records[2]}) {  // into the next entry, into the directory
        SetUp();
        put32(bytes, record + 20, get32(bytes, record + 20) + 1);
        auto result = layout();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().full_text(), overlap);
    }
}

// Local headers are read together; one that is damaged or missing is still
// refused, between good ones.
TEST_F(LayoutTest, EveryLocalHeaderMustBeThere) {
    const std::string damaged = "invalid ZIP archive: a local file header is damaged";
    // Byte 42 of a central record starts the offset of its local header. One case points far past
    // the end of the file, another at a central record, whose signature differs from a local
    // header's; both must read like a header with a broken signature.
    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> cases = {
        {"middle signature", [](std::string& b) { b[find_all(b, "PK\x03\x04")[1]] = 'X'; }},
        {"last header beyond the file", [&](std::string& b) { put32(b, records[2] + 42, 0x7FFFFFF0); }},
        {"first header inside the directory", [&](std::string& b) { put32(b, records[0] + 42, records[1]); }},
    };
    for (const auto& [what, damage] : cases) {
        SetUp();
        damage(bytes);
        auto result = layout();
        ASSERT_FALSE(result) << what;
        EXPECT_EQ(result.error().full_text(), damaged) << what;
    }
}

// Duplicates are judged on decoded names, so case and host system matter, while part numbers are
// judged on the raw field.
TEST_F(LayoutTest, NamesAreCheckedAsReadAndPartNumbersAsStored) {
    struct Case {
        const char* what;
        std::function<void(LayoutTest&)> edit;
        std::string error;  // empty: accepted
    };
    // A central record's name starts at byte 46. The new name must be as long as the old one,
    // since the length field is left alone.
    auto rename = [](LayoutTest& t, size_t entry, const std::string& name) {
        // Same length, in the central record only: the reader takes names from there.
        t.bytes.replace(t.records[entry] + 46, name.size(), name);
    };
    // The part number at byte 34 counts from zero while the message counts from one, so 2 is
    // reported as part 3 and 0xFFFF, with no ZIP64 field to replace it, as part 65536. A byte that
    // is not valid UTF-8 appears in messages as an octal escape, \377 for 0xFF.
    std::vector<Case> cases = {
        {"names differing in case", [&](LayoutTest& t) { rename(t, 1, "A.txt"); }, ""},
        {"the same name twice", [&](LayoutTest& t) { rename(t, 1, "a.txt"); },
         "'a.txt' appears more than once in the archive; extraction refused"},
        {"invalid UTF-8 twice",
         [&](LayoutTest& t) {
             rename(t, 0, "\xff.txt");
             rename(t, 2, "\xff.txt");
         },
         "'\\377.txt' appears more than once in the archive; extraction refused"},
        {"equal bytes from a Unix and a DOS host",  // "\377.txt" and CP437 "\u00a0.txt"
         [&](LayoutTest& t) {
             // Both entries store the same bytes, but byte 5 of the record, the host system, makes
             // one keep 0xFF as it is and the other decode it as CP437, so the names differ and
             // the archive is accepted.
             rename(t, 0, "\xff.txt");
             rename(t, 2, "\xff.txt");
             t.bytes[t.records[0] + 5] = '\3';
             t.bytes[t.records[2] + 5] = '\0';
         },
         ""},
        {"an entry on part 3", [](LayoutTest& t) { put16(t.bytes, t.records[1] + 34, 2); },
         "'b.txt' is recorded on part 3 of a split ZIP, but this archive is one file. Put every part of the "
         "split ZIP next to it and open its .z01 part. Nothing was modified"},
        {"part all ones without ZIP64", [](LayoutTest& t) { put16(t.bytes, t.records[0] + 34, 0xFFFF); },
         "'a.txt' is recorded on part 65536 of a split ZIP, but this archive is one file. Put every part of the "
         "split ZIP next to it and open its .z01 part. Nothing was modified"},
    };
    for (const auto& c : cases) {
        SetUp();
        c.edit(*this);
        auto result = layout();
        // The message after EXPECT_TRUE is built only on failure, so error() is not called on a
        // result that holds a value.
        if (c.error.empty()) {
            EXPECT_TRUE(result) << c.what << ": " << result.error().full_text();
        } else {
            ASSERT_FALSE(result) << c.what;
            EXPECT_EQ(result.error().full_text(), c.error) << c.what;
        }
    }
}

TEST_F(LayoutTest, NamesWithoutTheUtf8FlagAreCodePage437) {
    // 0x81 alone is not valid UTF-8, so the name cannot be taken as such; one byte replaces one
    // byte, which keeps the record's length.
    bytes.replace(records[0] + 46, 1, "\x81");  // "\x81.txt": u-umlaut in CP437
    bytes[records[0] + 5] = '\0';               // made on DOS (a Unix host keeps the bytes)
    testing::write_file(dir / "l.zip", bytes);
    VolumeSet set = single_file_set(dir / "l.zip");
    auto archive = open_zip(set, ZipOpenMode::Checking);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->entry(0).name, "\xc3\xbc.txt");

    // Calls the table directly with bytes from the upper half: 0x80 is C with cedilla, 0xE1 sharp
    // s, 0xFE a black square and 0xFF a no-break space. ASCII passes through unchanged.
    EXPECT_EQ(cp437_to_utf8("a\x80\xe1\xfe\xff"), "a\xc3\x87\xc3\x9f\xe2\x96\xa0\xc2\xa0");
}

// An Info-ZIP Unicode path field: version, CRC-32 of `stored`, the UTF-8 name.
std::string unicode_path_field(uint8_t version, std::string_view stored, std::string_view name) {
    // The CRC covers the raw name stored in the record, not the UTF-8 one, so a reader can tell
    // whether the entry was renamed after the field was written.
    std::string data(1, static_cast<char>(version));
    const uint32_t crc = crc32_of(stored);
    for (int shift = 0; shift < 32; shift += 8) data += static_cast<char>(crc >> shift);
    data += name;
    // The header is the ID 0x7075, low byte first, then a 16-bit size whose high byte is fixed at
    // zero, so the data must stay below 256 bytes. For the nine-byte Thai name it is 1 + 4 + 9 =
    // 14.
    std::string field = {'\x75', '\x70', static_cast<char>(data.size()), '\0'};
    return field + data;
}

TEST(ZipNameTest, UnflaggedNamesAreUtf8WhenValidOrFromUnixAndTheUnicodePathFieldWins) {
    const std::string thai = "\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2";  // "ไทย"
    const std::string u_umlaut = "\xc3\xbc";
    const std::string u_as_cp437 = "\xe2\x94\x9c\xe2\x95\x9d";  // the two bytes of U+00FC read as CP437
    struct Case {
        std::string what;
        std::string raw;
        bool flag;
        std::string extra;
        ZipNameRule rule;
        std::string name;
        uint8_t host = 0;  // "version made by": 0 DOS, 3 Unix, 19 OS X
    };
    // The rules build on each other. FlagOnly trusts just the UTF-8 flag; Unix also accepts valid
    // UTF-8 without the flag and the Unicode path field; HostBytes further keeps unflagged raw
    // bytes from hosts 3 and 19. Whatever is left is read as CP437. The path field counts only
    // with version 1, a CRC matching the stored name and valid UTF-8; the entry cut to 8 bytes
    // declares 14 bytes of data but has 4.
    const std::vector<Case> cases = {
        {"flagged UTF-8", u_umlaut, true, "", ZipNameRule::Unix, u_umlaut},
        {"flagged UTF-8, old journal", u_umlaut, true, "", ZipNameRule::FlagOnly, u_umlaut},
        {"flagged but not UTF-8", "\xff", true, "", ZipNameRule::Unix, "\xc2\xa0"},
        {"unflagged UTF-8 (Info-ZIP on Unix)", "s/" + thai, false, "", ZipNameRule::Unix, "s/" + thai},
        {"unflagged UTF-8, old journal", u_umlaut, false, "", ZipNameRule::FlagOnly, u_as_cp437},
        {"unflagged CP437 (DOS)", "\x81.txt", false, "", ZipNameRule::HostBytes, u_umlaut + ".txt"},
        {"unflagged, not UTF-8, from Unix", "c-\xff.txt", false, "", ZipNameRule::HostBytes, "c-\xff.txt", 3},
        {"unflagged, not UTF-8, from OS X", "c-\xfe", false, "", ZipNameRule::HostBytes, "c-\xfe", 19},
        {"unflagged, not UTF-8, from NTFS", "c-\xff", false, "", ZipNameRule::HostBytes, "c-\xc2\xa0", 10},
        {"unflagged, not UTF-8, from Unix, Unix-rule journal", "c-\xff", false, "", ZipNameRule::Unix,
         "c-\xc2\xa0", 3},
        {"flagged but not UTF-8, from Unix", "\xff", true, "", ZipNameRule::HostBytes, "\xc2\xa0", 3},
        {"Unicode path field before the bytes from Unix", "\xff", false, unicode_path_field(1, "\xff", thai),
         ZipNameRule::HostBytes, thai, 3},
        {"ASCII", "a/b.txt", false, "", ZipNameRule::Unix, "a/b.txt"},
        {"Unicode path field", "\x81.txt", false, unicode_path_field(1, "\x81.txt", thai), ZipNameRule::Unix, thai},
        {"Unicode path field after another field", "\x81", false,
         std::string("\x55\x54\x01\x00\x00", 5) + unicode_path_field(1, "\x81", thai), ZipNameRule::Unix, thai},
        {"Unicode path field of a renamed entry", "\x81.txt", false, unicode_path_field(1, "old.txt", thai),
         ZipNameRule::Unix, u_umlaut + ".txt"},
        {"Unicode path field of an unknown version", "\x81", false, unicode_path_field(2, "\x81", thai),
         ZipNameRule::Unix, u_umlaut},
        {"Unicode path field that is not UTF-8", "\x81", false, unicode_path_field(1, "\x81", "\xff"),
         ZipNameRule::Unix, u_umlaut},
        {"Unicode path field cut short", "\x81", false, unicode_path_field(1, "\x81", thai).substr(0, 8),
         ZipNameRule::Unix, u_umlaut},
        {"Unicode path field, old journal", "\x81", false, unicode_path_field(1, "\x81", thai),
         ZipNameRule::FlagOnly, u_umlaut},
    };
    for (const Case& c : cases) {
        auto extra = std::as_bytes(std::span(c.extra.data(), c.extra.size()));
        EXPECT_EQ(decode_zip_name(c.raw, c.flag, extra, c.host, c.rule), c.name) << c.what;
    }
}

TEST(ZipSafeNameTest, KeepsRelativeNamesAndRefusesTheRest) {
    struct Case {
        std::string name;
        std::optional<std::string> path;
    };
    // A ".." is folded as long as it stays inside the root: "a/b/../../c" becomes "c", while
    // "a/../../x" climbs out and is refused. Backslashes count as separators, and a drive prefix
    // is refused in a later component too. The longest name accepted here has 242 bytes; 243 is
    // refused. "." yields an empty path, which is accepted and differs from nullopt.
    for (const Case& c : {Case{"a", "a"}, Case{"dir/", "dir"}, Case{"./a/./b", "a/b"}, Case{"a\\b", "a/b"},
                          Case{"a/../b", "b"}, Case{"a/b/../../c", "c"}, Case{"/", std::nullopt},
                          Case{"../x", std::nullopt}, Case{"a/../../x", std::nullopt},
                          Case{"/etc/passwd", std::nullopt}, Case{"\\x", std::nullopt},
                          Case{"C:x", std::nullopt}, Case{"d/C:x", std::nullopt},
                          Case{std::string("x\0y", 3), std::nullopt},
                          Case{std::string(243, 'n'), std::nullopt}, Case{std::string(242, 'n'), std::string(242, 'n')},
                          Case{".", ""}}) {
        auto path = zip_safe_name(c.name);
        // Comparing presence first means that *c.path is read only when both sides hold a value.
        ASSERT_EQ(path.has_value(), c.path.has_value()) << c.name;
        if (path) {
            EXPECT_EQ(path->string(), *c.path) << c.name;
        }
    }
}

TEST(ZipSplitLocalHeadersTest, EachLocalHeaderMustMatchItsRecord) {
    testing::TempDir dir;
    write_sources(dir.path(), 5, 30'000);
    run_in(dir.path(), "zip -q -s 64k -r set.zip src");
    VolumeSet set = discovered_set(dir / "set.z01");
    VolumeReader reader = open_volume_reader(set);
    // Reads the index once, while the parts are intact. The same index is used again after the
    // damage, so any difference found must come from the local headers.
    auto index = read_zip_end_records(volume_range_reader(reader), 0, set.list());
    ASSERT_TRUE(index) << index.error().full_text();
    EXPECT_TRUE(check_split_local_headers(set, *index));

    // Damage the name in the third entry's local header.
    const auto& span = index->records[2];
    // A local header has 30 fixed bytes before its name. The position counts across all parts
    // joined together, so the part that holds it has to be looked up.
    uint64_t name_at = span.local_header + 30;
    const Volume* holder = nullptr;
    for (const auto& v : set.list())
        if (name_at >= v.start && name_at < v.start + v.size) holder = &v;
    ASSERT_NE(holder, nullptr);
    std::string part = testing::read_file(holder->path);
    // Subtracting the part's start turns the position into one within that file. Flipping 0x20
    // changes the case of the first letter, 's' to 'S', so the header stays well formed and the
    // part keeps its size.
    part[name_at - holder->start] ^= 0x20;
    testing::write_file(holder->path, part);
    auto status = check_split_local_headers(set, *index);
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().is(ErrorKind::Damaged));
    // The expected name comes from the index's copy of the directory: it starts at byte 46 of the
    // record and its length is stored at byte 28.
    auto record = std::span<const std::byte>(index->central_directory).subspan(span.start);
    std::string name(zip_chars(record.subspan(46, zip_u16(record, 28))));
    EXPECT_EQ(status.error().full_text(),
              "'" + name + "' is not where the index of this split ZIP says, or differs from it, so a part is "
              "damaged, in the wrong place or from another copy of the archive. Nothing was modified");
}

TEST(ZipSplitLocalHeadersTest, DataDescriptorsCarryTheCrc) {
    testing::TempDir dir;
    write_sources(dir.path(), 2, 3'000);
    // Written to a pipe, zip cannot seek back and defers each CRC to a descriptor.
    run_in(dir.path(), "zip -q - src/file0.bin src/file1.bin | cat > piped.zip");
    VolumeSet set = single_file_set(dir / "piped.zip");
    VolumeReader reader = open_volume_reader(set);
    auto index = read_zip_end_records(volume_range_reader(reader), 0, set.list());
    ASSERT_TRUE(index) << index.error().full_text();
    std::string bytes = testing::read_file(dir / "piped.zip");
    // Byte 6 is the low byte of the flags in the header that opens the file. If zip had not
    // deferred the CRC, the rest of the test would prove nothing.
    ASSERT_TRUE(bytes[6] & 0x08);  // the first local header defers its CRC
    EXPECT_TRUE(check_split_local_headers(set, *index));

    auto descriptors = find_all(bytes, "PK\x07\x08");
    ASSERT_FALSE(descriptors.empty());
    // The CRC follows the descriptor's four-byte signature; one flipped bit makes it differ from
    // the directory.
    bytes[descriptors[0] + 4] ^= 1;
    testing::write_file(dir / "piped.zip", bytes);
    VolumeSet damaged_set = single_file_set(dir / "piped.zip");
    // The index read before the damage still applies, because the edit touches neither the
    // directory nor any position.
    auto status = check_split_local_headers(damaged_set, *index);
    ASSERT_FALSE(status);
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // message.
    EXPECT_EQ(status.error().full_text().rfind("'src/file0.bin' is not where the index", 0), 0u)
        << status.error().full_text();
}

}  // namespace
}  // namespace vantrel
