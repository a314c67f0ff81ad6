/*
 * Plans whole ZIP archives, single and split, through the same entry point for fresh runs and for
 * resumes, and checks the parts, the start of the tail and the exact refusal texts. Positions are
 * offsets in the joined stream of a set's volumes, so the helpers join the files and look for
 * local headers at the planned places. The resume tests plan once, save the tail, cut the files
 * back and plan again from the same set, in that order. The last tests feed a hand-built central
 * record to the function that rebuilds a split set's directory and check the bytes it returns.
 */
#include "core/archive/classifier.h"
#include "core/archive/zip/end_records.h"
#include "core/archive/zip/split_zip_index.h"
#include "core/archive/zip/zip_bytes.h"
#include "core/archive/zip/zip_plan.h"

#include "zip_byte_edits.h"
#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace zip_fixtures;

// Two layouts share this text: entries running into each other and a directory lying among the
// data.
const std::string overlap_error = "entries in this archive overlap, which in-place extraction cannot handle safely";

std::shared_ptr<VolumeSet> set_of(const fs::path& first) { return std::make_shared<VolumeSet>(discovered_set(first)); }

// Opens without hints, so the format has to be recognised from the files themselves, unlike in the
// resume tests.
Result<OpenedArchive> plan_fresh(const fs::path& first) {
    return open_archive_plan(set_of(first), OpenHints{}, std::nullopt);
}

// The joined stream of a set's volumes.
std::string joined_bytes(const VolumeSet& set) {
    // Volumes are appended in list order, so an index into the result equals a volume's start plus
    // the offset in its file.
    std::string all;
    for (const Volume& v : set.list()) all += testing::read_file(v.path);
    return all;
}

// Every part holds one entry at a local header that names it, in table order.
void expect_parts_at_local_headers(const OpenedArchive& opened, const std::string& joined) {
    // A local header has its signature at 0, the name length at 26, the extra length at 28 and the
    // name from 30 on.
    for (size_t i = 0; i < opened.parts.size(); ++i) {
        const Part& part = opened.parts[i];
        ASSERT_EQ(part.entries.size(), 1u);
        EXPECT_EQ(part.index, i);
        // Ends the check before the reads below, which would throw or run past the end for a start
        // outside the stream.
        ASSERT_LT(part.start + 30, joined.size());
        EXPECT_EQ(joined.substr(part.start, 4), "PK\x03\x04") << i;
        std::string name = joined.substr(part.start + 30, get16(joined, part.start + 26));
        // The archive marks folders with a trailing slash, which planned paths do not carry.
        if (name.ends_with('/')) name.pop_back();
        EXPECT_EQ(part.entries[0].path.string(), name);
        EXPECT_LE(part.start, opened.tail_start);
    }
}

// A saved tail as the engine keeps it: from tail_start to the set's end.
std::shared_ptr<SavedTail> saved_tail_of(const VolumeSet& set, uint64_t tail_start) {
    auto tail = std::make_shared<SavedTail>();
    // Has to run before release_from, since it reads the bytes that function removes.
    std::string joined = joined_bytes(set);
    auto bytes = as_bytes(std::string_view(joined).substr(tail_start));
    tail->bytes = std::move(bytes);
    // The position in the joined stream goes with the bytes, so offsets in the index can still be
    // matched to them.
    tail->start = tail_start;
    return tail;
}

// Releases every byte of the set from `from` on, as an extraction that has
// cut the archive back to there.
void release_from(VolumeSet& set, uint64_t from) {
    // Volumes starting at or after the cut go away, the one across it is shortened, and earlier
    // ones stay. With volumes of 65,536 bytes and a cut at 70,000, the second file keeps 4,464
    // bytes and the third is removed.
    for (const Volume& v : set.list()) {
        if (v.start >= from) {
            fs::remove(v.path);
        } else if (v.start + v.size > from) {
            fs::resize_file(v.path, from - v.start);
        }
    }
    // The files changed without the set taking part, so it has to be told what is left; the
    // resumes plan from this same object.
    set.set_committed_len(from);
}

void expect_same_parts(const OpenedArchive& a, const OpenedArchive& b) {
    ASSERT_EQ(a.parts.size(), b.parts.size());
    for (size_t i = 0; i < a.parts.size(); ++i) {
        EXPECT_EQ(a.parts[i].start, b.parts[i].start);
        EXPECT_EQ(a.parts[i].index, b.parts[i].index);
        EXPECT_EQ(a.parts[i].entries[0].path, b.parts[i].entries[0].path);
        EXPECT_EQ(a.parts[i].entries[0].size, b.parts[i].entries[0].size);
        // Times are compared because a resume could lose them: the local headers that also carry
        // them may be gone.
        EXPECT_EQ(a.parts[i].entries[0].mtime, b.parts[i].entries[0].mtime);
    }
}

