/*
 * Checks how the index of a split ZIP is read from its end records, how damage and wrong part
 * counts are reported, and how end records and ZIP64 fields are written and parsed. Many cases
 * build a small two-part set in memory, change a field at a remembered position, and read the
 * index back through a range reader. Positions count from the start of the parts laid end to end,
 * while the fields inside the archive count from the start of the part they name. The last cases
 * use real split sets from the zip command, with Python's listing as the reference.
 */
#include "core/archive/zip/end_records.h"
#include "core/archive/zip/split_zip_index.h"
#include "core/archive/zip/zip_bytes.h"

#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace zip_fixtures;

const std::string damaged_prefix = "the index of this split ZIP is damaged: ";

// Wraps a reason in the fixed text around a damage report, so the cases compare the whole message.
// The encrypted-directory message has another shape and is spelled out in its case.
std::string reason_text(std::string_view reason) {
    return damaged_prefix + std::string(reason) + ". Nothing was modified";
}

// A split set made in memory: part 0 holds the local headers and data of two
// stored entries, the last part the central directory and the end records.
// Positions of the records are kept so cases can damage them.
struct SplitSet {
    // The parts end to end. The volumes only describe slices of this buffer, so a case that
    // changes its length must also change the size of the last volume.
    std::vector<std::byte> joined;
    VolumeList volumes;
    // The two ZIP64 positions stay 0 in a set made without ZIP64. A case that writes through them
    // must ask for a ZIP64 layout, or it would overwrite the beginning of part 0 instead.
    uint64_t cd_pos = 0, z64_pos = 0, locator_pos = 0, end_pos = 0;
    // Positions in the joined buffer. The index under test gives record spans relative to the
    // central directory, so comparisons subtract cd_pos first.
    std::vector<uint64_t> record_pos;
    std::vector<uint64_t> local_pos;

    // The returned reader keeps a pointer to this set and sees changes made after its creation,
    // but it must not outlive the set.
    ZipRangeReader reader() const {
        return [this](uint64_t pos, uint64_t len) -> Result<std::vector<std::byte>> {
            // Compares len with what is left after pos instead of adding the two, because a
            // damaged 64-bit offset could make pos + len wrap round and pass the check.
            if (pos > joined.size() || len > joined.size() - pos) return error_msg_static("read past the end");
            return std::vector<std::byte>(joined.begin() + static_cast<ptrdiff_t>(pos),
                                          joined.begin() + static_cast<ptrdiff_t>(pos + len));
        };
    }
    void set16(uint64_t at, uint16_t v) { set_zip_u16(joined, at, v); }
    void set32(uint64_t at, uint32_t v) { set_zip_u32(joined, at, v); }
    // ZIP numbers are little-endian, so the low half goes first and the high half four bytes
    // later.
    void set64(uint64_t at, uint64_t v) {
        set32(at, static_cast<uint32_t>(v));
        set32(at + 4, static_cast<uint32_t>(v >> 32));
    }
    // The 0 is the lowest position the reader can serve. The saved-tail case passes the start of
    // its tail there instead.
    Result<SplitZipIndex> read() const { return read_zip_end_records(reader(), 0, volumes); }
};

struct SplitOptions {
    bool zip64 = false;
    int entries = 2;
    size_t z64_extensible = 0;  // bytes of extensible data in the ZIP64 end record
    std::string comment;
};

SplitOptions layout(bool zip64, std::string comment = "", int entries = 2, size_t extensible = 0) {
    SplitOptions o;
    o.zip64 = zip64;
    o.comment = std::move(comment);
    o.entries = entries;
    o.z64_extensible = extensible;
    return o;
}

