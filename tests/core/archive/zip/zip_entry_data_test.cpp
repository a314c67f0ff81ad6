/*
 * Makes ZIP archives with zip, 7z or a Python script in a temporary folder, plans each with
 * open_archive_plan and streams the planned parts into a sink that keeps the decoded bytes in
 * memory. The bytes are then compared with the source files, or the error with the kind, text or
 * system code expected. Planning and decoding are checked apart, because a wrong or absent
 * password passes the plan and is refused during decoding. Tests that alter an archive patch
 * header fields at fixed offsets.
 */
#include "core/archive/classifier.h"
#include "core/archive/zip/zip_entry_reader.h"
#include "core/archive/zip/zip_format.h"
#include "platform/fault.h"

#include "zip_byte_edits.h"
#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace zip_fixtures;

// Gathers every entry's decoded bytes by path.
class CollectSink final : public EntrySink {
public:
    // The map slot is made before the first read, so an empty entry is still recorded. When a read
    // fails, VT_TRY returns at once and the bytes gathered so far stay in files, which lets a test
    // check how much came out before the failure.
    Status take_entry(const PlanEntry& entry, ByteReader& data) override {
        std::string& out = files[entry.path.string()];
        std::vector<std::byte> buf(100000);
        for (;;) {
            size_t n = VT_TRY(data.read(buf));
            if (n == 0) return {};
            out.append(reinterpret_cast<const char*>(buf.data()), n);
        }
    }
    std::map<std::string, std::string> files;
};

Result<OpenedArchive> plan(const fs::path& zip, std::optional<std::string> password) {
    return open_archive_plan(std::make_shared<VolumeSet>(discovered_set(zip)), OpenHints{}, password);
}

// Decodes every part; the first failure ends it.
Status decode_all(const OpenedArchive& opened, CollectSink& sink) {
    auto streams = VT_TRY(opened.reader->entry_streams(1));
    for (const Part& part : opened.parts) VT_TRY(streams->stream_part(part, sink));
    return {};
}

// Checks one direction: each regular file under src must have been decoded to the same bytes,
// while extra entries in the sink go unnoticed. Names are relative to dir, so they begin with src/
// as in the archives.
void expect_sources(const fs::path& dir, const CollectSink& sink) {
    size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(dir / "src")) {
        if (!item.is_regular_file()) continue;
        ++files;
        const std::string name = fs::relative(item.path(), dir).string();
        // at() would throw on a missing name, so the helper has to end here. The ASSERT returns
        // from this helper alone; the calling test goes on.
        ASSERT_TRUE(sink.files.count(name)) << name;
        EXPECT_EQ(sink.files.at(name), testing::read_file(item.path())) << name;
    }
    // Without this, an empty src folder would pass with nothing compared.
    EXPECT_GT(files, 0u);
}