class ZipPlanTest : public ::testing::Test {
protected:
    // Four files and their folder make five entries when src is zipped.
    void SetUp() override { write_sources(dir.path(), 4, 5'000); }
    testing::TempDir dir;
};

TEST_F(ZipPlanTest, ArchivesFromEveryToolArePlannedAsPythonReadsThem) {
    // The second call updates info.zip, so its directory also lists an empty folder.
    run_in(dir.path(), "zip -q -r info.zip src && mkdir -p src/empty && zip -q -r info.zip src/empty");
    run_in(dir.path(), "7z a -tzip -mx=1 sevenzip.zip src");
    run_in(dir.path(), "zip -q -s 1m -r onepart.zip src");  // a split set that fits one part
    // forced64.bin is only 1000 bytes long, but force_zip64 makes Python reserve a ZIP64 block in
    // its local header, which moves its data further back.
    python_zip(dir.path(),
               "with zipfile.ZipFile('py.zip', 'w') as z:\n"
               "  z.writestr('stored.txt', b'abc' * 100, compress_type=zipfile.ZIP_STORED)\n"
               "  z.writestr('deflated.txt', b'abc' * 100, compress_type=zipfile.ZIP_DEFLATED)\n"
               "  with z.open('forced64.bin', 'w', force_zip64=True) as f: f.write(b'y' * 1000)\n");
    // Self-extracting files: an executable stub before the archive, offsets
    // adjusted by zip -A or left counting from the archive's own start.
    run_in(dir.path(), "cp /bin/true stub && cat stub info.zip > sfx.zip && zip -q -A sfx.zip && "
                       "cat stub info.zip > shifted.zip");

    for (const char* name : {"info.zip", "sevenzip.zip", "onepart.zip", "py.zip", "sfx.zip", "shifted.zip"}) {
        SCOPED_TRACE(name);
        auto opened = plan_fresh(dir / name);
        ASSERT_TRUE(opened) << opened.error().full_text();
        EXPECT_EQ(opened->format, "zip");
        // One file is the whole set here, so its bytes serve as the joined stream, stub included.
        const std::string bytes = testing::read_file(dir / name);
        expect_parts_at_local_headers(*opened, bytes);

        auto listing = python_listing(dir / name);
        ASSERT_EQ(opened->parts.size(), listing.size());
        // The largest end is taken, not the last one, so the result does not depend on the
        // directory being in file order.
        uint64_t data_end = 0;
        for (size_t i = 0; i < listing.size(); ++i) {
            const PlanEntry& entry = opened->parts[i].entries[0];
            EXPECT_EQ(opened->parts[i].start, listing[i].header_offset);
            EXPECT_EQ(entry.size, listing[i].uncompressed);
            EXPECT_EQ(entry.kind.is_folder(), listing[i].name.ends_with('/')) << listing[i].name;
            uint64_t at = listing[i].header_offset;
            // The lengths come from the local header, because its extra field can differ in size
            // from the central one. A data descriptor after the data is not counted, so the tail
            // check below holds for archives whose entries end with their data.
            uint64_t header = 30 + get16(bytes, at + 26) + get16(bytes, at + 28);
            data_end = std::max(data_end, at + header + listing[i].compressed);
        }
        EXPECT_EQ(opened->tail_start, data_end);
    }
}

TEST_F(ZipPlanTest, MoreThan65535EntriesAreReadThroughZip64) {
    // Just above 65,535, the most a 16-bit count can hold.
    constexpr int count = 65'600;
    python_zip(dir.path(),
               "with zipfile.ZipFile('many.zip', 'w') as z:\n"
               "  for i in range(" + std::to_string(count) + "): z.writestr('d/%05d' % i, b'')\n");
    const std::string bytes = testing::read_file(dir / "many.zip");
    ASSERT_NE(bytes.find("PK\x06\x06"), std::string::npos);  // the count needs the ZIP64 end record

    auto opened = plan_fresh(dir / "many.zip");
    ASSERT_TRUE(opened) << opened.error().full_text();
    // A count cut to 16 bits would give 64 parts, since 65,600 less 65,536 is 64.
    ASSERT_EQ(opened->parts.size(), size_t{count});
    EXPECT_EQ(opened->parts.back().entries[0].path, fs::path("d/65599"));
    EXPECT_EQ(opened->parts.back().index, size_t{count - 1});
    EXPECT_EQ(opened->tail_start, bytes.find("PK\x01\x02"));  // python leaves no gap before the directory
}

// A stored entry of more than 4 GiB in a sparse file, written by hand the way
// zip writes ZIP64 (Python's zipfile reads it back for reference), and an
// entry whose local header lies beyond 4 GiB.
TEST_F(ZipPlanTest, EntriesAndOffsetsBeyondFourGibAreReadFromZip64Fields) {
    // The seek skips the data of big.bin and leaves a hole. Its header takes 30 + 7 + 20 bytes, so
    // after.txt starts at 4,500,000,057, beyond 32 bits. The central records carry just the ZIP64
    // values they need: two sizes for big.bin, one offset for after.txt. In the final end record
    // the directory offset is all ones, which sends a reader to the ZIP64 end record.
    python_zip(dir.path(), R"(
big = 4_500_000_000
def local(name, size64):
    extra = struct.pack('<HHQQ', 1, 16, size64, size64) if size64 is not None else b''
    s = 0xFFFFFFFF if size64 is not None else 2
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0, 0x21, 0, s, s, len(name), len(extra)) + name + extra
def central(name, size, offset):
    extra = struct.pack('<HH', 1, 8 * (2 if size > 0xFFFFFFFE else 0) + 8 * (offset > 0xFFFFFFFE))
    if size > 0xFFFFFFFE: extra += struct.pack('<QQ', size, size)
    if offset > 0xFFFFFFFE: extra += struct.pack('<Q', offset)
    s = 0xFFFFFFFF if size > 0xFFFFFFFE else size
    o = 0xFFFFFFFF if offset > 0xFFFFFFFE else offset
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 0x031e, 45, 0, 0, 0, 0x21, 0, s, s, len(name), len(extra),
                       0, 0, 0, 0o100644 << 16, o) + name + extra
with open('big.zip', 'wb') as f:
    f.write(local(b'big.bin', big))
    f.seek(big, 1)
    second = f.tell()
    f.write(local(b'after.txt', None) + b'hi')
    cd = f.tell()
    f.write(central(b'big.bin', big, 0))
    f.write(central(b'after.txt', 2, second))
    end = f.tell()
    f.write(struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 2, 2, end - cd, cd))
    f.write(struct.pack('<IIQI', 0x07064b50, 0, end, 1))
    f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 2, 2, end - cd, 0xFFFFFFFF, 0))
)");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "big.zip").c_str(), &st), 0);
    // st_blocks counts units of 512 bytes. More than 100 MB in use means the hole was filled with
    // real blocks.
    if (static_cast<uint64_t>(st.st_blocks) * 512 > 100'000'000) GTEST_SKIP() << "the file system does not keep holes";

    auto listing = python_listing(dir / "big.zip");
    ASSERT_EQ(listing.size(), 2u);
    auto opened = plan_fresh(dir / "big.zip");
    ASSERT_TRUE(opened) << opened.error().full_text();
    ASSERT_EQ(opened->parts.size(), 2u);
    EXPECT_EQ(opened->parts[0].entries[0].size, 4'500'000'000u);
    EXPECT_EQ(opened->parts[1].start, listing[1].header_offset);
    EXPECT_GT(opened->parts[1].start, 0xFFFFFFFFu);
    EXPECT_EQ(opened->parts[1].entries[0].path, fs::path("after.txt"));
    // Header, name and two bytes of data: 4,500,000,057 + 30 + 9 + 2 makes 4,500,000,098, where
    // the directory begins.
    EXPECT_EQ(opened->tail_start, listing[1].header_offset + 30 + 9 + 2);
}

