/*
 * Checks planning and streaming of uncompressed tar archives, from both hand-made records and
 * archives packed by real tools. Bytes are written to a temporary file and opened as a one-volume
 * set, plan_tar turns that into parts, and the reader streams each part into a sink that collects
 * text by entry path. For the tools' archives, the tree that tar extracts is the reference the
 * plan and the streamed data must match. The hand-made archives pin down exact offsets, the start
 * of the tail, refusals and error texts. Since tar works in records of 512 bytes, most expected
 * positions are sums of a header record and data padded to whole records.
 */
#include "core/archive/tar/plain_tar.h"

#include "core/archive/storage/volume_set.h"
#include "support/temp_dir.h"
#include "tar_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::extension_member;
using testing::file_member;
using testing::pax_record;
using testing::tar_member;
using testing::TempDir;
using testing::zero_records;

std::shared_ptr<const VolumeSet> open_set(const fs::path& path, std::optional<uint64_t> committed = {}) {
    // The recorded length is the file's size at this moment. A test that cuts the file first and
    // needs the earlier length has to build its volume by hand.
    auto set = open_volume_set({Volume{path, 0, fs::file_size(path)}}, ArchiveUse::Read);
    EXPECT_TRUE(set) << set.error().full_text();
    if (committed) set->set_committed_len(*committed);
    return std::make_shared<const VolumeSet>(std::move(*set));
}

// The file name is fixed, so a second call with the same folder overwrites the first archive.
// Tests that need two archives use two folders.
std::shared_ptr<const VolumeSet> write_set(const TempDir& dir, const std::string& bytes) {
    testing::write_file(dir / "a.tar", bytes);
    return open_set(dir / "a.tar");
}

// Collects what stream_part hands to the sink, by entry path.
class CollectingSink final : public EntrySink {
public:
    Status take_entry(const PlanEntry& entry, ByteReader& data) override {
        std::string& out = streamed[entry.path.string()];
        std::byte buf[4096];
        // Pieces of up to 4096 bytes are appended until a read returns zero, which marks the end
        // of the entry's data. Two entries with the same path would end up joined in one string.
        for (;;) {
            size_t n = VT_TRY(data.read(buf));
            if (n == 0) return ok_status();
            out += testing::as_text(std::span(buf, n));
        }
    }
    std::map<std::string, std::string> streamed;
};

// One stream object serves all parts, in plan order. A part that fails is reported and the loop
// goes on, so the later parts still show their results.
std::map<std::string, std::string> stream_all(const OpenedArchive& archive) {
    auto streams = archive.reader->entry_streams(1);
    EXPECT_TRUE(streams);
    CollectingSink sink;
    for (const Part& part : archive.parts) {
        Status status = (*streams)->stream_part(part, sink);
        EXPECT_TRUE(status) << status.error().full_text();
    }
    return sink.streamed;
}

// Success comes back as the word "planned", so a table of cases can list accepted and refused
// archives side by side.
std::string plan_error(const std::string& tar) {
    TempDir dir;
    auto planned = plan_tar(write_set(dir, tar), nullptr);
    return planned ? "planned" : planned.error().full_text();
}