// Sources that compress: text-like lines plus a random tail, and an empty file.
void write_mixed_sources(const fs::path& dir) {
    write_sources(dir, 3, 40000);
    std::string text;
    // The numbers run 0, 919, 838 and so on and repeat after 1000 lines. The 30000 lines come to
    // 776700 bytes, more than the sink's 100000-byte buffer, so this entry takes several reads.
    for (int i = 0; i < 30000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the test text\n";
    testing::write_file(dir / "src" / "text.txt", text);
    testing::write_file(dir / "src" / "empty.txt", "");
}

struct ToolCase {
    const char* name;
    const char* command;  // run in the folder holding src/, makes a.zip
    // Null for an archive without encryption, which is then opened without a password.
    const char* password;
};

TEST(ZipEntryDataTest, EveryMethodAndEncryptionDecodesToTheSources) {
    const ToolCase cases[] = {
        {"stored", "zip -q -r -0 a.zip src", nullptr},
        {"deflate", "zip -q -r -9 a.zip src", nullptr},
        {"bzip2 (zip)", "zip -q -r -Z bzip2 a.zip src", nullptr},
        {"deflate64", "7z a -tzip -mm=Deflate64 a.zip src", nullptr},
        {"bzip2", "7z a -tzip -mm=BZip2 a.zip src", nullptr},
        {"lzma", "7z a -tzip -mm=LZMA a.zip src", nullptr},
        {"ppmd", "7z a -tzip -mm=PPMd a.zip src", nullptr},
        {"zipcrypto deflate", "zip -q -r -e -P secret a.zip src", "secret"},
        {"zipcrypto stored", "zip -q -r -0 -e -P secret a.zip src", "secret"},
        {"aes256 deflate", "7z a -tzip -mem=AES256 -psecret a.zip src", "secret"},
        {"aes128 stored", "7z a -tzip -mem=AES128 -mm=Copy -psecret a.zip src", "secret"},
        {"aes256 lzma", "7z a -tzip -mem=AES256 -mm=LZMA -psecret a.zip src", "secret"},
        {"plain and zipcrypto",
         "zip -q a.zip src/file0.bin src/empty.txt && zip -q -e -P secret a.zip src/file1.bin src/file2.bin src/text.txt",
         "secret"},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        write_mixed_sources(dir.path());
        run_in(dir.path(), c.command);
        auto opened = plan(dir / "a.zip", c.password ? std::optional<std::string>(c.password) : std::nullopt);
        ASSERT_TRUE(opened) << opened.error().full_text();
        CollectSink sink;
        Status decoded = decode_all(*opened, sink);
        ASSERT_TRUE(decoded) << decoded.error().full_text();
        expect_sources(dir.path(), sink);
        if (!c.password) continue;

        auto wrong = plan(dir / "a.zip", std::string("not the password"));
        ASSERT_TRUE(wrong);
        CollectSink rejected;
        Status refused = decode_all(*wrong, rejected);
        ASSERT_FALSE(refused);
        // Entries without encryption decode whatever the password.
        if (std::string_view(c.name) == "plain and zipcrypto") {
            // decode_all stops at the first failure, so this needs the plain entries to come
            // before the encrypted ones, which the second zip command adds. Had file0.bin not been
            // decoded, operator[] would give an empty string and the comparison would fail.
            EXPECT_EQ(rejected.files["src/file0.bin"], testing::read_file(dir / "src" / "file0.bin"));
        }
        // Either kind is right. ZipCrypto checks a password with one byte, which a wrong one
        // passes about once in 256 times; decoding then runs on garbage until the data or its
        // CRC-32 fails.
        EXPECT_TRUE(refused.error().is(ErrorKind::WrongPassword) || refused.error().is(ErrorKind::Damaged))
            << refused.error().full_text();

        auto none = plan(dir / "a.zip", std::nullopt);
        ASSERT_TRUE(none);
        CollectSink needs;
        Status needed = decode_all(*none, needs);
        ASSERT_FALSE(needed);
        EXPECT_TRUE(needed.error().is(ErrorKind::PasswordNeeded)) << needed.error().full_text();
    }
}

// Writes a one-entry ZIP whose data is `packed` under `method`, recording
// the CRC-32 and size of `plain` (for methods no tool here writes).
void write_raw_method_zip(const fs::path& zip, uint16_t method, const fs::path& packed, const fs::path& plain) {
    // ZipInfo entries are stored by default, so zipfile writes the packed bytes unchanged. The
    // script then patches method, CRC-32 and uncompressed size, at 8, 14 and 22 in the local
    // header that starts the file and at 10, 16 and 24 in the central record. The compressed sizes
    // stay, since they already hold the packed length.
    const std::string script =
        "import zipfile,zlib,struct,sys\n"
        "packed=open(sys.argv[2],'rb').read(); plain=open(sys.argv[3],'rb').read()\n"
        "z=zipfile.ZipFile(sys.argv[1],'w'); z.writestr(zipfile.ZipInfo('src/data.bin'),packed); z.close()\n"
        "b=bytearray(open(sys.argv[1],'rb').read()); m=int(sys.argv[4]); crc=zlib.crc32(plain)\n"
        "struct.pack_into('<H',b,8,m); struct.pack_into('<I',b,14,crc); struct.pack_into('<I',b,22,len(plain))\n"
        "c=b.find(b'PK\\x01\\x02')\n"
        "struct.pack_into('<H',b,c+10,m); struct.pack_into('<I',b,c+16,crc); struct.pack_into('<I',b,c+24,len(plain))\n"
        "open(sys.argv[1],'wb').write(b)\n";
    const fs::path py = zip.string() + ".py";
    testing::write_file(py, script);
    ASSERT_EQ(testing::run_command("python3 '" + py.string() + "' '" + zip.string() + "' '" + packed.string() +
                                   "' '" + plain.string() + "' " + std::to_string(method)),
              0);
}

TEST(ZipEntryDataTest, XzAndZstdEntriesDecode) {
    const struct {
        uint16_t method;
        const char* compress;
    } cases[] = {{95, "xz -c src/data.bin > packed"}, {93, "zstd -q -c src/data.bin > packed"},
                 {20, "zstd -q -c src/data.bin > packed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        testing::TempDir dir;
        write_mixed_sources(dir.path());
        // The script names its entry src/data.bin and expect_sources wants each file under src in
        // the archive, so the text takes that name and the others go. The packed file lies beside
        // src and is not counted.
        fs::rename(dir / "src" / "text.txt", dir / "src" / "data.bin");
        for (const char* other : {"file0.bin", "file1.bin", "file2.bin", "empty.txt"}) fs::remove(dir / "src" / other);
        run_in(dir.path(), c.compress);
        write_raw_method_zip(dir / "a.zip", c.method, dir / "packed", dir / "src" / "data.bin");
        auto opened = plan(dir / "a.zip", std::nullopt);
        ASSERT_TRUE(opened) << opened.error().full_text();
        CollectSink sink;
        Status decoded = decode_all(*opened, sink);
        ASSERT_TRUE(decoded) << decoded.error().full_text();
        expect_sources(dir.path(), sink);
    }
}

// Flips one byte in the middle of the first entry's data.
void flip_data_byte(const fs::path& zip) {
    std::string bytes = testing::read_file(zip);
    // The local header is 30 fixed bytes, then the name and the extra field, whose little-endian
    // lengths are at 26 and 28. The casts keep bytes of 0x80 and above from being sign-extended.
    const uint16_t name_len = static_cast<uint8_t>(bytes[26]) | static_cast<uint8_t>(bytes[27]) << 8;
    const uint16_t extra_len = static_cast<uint8_t>(bytes[28]) | static_cast<uint8_t>(bytes[29]) << 8;
    // With the 13-byte name src/file2.bin and no extra field this is byte 30 + 13 + 0 + 1000 =
    // 1043. The 1000 bytes step past the ZipCrypto header or the AES salt and password check, so
    // the right password is still accepted.
    bytes[30 + name_len + extra_len + 1000] ^= 0x20;
    testing::write_file(zip, bytes);
}

// The entries are stored, so no decompressor can trip over the changed byte; it shows up in the
// CRC-32 or authentication code once the whole entry has been read. With the right password that
// must count as damage, not as a wrong password.
TEST(ZipEntryDataTest, AFlippedByteIsDamageAtTheEntrysEnd) {
    const ToolCase cases[] = {
        {"stored", "zip -q -0 a.zip src/file2.bin", nullptr},
        {"aes stored (AE-2 checks its code)", "7z a -tzip -mem=AES256 -mm=Copy -psecret a.zip src/file2.bin",
         "secret"},
        {"zipcrypto stored", "zip -q -0 -e -P secret a.zip src/file2.bin", "secret"},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        // file2.bin, the third file, gets 3 * 40000 = 120000 bytes, the size expected from the
        // sink below.
        write_sources(dir.path(), 3, 40000);
        run_in(dir.path(), c.command);
        flip_data_byte(dir / "a.zip");
        auto opened = plan(dir / "a.zip", c.password ? std::optional<std::string>(c.password) : std::nullopt);
        ASSERT_TRUE(opened) << opened.error().full_text();
        CollectSink sink;
        Status decoded = decode_all(*opened, sink);
        ASSERT_FALSE(decoded);
        EXPECT_TRUE(decoded.error().is(ErrorKind::Damaged)) << decoded.error().full_text();
        // Everything was handed out before the check failed at the end.
        EXPECT_EQ(sink.files["src/file2.bin"].size(), 120000u);
    }
}

// A wrong password that passes ZipCrypto's one check byte still fails the
// CRC-32 of the whole entry; the probe decodes such archives whole.
TEST(ZipEntryDataTest, AWrongPasswordPastTheCheckByteFailsTheCrc) {
    testing::TempDir dir;
    write_sources(dir.path(), 1, 5000);
    run_in(dir.path(), "zip -q -0 -e -P secret a.zip src/file0.bin");
    bool found = false;
    // A wrong guess passes the check byte about once in 256 tries, so 4000 tries would all miss
    // with a chance of roughly 1 in 6 million.
    for (int i = 0; i < 4000 && !found; ++i) {
        auto opened = plan(dir / "a.zip", "guess" + std::to_string(i));
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->reader->password_probe_entry(), PasswordCheck::DecodeWhole);
        CollectSink sink;
        Status decoded = decode_all(*opened, sink);
        ASSERT_FALSE(decoded) << i;
        // The check byte caught this guess. The first one it lets through must fail with the CRC
        // message and ends the search.
        if (decoded.error().is(ErrorKind::WrongPassword)) continue;
        found = true;
        EXPECT_EQ(decoded.error().full_text(), "its data is damaged (CRC mismatch)");
    }
    EXPECT_TRUE(found);
}

// Deflate data decrypted with a wrong password soon stops being valid deflate, so a prefix can
// tell. Stored bytes give no sign until the CRC-32 at the end, so that entry must be decoded
// whole.
TEST(ZipEntryDataTest, ProbeDecodesWholeOnlyWhereAPrefixProvesNothing) {
    const struct {
        const char* command;
        const char* password;
        PasswordCheck expected;
    } cases[] = {
        {"zip -q -r -9 -e -P pw a.zip src", "pw", PasswordCheck::DecodePrefix},
        {"zip -q -r -0 -e -P pw a.zip src", "pw", PasswordCheck::DecodeWhole},
        {"7z a -tzip -mem=AES256 -ppw a.zip src", "pw", PasswordCheck::DecodeWhole},
        {"zip -q -r -0 a.zip src", nullptr, PasswordCheck::DecodePrefix},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        testing::TempDir dir;
        fs::create_directories(dir / "src");
        // Text, so that zip deflates it rather than storing it.
        testing::write_file(dir / "src" / "t.txt", std::string(5000, 'a'));
        run_in(dir.path(), c.command);
        auto opened = plan(dir / "a.zip", c.password ? std::optional<std::string>(c.password) : std::nullopt);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->reader->password_probe_entry(), c.expected);
    }
}