// Writes the bytes by hand rather than through write_zip_end_records, so the layout does not
// depend on that writer. With two entries and no ZIP64, the local headers start at 4 and 50, part
// 1 at 97, the central records at 97 and 149, and the end record at 201. With ZIP64 the extra
// record is at 201, its locator at 257 and the end record at 277.
SplitSet make_split_set(const SplitOptions& options) {
    SplitSet s;
    std::vector<std::byte>& out = s.joined;
    put_zip_u32(out, zip_data_descriptor_signature);  // the split marker
    struct Entry {
        std::string name, data;
    };
    std::vector<Entry> entries;
    // Data lengths grow with the index, 10 bytes and then 11, so the two entries differ in size as
    // well as in name.
    for (int i = 0; i < options.entries; ++i) entries.push_back({"e" + std::to_string(i) + ".txt", std::string(10 + i, 'x')});
    for (const auto& e : entries) {
        s.local_pos.push_back(out.size());
        put_zip_u32(out, zip_local_header_signature);
        // The fixed part of a local header is 30 bytes: the signature, these five 16-bit fields,
        // three 32-bit ones, and the lengths of the name and the extra field. Entry 0 thus takes
        // 30 + 6 + 10 = 46 bytes.
        for (uint16_t v : {10, 0, 0, 0, 0}) put_zip_u16(out, v);
        for (uint32_t v : {0x12345678u, uint32_t(e.data.size()), uint32_t(e.data.size())}) put_zip_u32(out, v);
        put_zip_u16(out, static_cast<uint16_t>(e.name.size()));
        put_zip_u16(out, 0);
        auto name = as_bytes(e.name), data = as_bytes(e.data);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());
    }
    // The parts meet exactly where the central directory begins, which is why its offset within
    // part 1 is written as 0 in both end records below.
    const uint64_t part0 = out.size();
    s.cd_pos = out.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        s.record_pos.push_back(out.size());
        put_zip_u32(out, zip_central_record_signature);
        // Field order fixes the offsets the damage cases use: flags at 8, sizes at 20 and 24,
        // comment length at 32, part number at 34 and local header offset at 42.
        for (uint16_t v : {0x031E, 10, 0, 0, 0, 0}) put_zip_u16(out, v);
        for (uint32_t v : {0x12345678u, uint32_t(entries[i].data.size()), uint32_t(entries[i].data.size())})
            put_zip_u32(out, v);
        // The casts give the list one element type. Without them its type could not be deduced
        // from a mix of size_t and int.
        for (uint16_t v : {uint16_t(entries[i].name.size()), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0)})
            put_zip_u16(out, v);
        put_zip_u32(out, 0);
        // This offset is relative to the part holding the entry. Part 0 starts at 0, so the joined
        // position can be stored unchanged.
        put_zip_u32(out, static_cast<uint32_t>(s.local_pos[i]));
        auto name = as_bytes(entries[i].name);
        out.insert(out.end(), name.begin(), name.end());
    }
    const uint64_t cd_size = out.size() - s.cd_pos;
    if (options.zip64) {
        s.z64_pos = out.size();
        put_zip_u32(out, zip64_end_record_signature);
        // The size leaves out the signature and the size field itself: 56 - 12 = 44 bytes, plus
        // the extensible data.
        put_zip_u64(out, 44 + options.z64_extensible);
        put_zip_u16(out, 45);
        put_zip_u16(out, 45);
        // The first number is the part holding this record, the second the part where the central
        // directory starts. Parts count from 0, so both are 1.
        put_zip_u32(out, 1);
        put_zip_u32(out, 1);
        put_zip_u64(out, entries.size());
        put_zip_u64(out, entries.size());
        put_zip_u64(out, cd_size);
        put_zip_u64(out, 0);
        out.insert(out.end(), options.z64_extensible, std::byte{0x5A});
        s.locator_pos = out.size();
        put_zip_u32(out, zip64_locator_signature);
        put_zip_u32(out, 1);
        // Relative to part 1, named just before: 201 - 97 = 104 with two entries. The number after
        // it is the count of parts, not the index of the last one.
        put_zip_u64(out, s.z64_pos - part0);
        put_zip_u32(out, 2);
    }
    s.end_pos = out.size();
    put_zip_u32(out, zip_end_record_signature);
    // These are this part, the directory's part, the entries on this part and the entries in
    // total. The last two are equal because the whole directory lies on the last part.
    for (uint16_t v : {1, 1, int(entries.size()), int(entries.size())}) put_zip_u16(out, v);
    put_zip_u32(out, static_cast<uint32_t>(cd_size));
    put_zip_u32(out, 0);
    put_zip_u16(out, static_cast<uint16_t>(options.comment.size()));
    auto comment = as_bytes(options.comment);
    out.insert(out.end(), comment.begin(), comment.end());
    // Each volume has a path, a start in the joined buffer and a size; without ZIP64 or a comment
    // they are 0 and 97, then 97 and 126. The paths serve for messages, since the bytes come from
    // memory.
    s.volumes = {Volume{"/sets/s.z01", 0, part0}, Volume{"/sets/s.zip", part0, out.size() - part0}};
    return s;
}