// The tree every archiving tool packs in the format table below; ustar
// cannot hold a path of more than 255 bytes, the others can.
void make_tree(const fs::path& root, bool very_long_path) {
    // The fixed seed gives the same content on every run. The length 300,001 is 585 full records
    // and 481 bytes, so the file ends in a partly filled record and its 31 bytes of padding must
    // not reach the output.
    std::mt19937 random(7);
    std::string big(300'001, '\0');
    for (char& c : big) c = static_cast<char>(random());
    fs::create_directories(root / "sub/deep");
    fs::create_directories(root / "empty-folder");
    testing::write_file(root / "a.txt", "first file\n");
    testing::write_file(root / "empty", "");
    testing::write_file(root / "sub/deep/big.bin", big);
    // Exactly one record of data, the case where no padding follows.
    testing::write_file(root / "sub/512", std::string(512, 'x'));
    // The folder name has 84 bytes and the file name 85, a path of 170 with the slash. That is too
    // long for the 100-byte name field but fits ustar once split between prefix and name.
    const std::string long_dir = "a-folder-name-that-is-rather-long-" + std::string(50, 'd');
    fs::create_directories(root / long_dir);
    testing::write_file(root / long_dir / ("and-a-long-file-name-" + std::string(60, 'f') + ".txt"), "long\n");
    fs::create_directories(root / "grüße");
    testing::write_file(root / "grüße/日本語.txt", "non-ascii\n");
    fs::create_symlink("a.txt", root / "link-to-a");
    // A symlink stores its target as text, so the target need not exist.
    fs::create_symlink("../outside/target", root / "sub/link-up");
    // Two names for one file: the tools store the content once and the other name as a hard link
    // entry.
    fs::create_hard_link(root / "a.txt", root / "sub/hard-to-a");
    if (very_long_path) {
        // The path below the root is 120 + 1 + 120 + 1 + 124 = 366 bytes, beyond what the ustar
        // fields can hold together.
        fs::path deep = root / std::string(120, 'p') / std::string(120, 'q');
        fs::create_directories(deep);
        testing::write_file(deep / (std::string(120, 'r') + ".txt"), "deep\n");
        fs::create_hard_link(deep / (std::string(120, 'r') + ".txt"), root / "sub/hard-to-deep");
    }
}

struct ToolCase {
    std::string name;
    std::string create;  // run in the tree's folder, writing ../archive.tar
    bool very_long_path = true;
};

class PlainTarFormats : public ::testing::TestWithParam<ToolCase> {};

TEST_P(PlainTarFormats, PlansAndStreamsWhatTarExtracts) {
    TempDir dir;
    make_tree(dir / "tree", GetParam().very_long_path);
    ASSERT_EQ(testing::run_command("cd " + (dir / "tree").string() + " && " + GetParam().create), 0);
    fs::create_directories(dir / "out");
    // tar's own extraction is what the plan is judged by. The output folder must exist already
    // because -C only changes into it.
    ASSERT_EQ(testing::run_command("tar -xf " + (dir / "archive.tar").string() + " -C " + (dir / "out").string()), 0);

    auto planned = plan_tar(open_set(dir / "archive.tar"), nullptr);
    ASSERT_TRUE(planned) << planned.error().full_text();
    const OpenedArchive& archive = *planned;
    EXPECT_EQ(archive.format, "tar");

    // The extracted tree, relative paths to what each holds.
    std::map<std::string, fs::file_type> on_disk;
    // The type comes from symlink_status, so a link is listed as a link and not as whatever it
    // points to. The iterator does not visit the output folder itself.
    for (auto& item : fs::recursive_directory_iterator(dir / "out"))
        on_disk[item.path().lexically_relative(dir / "out").string()] = item.symlink_status().type();

    std::map<std::string, std::string> streamed = stream_all(archive);
    std::set<std::string> planned_paths;
    uint64_t previous_start = 0;
    for (size_t i = 0; i < archive.parts.size(); ++i) {
        const Part& part = archive.parts[i];
        ASSERT_EQ(part.entries.size(), 1u);
        EXPECT_EQ(part.index, i);
        EXPECT_FALSE(part.encrypted);
        // Starts must rise strictly, so no two parts share a position in the archive.
        if (i > 0) {
            EXPECT_GT(part.start, previous_start);
        }
        previous_start = part.start;
        EXPECT_EQ(part.start % 512, 0u);

        const PlanEntry& entry = part.entries[0];
        const std::string path = entry.path.string();
        planned_paths.insert(path);
        // The tools pack ".", which gives the archive an entry for the tree's own folder. That
        // folder is not in the map, so the plan must leave the entry out to pass here.
        ASSERT_TRUE(on_disk.count(path)) << path;
        const fs::path extracted = dir / "out" / entry.path;
        if (entry.kind.is_file()) {
            EXPECT_EQ(on_disk[path], fs::file_type::regular) << path;
            EXPECT_EQ(streamed[path], testing::read_file(extracted)) << path;
            EXPECT_EQ(entry.size, fs::file_size(extracted)) << path;
            // The outer result says whether the query worked, the inner optional whether the part
            // has stored bytes at all. A plain tar keeps file data as it is and has no checksum
            // for it, so the range is as long as the file, with neither a CRC nor deflate.
            auto range = archive.reader->stored_range(part);
            ASSERT_TRUE(range && *range);
            EXPECT_EQ((*range)->size, entry.size);
            EXPECT_FALSE((*range)->crc32);
            EXPECT_FALSE((*range)->deflated);
        } else if (entry.kind.is_folder()) {
            EXPECT_EQ(on_disk[path], fs::file_type::directory) << path;
            EXPECT_EQ(streamed[path], "");
        } else if (entry.kind.is_symlink()) {
            EXPECT_EQ(on_disk[path], fs::file_type::symlink) << path;
            // A symlink streams its target text as data and its size is the length of that text.
            // The text comes from the header, so there is no stored range.
            EXPECT_EQ(streamed[path], fs::read_symlink(extracted).string());
            EXPECT_EQ(entry.size, streamed[path].size());
            auto range = archive.reader->stored_range(part);
            ASSERT_TRUE(range);
            EXPECT_FALSE(*range);
        } else {
            const PlanPath* target = entry.kind.hard_link_target();
            ASSERT_NE(target, nullptr);
            // Both names must be the same file on disk. The entry takes the target's size yet
            // streams nothing, as its content belongs to the target's entry.
            EXPECT_TRUE(fs::equivalent(extracted, dir / "out" / *target)) << path;
            EXPECT_EQ(entry.size, fs::file_size(dir / "out" / *target));
            EXPECT_EQ(streamed[path], "");
        }
        // A missing mode is tolerated for symlinks only.
        if (!entry.kind.is_symlink()) {
            EXPECT_TRUE(entry.mode) << path;
        }
        EXPECT_TRUE(entry.mtime) << path;
    }
    // The loop above proved that everything planned was extracted. This is the other direction, so
    // an entry the plan dropped is noticed too.
    for (const auto& [path, type] : on_disk) EXPECT_TRUE(planned_paths.count(path)) << "not planned: " << path;

    // The index region is the end-of-archive zero records.
    std::string bytes = testing::read_file(dir / "archive.tar");
    // With a tail start beyond the end, the search for a nonzero byte below would find nothing and
    // pass without having looked at anything.
    ASSERT_LE(archive.tail_start, bytes.size());
    EXPECT_GE(bytes.size() - archive.tail_start, 512u);
    EXPECT_EQ(bytes.find_first_not_of('\0', archive.tail_start), std::string::npos);
}

// The two ustar rows leave out the very long path, which that format cannot store. GoogleTest
// builds test names from the row names, so these must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Tools, PlainTarFormats,
    ::testing::Values(ToolCase{"gnu", "tar --format=gnu -cf ../archive.tar ."},
                      ToolCase{"posix", "tar --format=posix -cf ../archive.tar ."},
                      ToolCase{"ustar", "tar --format=ustar -cf ../archive.tar .", false},
                      ToolCase{"bsdtar", "bsdtar -cf ../archive.tar ."},
                      ToolCase{"bsdtar_ustar", "bsdtar --format=ustar -cf ../archive.tar .", false},
                      ToolCase{"bsdtar_pax", "bsdtar --format=pax -cf ../archive.tar ."},
                      ToolCase{"bsdtar_gnutar", "bsdtar --format=gnutar -cf ../archive.tar ."}),
    [](const auto& info) { return info.param.name; });

