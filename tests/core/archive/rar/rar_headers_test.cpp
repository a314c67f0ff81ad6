// The RAR 5 and RAR 4 header walks on archives written for each layout, the
// joining of volumes, and the refusals of the volume set reader.
#include "rar_writer.h"

#include "core/archive/rar/rar_bytes.h"
#include "core/archive/rar/rar_headers.h"
#include "core/archive/rar/rar_volume_set.h"
#include "core/archive/storage/volume_set.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Offers three depths of the same path: set_of() writes volumes and opens them, listing() adds the
// header walk, and plan() goes through list_rar_volumes, which also applies the refusals and turns
// entries into parts. Tests use listing() for what headers say and plan() for what is done with
// them.
class RarHeaders : public ::testing::Test {
protected:
    TempDir dir;

    // Writes the volumes as a.partN.rar and opens them as one set.
    std::shared_ptr<VolumeSet> set_of(const std::vector<std::string>& volumes) {
        VolumeList list;
        uint64_t start = 0;
        for (size_t i = 0; i < volumes.size(); ++i) {
            fs::path path = dir / ("a.part" + std::to_string(i + 1) + ".rar");
            write_file(path, volumes[i]);
            // Each volume records where it begins in the joined set: volumes of 40 and 25 bytes
            // get starts 0 and 40.
            list.push_back(Volume{path, start, volumes[i].size()});
            start += volumes[i].size();
        }
        auto set = open_volume_set(std::move(list), ArchiveUse::Read);
        EXPECT_TRUE(set);
        return std::make_shared<VolumeSet>(std::move(*set));
    }

    // With resuming set, the walk accepts a set whose end has been cut off, which it refuses
    // otherwise.
    Result<RarListing> listing(const std::vector<std::string>& volumes, bool resuming = false) {
        auto set = set_of(volumes);
        uint64_t length = VT_TRY(measure_volume_set(*set));
        return read_rar_listing(*set, length, resuming, std::nullopt);
    }

    Result<OpenedArchive> plan(const std::vector<std::string>& volumes, bool resuming = false) {
        return list_rar_volumes(set_of(volumes), resuming, std::nullopt);
    }
};

std::string text_of(const EngineError& e) { return e.full_text(); }

TEST(RarVint, ReadsTenBytesAndRefusesAnEleventh) {
    // Each byte carries seven bits, lowest group first, and its top bit says that another follows.
    // Nine bytes of 0xFF give 63 set bits and the tenth, 0x01, adds bit 63, so the result is the
    // largest 64-bit value.
    std::vector<uint8_t> ten(9, 0xFF);
    ten.push_back(0x01);
    RarCursor ok(ten);
    auto value = ok.vint();
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, ~uint64_t{0});
    // The tenth byte now asks for an eleventh. That byte is there, so the refusal is for the
    // length of the number and not for missing data.
    ten.back() = 0x80;
    ten.push_back(0x00);
    RarCursor oversized(ten);
    auto refused = oversized.vint();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().root_text(), "a header holds an oversized number");
    // Both bytes announce a successor and then the data ends. This is a different error from the
    // oversized number above.
    std::vector<uint8_t> cut = {0x80, 0x80};
    RarCursor short_one(cut);
    EXPECT_EQ(short_one.vint().error().root_text(), "a header is cut short");
}

