// ZIP specifics, read from the written bytes: methods, the AE-2 extra with
// CRC 0, local-time DOS fields beside the UTC extra, Unix modes, duplicate
// names, and the ZIP64 threshold on sparse files.
#include "tests/pack/pack_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <future>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Reads n bytes, at most 8, as a little-endian number, starting from the highest byte: 01 99
// becomes 0x99, then 0x99 << 8 | 0x01 = 0x9901. There is no bounds check, so the caller must keep
// at + n within the string.
uint64_t le(const std::string& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

// What the central directory says of one entry, with the extra and CRC of its local header beside
// it, so that a test can check that both places agree.
struct CentralEntry {
    std::string name;
    uint16_t flags, method, dos_time, dos_date;
    uint32_t crc, compressed, uncompressed, external;
    uint64_t local_offset;
    std::string extra;        // central
    std::string local_extra;  // local header's
    uint32_t local_crc;

    // The body of extra record `id`, empty when absent.
    static std::string record(const std::string& extra, uint16_t id) {
        // Each record is a two-byte id, a two-byte size and the body. A 7-byte body makes the next
        // record start 11 bytes on. A record with no body looks the same to the caller as an
        // absent one.
        for (size_t at = 0; at + 4 <= extra.size();) {
            size_t size = le(extra, at + 2, 2);
            if (le(extra, at, 2) == id) return extra.substr(at + 4, size);
            at += 4 + size;
        }
        return {};
    }
};

// Parses the archive by hand from its end record, so the tests see the raw fields and not a tool's
// reading of them. Sizes stay as their 32-bit fields have them; only offsets are looked up in the
// ZIP64 data.
std::vector<CentralEntry> central_directory(const fs::path& archive) {
    const std::string b = read_file(archive);
    // The search runs from the back, as the same four bytes may turn up by chance in the file data
    // before the real end record.
    size_t eocd = b.rfind(std::string("PK\x05\x06", 4));
    size_t at = le(b, eocd + 16, 4);
    // All ones mark an offset kept in the ZIP64 end record. Its 20-byte locator stands right
    // before the end record and holds that record's position at byte 8; the record holds the
    // directory's offset at byte 48.
    if (at == 0xFFFFFFFF) {
        size_t record = le(b, eocd - 20 + 8, 8);
        at = le(b, record + 48, 8);
    }
    std::vector<CentralEntry> entries;
    // The entries lie back to back, and the end record that follows them has another signature,
    // which stops the loop without using the entry count.
    while (le(b, at, 4) == 0x02014b50) {
        CentralEntry e{};
        e.flags = le(b, at + 8, 2);
        e.method = le(b, at + 10, 2);
        e.dos_time = le(b, at + 12, 2);
        e.dos_date = le(b, at + 14, 2);
        e.crc = le(b, at + 16, 4);
        e.compressed = le(b, at + 20, 4);
        e.uncompressed = le(b, at + 24, 4);
        size_t name = le(b, at + 28, 2), extra = le(b, at + 30, 2), comment = le(b, at + 32, 2);
        e.external = le(b, at + 38, 4);
        e.local_offset = le(b, at + 42, 4);
        e.name = b.substr(at + 46, name);
        e.extra = b.substr(at + 46 + name, extra);
        std::string zip64 = CentralEntry::record(e.extra, 1);
        // The ZIP64 extra holds 64-bit values only for the fields that are all ones, sizes first
        // and the offset after them. The offset is thus the last 8 bytes, whether or not sizes
        // precede it.
        if (e.local_offset == 0xFFFFFFFF) e.local_offset = le(zip64, zip64.size() - 8, 8);
        e.local_crc = le(b, e.local_offset + 14, 4);
        // The local header has its own name and extra lengths, at 26 and 28. The extra starts
        // after the 30 fixed bytes and the name, and need not equal the central one.
        e.local_extra = b.substr(e.local_offset + 30 + le(b, e.local_offset + 26, 2), le(b, e.local_offset + 28, 2));
        entries.push_back(e);
        at += 46 + name + extra + comment;
    }
    return entries;
}

TEST(ZipWriter, MethodsAndAesEntries) {
    TempDir dir;
    make_sample_tree(dir / "tree");
    struct Case {
        uint32_t level;
        std::string password;
        uint16_t file_method;
    };
    // file_method is the real coding: 0 stored at level 0, 8 deflate above it. With a password it
    // moves into the AES extra and the entry's own method becomes 99; folders have nothing to
    // encrypt and stay plain.
    for (const Case& c : {Case{0, "", 0}, Case{6, "", 8}, Case{0, "RIGHT", 0}, Case{9, "RIGHT", 8}}) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " password '" << c.password << "'");
        auto archive = dir / fmt::format("l{}{}.zip", c.level, c.password);
        ASSERT_TRUE(pack({dir / "tree"}, archive, PackFormat::Zip, c.level, c.password));
        for (const CentralEntry& e : central_directory(archive)) {
            SCOPED_TRACE(e.name);
            const bool folder = e.name.ends_with('/');
            const std::string aes = CentralEntry::record(e.extra, 0x9901);
            if (folder || c.password.empty()) {
                EXPECT_EQ(e.method, folder ? 0 : c.file_method);
                EXPECT_EQ(e.flags & 1, 0);
                EXPECT_TRUE(aes.empty());
                continue;
            }
            EXPECT_EQ(e.method, 99);
            EXPECT_EQ(e.flags & 1, 1);
            // Seven bytes: version (2), vendor "AE" (2), key strength (1) and real method (2). The
            // size check is fatal because the reads below rely on it.
            ASSERT_EQ(aes.size(), 7u);
            EXPECT_EQ(le(aes, 0, 2), 2u);  // AE-2
            EXPECT_EQ(aes.substr(2, 2), "AE");
            EXPECT_EQ(static_cast<uint8_t>(aes[4]), 3);  // AES-256
            EXPECT_EQ(le(aes, 5, 2), c.file_method);
            EXPECT_EQ(CentralEntry::record(e.local_extra, 0x9901), aes);
            EXPECT_EQ(e.crc, 0u);
            EXPECT_EQ(e.local_crc, 0u);
        }
        if (c.password.empty()) continue;
        EXPECT_EQ(run_command("7z t -pRIGHT " + shell_word(archive) + " >/dev/null 2>&1"), 0);
        EXPECT_NE(run_command("7z t -pWRONG " + shell_word(archive) + " >/dev/null 2>&1"), 0);
        EXPECT_TRUE(engine_tests(archive, "RIGHT"));
        EXPECT_FALSE(engine_tests(archive, "WRONG"));
    }
}