TEST(PlainTar, PartsStartAtTheirFirstHeaderRecord) {
    std::string first = file_member("one", "1");                                  // 1024 bytes
    // The long name takes 201 bytes with its terminator, one header and one data record. The file
    // adds a header and 600 bytes padded to 1024, which makes 2560 bytes for the whole part.
    std::string second = extension_member('L', std::string(200, 'n') + '\0') +   // 1024 bytes
                         file_member("short", std::string(600, '2'));            // 1536 bytes
    // A global header belongs to no single entry, so its 1024 bytes lie between the second and the
    // third part and are in neither.
    std::string global = extension_member('g', pax_record("comment", "x"));       // 1024 bytes
    std::string third = extension_member('x', pax_record("path", "pax/three")) + file_member("3", "33");
    TempDir dir;
    auto planned = plan_tar(write_set(dir, first + second + global + third + zero_records(2)), nullptr);
    ASSERT_TRUE(planned) << planned.error().full_text();
    ASSERT_EQ(planned->parts.size(), 3u);
    EXPECT_EQ(planned->parts[0].start, 0u);
    // The part begins at the long-name record, not at the file's own header 1024 bytes later. A
    // cut at the later position would lose the name.
    EXPECT_EQ(planned->parts[1].start, 1024u);
    EXPECT_EQ(planned->parts[2].start, 1024u + 2560u + 1024u);  // after the global header
    EXPECT_EQ(planned->parts[1].entries[0].path, std::string(200, 'n'));
    EXPECT_EQ(planned->parts[2].entries[0].path, "pax/three");
    EXPECT_EQ(planned->parts[2].index, 2u);
    // 1024 + 2560 + 1024 + 2048 = 6656, the offset of the first zero record.
    const uint64_t end = first.size() + second.size() + global.size() + third.size();
    EXPECT_EQ(planned->tail_start, end);

    auto range = planned->reader->stored_range(planned->parts[1]);
    ASSERT_TRUE(range && *range);
    // The part's start, then the long-name member, then the file's header: the data begins at
    // 2560. The size checked next is the real 600 bytes without the padding.
    EXPECT_EQ((*range)->start, 1024u + 1024u + 512u);
    EXPECT_EQ((*range)->size, 600u);
    auto streamed = stream_all(*planned);
    EXPECT_EQ(streamed["pax/three"], "33");
    EXPECT_EQ(streamed[std::string(200, 'n')], std::string(600, '2'));
}