// Stored entries a.txt, b.txt and c.txt, edited by each case.
TEST_F(ZipPlanTest, UnsafeOrUnreadableLayoutsAreRefusedBeforeAnythingIsModified) {
    // The entries take 39, 43 and 37 bytes, so c.txt starts at 82 and the directory at 119. For
    // middle.zip the 153 bytes of directory go in at 82 and c.txt moves to 235. The loop therefore
    // adds 153 to the offset of c.txt alone, and the end record is pointed at 82.
    python_zip(dir.path(),
               "with zipfile.ZipFile('l.zip', 'w') as z:\n"
               "  for n, d in (('a.txt', b'aaaa'), ('b.txt', b'bbbbbbbb'), ('c.txt', b'cc')): z.writestr(n, d)\n"
               // The same archive with its central directory moved between b.txt and c.txt.
               "data = open('l.zip', 'rb').read()\n"
               "infos = zipfile.ZipFile('l.zip').infolist()\n"
               "cd = data.index(b'PK\\x01\\x02'); eocd = data.rindex(b'PK\\x05\\x06')\n"
               "cut = infos[2].header_offset\n"
               "d = bytearray(data[cd:eocd]); p = 0\n"
               "while p < len(d):\n"
               "  n, m, k = struct.unpack('<HHH', d[p+28:p+34]); off = struct.unpack('<I', d[p+42:p+46])[0]\n"
               "  if off >= cut: d[p+42:p+46] = struct.pack('<I', off + len(d))\n"
               "  p += 46 + n + m + k\n"
               "end = bytearray(data[eocd:]); end[16:20] = struct.pack('<I', cut)\n"
               "open('middle.zip', 'wb').write(data[:cut] + bytes(d) + data[cut:cd] + bytes(end))\n");
    const std::string good = testing::read_file(dir / "l.zip");
    // The record of a.txt, whose compressed size lies at offset 20.
    const size_t first_record = good.find("PK\x01\x02");
    const std::string not_zip = "this is not a ZIP archive Vantrel can read: invalid ZIP archive: ";
    struct Case {
        const char* what;
        // A function, so the bytes can be made again after the attempt and compared with the file.
        std::function<std::string()> bytes;
        std::string error;
    };
    std::vector<Case> cases = {
        {"an entry reaching into the next",
         [&] {
             // a.txt now claims 5 bytes and would end at 40, while b.txt starts at 39. An overlap
             // of one byte must be enough.
             std::string b = good;
             put32(b, first_record + 20, get32(b, first_record + 20) + 1);
             return b;
         },
         overlap_error},
        {"the central directory among the entries' data", [&] { return testing::read_file(dir / "middle.zip"); },
         overlap_error},
        {"no end record", [&] { return std::string(5000, 'x'); },
         not_zip + "could not find the end of the central directory"},
        {"shorter than an end record", [&] { return good.substr(0, 21); },
         not_zip + "could not find the end of the central directory"},
        {"the end record says part 3",
         [&] {
             // The field at offset 4 counts parts from zero, so 2 means the third part. The text
             // names t.z01 as an example of the parts that are not there.
             std::string b = good;
             put16(b, b.rfind("PK\x05\x06") + 4, 2);
             return b;
         },
         (dir / "t.zip").string() + " is the last part of a split ZIP: its index points into the other parts, such "
         "as " + (dir / "t.z01").string() + ", which are not next to it. Put every part in the same folder and open "
         "it again. Nothing was modified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one file name, which is why the expected texts can name t.zip.
        testing::write_file(dir / "t.zip", c.bytes());
        auto opened = plan_fresh(dir / "t.zip");
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().full_text(), c.error);
        // A refusal must leave the file as it was, byte for byte.
        EXPECT_EQ(testing::read_file(dir / "t.zip"), c.bytes());
    }
}