TEST_F(RarHeaders, RefusesDamagedHeadersWithTheirOwnText) {
    const std::string main = rar5_signature + rar5_main();
    std::string bad_crc = rar5_archive({{.name = "f", .data = "x"}});
    // The first bytes after the signature are the main header's stored checksum, so flipping one
    // bit there leaves the header's content as it was and makes only the checksum wrong.
    bad_crc[rar5_signature.size()] ^= 1;
    // The checksum field is 0 here and in the next line, yet the error expected is about the size.
    // So the size has to be judged before the checksum.
    const std::string zero_size = main + le32(0) + vint(0) + rar5_end();
    // One more than 2 MiB (2097152). The bytes it promises are not in the volume, so the limit has
    // to be applied before the header is read; otherwise the complaint would be about a short
    // header.
    const std::string too_big = main + le32(0) + vint(2097153) + rar5_end();
    struct Case {
        std::string name;
        std::string volume;
        std::string error;
    };
    // Several cases turn on a length that promises too much. The data case declares three bytes
    // and supplies one. Time record flags 0x02 ask for an 8-byte FILETIME and 0x13 for seconds
    // plus nanoseconds, and each is given 4 bytes. In RAR 4, the word 0xB000 says that three
    // fraction bytes follow, but there is one; flag 0x0400 in 0x1400 puts an 8-byte salt before
    // the time, but only 4 bytes are there.
    const std::vector<Case> cases = {
        {"no signature", "Rar!\x1a", "not a RAR volume (no signature at its start)"},
        {"checksum", bad_crc, "a header fails its checksum"},
        {"size 0", zero_size, "a header has an impossible size"},
        {"size above 2 MiB", too_big, "a header has an impossible size"},
        {"no end header", main + rar5_file({.name = "f", .data = "x"}), "the volume has no end of archive header"},
        {"data past the end", main + rar5_file_header({.name = "f", .data = "xyz"}) + "x",
         "a header's data runs past the end of the volume"},
        {"no main header", rar5_signature + rar5_end(), "the volume has no main header"},
        {"unknown size", rar5_archive({{.name = "f", .data = "x", .file_flags = 0x000C}}),
         "an entry has no recorded size"},
        {"encryption header later", main + rar5_header(4, 0, vint(0) + vint(0) + std::string(17, '\x01')) + rar5_end(),
         "an archive encryption header is out of place"},
        {"extra area too large", main + rar5_block(vint(2) + vint(1) + vint(200) + "abc") + rar5_end(),
         "a header's extra area is larger than the header"},
        {"extra record too long", rar5_archive({{.name = "f", .data = "x", .extra = vint(9) + vint(7)}}),
         "a header's extra record runs past its end"},
        {"time record without its FILETIME",
         rar5_archive({{.name = "f", .data = "x", .extra = rar5_extra_record(3, vint(0x02) + le32(1))}}),
         "a header is cut short"},
        {"time record without its nanoseconds",
         rar5_archive({{.name = "f", .data = "x", .extra = rar5_extra_record(3, vint(0x13) + le32(1))}}),
         "a header is cut short"},
        {"RAR 4 extended time without its flags", rar4_signature + rar4_main() + rar4_file("f", "x", 0x1000) + rar4_end(),
         "a header is cut short"},
        {"RAR 4 extended time without its fraction",
         rar4_signature + rar4_main() + rar4_file("f", "x", 0x1000, 2, 0x20, 0x41354CBB, std::string("\x00\xB0\x56", 3)) +
             rar4_end(),
         "a header is cut short"},
        {"RAR 4 extended time without the salt before it",
         rar4_signature + rar4_main() + rar4_file("f", "x", 0x1400, 2, 0x20, 0x41354CBB, std::string(4, '\0')) + rar4_end(),
         "a header is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = listing({c.volume});
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().is(ErrorKind::Damaged));
        // Compares the root text, which leaves out the context that full_text() would add.
        EXPECT_EQ(read.error().root_text(), c.error);
    }
}