TEST(PlainTar, HardLinksTakeTheirTargetsSize) {
    // The link spells its target with a doubled slash, so targets have to be compared as cleaned
    // paths and not as raw text. The link to a name that is not in the archive is still planned,
    // with size 0.
    std::string tar = file_member("dir/ten", "0123456789") + tar_member({.name = "same", .type = '1', .link = "dir//ten"}) +
                      tar_member({.name = "missing", .type = '1', .link = "nowhere"}) +
                      tar_member({.name = "sym", .type = '2', .link = "/etc/passwd"}) + zero_records(2);
    TempDir dir;
    auto planned = plan_tar(write_set(dir, tar), nullptr);
    ASSERT_TRUE(planned) << planned.error().full_text();
    ASSERT_EQ(planned->parts.size(), 4u);
    EXPECT_EQ(planned->parts[1].entries[0].size, 10u);
    EXPECT_EQ(planned->parts[2].entries[0].size, 0u);
    // A link target is data: the engine writes it as a file's text, so one
    // pointing anywhere is harmless and kept as it is.
    EXPECT_EQ(stream_all(*planned)["sym"], "/etc/passwd");
}

TEST(PlainTar, TailStartsAtTheFirstZeroRecordBeforeOtherData) {
    std::string body = file_member("f", "data");
    TempDir dir;
    auto planned = plan_tar(write_set(dir, body + zero_records(2) + "trailing garbage"), nullptr);
    ASSERT_TRUE(planned) << planned.error().full_text();
    // The body is a header and one padded record, so the tail starts at 1024. The text after the
    // zero records is part of the tail and is not parsed as a header.
    EXPECT_EQ(planned->tail_start, body.size());

    // Without end-of-archive records the tail is empty.
    TempDir bare;
    auto without = plan_tar(write_set(bare, body), nullptr);
    ASSERT_TRUE(without) << without.error().full_text();
    // The tail start is then the archive's length, which differs from a cut-off archive: the data
    // ended on a record boundary, so this is no error.
    EXPECT_EQ(without->tail_start, body.size());
    EXPECT_EQ(without->parts.size(), 1u);
}

TEST(PlainTar, ResumedPlanReadsThroughTheSavedTail) {
    std::string a = file_member("a", "aaa"), b = file_member("b", std::string(3000, 'b'));
    std::string tail_bytes = zero_records(2);
    TempDir dir;
    testing::write_file(dir / "a.tar", a + b + tail_bytes);
    // The first member takes 1024 bytes and the second 512 + 3072, as 3000 bytes are padded to six
    // records. The tail therefore starts at 4608.
    const uint64_t tail_start = a.size() + b.size();
    auto tail = std::make_shared<SavedTail>();
    for (char c : tail_bytes) tail->bytes.push_back(static_cast<std::byte>(c));
    tail->start = tail_start;

    // The last entry was extracted and its bytes released: the archive is cut at its part.
    ASSERT_EQ(::truncate((dir / "a.tar").c_str(), static_cast<off_t>(a.size())), 0);
    // The volume is recorded with its full 5632 bytes although only 1024 are left on disk.
    // open_set would record the shortened length instead.
    auto set = open_volume_set({Volume{dir / "a.tar", 0, tail_start + tail_bytes.size()}}, ArchiveUse::Read);
    ASSERT_TRUE(set) << set.error().full_text();
    // The committed length says that the archive is used up from offset 1024 on.
    set->set_committed_len(a.size());
    auto planned = plan_tar(std::make_shared<const VolumeSet>(std::move(*set)), tail);
    ASSERT_TRUE(planned) << planned.error().full_text();
    // The tail keeps its old position although the file now ends far before it, and only the entry
    // ahead of the cut is planned.
    EXPECT_EQ(planned->tail_start, tail_start);
    ASSERT_EQ(planned->parts.size(), 1u);
    EXPECT_EQ(planned->parts[0].entries[0].path, "a");
    EXPECT_EQ(stream_all(*planned)["a"], "aaa");
}

