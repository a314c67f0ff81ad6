// The restore writer's indexes, checked by the tools that read the formats:
// ZIPs cut at an entry and given their new index pass `unzip -t` with exactly
// the entries before the cut (plain, ZIP64, with a self-extractor stub); a
// tar cut at an entry gets its pending links and end records; a split ZIP its
// symbolic links as stored Unix entries; a 7z cut
// after a block (of one packed stream, or BCJ2's four) gets a header that
// `7z t` accepts; the RAR end blocks and refusals; split ZIP placement.
#include "core/archive/restore/restore_writer.h"

#include "core/archive/sevenz/sevenz_header.h"

#include "core/archive/zip/zip_bytes.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_command;
using testing::write_file;

std::vector<std::byte> to_bytes(std::string_view text) {
    std::vector<std::byte> out(text.size());
    std::memcpy(out.data(), text.data(), text.size());
    return out;
}

std::string to_text(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Every position of `signature` in the text.
std::vector<size_t> positions(const std::string& text, std::string_view signature) {
    std::vector<size_t> out;
    for (size_t at = text.find(signature); at != std::string::npos; at = text.find(signature, at + 1))
        out.push_back(at);
    return out;
}

class RestoreWriter : public ::testing::Test {
protected:
    testing::TempDir dir;

    void shell(const std::string& commands) {
        ASSERT_EQ(run_command("cd '" + dir.path().string() + "' && " + commands), 0) << commands;
    }

    // The archive's bytes from its first central directory record on, as the tail file keeps them.
    static SavedTail zip_tail(const std::string& archive) {
        const size_t start = positions(archive, "PK\x01\x02").front();
        return SavedTail{to_bytes(std::string_view(archive).substr(start)), start, nullptr};
    }

    // A stored split ZIP of "small" and a 150 KB "big" in three parts, a.z01 a.z02 a.zip.
    struct SplitZip {
        VolumeList volumes;
        std::string joined;  // the parts' bytes in order
        SavedTail tail;      // from the central directory on
    };
    SplitZip make_split_zip() {
        shell("head -c 150000 /dev/urandom > big && printf small > small && zip -q -0 -s 64k a.zip small big && "
              "ls a.z01 a.z02 a.zip > /dev/null");
        SplitZip split;
        uint64_t start = 0;
        for (const char* name : {"a.z01", "a.z02", "a.zip"}) {
            const std::string bytes = read_file(dir / name);
            split.volumes.push_back({dir / name, start, bytes.size()});
            start += bytes.size();
            split.joined += bytes;
        }
        const size_t directory = positions(split.joined, "PK\x01\x02").front();
        split.tail = SavedTail{to_bytes(std::string_view(split.joined).substr(directory)), directory, nullptr};
        return split;
    }

    std::string names_in(const fs::path& zip) {
        const fs::path out = dir / "names";
        EXPECT_EQ(run_command("unzip -Z1 '" + zip.string() + "' > '" + out.string() + "'"), 0);
        return read_file(out);
    }
};

TEST_F(RestoreWriter, ZipCutAtAnEntryListsTheEntriesBeforeIt) {
    struct Case {
        const char* name;
        const char* make;  // run in the folder, making a.zip of one, two, three
    };
    const Case cases[] = {
        {"plain", "zip -q a.zip one two three"},
        {"zip64", "zip -q -fz a.zip one two three"},
        {"self-extractor stub", "zip -q b.zip one two three && (head -c 777 /dev/zero; cat b.zip) > a.zip && "
                                "zip -q -A a.zip && rm b.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell("rm -f a.zip restored.zip && printf 'first file' > one && printf 'second' > two && "
              "printf 'third one' > three && " + std::string(c.make));
        const std::string archive = read_file(dir / "a.zip");
        const auto locals = positions(archive, "PK\x03\x04");
        ASSERT_EQ(locals.size(), 3u);
        const uint64_t boundary = locals[2];

        auto restored = restore_writer_7z_zip("zip", {}, zip_tail(archive), boundary, {});

        ASSERT_TRUE(restored) << restored.error().full_text();
        EXPECT_TRUE(restored->patches.empty());
        EXPECT_FALSE(restored->new_part);
        write_file(dir / "restored.zip", archive.substr(0, boundary) + to_text(restored->tail));
        EXPECT_EQ(run_command("unzip -tq '" + (dir / "restored.zip").string() + "' > /dev/null"), 0);
        EXPECT_EQ(names_in(dir / "restored.zip"), "one\ntwo\n");
    }
}

TEST_F(RestoreWriter, ZipCutAtItsFirstEntryGetsAnEmptyDirectory) {
    shell("printf x > one && zip -q a.zip one");
    const std::string archive = read_file(dir / "a.zip");
    auto restored = restore_zip_tail(zip_tail(archive), 0);
    ASSERT_TRUE(restored) << restored.error().full_text();
    const auto& tail = restored->tail;
    ASSERT_EQ(tail.size(), 22u);
    EXPECT_EQ(zip_u32(tail, 0), 0x06054B50u);
    EXPECT_EQ(zip_u16(tail, 10), 0u);  // entries
    EXPECT_EQ(zip_u32(tail, 12), 0u);  // directory size
    EXPECT_EQ(zip_u32(tail, 16), 0u);  // directory offset
}

TEST_F(RestoreWriter, DamagedZipIndexIsRefused) {
    for (const std::string& bytes : {std::string("short"), std::string(64, 'x'),
                                     // An end record whose directory would start before the saved bytes.
                                     std::string("PK\x05\x06\0\0\0\0\x01\0\x01\0\xff\0\0\0\0\0\0\0\0\0", 22)}) {
        auto refused = restore_zip_tail(SavedTail{to_bytes(bytes), 1000, nullptr}, 10);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().full_text(), "the saved ZIP index is damaged. Run extract to complete the extraction");
    }
}

