/*
 * Makes gzip streams with command-line compressors, or by editing their bytes, and decodes them
 * through volume sets over temporary files. The shared decode loop takes a point wherever the
 * reader offers one and notes how much output came before it. Tests start again from such points
 * and compare what follows with the original, or compare the error texts of damaged, cut and oddly
 * headed streams, of points outside the data and of failing reads. The prefix probe is checked on
 * a long, a short and a malformed stream.
 */
#include "core/archive/targz/gzip_stream.h"

#include "core/archive/storage/volume_set.h"
#include "core/archive/targz/gzip_probe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Text-like data: compresses into many Huffman blocks that end at odd bits.
std::string compressible_data(size_t size, uint64_t seed) {
    // Words that end in a space, a tab or a newline repeat often enough to compress well.
    static const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta ", "eta ",
                                  "theta ", "iota\n", "kappa ", "lambda ", "mu ", "nu\t", "xi "};
    std::string out;
    out.reserve(size + 16);
    uint64_t x = seed;
    while (out.size() < size) {
        // A xorshift step makes the data depend on the seed alone, so runs are repeatable. The
        // seed must not be 0, because x would then stay 0.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        out += words[x % std::size(words)];
        if (x % 97 == 0) out += std::to_string(x);
    }
    // The last word or number may run past `size`; the cut makes the length exact.
    out.resize(size);
    return out;
}