TEST(SplitZipIndexTest, ReadsAWellFormedSetWithAndWithoutZip64) {
    for (bool zip64 : {false, true}) {
        SplitSet s = make_split_set(layout(zip64, "a comment"));
        auto index = s.read();
        ASSERT_TRUE(index) << index.error().full_text();
        EXPECT_EQ(index->zip64, zip64);
        EXPECT_EQ(index->cd_start, s.cd_pos);
        EXPECT_EQ(std::string(zip_chars(index->comment)), "a comment");
        ASSERT_EQ(index->records.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(index->records[i].local_header, s.local_pos[i]);
            // Spans are relative to the directory, so the second record starts at 149 - 97 = 52.
            EXPECT_EQ(index->records[i].start, s.record_pos[i] - s.cd_pos);
        }
        // The last record must reach the end of the directory exactly, leaving no unexplained
        // bytes behind it.
        EXPECT_EQ(index->records[1].end, index->central_directory.size());
    }
}

TEST(SplitZipIndexTest, RefusesEveryNumberThatDoesNotAddUp) {
    struct Case {
        const char* what;
        SplitOptions options;
        std::function<void(SplitSet&)> damage;
        std::string error;
    };
    // Each case breaks one relation and keeps the others intact, so that the intended check is the
    // one to report. A directory offset of 1, for example, moves its end from 201 to 202, and a
    // ZIP64 record size of 45 ends that record one byte inside its locator.
    std::vector<Case> cases = {
        {"no end record", layout(false), [](SplitSet& s) { s.set32(s.end_pos, 0); }, reason_text("the last part has no end record")},
        {"locator part past the set", layout(true), [](SplitSet& s) { s.set32(s.locator_pos + 4, 2); },
         reason_text("the ZIP64 end record is outside the set")},
        {"locator offset at the end of the last part", layout(true),
         [](SplitSet& s) { s.set64(s.locator_pos + 8, s.volumes[1].size); },
         reason_text("the ZIP64 end record is outside the set")},
        {"record overlapping its locator", layout(true),
         [](SplitSet& s) { s.set64(s.locator_pos + 8, s.locator_pos - s.volumes[1].start - 10); },
         reason_text("the ZIP64 end record overlaps its locator")},
        {"no ZIP64 record signature", layout(true), [](SplitSet& s) { s.set32(s.z64_pos, 0); },
         reason_text("there is no ZIP64 end record where its locator points")},
        {"ZIP64 record not ending at its locator", layout(true), [](SplitSet& s) { s.set64(s.z64_pos + 4, 45); },
         reason_text("there is no ZIP64 end record where its locator points")},
        {"end record and ZIP64 disagree", layout(true), [](SplitSet& s) { s.set16(s.end_pos + 10, 1); },
         reason_text("the end record and the ZIP64 end record disagree")},
        {"locator counting three parts", layout(true), [](SplitSet& s) { s.set32(s.locator_pos + 16, 3); },
         reason_text("the ZIP64 locator counts another number of parts")},
        {"more entries on the last part", layout(false), [](SplitSet& s) { s.set16(s.end_pos + 8, 3); },
         reason_text("the last part holds more entries than the whole archive")},
        {"central directory part past the set", layout(false), [](SplitSet& s) { s.set16(s.end_pos + 6, 5); },
         reason_text("the central directory is outside the set")},
        {"central directory shifted", layout(false), [](SplitSet& s) { s.set32(s.end_pos + 16, 1); },
         reason_text("the central directory does not end where the end records begin")},
        {"second record missing its signature", layout(false), [](SplitSet& s) { s.set32(s.record_pos[1], 0); },
         reason_text("a record is not where the previous one ends")},
        {"record running past the directory", layout(false), [](SplitSet& s) { s.set16(s.record_pos[1] + 32, 500); },
         reason_text("a record runs past the central directory")},
        {"size marker without a ZIP64 block", layout(false), [](SplitSet& s) { s.set32(s.record_pos[0] + 20, 0xFFFFFFFF); },
         reason_text("a record's ZIP64 field is missing")},
        {"entry on a part that does not exist", layout(false), [](SplitSet& s) { s.set16(s.record_pos[0] + 34, 7); },
         reason_text("an entry is recorded past the end of its part")},
        {"entry offset at the end of the last part", layout(false),
         [](SplitSet& s) {
             // Part 1 with an offset equal to its size points at the end of the whole set, where
             // no further part can hold the header. The same offset on part 0 is accepted in the
             // next test, because part 1 follows.
             s.set16(s.record_pos[0] + 34, 1);
             s.set32(s.record_pos[0] + 42, static_cast<uint32_t>(s.volumes[1].size));
         },
         reason_text("an entry is recorded past the end of its part")},
        {"count differing from the records", layout(false),
         [](SplitSet& s) {
             // Both counts are raised to 3 so that they agree with each other. Raising the first
             // alone would stop at the check for more entries on the last part than in the whole
             // archive.
             s.set16(s.end_pos + 8, 3);
             s.set16(s.end_pos + 10, 3);
         },
         reason_text("the central directory holds another number of entries than the end record says")},
        {"encrypted directory after a valid record", layout(false), [](SplitSet& s) { s.set16(s.record_pos[1] + 8, 0x2000); },
         "this split ZIP's central directory is encrypted, which Vantrel does not read. Nothing was modified"},
    };
    for (auto& c : cases) {
        // A fresh set for each case keeps the damage of one from reaching the next.
        SplitSet s = make_split_set(c.options);
        c.damage(s);
        auto index = s.read();
        ASSERT_FALSE(index) << c.what;
        EXPECT_EQ(index.error().full_text(), c.error) << c.what;
        bool encrypted = c.error.find("encrypted") != std::string::npos;
        // The kind matters as well as the text: an encrypted directory is a valid archive that is
        // not supported, while the other cases are damage.
        EXPECT_TRUE(index.error().is(encrypted ? ErrorKind::Unsupported : ErrorKind::Damaged)) << c.what;
    }
}