TEST_F(RestoreWriter, TarGetsItsPendingLinksAndEndRecords) {
    shell("printf 'target data' > target && tar cf a.tar --format=gnu target");
    const std::string archive = read_file(dir / "a.tar");
    const std::string long_name = "deep/" + std::string(150, 'n');
    const std::string long_soft = "deep/" + std::string(120, 's');
    const std::string long_target = "/absolute/" + std::string(150, 't');
    auto restored = restore_writer_7z_zip(
        "tar", {}, SavedTail{}, 1024,
        {{"hard", "target"}, {long_name, "target"}, {"soft", "../up/target", false}, {long_soft, long_target, false}});

    ASSERT_TRUE(restored) << restored.error().full_text();
    // Four link headers; each long name or target a record and one data record; two zero records.
    EXPECT_EQ(restored->tail.size(), 512u * (4 + 2 * 3 + 2));
    write_file(dir / "restored.tar", archive.substr(0, 1024) + to_text(restored->tail));
    ASSERT_EQ(run_command("cd '" + dir.path().string() + "' && tar tvf restored.tar > list 2> errors"), 0);
    EXPECT_EQ(read_file(dir / "errors"), "");
    const std::string list = read_file(dir / "list");
    EXPECT_NE(list.find("hard link to target"), std::string::npos) << list;
    EXPECT_NE(list.find(long_name + " link to target"), std::string::npos) << list;
    EXPECT_NE(list.find("lrwxrwxrwx"), std::string::npos) << list;
    EXPECT_NE(list.find(" soft -> ../up/target\n"), std::string::npos) << list;
    EXPECT_NE(list.find(long_soft + " -> " + long_target + "\n"), std::string::npos) << list;

    auto empty = restore_tar_tail({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->tail, std::vector<std::byte>(1024));

    auto refused = restore_tar_tail({{"", "target"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().full_text(), "writing the tar entry for '': the link's path is empty");
}

TEST_F(RestoreWriter, RarEndBlockFollowsTheVolumesVersion) {
    struct Case {
        const char* name;
        std::string head;
        std::string expected;  // the tail's bytes, or the error text
        bool ok;
    };
    const fs::path volume = dir / "a.rar";
    const Case cases[] = {
        {"rar 5", std::string("Rar!\x1a\x07\x01\x00\0\0\0\0\x05\x01\0\0", 16),
         std::string("\x19\xb2\x3a\x35\x03\x05\x00\x00", 8), true},
        {"rar 5 encrypted headers", std::string("Rar!\x1a\x07\x01\x00\0\0\0\0\x05\x04\0\0", 16),
         volume.string() + " has encrypted file names, and restore cannot rebuild such an archive. Run extract with "
                           "the password to complete the extraction instead",
         false},
        {"rar 5 header cut short", std::string("Rar!\x1a\x07\x01\x00\0\0\0\0\x85\x81\x81\x81", 16),
         "a header is cut short", false},
        {"rar 4", std::string("Rar!\x1a\x07\x00\0\0\x73\x00\x00\0\0\0\0", 16),
         std::string("\xc4\x3d\x7b\x00\x40\x07\x00", 7), true},
        {"rar 4 encrypted headers", std::string("Rar!\x1a\x07\x00\0\0\x73\x80\x00\0\0\0\0", 16),
         volume.string() + " has encrypted file names, and restore cannot rebuild such an archive. Run extract with "
                           "the password to complete the extraction instead",
         false},
        {"not rar", std::string(16, 'z'), volume.string() + " is not a RAR volume", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(volume, c.head);
        auto restored = restore_writer_7z_zip("rar", {{volume, 0, 100}}, SavedTail{}, 50, {});
        if (c.ok) {
            ASSERT_TRUE(restored) << restored.error().full_text();
            EXPECT_EQ(to_text(restored->tail), c.expected);
        } else {
            ASSERT_FALSE(restored);
            EXPECT_EQ(restored.error().full_text(), c.expected);
        }
    }
    auto nothing = restore_rar_tail({{volume, 0, 100}}, 0);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().full_text(), "nothing of the archive is left to restore");
}

TEST_F(RestoreWriter, SplitZipIndexGoesWhereTheBoundaryLies) {
    const auto [volumes, joined, tail] = make_split_zip();
    const auto locals = positions(joined, "PK\x03\x04");
    ASSERT_EQ(locals.size(), 2u);

    // The boundary in the last part: the index is appended there, at its offset in that part.
    auto appended = restore_split_zip_tail(volumes, tail, volumes[2].start + 10);
    ASSERT_TRUE(appended) << appended.error().full_text();
    EXPECT_FALSE(appended->new_part);
    const auto& end = appended->tail;
    ASSERT_GE(end.size(), 22u);
    EXPECT_EQ(zip_u16(end, end.size() - 22 + 4), 2u);    // this part
    EXPECT_EQ(zip_u16(end, end.size() - 22 + 10), 2u);   // both entries start before the boundary
    EXPECT_EQ(zip_u32(end, end.size() - 22 + 16), 10u);  // directory offset within the part

    // The boundary at the second entry, in the first part: only the first
    // entry remains, and the index becomes a new part 1 of its own.
    ASSERT_LT(locals[1], volumes[1].start);
    auto own_part = restore_split_zip_tail(volumes, tail, locals[1]);
    ASSERT_TRUE(own_part) << own_part.error().full_text();
    EXPECT_TRUE(own_part->new_part);
    const auto& part = own_part->tail;
    EXPECT_EQ(zip_u16(part, part.size() - 22 + 4), 1u);
    EXPECT_EQ(zip_u16(part, part.size() - 22 + 10), 1u);
    EXPECT_EQ(zip_u32(part, part.size() - 22 + 16), 0u);

    auto nothing = restore_split_zip_tail(volumes, tail, 0);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().full_text(), "nothing is left of this split ZIP to restore");
}

TEST_F(RestoreWriter, SplitZipTakesBackItsSymbolicLinksInItsNewPart) {
    const auto [volumes, joined, tail] = make_split_zip();
    const uint64_t boundary = positions(joined, "PK\x03\x04")[1];

    auto restored = restore_split_zip_tail(volumes, tail, boundary,
                                           {{"links/rel", "../small", false}, {"links/abs", "/etc/hostname", false}});

    ASSERT_TRUE(restored) << restored.error().full_text();
    ASSERT_TRUE(restored->new_part);
    shell("rm a.z02 a.zip && truncate -s " + std::to_string(boundary) + " a.z01");
    write_file(dir / "a.zip", to_text(restored->tail));
    shell("zip -q -s 0 a.zip --out joined.zip && unzip -Z joined.zip > list && mkdir out && "
          "unzip -q joined.zip -d out");
    const std::string list = read_file(dir / "list");
    EXPECT_NE(list.find("lrwxrwxrwx  3.0 unx        8 b- stor"), std::string::npos) << list;
    EXPECT_EQ(fs::read_symlink(dir / "out/links/rel"), "../small");
    EXPECT_EQ(fs::read_symlink(dir / "out/links/abs"), "/etc/hostname");
    EXPECT_EQ(read_file(dir / "out/small"), "small");

    auto hard = restore_split_zip_tail(volumes, tail, boundary, {{"h", "small"}});
    ASSERT_FALSE(hard);
    EXPECT_EQ(hard.error().full_text(), "a ZIP archive cannot hold the hard link 'h'");
}

TEST_F(RestoreWriter, SevenZipHeaderDescribesTheBlocksBeforeTheBoundary) {
    struct Case {
        const char* name;
        const char* methods;
    };
    const Case cases[] = {
        {"stored", "-mx=0"},
        // Four packed streams per block: the boundary lies after all of the first block's.
        {"bcj2", "-m0=BCJ2 -m1=LZMA:d16 -m2=LZMA:d16 -m3=LZMA:d16 -mb0s0:1 -mb0s1:2 -mb0s2:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell("rm -f a.7z restored.7z && head -c 3000 /dev/urandom > one && head -c 2000 /dev/urandom > two && "
              "7z a -bd -ms=off " + std::string(c.methods) + " a.7z one two > /dev/null");
        const std::string archive = read_file(dir / "a.7z");
        auto set = discover_volumes(dir / "a.7z", ArchiveUse::Read);
        ASSERT_TRUE(set) << set.error().full_text();
        VolumeReader reader = open_volume_reader(*set);
        auto header = parse_sevenz_archive(reader, nullptr, nullptr);
        ASSERT_TRUE(header) << header.error().full_text();
        ASSERT_EQ(header->folders.size(), 2u);
        uint64_t boundary = sevenz_start_header_size;
        for (size_t i = 0; i < header->folders[0].packed_inputs.size(); ++i) boundary += header->pack_sizes[i];
        const std::string first_name = header->files[header->folder_first_file[0]].entry.name;

        auto restored = restore_writer_7z_zip("7z", set->list(), SavedTail{to_bytes(archive), 0, nullptr}, boundary, {});

        ASSERT_TRUE(restored) << restored.error().full_text();
        ASSERT_EQ(restored->patches.size(), 1u);
        EXPECT_EQ(restored->patches[0].at, 0u);
        ASSERT_EQ(restored->patches[0].bytes.size(), 32u);
        const std::string rebuilt =
            to_text(restored->patches[0].bytes) + archive.substr(32, boundary - 32) + to_text(restored->tail);
        write_file(dir / "restored.7z", rebuilt);
        ASSERT_EQ(run_command("cd '" + dir.path().string() + "' && 7z t restored.7z > out && "
                              "7z l -slt restored.7z | sed -n 's/^Path = //p' > names"),
                  0)
            << read_file(dir / "out");
        EXPECT_EQ(read_file(dir / "names"), "restored.7z\n" + first_name + "\n");

        // A boundary inside a packed stream leaves data no header can describe.
        auto refused = restore_writer_7z_zip("7z", set->list(), SavedTail{to_bytes(archive), 0, nullptr}, boundary - 1, {});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().full_text(),
                  "the layout of this 7z archive cannot be restored. Run extract to complete the extraction");
    }
}

TEST_F(RestoreWriter, RefusesAnUnknownFormat) {
    auto refused = restore_writer_7z_zip("tar.gz", {}, SavedTail{}, 10, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().full_text(), "unknown archive format 'tar.gz' in the journal");
}

}  // namespace
}  // namespace vantrel