TEST_F(RarHeaders, AcceptsTheLargestHeaderAndACutVolume) {
    // A file header padded with a skipped extra record to exactly 2 MiB.
    Rar5File f{.name = "f", .data = "x"};
    std::string probe = rar5_file_header(f);
    size_t pad = 2097152 - (probe.size() - 4 - 3) - 4 - 2;  // rough, then adjusted
    std::string big;
    // The padding cannot be set in one go, because the lengths are themselves variable-length
    // numbers and may change width as it grows. Each round builds the header, reads back the size
    // it declares and corrects the padding by the difference.
    for (int tries = 0; tries < 8; ++tries) {
        // The record's length counts its one-byte type and the padding, hence pad + 1. Type 9 is
        // one the reader skips.
        f.extra = vint(pad + 1) + vint(9) + std::string(pad, '\0');
        big = rar5_file_header(f);
        // The size field comes right after the 4-byte checksum.
        RarCursor size_field(std::span(reinterpret_cast<const uint8_t*>(big.data()) + 4, big.size() - 4));
        uint64_t h = *size_field.vint();
        if (h == 2097152) break;
        // The difference may be negative. A declared size of 2097155 gives -3, and adding that to
        // the unsigned pad wraps round to a value 3 smaller.
        pad += 2097152 - static_cast<int64_t>(h);
    }
    // Exactly 2 MiB must pass, where the damaged-header test refuses one byte more.
    const std::string whole = rar5_signature + rar5_main() + big + f.data + rar5_end();
    auto read = listing({whole});
    ASSERT_TRUE(read) << text_of(read.error());
    EXPECT_EQ(read->entries.size(), 1u);

    // A volume cut inside a file's data: the file keeps its full packed size.
    const std::string data(100, 'd');
    const std::string cut = rar5_signature + rar5_main() + rar5_file({.name = "g", .data = data}) + rar5_end();
    auto set = set_of({cut});
    // The file on disk is complete; the length passed in is what cuts it. Taking off the end
    // header and 50 more bytes leaves half of the 100 data bytes. Resuming has to be set, as a cut
    // volume has no end header.
    auto cut_listing = read_rar_listing(*set, cut.size() - rar5_end().size() - 50, true, std::nullopt);
    ASSERT_TRUE(cut_listing) << text_of(cut_listing.error());
    ASSERT_EQ(cut_listing->entries.size(), 1u);
    // The length comes from the file's header, so it stays 100 although only 50 bytes lie inside
    // the cut.
    EXPECT_EQ(cut_listing->entries[0].pieces.front().length, 100u);
}

TEST_F(RarHeaders, ReadsCompressionInformation) {
    // The field packs several values: bits 0 to 5 the version, bit 6 solid, bits 7 to 9 the method
    // (0 is stored), bits 10 to 14 a power of two over 128 KiB, and bits 15 to 19 extra 32nds of
    // that. So 3 and 16 give 1 MiB plus 16/32 of it, 1572864 bytes, with version 1. Version 0
    // ignores the 32nds and stays at 1048576. The unknown version 2 gets no dictionary at all.
    struct Case {
        uint64_t compression;
        bool solid, stored, version_ok;
        uint64_t dictionary;
    };
    for (const Case& c : std::vector<Case>{{0x41, true, true, true, 131072},
                                           {0x02, false, true, false, 0},
                                           {0x01 | (3 << 10) | (16 << 15), false, true, true, 1572864},
                                           {0x00 | (3 << 10) | (16 << 15), false, true, true, 1048576},
                                           {0x80, false, false, true, 131072}}) {
        SCOPED_TRACE(c.compression);
        auto read = listing({rar5_archive({{.name = "f", .data = "x", .compression = c.compression}})});
        ASSERT_TRUE(read) << text_of(read.error());
        const RarEntry& e = read->entries.at(0);
        EXPECT_EQ(e.solid, c.solid);
        EXPECT_EQ(e.stored, c.stored);
        EXPECT_EQ(e.version_ok, c.version_ok);
        EXPECT_EQ(e.dictionary, c.dictionary);
    }
}

TEST_F(RarHeaders, ChecksVolumesAgainstTheirPlaceInTheSet) {
    const std::string first = rar5_signature + rar5_main(0x0001) + rar5_end(true);
    // Volume numbers are stored from zero, so the 2 here is the third volume, and the error below
    // calls it volume 3.
    const std::string numbered_3 = rar5_signature + rar5_main(0x0001, 2) + rar5_end(true);
    // The third volume is numbered correctly for its place, so the error can only come from the
    // second one.
    auto wrong_number = listing({first, numbered_3, rar5_signature + rar5_main(0x0001, 2) + rar5_end()});
    ASSERT_FALSE(wrong_number);
    EXPECT_EQ(wrong_number.error().root_text(), "this is volume 3 of its set, found in position 2");

    auto incomplete = listing({first});
    ASSERT_FALSE(incomplete);
    EXPECT_EQ(text_of(incomplete.error()), (dir / "a.part1.rar").string() +
                                               " is not the whole set: the last volume found says more follow. Put "
                                               "every volume in one folder");
    // The same lone volume is accepted on resume, because the volumes after it may already have
    // been extracted and removed.
    EXPECT_TRUE(listing({first}, true));

    // This end header says that the set is finished. The third volume's number fits its position,
    // so it is the end flag before it, and not the number, that exposes it as foreign.
    const std::string last = rar5_signature + rar5_main(0x0001, 1) + rar5_end(false);
    auto foreign = listing({first, last, rar5_signature + rar5_main(0x0001, 2) + rar5_end()});
    ASSERT_FALSE(foreign);
    EXPECT_EQ(text_of(foreign.error()), (dir / "a.part3.rar").string() +
                                            " follows the last volume of the set, so it belongs to another one. Move "
                                            "it out of the folder and try again");
}