TEST(SplitZipIndexTest, AcceptsTheLayoutsTheFormatAllows) {
    struct Case {
        const char* what;
        SplitOptions options;
        std::function<void(SplitSet&)> change;
    };
    // The limits of what must still be read. With a 65535-byte comment the end record starts 65557
    // bytes before the end and the ZIP64 locator 20 bytes earlier, so a search window sized for
    // the end record alone would miss the locator.
    std::vector<Case> cases = {
        {"extensible data in the ZIP64 record", layout(true, "", 2, 12), [](SplitSet&) {}},
        {"locator counting no parts", layout(true), [](SplitSet& s) { s.set32(s.locator_pos + 16, 0); }},
        {"locator counting one part", layout(true), [](SplitSet& s) { s.set32(s.locator_pos + 16, 1); }},
        {"garbage after the comment", layout(false, "c"),
         [](SplitSet& s) {
             // The buffer and the size of the last volume grow by the same 7 bytes. The end record
             // then no longer finishes at the end of the file, although its comment length is
             // right.
             s.joined.insert(s.joined.end(), 7, std::byte{0x33});
             s.volumes[1].size += 7;
         }},
        {"the longest comment behind a ZIP64 locator", layout(true, std::string(65535, 'c')), [](SplitSet&) {}},
        {"an entry at the end of part 0, naming part 1's start", layout(false),
         [](SplitSet& s) { s.set32(s.record_pos[1] + 42, static_cast<uint32_t>(s.volumes[0].size)); }},
    };
    for (auto& c : cases) {
        SplitSet s = make_split_set(c.options);
        c.change(s);
        auto index = s.read();
        // The error is read only when the check fails, since gtest evaluates the streamed message
        // on failure alone.
        EXPECT_TRUE(index) << c.what << ": " << index.error().full_text();
    }
}