TEST(ZipEntryDataTest, UndecodableMethodsAreRefusedWhenPlanning) {
    testing::TempDir dir;
    write_mixed_sources(dir.path());
    run_in(dir.path(), "zip -q -j -0 a.zip src/text.txt");
    std::string bytes = testing::read_file(dir / "a.zip");
    const size_t central = bytes.find("PK\x01\x02");
    // The method is recorded in the local header and in the central record. zip -0 wrote 0 in
    // both, so setting the low bytes is enough to make it 10.
    bytes[8] = bytes[central + 10] = 10;  // PKWARE implode
    testing::write_file(dir / "a.zip", bytes);
    auto set = std::make_shared<VolumeSet>(discovered_set(dir / "a.zip"));
    auto opened = open_archive_plan(set, OpenHints{}, std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().is(ErrorKind::Unsupported));
    EXPECT_EQ(opened.error().root_text(), "'text.txt' is compressed with method 10, which this program cannot decode");
    EXPECT_EQ(testing::read_file(dir / "a.zip"), bytes);
}

// A resume plans from the saved index without the fresh plan's refusals, so
// the entry that cannot be decoded is refused when it is opened, by its own
// name and after its neighbour before it decoded.
TEST(ZipEntryDataTest, AResumeRefusesAnUndecodableEntryByItsName) {
    using Edit = std::function<void(std::string& bytes, size_t local, size_t central)>;
    const struct {
        const char* what;
        const char* command;
        Edit edit;
        const char* message;  // {} is the entry's name
    } cases[] = {
        {"unknown method", "zip -q -j -0 a.zip src/first.txt src/second.txt src/third.txt",
         [](std::string& b, size_t local, size_t central) {
             put16(b, local + 8, 10);
             put16(b, central + 10, 10);
         },
         "'{}' is compressed with method 10, which this program cannot decode"},
        {"strong encryption", "zip -q -j -0 a.zip src/first.txt src/second.txt src/third.txt",
         [](std::string& b, size_t, size_t central) { put16(b, central + 8, 0x0041); },
         "'{}' uses PKWARE strong encryption, which this program cannot decrypt"},
        {"AES method unmarked", "zip -q -j -0 a.zip src/first.txt src/second.txt src/third.txt",
         [](std::string& b, size_t local, size_t central) {
             // 99 is the method number that marks AES, while the encryption bit in the flags stays
             // clear; that contradiction is what gets refused.
             put16(b, local + 8, 99);
             put16(b, central + 10, 99);
         },
         "'{}' records AES encryption but is not marked encrypted"},
        {"unknown method under AES", "7z a -tzip -mem=AES256 -mm=Copy -ppw a.zip ./src/*.txt",
         [](std::string& b, size_t local, size_t) {
             // The AES extra field begins with its id 0x9901 and size 7, little-endian. As a C
             // string the pattern ends at its zero byte, so three bytes are matched. Starting at
             // local + 30 skips the first entry.
             const size_t aes = b.find("\x01\x99\x07\x00", local + 30);
             ASSERT_NE(aes, std::string::npos);
             // Id, size, version and vendor take two bytes each and the key strength one, which
             // puts the method at 9. The central record is left as it was.
             put16(b, aes + 9, 10);  // the method under the encryption
         },
         "'{}' is compressed with method 10, which this program cannot decode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        fs::create_directories(dir / "src");
        for (const char* name : {"first", "second", "third"})
            testing::write_file(dir / "src" / (std::string(name) + ".txt"), std::string(3000, name[0]));
        run_in(dir.path(), c.command);
        auto set = std::make_shared<VolumeSet>(discovered_set(dir / "a.zip"));
        // Planned before the edit, since a fresh plan can refuse what the edit makes; it supplies
        // tail_start.
        auto fresh = open_archive_plan(set, OpenHints{}, std::string("pw"));
        ASSERT_TRUE(fresh) << fresh.error().full_text();

        std::string bytes = testing::read_file(dir / "a.zip");
        // Steps past the first record's signature to the second, so the edited entry has a
        // neighbour on either side.
        const size_t central = bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 4);
        ASSERT_NE(central, std::string::npos);
        // The name starts at 46 and its length is at 28. It is read from the archive because the
        // message quotes it as stored, with or without a folder.
        const std::string name = bytes.substr(central + 46, get16(bytes, central + 28));
        ASSERT_TRUE(name.ends_with("second.txt")) << name;
        c.edit(bytes, get32(bytes, central + 42), central);
        testing::write_file(dir / "a.zip", bytes);
        // The tail is cut from the edited bytes, so the index the resume plans from carries any
        // edit to the central record.
        auto tail = std::make_shared<SavedTail>();
        tail->start = fresh->tail_start;
        tail->bytes = as_bytes(std::string_view(bytes).substr(fresh->tail_start));

        auto resumed = open_archive_plan(set, OpenHints{.format = "zip", .saved_tail = tail}, std::string("pw"));
        ASSERT_TRUE(resumed) << resumed.error().full_text();
        CollectSink sink;
        Status decoded = decode_all(*resumed, sink);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().root_text(), fmt::format(fmt::runtime(c.message), name));
        // first.txt was decoded, second.txt was refused before the sink was given it, and decoding
        // stopped ahead of third.txt.
        ASSERT_EQ(sink.files.size(), 1u);
        EXPECT_TRUE(sink.files.begin()->first.ends_with("first.txt")) << sink.files.begin()->first;
    }
}