TEST_F(RarHeaders, JoinsFilesSplitAcrossVolumes) {
    // Builds volume k, counted from zero; `more` goes into its end header and says whether another
    // volume follows.
    auto volume = [](uint64_t k, bool more, std::vector<Rar5File> files) {
        std::string out = rar5_signature + rar5_main(0x0001, k);
        for (const Rar5File& f : files) out += rar5_file(f);
        return out + rar5_end(more);
    };
    // Header flag 0x0010 says that the file's data goes on in the next volume, and 0x0008 in the
    // tail says that it began in the previous one. A join needs both flags and the same name.
    Rar5File head{.name = "big", .data = "abc", .header_flags = 0x0010, .file_flags = 0};
    Rar5File tail{.name = "big", .data = "de", .header_flags = 0x0008};
    Rar5File other = tail;
    other.name = "other";

    auto joined = listing({volume(0, true, {head}), volume(1, false, {tail})});
    ASSERT_TRUE(joined) << text_of(joined.error());
    ASSERT_EQ(joined->entries.size(), 1u);
    // Two headers become one entry with a piece per volume. last_volume counts from zero, so 1
    // means the second volume.
    EXPECT_EQ(joined->entries[0].pieces.size(), 2u);
    EXPECT_EQ(joined->entries[0].last_volume, 1u);

    struct Case {
        std::vector<std::string> volumes;
        std::string error;
    };
    // Each case breaks one side of the join: a rest without a start, a rest of another file, a
    // start followed by a new file, and a start followed by nothing.
    const std::vector<Case> cases = {
        {{volume(0, true, {{.name = "whole", .data = "x"}}), volume(1, false, {tail})},
         "volume 2 starts with the rest of 'big', but the volume before it does not end with its start"},
        {{volume(0, true, {head}), volume(1, false, {other})}, "the volumes do not line up at 'other'"},
        {{volume(0, true, {head}), volume(1, false, {{.name = "new", .data = "x"}})},
         "the volumes do not line up before 'new'"},
        {{volume(0, true, {head}), volume(1, false, {})}, "the last volume ends in the middle of a file; a volume is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        auto read = listing(c.volumes);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().is(ErrorKind::Damaged));
        EXPECT_EQ(read.error().root_text(), c.error);
    }
    // On resume the set may end inside a file.
    EXPECT_TRUE(listing({volume(0, true, {head})}, true));
}

TEST_F(RarHeaders, RefusesLinksFirstThenVersionsThenDictionaries) {
    // Host 1 is Unix, so the attributes are a file mode, and 0xA1FF is a symbolic link with all
    // permissions.
    Rar5File link{.name = "link", .data = "f", .host_os = 1, .attributes = 0xA1FF};
    Rar5File newer{.name = "newer", .data = "x", .compression = 2};
    // 128 KiB shifted left by 15 is 4 GiB, and 16/32 of that on top gives 6 GiB. The entry on the
    // next line has no 32nds and so sits exactly on the limit.
    Rar5File huge{.name = "huge", .data = "x", .compression = 1 | (15 << 10) | (16 << 15)};  // 6 GiB
    Rar5File four{.name = "four", .data = "x", .compression = 1 | (15 << 10)};                 // 4 GiB
    // A link without Unix attributes: an extra record of three one-byte numbers, whose first, 5,
    // is the type for redirections.
    Rar5File redirect{.name = "redirect", .data = "", .extra = vint(3) + vint(5) + vint(4) + vint(0)};
    struct Case {
        std::vector<Rar5File> files;
        std::string error;
    };
    // The offending entry that should win is placed last in each list, so reporting the first bad
    // entry met would name the wrong one. In the final case the 4 GiB file passes and only the 6
    // GiB one is named.
    const std::vector<Case> cases = {
        {{huge, newer, link}, "'link' is a link or a file reference. RAR archives with links are not supported yet"},
        {{huge, redirect}, "'redirect' is a link or a file reference. RAR archives with links are not supported yet"},
        {{huge, newer}, "'newer' is compressed with a RAR version this build of Vantrel cannot decode"},
        {{four, huge},
         "'huge' is compressed with a 6 GB dictionary, which needs that much memory to extract. Vantrel extracts RAR "
         "archives with dictionaries of up to 4 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        auto planned = plan({rar5_archive(c.files)});
        ASSERT_FALSE(planned);
        EXPECT_EQ(text_of(planned.error()), c.error);
    }
}

TEST_F(RarHeaders, PlansPartsFromTheEntries) {
    // In RAR 5 a backslash is part of the name and not a separator, so this stays one component
    // and the planned path becomes "a_b". The RAR 4 test below gets two components from the same
    // kind of name.
    Rar5File a{.name = "a\\b", .data = "one"};
    Rar5File dir_entry{.name = "d", .dir = true, .attributes = 0x10, .file_flags = 0};
    Rar5File solid{.name = "s", .data = "two", .compression = 0x40};

    auto separate = plan({rar5_archive({a, dir_entry})});
    ASSERT_TRUE(separate) << text_of(separate.error());
    // Each entry gets its own part, the folder included, and the part's index points back at its
    // entry.
    ASSERT_EQ(separate->parts.size(), 2u);
    EXPECT_EQ(separate->parts[0].entries[0].path, fs::path("a_b"));
    EXPECT_EQ(separate->parts[1].index, 1u);
    EXPECT_TRUE(separate->parts[1].entries[0].kind.is_folder());
    EXPECT_FALSE(separate->reader->format_blocker());

    // Files that carry the solid flag make the archive solid without its main header saying so.
    auto together = listing({rar5_archive({a, solid})});
    ASSERT_TRUE(together) << text_of(together.error());
    EXPECT_TRUE(together->solid);

    // The path is refused while planning, before anything could be written.
    auto outside = plan({rar5_archive({{.name = "../x", .data = "x"}})});
    ASSERT_FALSE(outside);
    EXPECT_EQ(text_of(outside.error()), "'../x' would be written outside the destination folder; extraction refused");

    // An empty first volume is an error for a new extraction. On resume, below, the same volume is
    // accepted and gives a plan without parts, as everything may already have been cut away.
    auto empty = plan({""});
    ASSERT_FALSE(empty);
    EXPECT_EQ(text_of(empty.error()), (dir / "a.part1.rar").string() + " is empty");
    auto resumed = plan({""}, true);
    ASSERT_TRUE(resumed);
    EXPECT_TRUE(resumed->parts.empty());
}

TEST_F(RarHeaders, ReadsRar4FileHeaders) {
    // A RAR 4 header marks a folder by having all three bits of 0x00E0 set. The same bits
    // otherwise give a dictionary size, so 0x00C0 is a file even though two of them are set. The
    // last entry is a Unix symbolic link: host 3 with mode 0xA1FF.
    const std::string archive = rar4_signature + rar4_main() + rar4_file("d\\x", "data") +
                                rar4_file("folder", "", 0x00E0) + rar4_file("not-folder", "", 0x00C0) +
                                rar4_file("link", "target", 0, 3, 0xA1FF) + rar4_end();
    auto read = listing({archive});
    ASSERT_TRUE(read) << text_of(read.error());
    ASSERT_EQ(read->entries.size(), 4u);
    EXPECT_TRUE(read->rar4);
    EXPECT_EQ(read->entries[0].name, "d\\x");
    EXPECT_TRUE(read->entries[0].stored);
    EXPECT_TRUE(read->entries[1].is_dir);
    EXPECT_FALSE(read->entries[2].is_dir);
    EXPECT_TRUE(read->entries[3].link);
    EXPECT_EQ(read->entries[3].unix_mode, 0xA1FFu);

    auto twice = listing({rar4_signature + rar4_main() + rar4_main() + rar4_end()});
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().root_text(), "the volume has a second main header");
    // Main header flag 0x0080 says that the headers which follow are encrypted, so the walk cannot
    // go on without a password.
    auto needed = listing({rar4_signature + rar4_main(0x0080) + rar4_end()});
    ASSERT_FALSE(needed);
    EXPECT_TRUE(needed.error().is(ErrorKind::PasswordNeeded));

    // A RAR 4 backslash separates: two components.
    auto planned = plan({rar4_signature + rar4_main() + rar4_file("d\\x", "data") + rar4_end()});
    ASSERT_TRUE(planned) << text_of(planned.error());
    EXPECT_EQ(planned->parts[0].entries[0].path, fs::path("d") / "x");
}

// Stored times as FILETIME ticks: Unix seconds plus 100 ns units.
uint64_t ticks_at(uint64_t unix_seconds, uint64_t hundred_ns = 0) {
    return unix_seconds * 10'000'000 + 116'444'736'000'000'000ull + hundred_ns;
}

TEST_F(RarHeaders, ReadsStoredModificationTimes) {
    setenv("TZ", "UTC0", 1);  // RAR 4 DOS times are local
    tzset();
    // 2012-09-21 09:37:54, the DOS time of a fixture: date high, time low.
    const uint32_t dos = 0x41354CBB;
    const uint64_t dos_seconds = 1'348'220'274;
    // Read as a little-endian word this is 0xC000. Its top four bits describe the modification
    // time: 8 says that it is present, 4 adds one second, and the low two bits count the fraction
    // bytes, none here. The length is given because the string starts with a NUL.
    const std::string ext_mtime_odd_second = std::string("\x00\xC0", 2);
    struct Case {
        std::string name;
        std::string archive;
        // Empty where no modification time must be reported.
        std::optional<uint64_t> ticks;
    };
    auto rar5 = [](Rar5File f) { return rar5_archive({f}); };
    // after_name holds the bytes between the name and the data: the salt, if flag 0x0400 is set,
    // and then the extended time for flag 0x1000. In it 0xB000 announces three fraction bytes, and
    // 56 34 12 reads as 0x123456 units. 0xD000 announces one byte and the extra second, and its
    // 0x80 becomes 0x800000. In 0x0C00 the creation time alone is present.
    auto rar4 = [](uint16_t flags, uint32_t dos_time, const std::string& after_name) {
        return rar4_signature + rar4_main() + rar4_file("f", "x", flags, 2, 0x20, dos_time, after_name) + rar4_end();
    };
    // In a RAR 5 time record, flag 0x01 selects Unix seconds, 0x02 the modification time, 0x04 the
    // creation time and 0x10 nanoseconds. So 0x17 holds two times in seconds and then two
    // nanosecond values; the first, 500, is the modification time's and makes 5 ticks. Nanoseconds
    // are cut down, not rounded: 987'698'011 gives 9'876'980. Flags 0x05 bring no modification
    // time, so the header's own one stays.
    const std::vector<Case> cases = {
        {"RAR 5 header seconds", rar5({.name = "f", .data = "x", .mtime = 1'600'000'000}), ticks_at(1'600'000'000)},
        {"RAR 5 Unix record over the header's seconds",
         rar5({.name = "f", .data = "x", .extra = rar5_unix_time_record(1'537'934'504), .mtime = 1'600'000'000}),
         ticks_at(1'537'934'504)},
        {"RAR 5 Unix record with nanoseconds",
         rar5({.name = "f", .data = "x", .extra = rar5_unix_time_record(1'537'934'504, 987'698'011)}),
         ticks_at(1'537'934'504, 9'876'980)},
        {"RAR 5 FILETIME record", rar5({.name = "f", .data = "x", .extra = rar5_filetime_record(131'829'303'154'109'756)}),
         131'829'303'154'109'756},
        // Nanoseconds follow every time the record holds, not the mtime alone.
        {"RAR 5 record with a creation time",
         rar5({.name = "f",
               .data = "x",
               .extra = rar5_extra_record(3, vint(0x17) + le32(1'500'000'000) + le32(1'400'000'000) + le32(500) +
                                                 le32(900'000'000))}),
         ticks_at(1'500'000'000, 5)},
        {"RAR 5 record without a modification time keeps the header's",
         rar5({.name = "f", .data = "x", .extra = rar5_extra_record(3, vint(0x05) + le32(1'400'000'000)),
               .mtime = 1'600'000'000}),
         ticks_at(1'600'000'000)},
        {"RAR 5 folder with a FILETIME record",
         rar5({.name = "d", .dir = true, .file_flags = 0, .extra = rar5_filetime_record(132'013'459'820'898'134)}),
         132'013'459'820'898'134},
        {"RAR 5 without times", rar5({.name = "f", .data = "x"}), std::nullopt},
        {"RAR 4 DOS time", rar4(0, dos, ""), ticks_at(dos_seconds)},
        {"RAR 4 odd second", rar4(0x1000, dos, ext_mtime_odd_second), ticks_at(dos_seconds + 1)},
        // The fraction's bytes are its most significant ones.
        {"RAR 4 three fraction bytes", rar4(0x1000, dos, std::string("\x00\xB0\x56\x34\x12", 5)),
         ticks_at(dos_seconds, 0x123456)},
        {"RAR 4 one fraction byte and the odd second", rar4(0x1000, dos, std::string("\x00\xD0\x80", 3)),
         ticks_at(dos_seconds + 1, 0x800000)},
        {"RAR 4 extended time after the salt", rar4(0x1400, dos, std::string(8, '\0') + ext_mtime_odd_second),
         ticks_at(dos_seconds + 1)},
        {"RAR 4 extended time without a modification time", rar4(0x1000, dos, std::string("\x00\x0C\x00\x00\x00\x00", 6)),
         ticks_at(dos_seconds)},
        {"RAR 4 DOS date 0", rar4(0x1000, 0, ext_mtime_odd_second), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = listing({c.archive});
        ASSERT_TRUE(read) << text_of(read.error());
        ASSERT_EQ(read->entries.size(), 1u);
        const auto& modified = read->entries[0].modified;
        // Compares optionals, so a time reported where none is stored fails just as a wrong one
        // does.
        EXPECT_EQ(modified ? std::optional<uint64_t>(modified->ticks()) : std::nullopt, c.ticks);
    }
    unsetenv("TZ");
    tzset();
}

TEST(RarNames, DecodesRar4UnicodeNames) {
    // "abc", NUL, high byte 0, flags 0x00 (four plain bytes), then the units.
    const std::string encoded = std::string("abc\0", 4) + std::string("\x00\x00", 2) + "xyz";
    // The part after the NUL wins over the plain name "abc" before it.
    EXPECT_EQ(decode_rar4_name(encoded, true), "xyz");
    // Code 2: a UTF-16 unit (U+8868).
    const std::string wide = std::string("a\0", 2) + std::string("\x00\x80\x68\x88", 4);
    EXPECT_EQ(decode_rar4_name(wide, true), "\xE8\xA1\xA8");
    // With nothing after the NUL there is no encoded name to decode, so the plain part is used and
    // the NUL dropped.
    EXPECT_EQ(decode_rar4_name(std::string("abc\0", 4), true), "abc");
    EXPECT_EQ(decode_rar4_name("plain", false), "plain");
    // A byte that is not valid text becomes the replacement character U+FFFD, so the result is
    // valid UTF-8 in any case.
    EXPECT_EQ(decode_rar4_name("\xff", false), "\xEF\xBF\xBD");
}

TEST(RarNames, MatchesDecoderNamesByComponent) {
    RarEntry rar4;
    rar4.name = "dir\\file";
    EXPECT_TRUE(rar_name_matches(rar4, "dir\\file"));
    // In a RAR 4 name both separators split components, so the decoder may report either form.
    // Letter case still has to agree.
    EXPECT_TRUE(rar_name_matches(rar4, "dir/file"));
    EXPECT_FALSE(rar_name_matches(rar4, "dir/File"));
    RarEntry rar5;
    rar5.name = "a\\b";
    rar5.backslash_is_literal = true;
    // Where the backslash is literal, the name is compared in its converted form, with "_" in its
    // place. The raw spelling does not match, because in the decoder's name a backslash separates.
    EXPECT_TRUE(rar_name_matches(rar5, "a_b"));
    EXPECT_FALSE(rar_name_matches(rar5, "a\\b"));
    RarEntry outside;
    outside.name = "../x";
    // A name that leads outside the destination matches nothing, not even the same text.
    EXPECT_FALSE(rar_name_matches(outside, "../x"));
}

}  // namespace
}  // namespace vantrel::testing