// Part numbers of 0xFFFF in the end record count only with a ZIP64 end
// record that gives them.
TEST_F(ZipPlanTest, AllOnesPartNumbersNeedAZip64RecordToPassAsASingleFile) {
    // With -fz zip writes ZIP64 records although the archive is small.
    run_in(dir.path(), "zip -q -fz -r wide.zip src");
    std::string bytes = testing::read_file(dir / "wide.zip");
    const size_t end = bytes.rfind("PK\x05\x06");
    // Offsets 4 and 6 hold the number of this part and of the part where the directory starts. All
    // ones there mean that the ZIP64 records hold the real value.
    put16(bytes, end + 4, 0xFFFF);
    put16(bytes, end + 6, 0xFFFF);
    testing::write_file(dir / "wide.zip", bytes);
    auto opened = plan_fresh(dir / "wide.zip");
    ASSERT_TRUE(opened) << opened.error().full_text();
    EXPECT_EQ(opened->parts.size(), 5u);

    // Spoils the signature of the ZIP64 end record and leaves its locator alone. With no record to
    // replace them, the 0xFFFF values have to be taken as part numbers, and the file looks like
    // the end of a large split set.
    bytes[bytes.rfind("PK\x06\x06") + 3] = 'X';
    testing::write_file(dir / "wide.zip", bytes);
    opened = plan_fresh(dir / "wide.zip");
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().full_text().ends_with(
        "is the last part of a split ZIP: its index points into the other parts, such as " +
        (dir / "wide.z01").string() +
        ", which are not next to it. Put every part in the same folder and open it again. Nothing was modified"))
        << opened.error().full_text();
}

