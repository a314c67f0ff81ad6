/*
 * Checks the tar walk against archives built in memory: a walk object is advanced one event at a
 * time over a source that hands out the bytes in chosen pieces, and each step gives a header,
 * data, an entry's end, a resume point, the archive's end or an error. Most tests run the archive
 * through one helper that flattens those events into strings, so order, data sizes and error text
 * are compared together. The journal tests save a position in the middle of a file, rebuild a walk
 * from it and read on. The last tests cover time conversion and reading one file's data as a plain
 * stream.
 */
#include "core/archive/tar/tar_header.h"
#include "core/archive/tar/tar_walk.h"
#include "core/engine/file_time.h"
#include "tar_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel {
namespace {

using testing::extension_member;
using testing::file_member;
using testing::MemoryDecompressor;
using testing::pax_record;
using testing::RecordSpec;
using testing::tar_member;
using testing::zero_records;

// Passed as the cap on one Data event, so that only the size of the reads splits the data.
constexpr uint64_t no_limit = std::numeric_limits<uint64_t>::max();

// The walk as a compact trace: "H path", "D n", "EE", "P", "End", or "error: text".
struct Trace {
    // One string per event, in the order they came; an error or "End" is the last one.
    std::vector<std::string> steps;
    // Full copies of the headers, for checks on fields the trace strings leave out.
    std::vector<TarEvent::Header> headers;
    // The data of all files run together, with nothing between them.
    std::string data;
};

// Stops at the first error or at End. The default piece of 1 MiB is larger than most archives
// here, so they arrive in a single read; `points` are the tar offsets at which the source offers a
// resume point.
Trace walk_all(const std::string& tar, uint64_t max = no_limit, size_t piece = 1 << 20,
               std::vector<size_t> points = {}) {
    TarWalk walk;
    MemoryDecompressor source(tar, piece, std::move(points));
    Trace trace;
    // The bound turns a walk that repeats events forever into a failed test instead of a hang.
    for (int guard = 0; guard < 100000; ++guard) {
        auto event = advance_tar_walker(walk, source, max);
        if (!event) {
            // The error is kept as a step, not reported as a failure, because many tests expect
            // one.
            trace.steps.push_back("error: " + event.error().full_text());
            return trace;
        }
        if (auto* header = std::get_if<TarEvent::Header>(&event->value)) {
            trace.steps.push_back("H " + header->entry.path.string());
            trace.headers.push_back(*header);
        } else if (auto* data = std::get_if<TarEvent::Data>(&event->value)) {
            trace.steps.push_back(fmt::format("D {}", data->bytes.size()));
            trace.data += testing::as_text(data->bytes);
        } else if (event->is<TarEvent::EntryEnd>()) {
            trace.steps.push_back("EE");
        } else if (event->is<TarEvent::Point>()) {
            trace.steps.push_back("P");
        } else {
            // End is the only kind of event left once the four above are ruled out.
            trace.steps.push_back("End");
            return trace;
        }
    }
    ADD_FAILURE() << "the walk did not end";
    return trace;
}

// Calling back() needs a non-empty trace, which holds because each turn of the loop in walk_all
// adds a step.
std::string last_step(const std::string& tar) { return walk_all(tar).steps.back(); }

using Steps = std::vector<std::string>;

TEST(TarWalk, EventsOfFilesFoldersAndLinks) {
    std::string tar = file_member("a.txt", "hello") + tar_member({.name = "dir/", .type = '5'}) +
                      file_member("empty", "") + tar_member({.name = "ln", .type = '2', .link = "a.txt"}) +
                      tar_member({.name = "hard", .type = '1', .link = "./a.txt"}) + zero_records(2);
    Trace trace = walk_all(tar);
    // Only files get an "EE": folders and links are complete with their header. The empty file has
    // an "EE" but no "D", so a consumer must not wait for data before closing a file.
    EXPECT_EQ(trace.steps, (Steps{"H a.txt", "D 5", "EE", "H dir", "H empty", "EE", "H ln", "H hard", "End"}));
    EXPECT_EQ(trace.data, "hello");
    ASSERT_EQ(trace.headers.size(), 5u);
    EXPECT_TRUE(trace.headers[0].entry.kind.is_file());
    EXPECT_EQ(trace.headers[0].entry.size, 5u);
    EXPECT_EQ(trace.headers[0].entry.mode, 0644u);
    EXPECT_EQ(trace.headers[0].entry.mtime, filetime_from_unix_seconds(1'700'000'000));
    EXPECT_TRUE(trace.headers[1].entry.kind.is_folder());
    EXPECT_TRUE(trace.headers[3].entry.kind.is_symlink());
    EXPECT_EQ(trace.headers[3].entry.size, 5u);  // the target's length
    EXPECT_EQ(testing::as_text(*trace.headers[3].link_target), "a.txt");
    ASSERT_NE(trace.headers[4].entry.kind.hard_link_target(), nullptr);
    // The archive says "./a.txt"; the target comes out cleaned, so it can be matched with the path
    // the first entry was given.
    EXPECT_EQ(*trace.headers[4].entry.kind.hard_link_target(), "a.txt");
    // A hard link carries its target inside its kind, while link_target is for symbolic links.
    EXPECT_FALSE(trace.headers[4].link_target);
}

TEST(TarWalk, DataRespectsMaxAndEndRepeats) {
    std::string tar = file_member("three", "abc") + zero_records(2);
    // With a cap of 1, the three bytes come as three events even though one read delivered them
    // all.
    EXPECT_EQ(walk_all(tar, 1).steps, (Steps{"H three", "D 1", "D 1", "D 1", "EE", "End"}));

    TarWalk walk;
    MemoryDecompressor source(tar);
    // The archive yields four events (header, data, entry end, End), so the fifth and sixth calls
    // already ask again after End and must succeed.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(advance_tar_walker(walk, source, no_limit));
    for (int i = 0; i < 3; ++i) {
        auto again = advance_tar_walker(walk, source, no_limit);
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->is<TarEvent::End>());
    }
}

TEST(TarWalk, ReadsInSmallPiecesGiveTheSameEntries) {
    std::string big(5000, 'x');
    // The 'L' member holds the long name for the entry after it, with a closing NUL that must not
    // become part of the path. The name "short" in the real header is replaced.
    std::string tar = extension_member('L', std::string(300, 'n') + '\0') + file_member("short", big) +
                      file_member("b", "12") + zero_records(2);
    Trace whole = walk_all(tar);
    // 7 does not divide 512, so header records, the long name and the file data all cross read
    // borders.
    Trace pieces = walk_all(tar, no_limit, 7);
    // Only data and headers are compared: the steps differ, since small reads cut the data into
    // many more events.
    EXPECT_EQ(pieces.data, whole.data);
    EXPECT_EQ(whole.headers.at(0).entry.path, std::string(300, 'n'));
    EXPECT_EQ(pieces.headers.at(0).entry.path, std::string(300, 'n'));
    EXPECT_EQ(pieces.headers.at(1).entry.path, "b");
}

TEST(TarWalk, EndOfArchiveForms) {
    // 512 bytes of data fill their record exactly, so the file takes 1024 bytes with no padding.
    std::string file = file_member("f", std::string(512, 'a'));
    EXPECT_EQ(last_step(file), "End");                               // no zero records at all
    EXPECT_EQ(last_step(file + zero_records(1)), "End");             // one zero record
    EXPECT_EQ(last_step(file + std::string(10240 - 1024, '\0')), "End");  // block padding
    EXPECT_EQ(last_step(file + std::string(100, '\0')), "End");      // a part of a zero record

    std::string trailing = file + zero_records(2) + "x";
    // The x stands at byte 2048, but the reported offset is 1536: header, data and the first zero
    // record take 512 bytes each, and the check of what follows starts there.
    EXPECT_EQ(last_step(trailing),
              "error: data follows the end of the tar archive inside the compressed stream, at offset 1536; "
              "extraction refused");
    // With reads of 100 bytes, the x at 2048 lies in the piece that begins at 2000.
    Trace in_pieces = walk_all(trailing, no_limit, 100);
    std::string expected = fmt::format(
        "error: data follows the end of the tar archive inside the compressed stream, at offset {}; "
        "extraction refused", 2000);  // the walk reports the start of the piece it checks
    EXPECT_EQ(in_pieces.steps.back(), expected);
}

TEST(TarWalk, TruncatedStreamsEndEarly) {
    std::string tar = file_member("f", std::string(2000, 'a')) + zero_records(2);
    const std::string early = "error: the tar archive inside the compressed stream ends early";
    // The cuts fall inside the header, inside the data, one byte before the data's end, and one
    // byte into the 48 bytes of padding that bring 2000 up to 2048. Missing padding counts as
    // truncation too.
    for (size_t cut : {size_t{100}, size_t{700}, size_t{512 + 1999}, size_t{512 + 2001}})
        EXPECT_EQ(last_step(tar.substr(0, cut)), early) << cut;
}

TEST(TarWalk, HeaderRecordErrors) {
    std::string bad_sum = file_member("f", "abc");
    // Changing the name after the header was built leaves the stored checksum one too low.
    bad_sum[0] = 'g';
    EXPECT_EQ(last_step(bad_sum), "error: reading the tar headers: archive header checksum mismatch");

    // The zero record that ends the archive arrives while the long name still waits for its entry.
    EXPECT_EQ(last_step(extension_member('L', "name") + zero_records(2)),
              "error: reading the tar headers: a long-name or pax record has no entry after it");
    // The second long name is refused; it does not quietly replace the first.
    EXPECT_EQ(last_step(extension_member('L', "a") + extension_member('L', "b") + file_member("f", "") +
                        zero_records(2)),
              "error: reading the tar headers: two long name entries describing the same member");
    EXPECT_EQ(last_step(extension_member('x', pax_record("path", "a")) + extension_member('x', pax_record("path", "b")) +
                        file_member("f", "") + zero_records(2)),
              "error: reading the tar headers: two pax extensions entries describing the same member");
    // The explicit length of 8 keeps the closing NUL in the field; a plain literal would stop
    // before it.
    EXPECT_EQ(last_step(tar_member({.name = "f", .raw_size = std::string("12x4567\0", 8)}) + zero_records(2)),
              "error: reading the tar headers: numeric field was not a number: 12x4567 when getting size for f");
    // A base-256 size just below 2^64 cannot be padded.
    std::string huge("\x80\0\0\0\xff\xff\xff\xff\xff\xff\xff\xff", 12);
    // The first byte's high bit marks a binary number, and the eight 0xff bytes make it 2^64 - 1.
    // Rounding that up to a multiple of 512 gives 2^64, which no longer fits in 64 bits.
    EXPECT_EQ(last_step(tar_member({.name = "f", .raw_size = huge}) + zero_records(2)),
              "error: reading the tar headers: an entry size is invalid");
}

TEST(TarWalk, HeaderRecordsAreLimitedToOneMebibyte) {
    // One pax record filling the pax data to the given length.
    auto pax_of_length = [](size_t length) {
        // A pax record begins with its own length in decimal, so its overhead grows with the
        // value: 12 bytes around an empty value, 17 around one near 1 MiB. The first guess is
        // therefore set low.
        size_t n = length - pax_record("comment", "").size() - 8;
        while (pax_record("comment", std::string(n, 'c')).size() < length) ++n;
        return pax_record("comment", std::string(n, 'c'));
    };
    auto check = [&](size_t data_len) {
        std::string pax = pax_of_length(data_len);
        // Guards the helper: when the length prefix gains a digit, one more byte of value makes
        // the record two longer, which could step over the wanted size.
        EXPECT_EQ(pax.size(), data_len);
        return last_step(extension_member('x', pax) + file_member("f", "") + zero_records(2));
    };
    // Records plus the final header exactly 1 MiB + 512 bytes: accepted.
    EXPECT_EQ(check((1 << 20) - 512), "End");
    // One byte more makes the pax data spill into another 512-byte record. Padding counts towards
    // the limit, so the total rises by 512, from 1 MiB + 512 to 1 MiB + 1024.
    EXPECT_EQ(check((1 << 20) - 511), "error: reading the tar headers: an entry's header records exceed 1 MiB");
}

TEST(TarWalk, PaxRecordsOverrideTheHeader) {
    // Of the two mtime records the first one wins: the test expects 12.9, not 99.
    std::string pax = pax_record("path", "long/pax/name.txt") + pax_record("linkpath", "ignored-for-files") +
                      pax_record("mtime", "12.9") + pax_record("mtime", "99");
    // The second entry's header says size 0 and only the pax record says 3. If the override were
    // missed, "abc" would be read as the next header. The 509 zeros pad those three bytes to a
    // full record.
    std::string tar = extension_member('x', pax) + file_member("short", "data") +
                      extension_member('x', pax_record("size", "3")) + tar_member({.name = "s", .raw_size = std::string(12, '0')}) + "abc" +
                      std::string(509, '\0') + zero_records(2);
    Trace trace = walk_all(tar);
    ASSERT_EQ(trace.headers.size(), 2u) << trace.steps.back();
    EXPECT_EQ(trace.headers[0].entry.path, "long/pax/name.txt");
    EXPECT_EQ(trace.headers[0].entry.mtime, filetime_from_unix_seconds(12, 900'000'000));
    EXPECT_EQ(trace.headers[1].entry.size, 3u);
    EXPECT_EQ(trace.data, "dataabc");
}

TEST(TarWalk, PaxMtimeValues) {
    struct Case {
        std::string value;
        // Empty when the value is not a number.
        std::optional<TarTime> time;
    };
    // The nanoseconds count forward from the second, so negative times round down: -2.25 is second
    // -3 plus 0.75. Digits past the ninth are dropped (5.0000000019 keeps 1 ns), and a tiny
    // negative value becomes the last nanosecond before zero. Seconds too large for int64_t are
    // held at its maximum with no fraction.
    for (const Case& c : std::vector<Case>{{"12.9", TarTime{12, 900'000'000}},
                                           {"1700000000.123456789", TarTime{1'700'000'000, 123'456'789}},
                                           {"5.0000000019", TarTime{5, 1}},
                                           {".5", TarTime{0, 500'000'000}},
                                           {"7.", TarTime{7, 0}},
                                           {"-0.5", TarTime{-1, 500'000'000}},
                                           {"-2.25", TarTime{-3, 750'000'000}},
                                           {"-0.0000000001", TarTime{-1, 999'999'999}},
                                           {"-3", TarTime{-3, 0}},
                                           {"1700000000", TarTime{1'700'000'000, 0}},
                                           {"abc", std::nullopt},
                                           {"", std::nullopt},
                                           {"1.2.3", std::nullopt},
                                           {"99999999999999999999999.5", TarTime{std::numeric_limits<int64_t>::max(), 0}},
                                           {"\xff", std::nullopt}})
        EXPECT_EQ(parse_pax_mtime(c.value), c.time) << c.value;

    // A value that is not a number falls back to the header's time.
    std::string tar = extension_member('x', pax_record("mtime", "abc")) +
                      tar_member({.name = "f", .mtime = 1234}) + zero_records(2);
    // A bad pax time is no error: the entry is still delivered, with the time from its own header.
    EXPECT_EQ(walk_all(tar).headers.at(0).entry.mtime, filetime_from_unix_seconds(1234));
}

TEST(TarWalk, NamesFromUstarPrefixGnuAndLongLinks) {
    // Three sources of names: a ustar prefix joined to the name with a slash, a header without the
    // ustar form, and a 'K' member whose long link target replaces "short".
    std::string tar = tar_member({.name = "name.txt", .prefix = "some/prefix"}) +
                      tar_member({.name = "gnu.txt", .prefix = "", .ustar = false}) +
                      extension_member('K', std::string(150, 't') + '\0') +
                      tar_member({.name = "sym", .type = '2', .link = "short"}) + zero_records(2);
    Trace trace = walk_all(tar);
    ASSERT_EQ(trace.headers.size(), 3u) << trace.steps.back();
    EXPECT_EQ(trace.headers[0].entry.path, "some/prefix/name.txt");
    EXPECT_EQ(trace.headers[1].entry.path, "gnu.txt");
    EXPECT_EQ(testing::as_text(*trace.headers[2].link_target), std::string(150, 't'));
    // A symbolic link's size follows the target actually used, here the 150 bytes from the 'K'
    // member, not the five of "short".
    EXPECT_EQ(trace.headers[2].entry.size, 150u);
}

// Names are bytes: one that is not UTF-8 reaches the disk as the archive holds it.
TEST(TarWalk, NamesThatAreNotUtf8KeepTheirBytes) {
    Trace trace = walk_all(file_member("caf\xe9.txt", "x") + file_member("caf\xff.txt", "y") +
                           tar_member({.name = "h\xff", .type = '1', .link = "caf\xff.txt"}) + zero_records(2));
    ASSERT_EQ(trace.headers.size(), 3u) << trace.steps.back();
    EXPECT_EQ(trace.headers[0].entry.path, "caf\xe9.txt");
    EXPECT_EQ(trace.headers[1].entry.path, "caf\xff.txt");
    EXPECT_EQ(trace.headers[2].entry.path, "h\xff");
    // The link's target keeps its raw bytes as well, so it still equals the path of the second
    // file.
    EXPECT_EQ(trace.headers[2].entry.kind, EntryKind(EntryKind::HardLink{"caf\xff.txt"}));
}

TEST(TarWalk, BaseTwoHundredFiftySixFields) {
    // The high bit of the first byte selects binary; the rest is big-endian, so the last byte
    // gives 3. The length of 12 is needed because the literal contains NULs.
    std::string size("\x80\0\0\0\0\0\0\0\0\0\0\x03", 12);
    // A first byte of 0xff makes the number negative in two's complement, which allows times
    // before 1970.
    std::string mtime("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe", 12);  // -2
    // The data and its padding are added by hand (3 + 509 = 512), so a wrongly read size would
    // also put the walk out of step with the records.
    Trace trace = walk_all(tar_member({.name = "f", .raw_size = size, .raw_mtime = mtime}) + "xyz" +
                           std::string(509, '\0') + zero_records(2));
    ASSERT_EQ(trace.headers.size(), 1u) << trace.steps.back();
    EXPECT_EQ(trace.headers[0].entry.size, 3u);
    EXPECT_EQ(trace.headers[0].entry.mtime, filetime_from_unix_seconds(-2));
    EXPECT_EQ(trace.data, "xyz");
}

TEST(TarWalk, RefusedAndSkippedEntries) {
    struct Case {
        std::string tar;
        std::string last;
    };
    // Names in messages include the ustar prefix, and control bytes are escaped, so ESC is shown
    // as \033. The paths are judged after ".." is resolved, which is why "a/../../evil" fails
    // although it starts inside the folder.
    const std::vector<Case> cases = {
        {tar_member({.name = "fifo", .type = '6'}), "error: 'fifo' is a Fifo entry, which cannot be created"},
        {tar_member({.name = "chr", .type = '3'}), "error: 'chr' is a Char entry, which cannot be created"},
        {tar_member({.name = "blk", .type = '4'}), "error: 'blk' is a Block entry, which cannot be created"},
        {tar_member({.name = "b\x1b]0;t\x07\n", .type = '4'}),
         "error: 'b\\033]0;t\\a\\n' is a Block entry, which cannot be created"},
        {tar_member({.name = "vol", .type = 'V'}), "error: 'vol' is a type 0x56 entry, which cannot be created"},
        {tar_member({.name = "sparse", .type = 'S', .prefix = "p"}),
         "error: 'p/sparse' is a sparse file, which is not supported"},
        {file_member("../evil", "x"), "error: '../evil' would be written outside the destination folder; extraction refused"},
        {file_member("a/../../evil", "x"),
         "error: 'a/../../evil' would be written outside the destination folder; extraction refused"},
        {tar_member({.name = "link", .type = '1', .link = "../../etc/passwd"}),
         "error: hard link 'link' points outside the destination folder; extraction refused"},
        {tar_member({.name = "../up", .type = '2', .link = "x"}),
         "error: '../up' would be written outside the destination folder; extraction refused"},
        // Passed over silently: a folder "./" and a pax global header.
        {tar_member({.name = "./", .type = '5'}) + file_member("ok", "1"), "End"},
        {extension_member('g', pax_record("path", "ignored")) + file_member("ok", "1"), "End"},
    };
    // The zero records give each accepted case a proper end; the expected text doubles as the
    // label on failure.
    for (const Case& c : cases) EXPECT_EQ(last_step(c.tar + zero_records(2)), c.last) << c.last;

    Trace skipped = walk_all(tar_member({.name = "./", .type = '5'}) + extension_member('g', pax_record("path", "x")) +
                             file_member("ok", "1") + zero_records(2));
    // Ending well does not prove the entries were passed over silently. The full trace shows that
    // neither produced an event, and that the global header's path did not rename "ok".
    EXPECT_EQ(skipped.steps, (Steps{"H ok", "D 1", "EE", "End"}));
}

TEST(TarWalk, AbsoluteNamesBecomeRelative) {
    Trace trace = walk_all(file_member("/etc/passwd", "x") + zero_records(2));
    // The leading slash is dropped and the entry kept, unlike a path with "..", which is refused.
    EXPECT_EQ(trace.headers.at(0).entry.path, "etc/passwd");
}

TEST(TarWalk, PointsOnlyOutsideHeaderRecords) {
    std::string first = file_member("a", std::string(1000, 'a'));  // 1536 bytes
    std::string tar = first + file_member("b", "bb") + zero_records(2);
    // Reads of 256 bytes; points offered after 256 (inside a header), 768 (inside data),
    // 1536 (a boundary) and at the end.
    Trace trace = walk_all(tar, no_limit, 256, {256, 768, 1536, tar.size()});
    // The point at 256 gives no "P", since half a header has been read by then. The 1000 data
    // bytes come as 256 + 256 + 256 + 232. A point at 1536 appears only after "EE", when the
    // padding is behind, and the last one comes before "End".
    EXPECT_EQ(trace.steps, (Steps{"H a", "D 256", "P", "D 256", "D 256", "D 232", "EE", "P", "H b", "D 2", "EE",
                                  "P", "End"}));
}

TEST(TarWalk, JournalPositionsRoundTrip) {
    std::string tar = file_member("dir/f", std::string(3000, 'q')) + file_member("g", "tail") + zero_records(2);
    TarWalk walk;
    // The first read ends at byte 1000, inside the first file's data, and a point is offered
    // there.
    MemoryDecompressor source(tar, 1000, {1000, 2000});
    std::string seen;
    for (;;) {
        auto event = advance_tar_walker(walk, source, no_limit);
        ASSERT_TRUE(event);
        if (auto* data = std::get_if<TarEvent::Data>(&event->value)) seen += testing::as_text(data->bytes);
        // Stops right at the first point, because the position saved below describes the walk as
        // it stands now.
        if (event->is<TarEvent::Point>()) break;
    }
    JournalTarAt at = walk.journal_position();
    ASSERT_TRUE(std::holds_alternative<TarAt::File>(at.at.value));
    const auto& file = std::get<TarAt::File>(at.at.value);
    EXPECT_EQ(file.path, "dir/f");
    EXPECT_EQ(file.size, 3000u);
    EXPECT_EQ(file.mode, 0644u);
    EXPECT_EQ(file.mtime, 1'700'000'000);
    // An offset in the tar stream: the data starts right after the one 512-byte header.
    EXPECT_EQ(file.data_start, 512u);
    // 1000 bytes of tar less the 512 before the data.
    EXPECT_EQ(at.written, 488u);
    EXPECT_EQ(walk.tar_pos(), 1000u);

    // A new walk opened there yields the rest of the same file, then the next one.
    auto state = tar_state_from_journal(at.at, walk.tar_pos(), at.written);
    ASSERT_TRUE(state) << state.error().full_text();
    // The position is handed over along with the state, so that offsets keep counting from the
    // start of the archive.
    TarWalk resumed(std::move(*state), walk.tar_pos());
    // The source must begin at the same byte as the position given to the walk, here 1000.
    MemoryDecompressor rest(tar.substr(1000));
    // A walk resumed inside a file first repeats that file's header, so the consumer knows which
    // file to continue and from where.
    auto first = advance_tar_walker(resumed, rest, no_limit);
    ASSERT_TRUE(first);
    auto* header = std::get_if<TarEvent::Header>(&first->value);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->written, 488u);
    // The size stays that of the whole file; what is already there is told by `written` alone.
    EXPECT_EQ(header->entry.size, 3000u);
    std::string after;
    std::vector<std::string> names;
    for (;;) {
        auto event = advance_tar_walker(resumed, rest, no_limit);
        ASSERT_TRUE(event) << event.error().full_text();
        if (auto* data = std::get_if<TarEvent::Data>(&event->value)) after += testing::as_text(data->bytes);
        if (auto* next = std::get_if<TarEvent::Header>(&event->value)) names.push_back(next->entry.path.string());
        if (event->is<TarEvent::End>()) break;
    }
    EXPECT_EQ(seen.size() + after.size(), 3004u);
    // 3000 - 488 = 2512 bytes of the first file remain; the four after them are "tail".
    EXPECT_EQ(after.substr(0, 2512), std::string(2512, 'q'));
    // The repeated header was taken before the loop, so only the second file's name is collected.
    EXPECT_EQ(names, std::vector<std::string>{"g"});
}

TEST(TarWalk, JournalStatesAndTheirChecks) {
    auto boundary = tar_state_from_journal({TarAt::Boundary{}}, 1024, 0);
    ASSERT_TRUE(boundary);
    EXPECT_TRUE(std::holds_alternative<TarWalkState::Collecting>(boundary->state.value));
    // `pending` holds a header to be given again, and between entries there is none.
    EXPECT_FALSE(boundary->pending);
    auto skip = tar_state_from_journal({TarAt::Skip{100}}, 1024, 0);
    ASSERT_TRUE(skip);
    EXPECT_EQ(std::get<TarWalkState::Skipping>(skip->state.value).left, 100u);
    auto end = tar_state_from_journal({TarAt::End{}}, 1024, 0);
    ASSERT_TRUE(end);
    EXPECT_TRUE(std::holds_alternative<TarWalkState::Ended>(end->state.value));

    const std::string inconsistent = "the journal's resume point is inconsistent; the archive will not be modified";
    // The mtime of -1 is an ordinary time, one second before 1970, and is checked as such further
    // down.
    auto file_at = [](std::string path, uint64_t size, uint64_t data_start) {
        return TarAt{TarAt::File{std::move(path), size, 0644, -1, data_start}};
    };
    struct Case {
        TarAt at;
        uint64_t tar_pos, written;
        bool ok;
    };
    // A file position must satisfy data_start + written == tar_pos, as in 512 + 40 = 552, with
    // written no larger than the size. The path must have the same components as its cleaned form:
    // "a//b" has, "./a" has not. The last case has a size too large to be padded to a full record.
    const std::vector<Case> cases = {
        {file_at("a/b", 100, 512), 552, 40, true},
        {file_at("a/b", 100, 512), 553, 40, false},   // data_start + written is not tar_pos
        {file_at("a/b", 100, 512), 500, 0, false},    // tar_pos before the data
        {file_at("a/b", 30, 512), 552, 40, false},    // more written than the file holds
        {file_at("../b", 100, 512), 552, 40, false},  // unsafe path
        {file_at("a//b", 100, 512), 552, 40, true},   // same components
        {file_at("./a", 100, 512), 552, 40, false},   // components differ from the cleaned path
        {file_at("a", std::numeric_limits<uint64_t>::max(), 0), 0, 0, false},
    };
    for (const Case& c : cases) {
        auto state = tar_state_from_journal(c.at, c.tar_pos, c.written);
        EXPECT_EQ(state.ok(), c.ok) << std::get<TarAt::File>(c.at.value).path << " " << c.tar_pos;
        if (!state) {
            // All refusals share one message, whichever check failed.
            EXPECT_EQ(state.error().full_text(), inconsistent);
        }
    }
    auto good = tar_state_from_journal(file_at("a/b", 100, 512), 552, 40);
    ASSERT_TRUE(good);
    const auto& in_file = std::get<TarWalkState::InFile>(good->state.value);
    // 100 - 40 bytes are still to come.
    EXPECT_EQ(in_file.remaining, 60u);
    // Padding depends on the whole size, not on what is left: 512 - 100 = 412.
    EXPECT_EQ(in_file.padding, 412u);
    EXPECT_EQ(in_file.entry.mtime, filetime_from_unix_seconds(-1));
    ASSERT_TRUE(good->pending);
    EXPECT_EQ(good->pending->written, 40u);

    // Bytes written make sense only while a file is open, so a boundary must come with 0, and a
    // skipped entry with 3 is refused.
    EXPECT_TRUE(check_point_written({TarAt::Boundary{}}, 0).ok());
    EXPECT_EQ(check_point_written({TarAt::Skip{5}}, 3).error().full_text(),
              "the journal's resume point claims a file is open where none is; the archive will not be modified");
}

TEST(TarWalk, FiletimeConversions) {
    // FileTime counts 100 ns ticks from 1601; this is the number of them up to 1970, or
    // 11'644'473'600 seconds.
    EXPECT_EQ(filetime_from_unix_seconds(0)->ticks(), 116'444'736'000'000'000u);
    EXPECT_FALSE(filetime_from_unix_seconds(-11'644'473'601));  // before 1601
    // Exactly the start of 1601, tick 0, is the earliest second that can be held.
    EXPECT_TRUE(filetime_from_unix_seconds(-11'644'473'600));
    // The largest int64_t second count overflows once multiplied into ticks, and comes back empty,
    // not wrapped.
    EXPECT_FALSE(filetime_from_unix_seconds(std::numeric_limits<int64_t>::max()));
    // One tick before 1970 is second -1 with the nanoseconds counted forward, not second 0 with a
    // negative part.
    EXPECT_EQ(unix_time_of(FileTime::from_ticks(116'444'736'000'000'000u - 1)), (FolderTime{-1, 999'999'900}));
    // Nanoseconds below the 100 ns tick are kept beside it.
    EXPECT_EQ(unix_time_of(*filetime_from_unix_seconds(1234, 123'456'789)), (FolderTime{1234, 123'456'789}));
    EXPECT_EQ(unix_time_of(*filetime_from_unix_seconds(-1, 999'999'999)), (FolderTime{-1, 999'999'999}));
}

// The current file's data as a stream.
TEST(TarEntryStream, ReadsOneFileAndStopsAtItsEnd) {
    testing::MemoryTarWalker walker(file_member("f", "hello world") + file_member("g", "x") + zero_records(2), 4,
                                    {4, 8, 12});
    // The header has to be taken from the walker first, as the stream expects to meet the file's
    // data.
    auto header = walker.next_event(no_limit);
    ASSERT_TRUE(header && header->is<TarEvent::Header>());
    TarEntryStream stream(walker);
    std::string out;
    // Smaller than the 11 bytes of the file, so the stream must carry on correctly across several
    // reads.
    std::byte buf[3];
    for (;;) {
        auto n = stream.read(buf);
        ASSERT_TRUE(n) << n.error().full_text();
        // Zero bytes is the stream's sign that the file is complete, not an error.
        if (*n == 0) break;
        out += testing::as_text(std::span(buf, *n));
    }
    EXPECT_EQ(out, "hello world");
    EXPECT_TRUE(stream.finished());
    // Asking again after the end gives 0 once more and does not move the walker on.
    EXPECT_EQ(*stream.read(buf), 0u);

    // Reading on meets the next entry's header.
    TarEntryStream beyond(walker);
    auto met = beyond.read(buf);
    ASSERT_FALSE(met);
    EXPECT_EQ(met.error().full_text(), "the tar entry ended unexpectedly");
}

}  // namespace
}  // namespace vantrel