TEST(PlainTar, UnsafeNamesAreRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    fs::create_directories(dir / "in/sub");
    testing::write_file(dir / "in/a.txt", "x");
    // tar runs two folders down, so "../a.txt" names an existing file and "../../dotdot.tar" lands
    // in the temporary folder itself.
    const std::string in = (dir / "in/sub").string();
    // GNU tar keeps "../" and leading "/" only with -P.
    ASSERT_EQ(testing::run_command("cd " + in + " && tar -cPf ../../dotdot.tar ../a.txt"), 0);
    ASSERT_EQ(testing::run_command("tar -cPf " + (dir / "abs.tar").string() + " " + (dir / "in/a.txt").string()), 0);

    auto dotdot = plan_tar(open_set(dir / "dotdot.tar"), nullptr);
    ASSERT_FALSE(dotdot);
    EXPECT_EQ(dotdot.error().full_text(), "'../a.txt' would be written outside the destination folder; extraction refused");

    // A leading "/" is dropped, as tar -x does: the entry lands inside the destination.
    auto absolute = plan_tar(open_set(dir / "abs.tar"), nullptr);
    ASSERT_TRUE(absolute) << absolute.error().full_text();
    // The path relative to "/" is the absolute one without its leading slash.
    EXPECT_EQ(absolute->parts.at(0).entries[0].path, fs::relative(dir / "in/a.txt", "/"));

    struct Case {
        std::string tar, error;
    };
    // Hard link targets are held to the same bounds as entry paths. A target of "/" has nothing
    // left once the slash is dropped, so it is refused too. An escaping folder entry is passed
    // over and the file after it is still planned, while an escaping file refuses the whole
    // archive even after a good entry. "C:/windows" is refused although it would be an ordinary
    // relative path on Linux.
    for (const Case& c : std::vector<Case>{
             {tar_member({.name = "h", .type = '1', .link = "../../x"}),
              "hard link 'h' points outside the destination folder; extraction refused"},
             {tar_member({.name = "h", .type = '1', .link = "/"}),
              "hard link 'h' points outside the destination folder; extraction refused"},
             {tar_member({.name = "d/../../x", .type = '5'}) + file_member("f", ""), "planned"},  // folder passed over
             {file_member("ok", "1") + file_member("C:/windows", "1"),
              "'C:/windows' would be written outside the destination folder; extraction refused"},
             {tar_member({.name = "dev", .type = '3'}), "'dev' is a Char entry, which cannot be created"},
             {tar_member({.name = "s", .type = 'S'}), "'s' is a sparse file, which is not supported"},
         })
        EXPECT_EQ(plan_error(c.tar + zero_records(2)), c.error);
}

// Sparse files would come out wrong as plain files: refused in both GNU forms.
TEST(PlainTar, SparseFilesAreRefused) {
    TempDir dir;
    fs::create_directories(dir / "in");
    // truncate makes a 2 MiB file that is all hole, and dd puts one byte into it at offset
    // 1,000,000, with notrunc keeping the length. The -S option makes tar store such a file as
    // sparse.
    ASSERT_EQ(testing::run_command("cd " + (dir / "in").string() +
                                   " && truncate -s 2M holes && printf x | dd of=holes bs=1 seek=1000000 "
                                   "conv=notrunc 2>/dev/null && tar --format=gnu -S -cf ../gnu.tar holes && "
                                   "tar --format=posix -S -cf ../posix.tar holes"),
              0);
    // The GNU form marks a sparse file by its entry type and the posix form by pax records. Both
    // have to end in the same message with the file's real name.
    for (const char* name : {"gnu.tar", "posix.tar"}) {
        auto planned = plan_tar(open_set(dir / name), nullptr);
        ASSERT_FALSE(planned) << name;
        EXPECT_EQ(planned.error().full_text(), "'holes' is a sparse file, which is not supported") << name;
    }
}