TEST(SplitZipIndexTest, LocatorOffsetAtAPartsEndNamesTheNextPart) {
    // No entries: part 0 is the split marker alone, and the ZIP64 record is
    // addressed as part 0 at offset 4, the first byte of part 1.
    SplitSet s = make_split_set(layout(true, "", 0));
    // From here on, the same two places are described from part 0: the record and the empty
    // directory both lie at joined position 4. The ZIP64 record and the end record must be changed
    // alike, because a disagreement between them is refused.
    s.set32(s.locator_pos + 4, 0);
    s.set64(s.locator_pos + 8, 4);
    s.set32(s.z64_pos + 20, 0);
    s.set64(s.z64_pos + 48, 4);
    s.set16(s.end_pos + 6, 0);
    s.set32(s.end_pos + 16, 4);
    auto index = s.read();
    ASSERT_TRUE(index) << index.error().full_text();
    EXPECT_EQ(index->cd_start, 4u);
    EXPECT_TRUE(index->records.empty());
}

// With no ZIP64 record to supply the real value, 0xFFFF is an ordinary part number. The last part
// then has index 65535, which makes 65536 parts.
TEST(SplitZipIndexTest, PartNumbersOfAllOnesWithoutZip64AreTakenLiterally) {
    SplitSet s = make_split_set(layout(false));
    s.set16(s.end_pos + 4, 0xFFFF);
    s.set16(s.end_pos + 6, 0xFFFF);
    // An empty volume adds a third part without moving any byte: it starts at 97, where part 1
    // also starts. With .z01 and .z02 present, the first missing name is .z03.
    s.volumes.insert(s.volumes.begin() + 1, Volume{"/sets/s.z02", s.volumes[0].size, 0});
    auto index = s.read();
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().full_text(),
              "/sets/s.z03 is missing: this split ZIP has 65536 parts. Put the missing parts next to "
              "/sets/s.z01 and try again. Nothing was modified");
}

TEST(SplitZipIndexTest, CentralDirectorySizeLimitIsCheckedBeforeReading) {
    // The first size is the largest one allowed, the second is one byte over.
    for (uint64_t size : {uint64_t{1'000'000'000}, uint64_t{1'000'000'001}}) {
        // Part 0 claims to hold the whole directory; only the end record is real.
        std::vector<std::byte> end;
        write_zip_end_records(end, false, 1, 0, size, 0, {});
        VolumeList volumes = {Volume{"/sets/big.z01", 0, size}, Volume{"/sets/big.zip", size, end.size()}};
        // Moves the directory to part 0, where its claimed size fills the part exactly and it ends
        // where the end record begins.
        set_zip_u16(end, 6, 0);
        std::vector<uint64_t> asked;
        ZipRangeReader read = [&](uint64_t pos, uint64_t len) -> Result<std::vector<std::byte>> {
            asked.push_back(len);
            // Serves only a request that reaches the end of the set and covers the end record. The
            // bytes before that record are zeros, so they hold no second signature, and no
            // gigabyte buffer is needed.
            if (pos + len == size + end.size() && len >= end.size()) {
                std::vector<std::byte> window(len - end.size());
                window.insert(window.end(), end.begin(), end.end());
                return window;
            }
            return error_msg_static("not served here");
        };
        auto index = read_zip_end_records(read, 0, volumes);
        ASSERT_FALSE(index);
        if (size == 1'000'000'000) {
            EXPECT_EQ(index.error().full_text(), "not served here");
            // The allowed size passes the limit and leads to one request for the whole directory,
            // which this reader then declines.
            EXPECT_EQ(asked.back(), size);
        } else {
            EXPECT_TRUE(index.error().is(ErrorKind::Unsupported));
            EXPECT_EQ(index.error().full_text(),
                      "the index of this split ZIP is larger than Vantrel keeps in memory. Nothing was modified");
            EXPECT_EQ(asked.size(), 1u);  // the end records alone
        }
    }
}

// The second argument is the index of the last part, not a count: 2 fits three volumes. Index 4
// means five parts, .z01 to .z04 and .zip, so .z03 is the first one missing.
TEST(SplitZipIndexTest, PartCountMessagesNameTheStrayOrMissingPart) {
    VolumeList three = {Volume{"/d/a.z01", 0, 10}, Volume{"/d/a.z02", 10, 10}, Volume{"/d/a.zip", 20, 10}};
    EXPECT_TRUE(check_split_part_count(three, 2));
    struct Case {
        uint64_t index;
        std::string text;
    };
    for (const Case& c : {
             Case{0, "/d/a.z01 does not belong to this split ZIP, whose index says it has 1 part. Move it "
                     "away and try again. Nothing was modified"},
             Case{1, "/d/a.z02 does not belong to this split ZIP, whose index says it has 2 parts. Move it "
                     "away and try again. Nothing was modified"},
             Case{4, "/d/a.z03 is missing: this split ZIP has 5 parts. Put the missing parts next to "
                     "/d/a.z01 and try again. Nothing was modified"},
         }) {
        auto status = check_split_part_count(three, c.index);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().full_text(), c.text);
    }
}