TEST(ZipWriter, SourceTimesInLocalDosFieldsAndModes) {
    TempDir dir;
    fs::create_directory(dir / "src");
    write_file(dir / "src" / "run.sh", "#!/bin/sh\n");
    ::chmod((dir / "src" / "run.sh").c_str(), 0750);
    write_file(dir / "src" / "data", "d");
    ::chmod((dir / "src" / "data").c_str(), 0600);
    ::chmod((dir / "src").c_str(), 0700);
    // 2001-02-03 04:05:06 UTC, which is 11:05:06 in Bangkok.
    const struct timespec when[2] = {{981173106, 0}, {981173106, 0}};
    // Set after the files are written, since writing would move the modification time again.
    for (const char* name : {"run.sh", "data"}) ::utimensat(AT_FDCWD, (dir / "src" / name).c_str(), when, 0);

    const char* old_tz = std::getenv("TZ");
    ::setenv("TZ", "Asia/Bangkok", 1);
    ::tzset();
    // The pack has to run while TZ is changed, as the DOS fields hold local time. Bangkok's hour
    // 11 against 4 in UTC shows which of the two was written.
    ASSERT_TRUE(pack({dir / "src"}, dir / "t.zip", PackFormat::Zip));
    old_tz ? ::setenv("TZ", old_tz, 1) : ::unsetenv("TZ");
    ::tzset();

    struct Expect {
        std::string name;
        uint32_t mode;
    };
    auto entries = central_directory(dir / "t.zip");
    ASSERT_EQ(entries.size(), 3u);
    for (const Expect& x : {Expect{"src/", S_IFDIR | 0700}, Expect{"src/data", S_IFREG | 0600}, Expect{"src/run.sh", S_IFREG | 0750}}) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const CentralEntry& e) { return e.name == x.name; });
        ASSERT_NE(it, entries.end()) << x.name;
        // The upper 16 bits of the external attributes hold the Unix mode with its file type:
        // 040700 for the folder.
        EXPECT_EQ(it->external >> 16, x.mode) << x.name;
        // Only the two files were given a fixed time, so the folder's can't be foretold.
        if (x.name.ends_with('/')) continue;
        // DOS dates count years from 1980, so 2001 is 21, and DOS times count seconds in twos, so
        // 6 seconds are stored as 3.
        EXPECT_EQ(it->dos_date, (21 << 9) | (2 << 5) | 3) << x.name;
        EXPECT_EQ(it->dos_time, (11 << 11) | (5 << 5) | 3) << x.name;
        // The extra has one flags byte and then the modification time in UTC seconds, which the
        // time zone must not shift.
        const std::string stamp = CentralEntry::record(it->extra, 0x5455);
        ASSERT_EQ(stamp.size(), 5u);
        EXPECT_EQ(le(stamp, 1, 4), 981173106u);
    }
    EXPECT_EQ(run_command("unzip -tq " + shell_word(dir / "t.zip") + " >/dev/null"), 0);
}

