/*
 * Turns a 7z archive's header into a SevenZipHeader. parse_sevenz_archive reads the start header
 * at offset 0, checks it and loads the header it points to. As long as that is an encoded header,
 * its one block is decoded in memory and the result examined again; a plain one goes to
 * Parser::read_header. Parser methods read in stream order through one Cursor, gathering the
 * files' sizes and CRCs in two parallel vectors, which link_files hands out last, once blocks and
 * files are both known. Parser keeps the kind of the first failure, from which the caller's
 * SevenZipFailure is set.
 */
#include "core/archive/sevenz/sevenz_header.h"

#include "core/archive/codecs/byte_source.h"
#include "core/archive/sevenz/sevenz_block_decoder.h"
#include "core/archive/sevenz/sevenz_methods.h"
#include "core/archive/sevenz/sevenz_names.h"
#include "core/archive/sevenz/sevenz_property_ids.h"

#include <zlib.h>

#include <array>
#include <limits>

namespace vantrel {
namespace {

using namespace sevenz_property;

constexpr std::array<std::byte, 6> signature = {std::byte{'7'}, std::byte{'z'}, std::byte{0xBC},
                                                std::byte{0xAF}, std::byte{0x27}, std::byte{0x1C}};
// A decoded header larger than this is refused rather than held in memory.
constexpr uint64_t max_header_size = uint64_t{1} << 30;
// Checked before the coder loop. With max_coder_streams it holds a block to 64 * 64 = 4096 inputs,
// which also bounds the nested searches over inputs and bind pairs.
constexpr uint64_t max_coders = 64;
constexpr uint64_t max_coder_streams = 64;
// 7-Zip nests an encoded header once; a few levels leave room without looping.
constexpr int max_header_levels = 4;

// The kind is what callers get through their SevenZipFailure pointer; the message also travels in
// the returned Status.
struct Failed {
    SevenZipFailure failure;
    std::string text;
};

// zlib takes the length as a uInt, so a long span is fed in pieces of at most 1 GiB, each
// continuing from the CRC before it: 3 GiB takes three calls. An empty span gives 0.
uint32_t crc32_of(std::span<const std::byte> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        uInt chunk = static_cast<uInt>(std::min<size_t>(bytes.size() - done, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), chunk);
        done += chunk;
    }
    return static_cast<uint32_t>(crc);
}

// Built byte by byte, so neither the alignment of `p` nor the host's byte order matters: 78 56 34
// 12 gives 0x12345678. The caller must have four readable bytes.
uint32_t le32(const std::byte* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t le64(const std::byte* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// A cursor over header bytes; every read is bounds-checked and a failure
// sticks, so parsing code reads straight through and checks `failed` once per step.
class Cursor {
public:
    explicit Cursor(std::span<const std::byte> bytes) : bytes_(bytes) {}

    bool failed() const { return failed_; }
    size_t left() const { return bytes_.size() - pos_; }
    bool at_end() const { return pos_ == bytes_.size(); }

    // The 0 returned on failure is also a legal byte, so the record loops call check before they
    // compare an id.
    uint8_t byte() {
        if (failed_ || pos_ >= bytes_.size()) return fail(), 0;
        return static_cast<uint8_t>(bytes_[pos_++]);
    }
    // pos_ moves only when the whole number could be read. A failure gives 0, which loops may
    // store freely until the next check.
    uint64_t number() {
        if (failed_) return 0;
        auto value = read_sevenz_number(bytes_, pos_);
        if (!value) return fail(), 0;
        return *value;
    }
    // A count of items each taking at least `min_bytes` of what is left.
    uint64_t count(uint64_t min_bytes_each, uint64_t extra = 0) {
        uint64_t n = number();
        // Refuses an impossible count before the caller sizes a vector by it. With 10 bytes left,
        // count(2) accepts up to 5 and count(1, 1) up to 12.
        if (!failed_ && n > (left() + extra) / std::max<uint64_t>(min_bytes_each, 1) + extra) fail();
        return failed_ ? 0 : n;
    }
    uint32_t u32() {
        // Four bytes were asked for, so an empty span can only mean failure.
        auto s = take(4);
        return s.empty() ? 0 : le32(s.data());
    }
    uint64_t u64() {
        auto s = take(8);
        return s.empty() ? 0 : le64(s.data());
    }
    // `n` comes straight from the archive, so it is compared with what is left instead of being
    // added to pos_, where it could wrap. take(0) succeeds with an empty span. The result points
    // into the cursor's bytes and is valid only as long as they are.
    std::span<const std::byte> take(uint64_t n) {
        if (failed_ || n > left()) return fail(), std::span<const std::byte>();
        auto s = bytes_.subspan(pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return s;
    }
    // Public so that parsing code can also reject a value that was readable but impossible.
    // Nothing resets the flag.
    void fail() { failed_ = true; }

private:
    // Borrowed: the buffer must outlive the cursor.
    std::span<const std::byte> bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Bits run from the highest of each byte down: 0xA0 with n = 3 gives true, false, true. Unused low
// bits of the last byte are skipped, so 10 bits take 2 bytes. The size test comes first, so a huge
// `n` allocates nothing.
std::vector<bool> read_bits(Cursor& c, uint64_t n) {
    std::vector<bool> bits;
    if (n > c.left() * 8) {
        c.fail();
        return bits;
    }
    bits.resize(static_cast<size_t>(n));
    uint8_t current = 0;
    for (size_t i = 0; i < bits.size(); ++i) {
        if (i % 8 == 0) current = c.byte();
        bits[i] = (current & (0x80 >> (i % 8))) != 0;
    }
    return bits;
}

// "all defined" byte, else a bit vector.
std::vector<bool> read_defined(Cursor& c, uint64_t n) {
    if (c.byte() != 0) {
        // No bits follow when all items are defined, so `n` is held against the remaining bytes
        // before the vector is allocated: with 4 bytes left, at most 40 items.
        if (n > c.left() * 8 + 8) c.fail();
        return c.failed() ? std::vector<bool>() : std::vector<bool>(static_cast<size_t>(n), true);
    }
    return read_bits(c, n);
}

// The values follow the whole bit vector, and only for defined items: bits 1 0 1 are followed by 8
// bytes, and the middle slot stays empty. A list cut short comes back partly filled, so callers
// check the cursor before using it.
std::vector<std::optional<uint32_t>> read_digests(Cursor& c, uint64_t n) {
    std::vector<bool> defined = read_defined(c, n);
    std::vector<std::optional<uint32_t>> digests;
    if (c.failed()) return digests;
    digests.resize(defined.size());
    for (size_t i = 0; i < defined.size() && !c.failed(); ++i)
        if (defined[i]) digests[i] = c.u32();
    return digests;
}

// Holds the state of one parse. Its methods expect the cursor just past the id that led to them,
// and leave it after the last record they consumed.
class Parser {
public:
    std::optional<Failed> failure;

    // Keeps the first failure, so a later one cannot hide the cause. The text is copied there
    // before it is moved into the Status. The result is an error in each case, so VT_TRY around
    // this call acts as a return.
    Status fail(SevenZipFailure kind, std::string text) {
        if (!failure) failure = Failed{kind, text};
        return error_msg(std::move(text));
    }
    Status damaged(std::string_view what) { return fail(SevenZipFailure::Damaged, std::string(what)); }
    // Turns the cursor's sticky flag into a Status. Call it before a value just read decides a
    // branch or an allocation.
    Status check(const Cursor& c) { return c.failed() ? damaged("the header is cut short or malformed") : ok_status(); }
    // `what` went wrong, unless the cursor ran out first.
    Status damaged_after(const Cursor& c, std::string_view what) { return c.failed() ? check(c) : damaged(what); }

    Status read_pack_info(Cursor& c, SevenZipHeader& h) {
        h.pack_pos = c.number();
        uint64_t count = c.count(1, 1);
        VT_TRY(check(c));
        // Sized from the count so that kSize can fill it in place; without that record the sizes
        // stay 0.
        h.pack_sizes.assign(static_cast<size_t>(count), 0);
        for (;;) {
            uint8_t id = c.byte();
            VT_TRY(check(c));
            if (id == kEnd) break;
            if (id == kSize) {
                for (auto& size : h.pack_sizes) size = c.number();
            } else if (id == kCrc) {
                (void)read_digests(c, count);  // the block CRCs check the data
            } else {
                return damaged("an unknown record in the pack information");
            }
            VT_TRY(check(c));
        }
        return ok_status();
    }

    // Reads the coders, then the bind pairs, then the packed inputs. Inputs are numbered through
    // all coders, so coders with 1 and 4 inputs own inputs 0 and 1 to 4. A coder has exactly one
    // output, so an output index is also a coder index.
    Status read_folder(Cursor& c, SevenZipFolder& f) {
        uint64_t coders = c.number();
        VT_TRY(check(c));
        if (coders == 0 || coders > max_coders) return damaged(fmt::format("Too many coders: {}", coders));
        uint64_t outputs = 0;
        for (uint64_t i = 0; i < coders; ++i) {
            SevenZipCoder coder;
            uint8_t flags = c.byte();
            // The low four bits give the id's length, 0x10 announces stream counts and 0x20
            // properties; the top two bits are refused. Flags 0x23 mean a three-byte id followed
            // by a property size and the properties.
            unsigned id_size = flags & 0x0F;
            if (id_size == 0 || (flags & 0xC0) != 0) return damaged("a coder record is malformed");
            auto id = c.take(id_size);
            coder.method_id.assign(id.begin(), id.end());
            uint64_t outs = 1;
            if (flags & 0x10) {
                uint64_t ins = c.number();
                outs = c.number();
                VT_TRY(check(c));
                if (ins == 0 || ins > max_coder_streams || outs != 1)
                    return damaged("Multi input/output stream coders are not supported");
                coder.inputs = static_cast<uint32_t>(ins);
            }
            if (flags & 0x20) {
                auto props = c.take(c.number());
                coder.properties.assign(props.begin(), props.end());
            }
            // Also covers the id and property reads above, which give empty spans when they fail,
            // so no half-read coder is stored.
            VT_TRY(check(c));
            outputs += outs;
            f.coders.push_back(std::move(coder));
        }
        uint64_t inputs = f.total_inputs();
        // All outputs but one feed another coder, so a block of 4 coders has 3 pairs. The one left
        // over is the block's data.
        for (uint64_t i = 0; i + 1 < outputs; ++i) {
            // Braced initialisers are evaluated from left to right, so the two numbers are read in
            // the order they are stored.
            SevenZipBindPair pair{c.number(), c.number()};
            VT_TRY(check(c));
            if (pair.in_index >= inputs) return damaged("bind pair in index exceeds stream count");
            if (pair.out_index >= f.coders.size()) return damaged("bind pair out index exceeds coder count");
            f.bind_pairs.push_back(pair);
        }
        // Leaves at least one packed input and keeps the subtraction below from wrapping.
        if (inputs < f.bind_pairs.size() + 1) return damaged("a block's coders have too few inputs");
        uint64_t packed = inputs - f.bind_pairs.size();
        // A single packed input is not stored but found as the one no pair names. Two one-input
        // coders with the pair in 0, out 1 leave input 1 packed and coder 0 as the main coder.
        if (packed == 1) {
            for (uint64_t in = 0; in < inputs; ++in) {
                bool bound = false;
                for (const auto& pair : f.bind_pairs) bound = bound || pair.in_index == in;
                if (!bound) {
                    f.packed_inputs.push_back(in);
                    break;
                }
            }
            if (f.packed_inputs.empty()) return fail(SevenZipFailure::NoPackedStreams, "a block has no packed streams");
        } else {
            // With several packed inputs the header lists them, in the order of the block's pack
            // streams.
            for (uint64_t i = 0; i < packed; ++i) {
                uint64_t in = c.number();
                VT_TRY(check(c));
                if (in >= inputs) return damaged("a packed stream names a coder input that does not exist");
                f.packed_inputs.push_back(in);
            }
        }
        if (!f.main_coder()) return damaged("a block has no final output");
        return ok_status();
    }

    // The header stores all blocks' coders first, then all their sizes, then the CRCs, so the
    // folders are filled in separate passes.
    Status read_unpack_info(Cursor& c, SevenZipHeader& h) {
        if (c.byte() != kFolder) return damaged_after(c, "the block list is missing");
        uint64_t count = c.count(2);
        if (c.byte() != 0) return damaged_after(c, "external block lists are not supported");
        VT_TRY(check(c));
        h.folders.resize(static_cast<size_t>(count));
        // Blocks own consecutive runs of pack streams: with 1, 4 and 1 packed inputs they start at
        // 0, 1 and 5.
        uint64_t first_pack = 0;
        for (auto& folder : h.folders) {
            VT_TRY(read_folder(c, folder));
            folder.first_pack_stream = first_pack;
            first_pack += folder.packed_inputs.size();  // at most 64 * 64 per block: no overflow
        }
        if (c.byte() != kCodersUnpackSize) return damaged_after(c, "the blocks' sizes are missing");
        for (auto& folder : h.folders) {
            // One size per coder, in coder order, since a coder has one output. unpack_size()
            // later picks the main coder's.
            folder.unpack_sizes.resize(folder.coders.size());
            for (auto& size : folder.unpack_sizes) size = c.number();
        }
        VT_TRY(check(c));
        for (;;) {
            uint8_t id = c.byte();
            VT_TRY(check(c));
            if (id == kEnd) break;
            if (id != kCrc) return damaged("an unknown record in the block list");
            auto digests = read_digests(c, count);
            VT_TRY(check(c));
            // After the check there is one digest slot per folder, so the index stays in range.
            for (size_t i = 0; i < digests.size(); ++i) h.folders[i].crc = digests[i];
        }
        return ok_status();
    }

    // Fills the data sizes and CRCs of the files with data, in order.
    Status read_substreams(Cursor& c, SevenZipHeader& h, std::vector<uint64_t>& sizes,
                           std::vector<std::optional<uint32_t>>& crcs) {
        // This record is optional; without it the folders keep the unpack_streams they were
        // created with.
        uint8_t id = c.byte();
        if (id == kNumUnpackStream) {
            uint64_t total = 0;
            for (auto& folder : h.folders) {
                folder.unpack_streams = c.number();
                total += folder.unpack_streams;
                // The first test catches a wrapped sum. The second bounds the vectors filled
                // below; it allows one file per block beyond the bytes left, because a block's
                // last size is not stored. With 3 blocks and 10 bytes left, 13 files pass.
                if (total < folder.unpack_streams || total > c.left() + h.folders.size())
                    return damaged("a block holds more files than the header can list");
            }
            id = c.byte();
        }
        VT_TRY(check(c));
        for (auto& folder : h.folders) {
            if (folder.unpack_streams == 0) continue;
            uint64_t sum = 0;
            if (id == kSize) {
                // Stores all sizes but the last, which is the rest of the block: a block of 100
                // with stored sizes 30 and 50 gives its third file 20.
                for (uint64_t j = 1; j < folder.unpack_streams; ++j) {
                    uint64_t size = c.number();
                    sum += size;
                    // An unsigned sum is smaller than what was just added only if it wrapped.
                    if (sum < size) return damaged("the sizes of a block's files overflow");
                    sizes.push_back(size);
                }
            } else if (folder.unpack_streams > 1) {
                // One file needs no size record, as it fills the block; with more files the split
                // would be unknown.
                return damaged("the sizes of a block's files are missing");
            }
            VT_TRY(check(c));
            // Must precede the subtraction, which would otherwise wrap to a huge last size.
            if (sum > folder.unpack_size()) return damaged("a block's files are larger than the block");
            sizes.push_back(folder.unpack_size() - sum);
        }
        // Moves on only now, because the loop above tests the same id for each block.
        if (id == kSize) id = c.byte();
        // CRCs: blocks with one file and a block CRC pass it on; the rest are listed.
        uint64_t missing = 0;
        // Counts the digests the record will hold. Blocks with one file and a CRC, one file
        // without, and three files give 0 + 1 + 3 = 4.
        for (const auto& folder : h.folders)
            if (!(folder.unpack_streams == 1 && folder.crc)) missing += folder.unpack_streams;
        // Filled in before any CRC record is read, so `crcs` keeps the length of `sizes` even when
        // none follows.
        for (const auto& folder : h.folders)
            for (uint64_t j = 0; j < folder.unpack_streams; ++j)
                crcs.push_back(folder.unpack_streams == 1 ? folder.crc : std::nullopt);
        for (;;) {
            VT_TRY(check(c));
            if (id == kEnd) break;
            if (id == kCrc) {
                auto digests = read_digests(c, missing);
                VT_TRY(check(c));
                // `k` counts all files with data, `next` only the listed digests. After one file
                // with an inherited CRC, the file at k = 1 takes digest 0.
                size_t next = 0, k = 0;
                for (const auto& folder : h.folders) {
                    bool inherited = folder.unpack_streams == 1 && folder.crc;
                    for (uint64_t j = 0; j < folder.unpack_streams; ++j, ++k)
                        if (!inherited) crcs[k] = digests[next++];
                }
            } else {
                return damaged("an unknown record in the files' stream list");
            }
            id = c.byte();
        }
        return ok_status();
    }

    // Appends to `sizes` and `crcs`, which callers pass empty. The block list has to come before
    // the substreams record, since read_substreams works on the folders already in `h`.
    Status read_streams_info(Cursor& c, SevenZipHeader& h, std::vector<uint64_t>& sizes,
                             std::vector<std::optional<uint32_t>>& crcs) {
        bool substreams = false;
        for (;;) {
            uint8_t id = c.byte();
            VT_TRY(check(c));
            if (id == kEnd) break;
            if (id == kPackInfo)
                VT_TRY(read_pack_info(c, h));
            else if (id == kUnpackInfo)
                VT_TRY(read_unpack_info(c, h));
            else if (id == kSubStreamsInfo) {
                VT_TRY(read_substreams(c, h, sizes, crcs));
                substreams = true;
            } else
                return damaged("an unknown record in the stream information");
        }
        // Without a substreams record each block counts as one file that fills it and has its CRC.
        if (!substreams)
            for (const auto& folder : h.folders) {
                sizes.push_back(folder.unpack_size());
                crcs.push_back(folder.crc);
            }
        return ok_status();
    }

    // Names stand one after another in file order, each ended by a zero unit, so one lost
    // terminator would shift the names after it.
    Status read_names(Cursor& c, std::vector<SevenZipFile>& files) {
        if (c.byte() != 0) return damaged_after(c, "external file names are not supported");
        for (auto& file : files) {
            std::u16string units;
            for (;;) {
                auto unit = c.take(2);
                // Must come before `unit` is indexed: a failed take gives an empty span.
                VT_TRY(check(c));
                const char16_t u = static_cast<char16_t>(static_cast<uint8_t>(unit[0]) | static_cast<uint8_t>(unit[1]) << 8);
                if (u == 0) break;
                units += u;
            }
            if (!sevenz_name_bytes(units, file.entry.name)) return damaged("a file name is not valid UTF-16");
        }
        return ok_status();
    }

    // Reads the file count, then a list of records that each state their size. Flags for files
    // without data are collected first and applied after the loop, when the vectors they depend on
    // are complete.
    Status read_files(Cursor& c, SevenZipHeader& h) {
        uint64_t count = c.count(1, 1);
        VT_TRY(check(c));
        h.files.resize(static_cast<size_t>(count));
        // `empty_stream` has full length from the start, so without a kEmptyStream record all
        // files count as having data.
        std::vector<bool> empty_stream(h.files.size(), false), empty_file, anti;
        uint64_t empty_count = 0;
        for (;;) {
            uint64_t type = c.number();
            VT_TRY(check(c));
            if (type == kEnd) break;
            uint64_t size = c.number();
            // A record gets its own cursor, so it cannot read into the next one, and bytes it
            // leaves unread are skipped.
            Cursor p(c.take(size));
            VT_TRY(check(c));
            switch (type) {
                case kEmptyStream:
                    empty_stream = read_bits(p, count);
                    // The kEmptyFile and kAnti vectors have one bit per file without data, not per
                    // file. They are sized by this count, so this record has to come before them.
                    empty_count = 0;
                    for (bool e : empty_stream) empty_count += e;
                    break;
                case kEmptyFile: empty_file = read_bits(p, empty_count); break;
                case kAnti: anti = read_bits(p, empty_count); break;
                case kName: VT_TRY(read_names(p, h.files)); break;
                case kMTime: {
                    auto defined = read_defined(p, count);
                    // This byte stands between the defined bits and the values; 0 means the values
                    // follow here.
                    if (p.byte() != 0) return damaged_after(p, "external file times are not supported");
                    for (size_t i = 0; i < defined.size() && !p.failed(); ++i)
                        if (defined[i]) h.files[i].entry.mtime = p.u64();
                    break;
                }
                case kWinAttributes: {
                    auto defined = read_defined(p, count);
                    if (p.byte() != 0) return damaged_after(p, "external file attributes are not supported");
                    for (size_t i = 0; i < defined.size() && !p.failed(); ++i)
                        if (defined[i]) h.files[i].entry.attributes = p.u32();
                    break;
                }
                default: break;  // times we do not keep, padding, and records of later versions
            }
            // Catches a record that ran out in any case above, before its possibly empty vector is
            // used after the loop.
            VT_TRY(check(p));
        }
        // `e` counts only files without data, to match the short vectors. With empty_stream 0 1 0
        // 1 1 and empty_file 0 1 0, file 3 is an empty file and files 1 and 4 are directories.
        // Missing bits make a directory that is not an anti item.
        size_t e = 0;
        for (size_t i = 0; i < h.files.size(); ++i) {
            SevenZipFile& file = h.files[i];
            file.has_data = !empty_stream[i];
            if (!file.has_data) {
                file.entry.is_dir = !(e < empty_file.size() && empty_file[e]);
                file.is_anti = e < anti.size() && anti[e];
                ++e;
            }
        }
        return ok_status();
    }

    // Hands the data sizes to the files with data, and finds each block's files.
    Status link_files(SevenZipHeader& h, const std::vector<uint64_t>& sizes,
                      const std::vector<std::optional<uint32_t>>& crcs) {
        // Walks the files once. `folder` is the current block, `in_folder` how many of its data
        // files have been seen, and `data_index` the position in the parallel `sizes` and `crcs`.
        size_t data_index = 0;
        // Blocks the walk does not reach keep a first file one past the end and a count of 0.
        h.folder_first_file.assign(h.folders.size(), h.files.size());
        h.folder_file_count.assign(h.folders.size(), 0);
        size_t folder = 0;
        uint64_t in_folder = 0;
        for (size_t i = 0; i < h.files.size(); ++i) {
            SevenZipFile& file = h.files[i];
            if (in_folder == 0) {
                // Between two blocks, a file without data belongs to neither.
                if (!file.has_data) continue;
                // Blocks that hold no files are passed over; they point at the next file with data
                // and keep a count of 0.
                while (folder < h.folders.size() && h.folders[folder].unpack_streams == 0) {
                    h.folder_first_file[folder] = i;
                    ++folder;
                }
                if (folder >= h.folders.size()) return damaged("more files have data than the blocks hold");
                h.folder_first_file[folder] = i;
            }
            // A block's range is contiguous and includes files without data that lie between its
            // own. For a block of two files in the order data, directory, data, directory, the
            // count ends at 3, and the last directory is left out.
            h.folder_file_count[folder] = i + 1 - h.folder_first_file[folder];
            if (!file.has_data) continue;
            if (data_index >= sizes.size()) return damaged("more files have data than the blocks hold");
            file.entry.size = sizes[data_index];
            file.crc = crcs[data_index];
            ++data_index;
            // The block is full, so the next file with data starts a new one.
            if (++in_folder >= h.folders[folder].unpack_streams) {
                ++folder;
                in_folder = 0;
            }
        }
        // The other half of the match: sizes left over mean the blocks hold more than the file
        // list names.
        if (data_index != sizes.size())
            return damaged("the blocks hold data for files the header does not list");
        return ok_status();
    }

    // Expects the kHeader byte to be consumed. The sections are optional but come in a fixed
    // order, so `id` holds the next unhandled one throughout.
    Status read_header(Cursor& c, SevenZipHeader& h) {
        std::vector<uint64_t> sizes;
        std::vector<std::optional<uint32_t>> crcs;
        uint8_t id = c.byte();
        if (id == kArchiveProperties) {
            for (;;) {
                uint8_t type = c.byte();
                VT_TRY(check(c));
                if (type == 0) break;
                (void)c.take(c.number());
            }
            id = c.byte();
        }
        if (id == kAdditionalStreamsInfo) {
            // Parsed into throwaway objects only to move the cursor past the section; damage in it
            // still fails the header.
            SevenZipHeader ignored;
            std::vector<uint64_t> s;
            std::vector<std::optional<uint32_t>> d;
            VT_TRY(read_streams_info(c, ignored, s, d));
            id = c.byte();
        }
        if (id == kMainStreamsInfo) {
            VT_TRY(read_streams_info(c, h, sizes, crcs));
            id = c.byte();
        }
        if (id == kFilesInfo) {
            VT_TRY(read_files(c, h));
            id = c.byte();
        }
        // Comes before the comparison because a failed byte() reads as 0, and the caller should
        // hear of the truncation.
        VT_TRY(check(c));
        if (id != kEnd) return damaged("an unknown record in the header");
        return link_files(h, sizes, crcs);
    }
};

// `failure` is optional and is written only on error.
Result<SevenZipHeader> finish(Parser& parser, Status status, SevenZipHeader header, SevenZipFailure* failure) {
    if (status) return header;
    if (failure) *failure = parser.failure ? parser.failure->failure : SevenZipFailure::Damaged;
    return std::move(status).error();
}

// Decodes an encoded header's one block into memory.
Result<std::vector<std::byte>> decode_header_block(const SevenZipHeader& streams, VolumeReader& reader, KeyCache* keys,
                                                   Parser& parser) {
    // An encoded header is exactly one block. Here and below, VT_TRY around a failure leaves the
    // function.
    if (streams.folders.size() != 1 || streams.pack_sizes.empty()) {
        VT_TRY(parser.fail(SevenZipFailure::NoPackedStreams, "the encoded header has no packed streams"));
    }
    const SevenZipFolder& folder = streams.folders[0];
    // Each packed input needs a pack size of its own before the block can be opened.
    if (folder.first_pack_stream + folder.packed_inputs.size() > streams.pack_sizes.size())
        VT_TRY(parser.fail(SevenZipFailure::NoPackedStreams, "the encoded header has no packed streams"));
    bool encrypted = false;
    for (const auto& coder : folder.coders) encrypted = encrypted || is_sevenz_aes(coder.method_id);
    // Tested before any packed data is read, so a missing password is reported as such and not as
    // a decoding failure.
    if (encrypted && !keys) VT_TRY(parser.fail(SevenZipFailure::PasswordRequired, "the header is encrypted"));
    uint64_t size = folder.unpack_size();
    if (size > max_header_size) VT_TRY(parser.damaged("the encoded header is too large"));
    // In an encrypted header a decoding failure may come from a wrong password, so it gets a kind
    // of its own.
    const SevenZipFailure decode_failure = encrypted ? SevenZipFailure::HeaderDecoding : SevenZipFailure::Damaged;

    auto opened = open_sevenz_block(streams, 0, reader, keys, 1);
    if (!opened) {
        if (opened.error().is(ErrorKind::Io) || opened.error().is(ErrorKind::OutOfMemory)) {
            // Set directly instead of through fail(), so that the original error is returned;
            // parse_sevenz_archive looks for this kind to pass it on.
            parser.failure = Failed{SevenZipFailure::Io, ""};
            return std::move(opened).error();
        }
        VT_TRY(parser.fail(SevenZipFailure::Damaged, opened.error().full_text()));
    }
    // Grown as the data comes, so a header that only claims a large size costs nothing.
    std::vector<std::byte> bytes;
    Result<size_t> got = size_t{0};
    while (got && bytes.size() < size) {
        size_t done = bytes.size();
        // Grows by at most 1 MiB a turn, so 2.5 MiB arrive in three steps. The buffer is then cut
        // back to what was really read, and a read of 0 ends the loop.
        bytes.resize(done + static_cast<size_t>(std::min<uint64_t>(size - done, uint64_t{1} << 20)));
        got = read_fully(**opened, std::span(bytes).subspan(done));
        if (got) {
            bytes.resize(done + *got);
            if (*got == 0) break;
            got = bytes.size();
        }
    }
    if (!got) {
        // Only a read of the archive is an I/O error, and a failed allocation no damage; decoder failures are the header's.
        if (got.error().is(ErrorKind::Io) || got.error().is(ErrorKind::OutOfMemory)) {
            parser.failure = Failed{SevenZipFailure::Io, ""};
            return std::move(got).error();
        }
        VT_TRY(parser.fail(decode_failure, got.error().full_text()));
    }
    // Reached without an error when the stream ended before the declared size.
    if (bytes.size() != size) VT_TRY(parser.fail(decode_failure, "the encoded header ends early"));
    if (folder.crc && crc32_of(bytes) != *folder.crc)
        VT_TRY(parser.fail(decode_failure, "the encoded header is damaged (CRC mismatch)"));
    return bytes;
}

}  // namespace

uint64_t SevenZipFolder::total_inputs() const {
    uint64_t total = 0;
    for (const auto& coder : coders) total += coder.inputs;
    return total;
}

// The first coder whose output no bind pair consumes; what it puts out is the block's data. Empty
// when there are no coders or all outputs are bound.
std::optional<size_t> SevenZipFolder::main_coder() const {
    for (size_t i = 0; i < coders.size(); ++i) {
        bool bound = false;
        for (const auto& pair : bind_pairs) bound = bound || pair.out_index == i;
        if (!bound) return i;
    }
    return std::nullopt;
}

// Gives 0 while the sizes are not read yet or there is no main coder. With sizes 1000 and 1040 and
// coder 0 as the main coder, the result is 1000.
uint64_t SevenZipFolder::unpack_size() const {
    auto main = main_coder();
    return main && *main < unpack_sizes.size() ? unpack_sizes[*main] : 0;
}

SevenZipPackLayout SevenZipHeader::pack_layout() const {
    SevenZipPackLayout layout;
    layout.pack_pos = pack_pos;
    layout.pack_sizes = pack_sizes;
    layout.folder_count = folders.size();
    for (const auto& folder : folders) layout.folder_first_pack_stream.push_back(folder.first_pack_stream);
    // Offsets count from the first pack stream and do not include pack_pos: sizes 10, 20 and 5
    // give 0, 10 and 30.
    uint64_t offset = 0;
    for (uint64_t size : pack_sizes) {
        layout.pack_stream_offsets.push_back(offset);
        offset += size;  // wraps only for sizes sevenz_pack_offsets refuses
    }
    return layout;
}

// The leading one bits of the first byte tell how many bytes follow, low byte first; its remaining
// bits are the highest of the value. 81 02 has one extra byte: 2, plus 1 << 8, gives 258. On
// failure `pos` is left unchanged.
std::optional<uint64_t> read_sevenz_number(std::span<const std::byte> bytes, size_t& pos) {
    if (pos >= bytes.size()) return std::nullopt;
    uint8_t first = static_cast<uint8_t>(bytes[pos]);
    unsigned extra = 0;
    while (extra < 8 && (first & (0x80u >> extra))) ++extra;
    if (bytes.size() - pos - 1 < extra) return std::nullopt;
    uint64_t value = 0;
    for (unsigned i = 0; i < extra; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[pos + 1 + i])) << (8 * i);
    // With 8 extra bytes the first byte is all ones and adds nothing; the shift by 64 would be
    // undefined.
    if (extra < 8) value |= static_cast<uint64_t>(first & ((1u << (7 - extra)) - 1)) << (8 * extra);
    pos += 1 + extra;
    return value;
}

// Takes plain headers only; an encoded one has to be decoded first, as parse_sevenz_archive does.
Result<SevenZipHeader> parse_sevenz_header_bytes(std::span<const std::byte> bytes, SevenZipFailure* failure) {
    Parser parser;
    Cursor c(bytes);
    SevenZipHeader header;
    Status status = c.byte() == kHeader ? parser.read_header(c, header) : parser.damaged("the header record is missing");
    return finish(parser, std::move(status), std::move(header), failure);
}

Result<SevenZipHeader> parse_sevenz_archive(VolumeReader& reader, KeyCache* keys, SevenZipFailure* failure) {
    Parser parser;
    // For errors that come from the reader: the kind follows from the error itself, while give_up
    // takes it from `parser`.
    auto io_failure = [&](EngineError error) -> EngineError {
        if (failure) *failure = error.is(ErrorKind::Io) ? SevenZipFailure::Io : SevenZipFailure::Damaged;
        return error;
    };
    auto give_up = [&](Status status) -> EngineError {
        if (failure) *failure = parser.failure ? parser.failure->failure : SevenZipFailure::Damaged;
        return std::move(status).error();
    };

    std::array<std::byte, sevenz_start_header_size> start{};
    // Tested before reading, so a short file is reported as no 7z archive and not as an I/O error.
    if (reader.limit() < start.size()) return give_up(parser.fail(SevenZipFailure::NotSevenZip, "the file is too short"));
    if (auto read = reader.read_exact_at(0, start); !read) return io_failure(std::move(read).error());
    if (!std::equal(signature.begin(), signature.end(), start.begin()))
        return give_up(parser.fail(SevenZipFailure::NotSevenZip, "the 7z signature is missing"));
    // Only the major version decides; the minor one just appears in the message.
    if (start[6] != std::byte{0})
        return give_up(parser.fail(SevenZipFailure::NotSevenZip,
                                   fmt::format("unsupported format version {}.{}", static_cast<int>(start[6]),
                                               static_cast<int>(start[7]))));
    // A blank start header (an interrupted write) reads as an empty archive;
    // the planner refuses it by its own check.
    if (std::all_of(start.begin() + 8, start.end(), [](std::byte b) { return b == std::byte{0}; }))
        return SevenZipHeader{};
    // The CRC at byte 8 covers bytes 12 to 31, which hold the next header's offset, size and CRC,
    // so it has to match before those are used.
    if (crc32_of(std::span(start).subspan(12, 20)) != le32(start.data() + 8))
        return give_up(parser.damaged("the start header is damaged (CRC mismatch)"));

    const uint64_t next_offset = le64(start.data() + 12);
    const uint64_t next_size = le64(start.data() + 20);
    const uint32_t next_crc = le32(start.data() + 28);
    if (next_offset > std::numeric_limits<uint64_t>::max() - sevenz_start_header_size - next_size ||
        next_offset + sevenz_start_header_size + next_size > reader.limit())
        return give_up(parser.damaged("the header lies beyond the end of the archive"));
    // No header at all means an archive without files.
    if (next_size == 0) return SevenZipHeader{};
    if (next_size > max_header_size) return give_up(parser.damaged("the header is too large"));

    std::vector<std::byte> bytes(static_cast<size_t>(next_size));
    if (auto read = reader.read_exact_at(next_offset + sevenz_start_header_size, bytes); !read)
        return io_failure(std::move(read).error());
    // Covers the header as stored. What is decoded from it is checked against its block's CRC in
    // decode_header_block.
    if (crc32_of(bytes) != next_crc) return give_up(parser.damaged("the header is damaged (CRC mismatch)"));

    // Stays true once any level used AES, since what an inner level holds then depends on the key
    // too.
    bool encrypted = false;
    // Each pass either returns the parsed header or peels off one layer. With four passes, up to
    // three encoded layers lead to a result.
    for (int level = 0; level < max_header_levels; ++level) {
        if (bytes.empty() || bytes[0] != std::byte{kEncodedHeader}) {
            auto parsed = parse_sevenz_header_bytes(bytes, failure);
            if (parsed) parsed->header_encrypted = encrypted;
            // Garbage from a wrong key that passed the CRC is still the key's fault.
            if (!parsed && encrypted && failure) *failure = SevenZipFailure::HeaderDecoding;
            return parsed;
        }
        // Skips the id byte. The cursor borrows `bytes`, so the buffer may be replaced only at the
        // end of the pass.
        Cursor c(std::span<const std::byte>(bytes).subspan(1));
        SevenZipHeader streams;
        // Needed by read_streams_info; decoding takes the size and CRC from the folder instead.
        std::vector<uint64_t> sizes;
        std::vector<std::optional<uint32_t>> crcs;
        if (auto read = parser.read_streams_info(c, streams, sizes, crcs); !read) return give_up(std::move(read));
        for (const auto& folder : streams.folders)
            for (const auto& coder : folder.coders) encrypted = encrypted || is_sevenz_aes(coder.method_id);
        auto decoded = decode_header_block(streams, reader, keys, parser);
        if (!decoded) {
            if (parser.failure && parser.failure->failure == SevenZipFailure::Io) return io_failure(std::move(decoded).error());
            return give_up(std::move(decoded).error());
        }
        bytes = std::move(*decoded);
    }
    return give_up(parser.damaged("the header is encoded too many times"));
}

}  // namespace vantrel