TEST(ZipEndRecordsTest, FindsTheLastSignatureWhoseCommentFits) {
    std::vector<std::byte> bytes;
    write_zip_end_records(bytes, false, 0, 0, 0, 0, {});
    EXPECT_EQ(find_end_record(bytes), 0u);  // exactly 22 bytes
    bytes.pop_back();
    EXPECT_EQ(find_end_record(bytes), std::nullopt);

    // A comment holding a signature whose own comment would run past the end.
    std::vector<std::byte> archive;
    std::vector<std::byte> comment(40, std::byte{'c'});
    // Behind the 22-byte end record this signature lies at 32, and its comment length at 52. A
    // length of 500 would need 32 + 22 + 500 = 554 bytes where the archive has 62, so the search
    // must go on to the record at 0.
    set_zip_u32(comment, 10, zip_end_record_signature);
    set_zip_u16(comment, 30, 500);
    write_zip_end_records(archive, false, 0, 0, 0, 0, comment);
    EXPECT_EQ(find_end_record(archive), 0u);
    // The same signature with a comment that fits wins: it is nearer the end.
    set_zip_u16(archive, 22 + 10 + 20, 0);
    // The false record now ends at 54 of 62 bytes. A comment has to fit, not to reach the end, so
    // trailing bytes do not rule a record out.
    EXPECT_EQ(find_end_record(archive), 32u);
}

TEST(ZipEndRecordsTest, WritesZip64OnlyWhenAValueNeedsIt) {
    struct Case {
        bool force;
        uint32_t part;
        uint64_t entries, size, offset;
        bool zip64;
    };
    // All ones in a field is the ZIP64 marker and cannot stand for a real value. So 65534 entries
    // still fit the old record and 65535 do not, and likewise for 0xFFFFFFFE and 0xFFFFFFFF.
    for (const Case& c : {Case{false, 0, 65534, 100, 0xFFFFFFFE, false}, Case{false, 0, 65535, 100, 0, true},
                          Case{false, 0, 1, 0xFFFFFFFF, 0, true}, Case{false, 0, 1, 1, 0xFFFFFFFF, true},
                          Case{false, 0xFFFF, 1, 1, 1, true}, Case{true, 0, 1, 1, 1, true}}) {
        std::vector<std::byte> out;
        auto comment = as_bytes("hi");
        write_zip_end_records(out, c.force, c.part, c.entries, c.size, c.offset, comment);
        // The ZIP64 record and its locator add 56 + 20 = 76 bytes; the end record with its
        // two-byte comment is 24.
        ASSERT_EQ(out.size(), (c.zip64 ? 76u : 0u) + 24u);
        std::span<const std::byte> end = std::span<const std::byte>(out).subspan(out.size() - 24);
        EXPECT_EQ(zip_u32(end, 0), zip_end_record_signature);
        // Fields are capped one by one: with one entry and a size of 0xFFFFFFFF, the count stays 1
        // although a ZIP64 record is written.
        EXPECT_EQ(zip_u16(end, 8), std::min<uint64_t>(c.entries, 0xFFFF));
        EXPECT_EQ(zip_u32(end, 12), std::min<uint64_t>(c.size, 0xFFFFFFFF));
        EXPECT_EQ(zip_u16(end, 20), 2);
        if (c.zip64) {
            EXPECT_EQ(zip_u32(out, 0), zip64_end_record_signature);
            EXPECT_EQ(zip_u64(out, 4), 44u);
            EXPECT_EQ(zip_u64(out, 32), c.entries);
            EXPECT_EQ(zip_u64(out, 40), c.size);
            EXPECT_EQ(zip_u64(out, 48), c.offset);
            EXPECT_EQ(zip_u32(out, 56), zip64_locator_signature);
            // The ZIP64 record directly follows the directory, so the locator holds offset plus
            // size. This sum is 64-bit: 0xFFFFFFFF + 1 gives 0x100000000.
            EXPECT_EQ(zip_u64(out, 64), c.offset + c.size);
            EXPECT_EQ(zip_u32(out, 72), c.part + 1);
        }
    }
}