TEST_F(ZipPlanTest, AResumeReadsTheIndexFromTheSavedTailOnly) {
    testing::write_file(dir / "stub", std::string(3000, 'S'));
    // An odd second tells the extended timestamp from the DOS time, which a
    // resume must not fall back to for entries whose local headers are gone.
    run_in(dir.path(), "touch -d @1600000001 src src/* && zip -q -r plain.zip src && cat stub plain.zip > shifted.zip");
    for (const char* name : {"plain.zip", "shifted.zip"}) {
        SCOPED_TRACE(name);
        // The same set object serves both plans, so the resume sees the length that release_from
        // commits.
        auto set = set_of(dir / name);
        auto fresh = open_archive_plan(set, OpenHints{}, std::nullopt);
        ASSERT_TRUE(fresh) << fresh.error().full_text();
        // Saved while the archive is still whole, as the cut below removes these bytes.
        auto tail = saved_tail_of(*set, fresh->tail_start);

        // The archive is cut back to its last entry, and its first bytes no
        // longer say ZIP: only the journal's format and the tail can plan it.
        release_from(*set, fresh->parts.back().start);
        std::string first = testing::read_file(dir / name);
        // Six bytes give way to six, so the length and the positions in the file stay the same.
        first.replace(0, 6, "7z\xbc\xaf\x27\x1c");
        testing::write_file(dir / name, first);

        auto resumed = open_archive_plan(set, OpenHints{.format = "zip", .saved_tail = tail}, std::nullopt);
        ASSERT_TRUE(resumed) << resumed.error().full_text();
        EXPECT_EQ(resumed->format, "zip");
        // The tail start must come out in the joined stream's positions again, also for
        // shifted.zip, where the index counts from the end of the stub.
        EXPECT_EQ(resumed->tail_start, fresh->tail_start);
        expect_same_parts(*fresh, *resumed);
    }
}

// A split set made by zip -s: set.z01, set.z02, ... and set.zip.
class SplitZipPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_sources(dir.path(), 5, 30'000);
        run_in(dir.path(), "zip -q -s 64k -r set.zip src");
        // The set must have at least four volumes, so that set.z01 and set.z02, which tests edit,
        // are neither the last part nor next to it.
        ASSERT_TRUE(fs::exists(dir / "set.z03"));
    }
    // The volume (path and offset in it) that holds a joined position.
    std::pair<fs::path, uint64_t> locate(const VolumeSet& set, uint64_t at) {
        // A volume covers its start but not its end, so a position on a border belongs to the
        // later volume, and an empty volume never matches.
        for (const Volume& v : set.list())
            if (at >= v.start && at < v.start + v.size) return {v.path, at - v.start};
        ADD_FAILURE() << at;
        return {};
    }
    // Rewrites the whole file. The changes passed in keep the length, so positions found before an
    // edit stay right after it.
    void edit(const fs::path& path, const std::function<void(std::string&)>& change) {
        std::string bytes = testing::read_file(path);
        change(bytes);
        testing::write_file(path, bytes);
    }
    testing::TempDir dir;
};