TEST(ZipWriter, DuplicateNamesFailTheWholeArchive) {
    TempDir dir;
    for (const char* folder : {"a", "b"}) {
        fs::create_directories(dir / folder / "same");
        write_file(dir / folder / "same.txt", folder);
        // The files inside the two folders have different names, "a" and "b", so in the second
        // case the folder entry "same/" is the only clash.
        write_file(dir / folder / "same" / folder, folder);
    }
    struct Case {
        std::vector<fs::path> sources;
        std::string name;
    };
    for (const Case& c : {Case{{dir / "a" / "same.txt", dir / "b" / "same.txt"}, "same.txt"},
                          Case{{dir / "a" / "same", dir / "b" / "same"}, "same/"}}) {
        auto made = pack(c.sources, dir / "dup.zip", PackFormat::Zip);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().full_text(), "invalid Zip archive: Duplicate filename: " + c.name);
        EXPECT_FALSE(fs::exists(dir / "dup.zip"));
    }
}

// Sparse sources: the walked size chooses ZIP64; a file that grew past the
// limit without it fails rather than writing a wrong size.
TEST(ZipWriter, Zip64ChosenByTheWalkedSize) {
    TempDir dir;
    struct Case {
        uint64_t size;
        bool zip64;
    };
    // 4294967294 is the largest size a 32-bit field can state, because 4294967295 (0xFFFFFFFF) is
    // itself the mark for ZIP64. The two cases stand on either side of that limit.
    for (const Case& c : {Case{4294967294ull, false}, Case{4294967295ull, true}}) {
        SCOPED_TRACE(c.size);
        fs::path source = dir / fmt::format("sparse-{}", c.size);
        write_file(source, "");
        fs::resize_file(source, c.size);
        auto archive = dir / fmt::format("{}.zip", c.size);
        auto made = pack({source}, archive, PackFormat::Zip, 1);
        ASSERT_TRUE(made) << made.error().full_text();
        auto entries = central_directory(archive);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(CentralEntry::record(entries[0].local_extra, 1).empty(), !c.zip64);
        EXPECT_EQ(run_command("unzip -tq " + shell_word(archive) + " >/dev/null"), 0);
        fs::remove(source);
    }
}

// A file whose walked size left ZIP64 out and that grows past what 32-bit
// sizes hold while it is read (sparse, grown at the first read) is stored as
// far as they surely hold, here its size when opened, as deflate might not
// shrink more of it, and named as changed: every reader takes the archive.
TEST(ZipWriter, AFileGrowingPastTheZip64MarkWhileReadIsStoredAsFarAsItFits) {
    TempDir dir;
    const fs::path grown = dir / "grown";
    write_file(grown, "");
    fs::resize_file(grown, (4ull << 30) - (1 << 20));
    bool grew = false;
    // Runs as the progress callback, so the file grows after it was walked and while it is being
    // packed. The flag keeps it to one resize, from 1 MiB below 4 GiB to 1 MiB above.
    auto grow = [&](uint64_t, uint64_t) {
        if (!grew) fs::resize_file(grown, (4ull << 30) + (1 << 20));
        grew = true;
    };
    std::atomic<bool> stop{false};
    const fs::path archive = dir / "grown.zip";
    auto made = create_archive({grown}, archive, PackOptions{stop, {}, 1, PackFormat::Zip}, grow);
    ASSERT_TRUE(made) << made.error().full_text();
    EXPECT_EQ(made->changed_files, std::vector<fs::path>{grown});
    auto entries = central_directory(archive);
    ASSERT_EQ(entries.size(), 1u);
    // 4293918720 bytes, which still fits 32 bits, so neither header needs a ZIP64 record.
    EXPECT_EQ(entries[0].uncompressed, (4ull << 30) - (1 << 20));
    EXPECT_TRUE(CentralEntry::record(entries[0].extra, 1).empty());
    EXPECT_TRUE(CentralEntry::record(entries[0].local_extra, 1).empty());
    // Side by side: each reads the 4 GiB back.
    auto unzip = std::async(std::launch::async, [&] { return run_command("unzip -tq " + shell_word(archive) + " >/dev/null"); });
    EXPECT_EQ(run_command("7z t " + shell_word(archive) + " >/dev/null"), 0);
    EXPECT_EQ(unzip.get(), 0);
}

}  // namespace
}  // namespace vantrel::testing