// A 46-byte central record with the given size fields, part number and extra field.
std::vector<std::byte> central_record(uint32_t compressed, uint32_t uncompressed, uint32_t offset, uint16_t part,
                                      const std::vector<std::byte>& extra) {
    std::vector<std::byte> r(46);
    set_zip_u32(r, 0, zip_central_record_signature);
    set_zip_u32(r, 20, compressed);
    set_zip_u32(r, 24, uncompressed);
    set_zip_u16(r, 28, 1);
    set_zip_u16(r, 30, static_cast<uint16_t>(extra.size()));
    set_zip_u16(r, 34, part);
    set_zip_u32(r, 42, offset);
    // The one-byte name occupies offset 46, so the extra field starts at 47.
    r.push_back(std::byte{'n'});
    r.insert(r.end(), extra.begin(), extra.end());
    return r;
}

// Builds one extra-field block: id, payload length, 64-bit values, then an optional 32-bit value.
// In a ZIP64 block that last value is the part number, the one field there of four bytes.
std::vector<std::byte> block(uint16_t id, std::vector<uint64_t> values64, std::optional<uint32_t> tail32 = {}) {
    std::vector<std::byte> b;
    put_zip_u16(b, id);
    put_zip_u16(b, static_cast<uint16_t>(values64.size() * 8 + (tail32 ? 4 : 0)));
    for (uint64_t v : values64) put_zip_u64(b, v);
    if (tail32) put_zip_u32(b, *tail32);
    return b;
}