TEST_F(SplitZipPlanTest, IsPlannedFromItsFirstPartWithEntriesInTheJoinedStream) {
    // The ZIP64 set's old ZIP64 blocks give way to the rebuilt index's own.
    run_in(dir.path(), "zip -q -s 64k -fz -r wide.zip src");
    for (const char* first : {"set.z01", "wide.z01"}) {
        SCOPED_TRACE(first);
        auto set = set_of(dir / first);
        // These four bytes come before the first entry, so even the first local header is not at
        // position 0.
        EXPECT_EQ(testing::read_file(dir / first).substr(0, 4), "PK\x07\x08");
        auto opened = open_archive_plan(set, OpenHints{}, std::nullopt);
        ASSERT_TRUE(opened) << opened.error().full_text();
        // A split set has its own format name, which a resume has to hand back as its hint.
        EXPECT_EQ(opened->format, "split-zip");
        ASSERT_EQ(opened->parts.size(), 6u);  // src/ and five files
        const std::string joined = joined_bytes(*set);
        expect_parts_at_local_headers(*opened, joined);
        // Starts at 1 because part 0 is the folder src, which has no file size to compare.
        for (size_t i = 1; i < opened->parts.size(); ++i)
            EXPECT_EQ(opened->parts[i].entries[0].size, fs::file_size(dir.path() / opened->parts[i].entries[0].path));
        // An offset counted within its own volume would fail here; the start has to include the
        // volumes before it.
        EXPECT_GT(opened->parts.back().start, set->list()[1].start);  // entries on later parts
        EXPECT_LE(opened->tail_start, joined.find("PK\x01\x02"));
    }

    // The Info-ZIP start marker or the one-part marker, but nothing else.
    edit(dir / "set.z01", [](std::string& b) { b.replace(0, 4, "PK00"); });
    EXPECT_TRUE(open_archive_plan(set_of(dir / "set.z01"), OpenHints{}, std::nullopt));
    // Continues from the edited file, so this marker differs from the accepted one in its first
    // letter only.
    edit(dir / "set.z01", [](std::string& b) { b.replace(0, 4, "XK00"); });
    auto refused = open_archive_plan(set_of(dir / "set.z01"), OpenHints{}, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(ErrorKind::Damaged));
    EXPECT_EQ(refused.error().full_text(),
              (dir / "set.z01").string() + " does not start like the first part of a split ZIP. Nothing was modified");
}

TEST_F(SplitZipPlanTest, ItsLastPartAloneIsRefusedNamingTheFirstPart) {
    // Only set.zip moves, so discovery finds no other part next to it.
    fs::create_directory(dir / "away");
    fs::rename(dir / "set.zip", dir / "away" / "set.zip");
    auto opened = plan_fresh(dir / "away" / "set.zip");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().full_text(),
              (dir / "away" / "set.zip").string() +
                  " is the last part of a split ZIP: its index points into the other parts, such as " +
                  (dir / "away" / "set.z01").string() +
                  ", which are not next to it. Put every part in the same folder and open it again. Nothing was "
                  "modified");
}

TEST_F(SplitZipPlanTest, DamagedIndexesAndPartsAreRefused) {
    // Planned before any damage, so the cases can find an entry's header and name from a good
    // plan.
    const auto set = set_of(dir / "set.z01");
    auto fresh = open_archive_plan(set, OpenHints{}, std::nullopt);
    ASSERT_TRUE(fresh) << fresh.error().full_text();
    std::vector<std::pair<fs::path, std::string>> pristine;
    // Kept so that every case starts from whole files and damage does not add up.
    for (const Volume& v : set->list()) pristine.emplace_back(v.path, testing::read_file(v.path));
    const std::string damaged_index = "the index of this split ZIP is damaged: ";
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string error;
    };
    std::vector<Case> cases = {
        {"a local header name that differs",
         [&] {
             // Offset 30 is the first letter of the name; flipping 0x20 turns the s of src into S
             // in the local header only. The header may lie on any volume, so locate picks the
             // file.
             auto [path, at] = locate(*set, fresh->parts[3].start + 30);
             edit(path, [at = at](std::string& b) { b[at] ^= 0x20; });
         },
         "'" + fresh->parts[3].entries[0].path.string() +
             "' is not where the index of this split ZIP says, or differs from it, so a part is damaged, in the "
             "wrong place or from another copy of the archive. Nothing was modified"},
        {"a directory offset that misses",
         [&] {
             // The directory's offset is one too low while its size is unchanged, so it would end
             // one byte short of the end records.
             edit(dir / "set.zip", [](std::string& b) {
                 size_t end = b.rfind("PK\x05\x06");
                 put32(b, end + 16, get32(b, end + 16) - 1);
             });
         },
         damaged_index + "the central directory does not end where the end records begin. Nothing was modified"},
        {"an entry's data running into the directory",
         [&] {
             // Offset 20 is the compressed size of the directory's last entry; 200,000 bytes more
             // carry its data past the start of the directory.
             edit(dir / "set.zip", [](std::string& b) {
                 size_t last = b.rfind("PK\x01\x02");
                 put32(b, last + 20, get32(b, last + 20) + 200'000);
             });
         },
         damaged_index + "an entry's data runs into the central directory. Nothing was modified"},
        {"an empty part",
         [&] { fs::resize_file(dir / "set.z02", 0); },
         (dir / "set.z02").string() + " is empty, so this split ZIP is damaged or incomplete. Nothing was modified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [path, bytes] : pristine) testing::write_file(path, bytes);
        c.damage();
        // Sizes as found now: an empty part must be seen as empty.
        VolumeList volumes = set->list();
        // Starts are added up anew because they depend on the sizes before them: once set.z02 is
        // empty, set.z03 begins where set.z02 does.
        uint64_t start = 0;
        for (Volume& v : volumes) {
            v.start = start;
            v.size = fs::file_size(v.path);
            start += v.size;
        }
        // Opens the list as corrected here, so the planner and not discovery has to notice the
        // damage.
        auto damaged_set = std::make_shared<VolumeSet>(*open_volume_set(volumes, ArchiveUse::Read));
        auto opened = open_archive_plan(damaged_set, OpenHints{}, std::nullopt);
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().is(ErrorKind::Damaged));
        EXPECT_EQ(opened.error().full_text(), c.error);
    }
}