TEST(PlainTar, DamagedArchivesGiveClearErrors) {
    std::string good = file_member("f", std::string(1500, 'f')) + file_member("g", "g") + zero_records(2);
    std::string bad_sum = good;
    // The first member is 512 + 1536 = 2048 bytes, so this flips one bit in the second header's
    // name field. The stored checksum no longer fits the record.
    bad_sum[2048 + 10] ^= 1;  // inside the second header
    // The fixture computes the checksum after the raw field is in place, so the header passes that
    // check and the size itself is what fails. The explicit length of 12 keeps the zero byte at
    // the end of the literal.
    std::string bad_size = tar_member({.name = "f", .raw_size = std::string("z0000002734\0", 12)});
    // A first byte of 0x80 marks a binary number instead of octal digits. The value is the largest
    // 64-bit one, which cannot be rounded up to whole records without overflowing.
    std::string huge = tar_member({.name = "f", .raw_size = std::string("\x80\0\0\0\xff\xff\xff\xff\xff\xff\xff\xff", 12)});
    // Eleven octal sevens are 8 GiB less one byte, a valid number, so the failure comes from the
    // data not being there.
    std::string oversized = tar_member({.name = "f", .raw_size = std::string("77777777777\0", 12)});

    struct Case {
        std::string tar, error;
    };
    // The cuts fall inside the first header at 300, inside its data at 1000 and inside the second
    // header at 2148. No zero records are added in this loop, so rows that need them bring their
    // own.
    for (const Case& c : std::vector<Case>{
             {bad_sum, "reading the tar headers: archive header checksum mismatch"},
             {bad_size, "reading the tar headers: numeric field was not a number: z0000002734 when getting size for f"},
             {good.substr(0, 300), "reading the tar headers: unexpected end of the archive data"},
             {good.substr(0, 1000), "reading the tar headers: unexpected end of the archive data"},
             {good.substr(0, 2048 + 100), "reading the tar headers: unexpected end of the archive data"},
             {huge, "reading the tar headers: an entry size is invalid"},
             {oversized + zero_records(2), "reading the tar headers: unexpected end of the archive data"},
             {extension_member('L', "x") + zero_records(2),
              "reading the tar headers: a long-name or pax record has no entry after it"},
         })
        EXPECT_EQ(plan_error(c.tar), c.error);
}

TEST(PlainTar, FolderAndLinkPartsStreamNoStoredData) {
    std::string tar = tar_member({.name = "dir/", .type = '5'}) + tar_member({.name = "ln", .type = '2', .link = "target"}) +
                      zero_records(2);
    TempDir dir;
    auto planned = plan_tar(write_set(dir, tar), nullptr);
    ASSERT_TRUE(planned) << planned.error().full_text();
    auto streamed = stream_all(*planned);
    // The trailing slash of "dir/" is gone from the planned path.
    EXPECT_EQ(streamed["dir"], "");
    EXPECT_EQ(streamed["ln"], "target");
    for (const Part& part : planned->parts) {
        auto range = planned->reader->stored_range(part);
        // The query itself succeeds and its answer is that there is no range. An error would be a
        // different outcome.
        ASSERT_TRUE(range);
        EXPECT_FALSE(*range);
    }
}

TEST(PlainTar, ReadErrorsReachTheSink) {
    // 512 + 4096 + 1024 = 5632 bytes. The cut to 1000 leaves the header and 488 of the file's 4000
    // bytes.
    std::string tar = file_member("f", std::string(4000, 'f')) + zero_records(2);
    TempDir dir;
    testing::write_file(dir / "a.tar", tar);
    auto set = open_set(dir / "a.tar");
    auto planned = plan_tar(set, nullptr);
    ASSERT_TRUE(planned) << planned.error().full_text();
    // The file is cut short after planning, below the committed length.
    ASSERT_EQ(::truncate((dir / "a.tar").c_str(), 1000), 0);
    auto streams = planned->reader->entry_streams(1);
    ASSERT_TRUE(streams);
    CollectingSink sink;
    Status status = (*streams)->stream_part(planned->parts[0], sink);
    // The missing bytes must come back as a failure and not as a shorter file.
    EXPECT_FALSE(status);
}

}  // namespace
}  // namespace vantrel