TEST(ZipEndRecordsTest, Zip64ExtraSuppliesOnlyTheMarkedFields) {
    auto concat = [](std::vector<std::byte> a, const std::vector<std::byte>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const uint32_t m = 0xFFFFFFFF;
    struct Case {
        const char* what;
        std::vector<std::byte> record;
        std::optional<Zip64Fields> expected;
    };
    // Values in a ZIP64 block come in a fixed order, uncompressed size, compressed size, offset,
    // part, and those without a marker are left out. A block with a single value therefore means
    // the offset when only the offset is marked. The expected fields list the uncompressed size
    // first, while central_record takes the compressed size first.
    std::vector<Case> cases = {
        {"no marker", central_record(5, 6, 7, 0, {}), Zip64Fields{6, 5, 7, 0}},
        {"all four", central_record(m, m, m, 0xFFFF, block(1, {1ull << 40, 2ull << 40, 3ull << 40}, 9)),
         Zip64Fields{1ull << 40, 2ull << 40, 3ull << 40, 9}},
        {"offset alone after another block",
         central_record(5, 6, m, 0, concat(block(0x5455, {0}), block(1, {77}))), Zip64Fields{6, 5, 77, 0}},
        {"marker without a block", central_record(m, 6, 7, 0, {}), std::nullopt},
        {"block too short for two fields", central_record(m, m, 7, 0, block(1, {1})), std::nullopt},
        {"part number missing", central_record(5, 6, 7, 0xFFFF, block(1, {})), std::nullopt},
        {"block running past the extra field",
         [&] {
             auto r = central_record(m, 6, 7, 0, block(1, {1}));
             // The block's length field is at 47 + 2 = 49. It now claims 9 bytes where 8 remain.
             set_zip_u16(r, 49, 9);
             return r;
         }(),
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto fields = parse_zip64_extra(c.record);
        ASSERT_EQ(fields.has_value(), c.expected.has_value()) << c.what;
        if (!fields) continue;
        EXPECT_EQ(fields->uncompressed_size, c.expected->uncompressed_size) << c.what;
        EXPECT_EQ(fields->compressed_size, c.expected->compressed_size) << c.what;
        EXPECT_EQ(fields->local_header_offset, c.expected->local_header_offset) << c.what;
        EXPECT_EQ(fields->part, c.expected->part) << c.what;
    }
    auto whole = central_record(5, 6, 7, 0, block(1, {}));
    // The name and extra lengths promise 46 + 1 + 4 = 51 bytes and 50 are given. That is refused
    // although no field is marked.
    EXPECT_FALSE(parse_zip64_extra(std::span<const std::byte>(whole).first(whole.size() - 1)));
}

// Split sets made by Info-ZIP: the index read from the volumes and from a
// saved tail places every entry where Python finds it in the joined copy.
class InfoZipSplitSet : public ::testing::Test {
protected:
    void SetUp() override {
        write_sources(dir.path(), 6, 30'000);
        run_in(dir.path(), "zip -q -s 64k -r set.zip src");
        run_in(dir.path(), "zip -q -s 0 set.zip --out joined.zip");
    }
    testing::TempDir dir;
};

TEST_F(InfoZipSplitSet, IndexMatchesTheJoinedArchive) {
    VolumeSet set = discovered_set(dir / "set.z01");
    // At least three parts are needed to have one in the middle, so that offsets have to be
    // resolved beyond the first and last part.
    ASSERT_GE(set.list().size(), 3u);
    VolumeReader reader = open_volume_reader(set);
    auto index = read_zip_end_records(volume_range_reader(reader), 0, set.list());
    ASSERT_TRUE(index) << index.error().full_text();

    auto listing = python_listing(dir / "joined.zip");
    ASSERT_EQ(index->records.size(), listing.size());
    std::string joined;
    // The volumes themselves are joined here, since the index counts positions in them. The
    // archive zip rejoined supplies only names and checksums; its offsets need not match.
    for (const auto& v : set.list()) joined += testing::read_file(v.path);
    for (size_t i = 0; i < listing.size(); ++i) {
        const auto& span = index->records[i];
        auto record = std::span<const std::byte>(index->central_directory).subspan(span.start, span.end - span.start);
        size_t name_len = zip_u16(record, 28);
        EXPECT_EQ(std::string(zip_chars(record.subspan(46, name_len))), listing[i].name);
        EXPECT_EQ(zip_u32(record, 16), listing[i].crc);
        // Stops before substr, which throws when its start lies past the end of the string.
        ASSERT_LT(span.local_header + 30 + name_len, joined.size());
        EXPECT_EQ(joined.substr(span.local_header, 4), "PK\x03\x04");
        EXPECT_EQ(joined.substr(span.local_header + 30, name_len), listing[i].name);
    }

    // On a resume the same index comes from the saved tail alone.
    auto tail = std::make_shared<SavedTail>();
    // The tail keeps its position in the whole set, so the same absolute offsets work without the
    // earlier parts.
    tail->start = index->cd_start;
    tail->bytes.assign(reinterpret_cast<const std::byte*>(joined.data()) + tail->start,
                       reinterpret_cast<const std::byte*>(joined.data()) + joined.size());
    auto resumed = read_zip_end_records(saved_tail_range_reader(*tail), tail->start, set.list());
    ASSERT_TRUE(resumed) << resumed.error().full_text();
    EXPECT_EQ(resumed->central_directory, index->central_directory);
    EXPECT_EQ(resumed->records.size(), index->records.size());

    // A tail that begins after the directory's start does not hold it.
    tail->start += 1;
    tail->bytes.erase(tail->bytes.begin());
    auto short_tail = read_zip_end_records(saved_tail_range_reader(*tail), tail->start, set.list());
    ASSERT_FALSE(short_tail);
    EXPECT_TRUE(short_tail.error().is(ErrorKind::Damaged));
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. The exact reason is left open.
    EXPECT_EQ(short_tail.error().full_text().rfind(damaged_prefix, 0), 0u) << short_tail.error().full_text();
}

TEST_F(InfoZipSplitSet, ReadErrorsCarryTheArchiveContext) {
    VolumeSet set = discovered_set(dir / "set.z01");
    VolumeList listed = set.list();
    // Opening the set still succeeds with the wrong size, so the error appears only when the index
    // is read.
    listed.back().size += 100;  // the last part is shorter than recorded
    auto longer = open_volume_set(listed, ArchiveUse::Read);
    ASSERT_TRUE(longer);
    VolumeReader reader = open_volume_reader(*longer);
    auto index = read_zip_end_records(volume_range_reader(reader), 0, longer->list());
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().context().back(), "reading the ZIP archive") << index.error().full_text();
}

}  // namespace
}  // namespace vantrel