TEST_F(SplitZipPlanTest, AResumeRebuildsTheIndexFromTheSavedTail) {
    auto set = set_of(dir / "set.z01");
    auto fresh = open_archive_plan(set, OpenHints{}, std::nullopt);
    ASSERT_TRUE(fresh) << fresh.error().full_text();
    auto tail = saved_tail_of(*set, fresh->tail_start);
    // Leaves nothing of the last entry or the original index on disk, so both index and tail start
    // must come from the saved bytes.
    release_from(*set, fresh->parts.back().start);

    auto resumed = open_archive_plan(set, OpenHints{.format = "split-zip", .saved_tail = tail}, std::nullopt);
    ASSERT_TRUE(resumed) << resumed.error().full_text();
    EXPECT_EQ(resumed->format, "split-zip");
    EXPECT_EQ(resumed->tail_start, fresh->tail_start);
    expect_same_parts(*fresh, *resumed);

    // A tail that does not reach back to the directory's start cannot stand in for it.
    auto short_tail = std::make_shared<SavedTail>(*tail);
    // Keeps the last 100 bytes: enough for the 22-byte end record, too few for a directory of six
    // records of at least 46 bytes each.
    uint64_t cut = short_tail->bytes.size() - 100;
    short_tail->bytes.erase(short_tail->bytes.begin(), short_tail->bytes.begin() + static_cast<ptrdiff_t>(cut));
    // The start moves along with the cut, so the remaining bytes still stand at their true
    // positions and only the missing part can cause the refusal.
    short_tail->start += cut;
    auto refused = open_archive_plan(set, OpenHints{.format = "split-zip", .saved_tail = short_tail}, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(ErrorKind::Damaged));
    EXPECT_TRUE(refused.error().full_text().starts_with("the index of this split ZIP is damaged: "))
        << refused.error().full_text();
}

// One central record of a split set, with an extra field of `extra_len`
// bytes made of one block that is not ZIP64.
SplitZipIndex one_record_index(uint64_t local_header, size_t extra_len, std::vector<std::byte> extra = {}) {
    SplitZipIndex index;
    std::vector<std::byte>& cd = index.central_directory;
    put_zip_u32(cd, zip_central_record_signature);
    // Six 16-bit fields fill offsets 4 to 15, which puts the CRC at 16, the sizes at 20 and 24 and
    // the three lengths at 28, 30 and 32.
    for (int i = 0; i < 6; ++i) put_zip_u16(cd, 0);
    put_zip_u32(cd, 0x12345678);  // CRC
    put_zip_u32(cd, 10);          // compressed
    put_zip_u32(cd, 10);          // uncompressed
    put_zip_u16(cd, 1);           // name length
    if (extra.empty()) {
        extra.resize(extra_len);
        // A block is a 16-bit id, a 16-bit size and its content, so the size leaves out these four
        // bytes.
        set_zip_u16(extra, 0, 0x7075);
        set_zip_u16(extra, 2, static_cast<uint16_t>(extra_len - 4));
    }
    put_zip_u16(cd, static_cast<uint16_t>(extra.size()));
    put_zip_u16(cd, 2);  // comment length
    put_zip_u16(cd, 3);  // part 4
    put_zip_u16(cd, 0);
    put_zip_u32(cd, 0);
    put_zip_u32(cd, 99);  // offset within the part: replaced
    // The name is at offset 46, so the extra field starts at 47, the base of the offsets in the
    // test below.
    cd.push_back(std::byte{'n'});
    cd.insert(cd.end(), extra.begin(), extra.end());
    cd.push_back(std::byte{'c'});
    cd.push_back(std::byte{'c'});
    // The local header's place in the joined stream is given here, apart from the record, whose
    // own offset of 99 counts within its part.
    index.records.push_back({local_header, 0, cd.size()});
    // A directory beyond 4 GiB also needs the ZIP64 end record to give its place.
    index.cd_start = 5'000'000'000;
    return index;
}