// A failing disk is no verdict on the data or the password: the read error
// comes back as itself through decryption and every decoder.
TEST(ZipEntryDataTest, ReadErrorsStayReadErrors) {
    const ToolCase cases[] = {
        {"zipcrypto deflate", "zip -q -j -e -P pw a.zip src/text.txt", "pw"},
        {"aes stored", "7z a -tzip -mem=AES256 -mm=Copy -ppw a.zip ./src/text.txt", "pw"},
        {"deflate64", "7z a -tzip -mm=Deflate64 a.zip ./src/text.txt", nullptr},
        {"ppmd", "7z a -tzip -mm=PPMd a.zip ./src/text.txt", nullptr},
    };
    for (const ToolCase& c : cases) {
        testing::TempDir dir;
        write_mixed_sources(dir.path());
        run_in(dir.path(), c.command);
        // The local header is the first read; the entry's data follows. The
        // stored entry is several reads long, so it also fails inside.
        const bool long_entry = std::string_view(c.name) == "aes stored";
        for (int nth : long_entry ? std::vector<int>{2, 4} : std::vector<int>{2}) {
            SCOPED_TRACE(std::string(c.name) + ", read " + std::to_string(nth));
            auto opened = plan(dir / "a.zip", c.password ? std::optional<std::string>(c.password) : std::nullopt);
            ASSERT_TRUE(opened) << opened.error().full_text();
            CollectSink sink;
            Status decoded = [&] {
                // Set after planning, so that nth counts from the first read of decoding, and
                // lifted when the lambda returns.
                platform::ScopedFault fault("read", EIO, nth);
                return decode_all(*opened, sink);
            }();
            ASSERT_FALSE(decoded);
            // A decoder that took the failed read for the end of its input would report damage and
            // lose this code.
            EXPECT_EQ(decoded.error().sys_code(), EIO) << decoded.error().full_text();
        }
    }
}

}  // namespace
}  // namespace vantrel