// Data deflate cannot shrink, so gzip writes stored blocks.
std::string random_data(size_t size, uint64_t seed) {
    std::string out(size, '\0');
    uint64_t x = seed;
    for (char& c : out) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // Takes bits 24 to 31 of the state as the next byte.
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Pairs a point with its place in the output, so that a restart can be compared with the original
// from there.
struct Recorded {
    DeflatePoint point;
    uint64_t output = 0;  // decompressed bytes before the point
};

// After a failure, `output` and `points` still hold what was decoded before it.
struct Decoded {
    std::string output;
    std::vector<Recorded> points;
    std::optional<std::string> error;  // the full error text when decoding failed
};

class GzipStreamTest : public ::testing::Test {
protected:
    TempDir dir;

    // The bytes `command` (with IN and OUT replaced by paths) makes of `data`.
    std::string compress(std::string_view data, const std::string& command) {
        // Both paths are reused by each call, so the result is returned as bytes and not as a
        // path.
        fs::path in = dir / "in", out = dir / "out";
        testing::write_file(in, data);
        // Each token is replaced once, left to right: a path may itself hold "IN" or "OUT".
        std::string cmd;
        for (size_t at = 0; at < command.size();) {
            // Text after a token is kept: `OUT.gz` becomes the output path followed by .gz, which
            // the 7z command then moves to OUT.
            if (command.compare(at, 3, "OUT") == 0) {
                cmd += out.string();
                at += 3;
            } else if (command.compare(at, 2, "IN") == 0) {
                cmd += in.string();
                at += 2;
            } else {
                cmd += command[at++];
            }
        }
        EXPECT_EQ(testing::run_command(cmd), 0) << cmd;
        return testing::read_file(out);
    }

    // A volume set over `bytes`, cut into volumes at `cuts`.
    VolumeSet volumes(std::string_view bytes, std::vector<size_t> cuts = {}) {
        // The end of the data closes the last volume, so no cuts means one volume. Cuts must
        // ascend, or `cut - from` would wrap around. For 1000 bytes, cuts at 330, 500 and 510 give
        // volumes of 330, 170, 10 and 490 bytes.
        cuts.push_back(bytes.size());
        VolumeList list;
        size_t from = 0;
        for (size_t cut : cuts) {
            // Numbering begins at 1 in each call, so a new set overwrites the files of an earlier
            // one; finish with one set before making the next.
            fs::path path = dir / ("archive.tgz." + std::to_string(list.size() + 1));
            testing::write_file(path, bytes.substr(from, cut - from));
            list.push_back(Volume{path, from, cut - from});
            from = cut;
        }
        Result<VolumeSet> set = open_volume_set(std::move(list), ArchiveUse::Read);
        EXPECT_TRUE(set) << set.error().full_text();
        return std::move(*set);
    }

    // Decodes from `start` to the end or an error, recording every point offered.
    static Decoded decode(const VolumeSet& set, const DeflatePoint& start, size_t buffer_size = 1 << 20) {
        Decoded d;
        uint64_t end = recorded_length(set.list());
        Result<GzipReader> reader = resume_gzip_stream(open_volume_reader(set), end, start);
        if (!reader) {
            d.error = reader.error().full_text();
            return d;
        }
        std::vector<std::byte> buf(buffer_size);
        for (;;) {
            // The point is taken before the next read, while d.output.size() still is the amount
            // of output before it.
            if (reader->can_take_point()) {
                Result<std::optional<DeflatePoint>> point = take_deflate_point(*reader);
                EXPECT_TRUE(point && *point);
                EXPECT_EQ(reader->resume_offset(), (*point)->bit / 8);
                d.points.push_back(Recorded{std::move(**point), d.output.size()});
            } else {
                // Where no point can be taken there must be no resume offset either.
                EXPECT_FALSE(reader->resume_offset());
            }
            Result<size_t> got = resume_deflate(*reader, buf);
            if (!got) {
                d.error = got.error().full_text();
                return d;
            }
            // Zero bytes is taken as the end of the stream, so `buffer_size` must not be 0; the
            // checks below confirm that the reader agrees.
            if (*got == 0) break;
            d.output.append(reinterpret_cast<const char*>(buf.data()), *got);
        }
        EXPECT_TRUE(reader->finished());
        // The stream's end was itself offered as a point before the last read; once that read has
        // returned 0, nothing more is offered.
        EXPECT_FALSE(reader->can_take_point());
        return d;
    }

    // The default point starts at the archive's first byte. Success gives "no error", so one
    // string comparison covers both outcomes.
    static std::string error_of(const VolumeSet& set, const DeflatePoint& start = {}) {
        Decoded d = decode(set, start);
        return d.error.value_or("no error");
    }
};

// Member outputs are joined in order into one archive, which is then cut into volumes. The
// percentages must ascend, as volumes() requires.
struct ResumeCase {
    const char* name;
    std::vector<std::string> members;  // a command per member, the data split evenly
    bool incompressible;
    std::vector<size_t> volume_cuts;   // fractions of the archive, in percent
};

// Each case is decoded once in full and once more from each recorded point, so the run time grows
// with the square of the number of points.
TEST_F(GzipStreamTest, ResumesAtEveryRecordedPointWithTheSameRemainingOutput) {
    const ResumeCase cases[] = {
        {"gzip -9", {"gzip -9 -c IN > OUT"}, false, {}},
        {"gzip -1", {"gzip -1 -c IN > OUT"}, false, {}},
        {"pigz", {"pigz -p 2 -b 128 -c IN > OUT"}, false, {}},
        {"two members", {"gzip -6 -c IN > OUT", "pigz -c IN > OUT"}, false, {}},
        {"stored blocks", {"gzip -9 -c IN > OUT"}, true, {}},
        // 7-Zip ends its first block early: a point with less than 32 KiB behind it.
        {"7z", {"7z a -tgzip -mx=9 OUT.gz IN >/dev/null && mv OUT.gz OUT"}, false, {}},
        {"split volumes", {"gzip -5 -c IN > OUT", "gzip -5 -c IN > OUT"}, false, {33, 50, 51}},
    };
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string original = c.incompressible ? random_data(700'000, 7) : compressible_data(1'500'000, 11);
        std::string archive;
        std::vector<uint64_t> member_starts;
        // The division may leave a remainder, which the last member takes; two members of
        // 1,500,000 bytes get 750,000 each.
        size_t piece = original.size() / c.members.size();
        for (size_t i = 0; i < c.members.size(); ++i) {
            // Noted before the append, so it is the offset at which this member begins.
            member_starts.push_back(archive.size());
            size_t len = i + 1 == c.members.size() ? original.size() - i * piece : piece;
            archive += compress(std::string_view(original).substr(i * piece, len), c.members[i]);
        }
        member_starts.push_back(archive.size());  // the stream's end is a member start too
        std::vector<size_t> cuts;
        // Cuts at 50 and 51 percent leave a middle volume of about one percent of the archive, so
        // decoding has to cross two volume ends close together.
        for (size_t percent : c.volume_cuts) cuts.push_back(archive.size() * percent / 100);
        VolumeSet set = volumes(archive, cuts);

        Decoded full = decode(set, DeflatePoint{}, 100'000);
        ASSERT_FALSE(full.error) << *full.error;
        ASSERT_EQ(full.output.size(), original.size());
        ASSERT_TRUE(full.output == original);

        // Member starts give points with no window; inside members, blocks
        // ending at odd bits and windows shorter than 32 KiB must show up.
        std::vector<uint64_t> seen_starts;
        bool odd_bit = false, short_window = false, inside = false;
        for (const Recorded& r : full.points) {
            if (r.point.member_start) {
                EXPECT_TRUE(r.point.window.empty());
                EXPECT_EQ(r.point.bit % 8, 0u);
                seen_starts.push_back(r.point.bit / 8);
                continue;
            }
            inside = true;
            odd_bit |= r.point.bit % 8 != 0;
            short_window |= r.point.window.size() < deflate_window_size;
            // A window holds the member's output so far, up to 32 KiB, and nothing from the member
            // before it: 10,000 bytes into a member it has 10,000 bytes, and 50,000 bytes in it
            // has 32,768.
            EXPECT_EQ(r.point.window.size(), std::min<uint64_t>(r.point.member_len, deflate_window_size));
            EXPECT_LE(r.point.window.size(), deflate_window_size);
        }
        // Comparing whole lists also catches a member start that is missing, repeated or out of
        // order.
        EXPECT_EQ(seen_starts, member_starts);
        EXPECT_TRUE(inside);
        // Stored blocks end on whole bytes, so the incompressible case cannot be required to show
        // an odd bit.
        if (!c.incompressible) {
            EXPECT_TRUE(odd_bit);
        }
        if (std::string_view(c.name) == "7z") {
            EXPECT_TRUE(short_window);
        }

        for (size_t k = 0; k < full.points.size(); ++k) {
            const Recorded& r = full.points[k];
            SCOPED_TRACE(::testing::Message() << "point at bit " << r.point.bit);
            Decoded rest = decode(set, r.point, 100'000);
            ASSERT_FALSE(rest.error) << *rest.error;
            ASSERT_EQ(rest.output.size(), original.size() - r.output);
            ASSERT_TRUE(rest.output == std::string_view(original).substr(r.output));
            // A resumed run offers the later points again, with windows of its
            // own; a member start is offered at once, a block boundary is not.
            size_t first = r.point.member_start ? k : k + 1;
            // With 10 points, a restart at index 3 offers 7 if that is a member start (3 to 9) and
            // 6 if it is a block boundary (4 to 9).
            ASSERT_EQ(rest.points.size(), full.points.size() - first);
            for (size_t i = 0; i < rest.points.size(); ++i)
                EXPECT_EQ(rest.points[i].point, full.points[first + i].point);
        }
    }
}

// `gzip_member` (made with gzip -n) with its header rewritten: flags, optional fields, header CRC.
std::string member_with_header(const std::string& gzip_member, uint8_t flags, const std::string& fields,
                               bool header_crc, uint16_t crc_xor = 0) {
    // `gzip -n` stores no file name, so the header is just the 10 fixed bytes, with the flags at
    // index 3, and the deflate data starts at index 10.
    std::string header = gzip_member.substr(0, 10);
    header[3] = static_cast<char>(flags);
    header += fields;
    if (header_crc) {
        // The header CRC is the low half of the CRC-32 over all header bytes before it, optional
        // fields included, so it is computed after `fields` is appended.
        uint32_t crc = 0xffffffffu;
        for (unsigned char ch : header) {
            crc ^= ch;
            // `0u - (crc & 1)` is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
        }
        // A nonzero `crc_xor` spoils the stored value: 0x0100 flips one bit of its high byte. The
        // low byte is written first, as gzip stores its numbers.
        uint16_t low = static_cast<uint16_t>(~crc) ^ crc_xor;
        header += static_cast<char>(low & 0xff);
        header += static_cast<char>(low >> 8);
    }
    return header + gzip_member.substr(10);
}

// Each pair holds a stream and the error text it must give, where an empty text means that it
// decodes without error. Offsets in the texts count from the start of the archive, so a fault
// after the first member is reported at byte n.
TEST_F(GzipStreamTest, DamagedAndOddStreamsGiveTheirTexts) {
    std::string original = compressible_data(300'000, 3);
    std::string member = compress(original, "gzip -n -9 -c IN > OUT");
    std::string stored = compress(random_data(100'000, 5), "gzip -n -c IN > OUT");
    size_t n = member.size();
    auto at = [](size_t byte) { return "at byte " + std::to_string(byte); };
    std::string flipped_stored = stored;
    // Stored data has no Huffman codes that a changed byte could break, so the CRC is what notices
    // the flip.
    flipped_stored[stored.size() / 2] ^= 0x40;
    std::string bad_crc = member;
    // The trailer is four CRC bytes and then four length bytes, so n - 6 falls in the CRC and,
    // below, n - 2 in the length.
    bad_crc[n - 6] ^= 1;
    std::string bad_len = member;
    bad_len[n - 2] ^= 1;
    std::string bad_flags = member;
    // 0x20 is the lowest of the three flag bits that gzip reserves.
    bad_flags[3] = 0x20;
    // These two names sit on either side of the limit: 65,537 characters are refused, while 65,536
    // and the closing zero byte are accepted.
    std::string long_name(65537, 'n');
    std::string name_65536 = std::string(65536, 'n') + '\0';
    // The explicit length of 2 keeps the zero byte. The two bytes are the field's size, 5, low
    // byte first, followed by its five bytes.
    std::string extra = std::string("\x05\x00", 2) + "abcde";

    // Flags 0x1e are 0x02 (header CRC), 0x04 (extra field), 0x08 (name) and 0x10 (comment), and
    // the fields must follow in the order extra, name, comment, CRC. Zero padding after a member
    // is accepted, but garbage behind 100 zeros is still reported at n, where the padding starts.
    // A cut at n / 2 falls in the deflate data and one at n - 3 in the trailer, hence "its" in one
    // text and "the" in the other.
    const std::pair<std::string, std::string> cases[] = {
        {member + std::string(4096, '\0'), ""},
        {member + member, ""},
        {compress("", "gzip -c IN > OUT") + member, ""},
        {member_with_header(member, 0x1e, extra + name_65536 + "a comment" + '\0', true), ""},
        {member_with_header(member, 0x02, "", true, 0x0100), "the gzip member at byte 0 has a damaged header (CRC mismatch)"},
        {member_with_header(member, 0x08, long_name, false),
         "the gzip member at byte 0 has a file name or comment longer than 64 KB, which is not supported"},
        {member + "x", "unexpected data follows the compressed data " + at(n)},
        {member + std::string(100, '\0') + "\x1f", "unexpected data follows the compressed data " + at(n)},
        {member + "\x1f", "unexpected data follows the compressed data " + at(n)},
        {member + "\x1f\x8b\x07", "unexpected data follows the compressed data " + at(n)},
        {member + bad_flags, "the gzip member " + at(n) + " uses header flags that are not defined"},
        {member + member.substr(0, 7), "the compressed data ends early"},
        {member.substr(0, n / 2), "its compressed data ends early"},
        {member.substr(0, n - 3), "the compressed data ends early"},
        {bad_crc, "the decompressed data is damaged (CRC mismatch)"},
        {bad_len, "the decompressed data is damaged (length mismatch)"},
        {flipped_stored, "the decompressed data is damaged (CRC mismatch)"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(expected);
        VolumeSet set = volumes(bytes);
        EXPECT_EQ(error_of(set), expected.empty() ? "no error" : expected);
    }

    // A flipped byte in Huffman-coded data: the decoder or the CRC notices.
    for (size_t pos : {n / 3, n / 2, n - 100}) {
        std::string flipped = member;
        flipped[pos] ^= 0x10;
        std::string text = error_of(volumes(flipped));
        // Where the flip lands decides the outcome: an invalid code, wrong output that decodes to
        // the end, or a stream that runs past its data. Any of the three is a correct refusal.
        EXPECT_TRUE(text.starts_with("its compressed data is damaged (") ||
                    text == "the decompressed data is damaged (CRC mismatch)" ||
                    text == "its compressed data ends early")
            << text;
    }
}

TEST_F(GzipStreamTest, RefusesResumePointsOutsideTheData) {
    std::string member = compress(compressible_data(100'000, 1), "gzip -c IN > OUT");
    VolumeSet set = volumes(member);
    uint64_t len = member.size();
    const std::string outside = "the journal's resume point lies outside the compressed data";
    // The points are one bit past the end inside a member, ten bytes past it at a member start,
    // and a member start at bit 12, which is not on a whole byte.
    DeflatePoint past_end{{}, len * 8 + 1, 0, 0, false};
    DeflatePoint far_past{{}, len * 8 + 80, 0, 0, true};
    DeflatePoint odd_start{{}, 12, 0, 0, true};
    EXPECT_EQ(error_of(set, past_end), outside);
    EXPECT_EQ(error_of(set, far_past), outside);
    EXPECT_EQ(error_of(set, odd_start), outside);

    // A member start exactly at the end: the stream is complete.
    Decoded at_end = decode(set, DeflatePoint{{}, len * 8, 0, 0, true});
    // Only the position right at the end is allowed: it gives empty output and no error.
    EXPECT_FALSE(at_end.error);
    EXPECT_TRUE(at_end.output.empty());
}

TEST_F(GzipStreamTest, ResumeWithWrongMemberFiguresFailsAtTheTrailer) {
    std::string original = compressible_data(400'000, 9);
    VolumeSet set = volumes(compress(original, "gzip -c IN > OUT"));
    Decoded full = decode(set, DeflatePoint{});
    ASSERT_FALSE(full.error);
    // A member start has no earlier output to account for, so the test needs a point inside a
    // member.
    auto inside = std::find_if(full.points.begin(), full.points.end(),
                               [](const Recorded& r) { return !r.point.member_start; });
    ASSERT_NE(inside, full.points.end());
    DeflatePoint bad_crc = inside->point, bad_len = inside->point;
    // The point carries the CRC and length of the member's output so far, and decoding continues
    // from them. A wrong figure does not disturb the inflating, so it shows only when the trailer
    // is compared.
    bad_crc.member_crc ^= 1;
    bad_len.member_len += 1;
    EXPECT_EQ(error_of(set, bad_crc), "the decompressed data is damaged (CRC mismatch)");
    EXPECT_EQ(error_of(set, bad_len), "the decompressed data is damaged (length mismatch)");
}

TEST_F(GzipStreamTest, ReadErrorsCarryTheArchiveContext) {
    std::string member = compress(compressible_data(200'000, 2), "gzip -c IN > OUT");
    VolumeSet set = volumes(member);
    // The file shrinks after the set was opened, so the set still records the full length and the
    // missing half is a read error, not compressed data that ends early.
    fs::resize_file(set.list()[0].path, member.size() / 2);
    EXPECT_TRUE(error_of(set).starts_with("reading the archive: ")) << error_of(set);
}

TEST_F(GzipStreamTest, ProbeGivesTheFirstDecompressedBytes) {
    std::string original = compressible_data(5000, 4);
    VolumeSet big = volumes(compress(original, "gzip -c IN > OUT"));
    Result<std::string> start = gzip_stream_prefix(big, 512);
    ASSERT_TRUE(start) << start.error().full_text();
    EXPECT_EQ(*start, original.substr(0, 512));

    VolumeSet small = volumes(compress("short", "gzip -c IN > OUT"));
    // A stream shorter than the 512 bytes asked for gives all it has, without an error.
    EXPECT_EQ(gzip_stream_prefix(small, 512).value(), "short");

    Result<std::string> garbage = gzip_stream_prefix(volumes("\x1f\x8b\x08\x00 not gzip"), 512);
    ASSERT_FALSE(garbage);
}

}  // namespace
}  // namespace vantrel