TEST(SplitZipRebuildTest, RecordsPointAtPartZeroWithAFreshZip64Block) {
    // A local header beyond 4 GiB needs an 8-byte value in a 12-byte block.
    auto fits = rebuild_split_central_directory(one_record_index(5'000'000'000, 65'520));
    ASSERT_TRUE(fits) << fits.error().full_text();
    std::span<const std::byte> record(*fits);
    EXPECT_EQ(zip_u16(record, 34), 0u);
    // All ones say that the offset is in the ZIP64 block; the sizes fit and keep their own fields.
    EXPECT_EQ(zip_u32(record, 42), 0xFFFFFFFFu);
    EXPECT_EQ(zip_u32(record, 20), 10u);
    ASSERT_EQ(zip_u16(record, 30), 65'532u);
    EXPECT_EQ(zip_u16(record, 47), 1u);  // the ZIP64 block comes first
    EXPECT_EQ(zip_u16(record, 49), 8u);
    EXPECT_EQ(zip_u64(record, 51), 5'000'000'000u);
    // The new block covers 47 to 58, 4 bytes of header and 8 of value, so the block that was there
    // before moves to 59.
    EXPECT_EQ(zip_u16(record, 59), 0x7075u);
    EXPECT_EQ(zip_chars(record.subspan(47 + 65'532, 2)), "cc");
    // The end records follow the directory and place it at the set's own start.
    auto end = record.subspan(47 + 65'532 + 2);
    EXPECT_EQ(zip_u32(end, 0), zip64_end_record_signature);
    // Offset 48 of the ZIP64 end record is the start of the directory.
    EXPECT_EQ(zip_u64(end, 48), 5'000'000'000u);

    // 65,530 + 12 is 65,542, more than the length field can hold, so rebuilding must fail rather
    // than wrap to 6.
    auto too_long = rebuild_split_central_directory(one_record_index(5'000'000'000, 65'530));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().full_text(),
              "the index of this split ZIP is damaged: a record's extra fields are too long. Nothing was modified");
    // 4,294,967,294 is the largest offset that is not the all-ones marker. No ZIP64 block is
    // added, so the same 65,530 bytes of extra field still fit.
    EXPECT_TRUE(rebuild_split_central_directory(one_record_index(4'294'967'294, 65'530)));

    // An old ZIP64 block is never copied: its values move to the new one.
    std::vector<std::byte> old_extra;
    // The old field is 18 bytes long: a 12-byte ZIP64 block, a 5-byte block of another kind and
    // one loose byte.
    put_zip_u16(old_extra, zip64_extra_id);
    put_zip_u16(old_extra, 8);
    put_zip_u64(old_extra, 6'000'000'000);
    put_zip_u16(old_extra, 0x5455);
    put_zip_u16(old_extra, 1);
    old_extra.push_back(std::byte{0});
    old_extra.push_back(std::byte{0xAB});  // a remainder shorter than a block header
    auto index = one_record_index(5'000'000'000, 0, old_extra);
    // Marks the uncompressed size as held in the ZIP64 block, so the old block's 6,000,000,000 is
    // read as that size.
    set_zip_u32(index.central_directory, 24, 0xFFFFFFFF);
    auto wide = rebuild_split_central_directory(index);
    ASSERT_TRUE(wide) << wide.error().full_text();
    std::span<const std::byte> w(*wide);
    EXPECT_EQ(zip_u32(w, 24), 0xFFFFFFFFu);
    // 4 bytes of block header, 16 for two values, 5 for the kept block and 1 for the loose byte
    // make 26.
    ASSERT_EQ(zip_u16(w, 30), 4u + 16 + 5 + 1);
    EXPECT_EQ(zip_u16(w, 49), 16u);
    EXPECT_EQ(zip_u64(w, 51), 6'000'000'000u);  // uncompressed size, then the local header
    EXPECT_EQ(zip_u64(w, 59), 5'000'000'000u);
    EXPECT_EQ(zip_u16(w, 67), 0x5455u);
    // Index 25 is the last of the 26 bytes: the loose byte is carried over although it forms no
    // block.
    EXPECT_EQ(w[47 + 25], std::byte{0xAB});
}

}  // namespace
}  // namespace vantrel
