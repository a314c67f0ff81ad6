/*
 * Serializes 7z folders and file entries into the bytes of a header. The small put_ functions
 * append to a byte vector, and the larger ones nest them: header_record writes the streams section
 * first, then the files section. A reader pairs data with files purely by order, so the blocks,
 * their files and the has_stream flags must run in the same sequence. write_sevenz_header settles
 * that order itself, while sevenz_header_bytes relies on its caller for it. The start header comes
 * last, because it holds the size and CRC of the finished header.
 */
#include "core/archive/restore/sevenz_header_writer.h"

#include "core/archive/sevenz/sevenz_header.h"
#include "core/archive/sevenz/sevenz_names.h"
#include "core/archive/sevenz/sevenz_property_ids.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace vantrel {
namespace {

using namespace sevenz_property;

using Bytes = std::vector<std::byte>;

void put_byte(Bytes& out, uint8_t value) { out.push_back(static_cast<std::byte>(value)); }

// Least significant byte first, and just the low `bytes` bytes: 0x1234 with 2 gives 34 12. A count
// of 0 appends nothing, which put_number relies on for values below 128.
void put_le(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) put_byte(out, static_cast<uint8_t>(value >> (8 * i)));
}

// A 7z number: the leading 1 bits of the first byte count the bytes that follow.
void put_number(Bytes& out, uint64_t value) {
    // Each byte that follows widens the range by 7 bits, as it brings 8 and costs one marker bit
    // in the first byte. 300 (0x12C) is not below 128, so the first byte gets 0x80; it is below
    // 16384, so the high part 300 >> 8 = 1 joins it, and the output is 81 2C.
    uint8_t first = 0;
    uint8_t mask = 0x80;
    int extra = 0;
    for (; extra < 8; ++extra) {
        if (value < (uint64_t{1} << (7 * (extra + 1)))) {
            first |= static_cast<uint8_t>(value >> (8 * extra));
            break;
        }
        first |= mask;
        mask >>= 1;
    }
    // From 2^56 up the loop ends without a break: the first byte is 0xFF, with no value bits, and
    // all eight bytes follow.
    put_byte(out, first);
    put_le(out, value, extra);
}

// The first flag takes the highest bit, and unused low bits of the last byte stay zero: ten flags
// fill two bytes. No count is written, so a reader must already know it.
void put_bits(Bytes& out, const std::vector<bool>& bits) {
    for (size_t at = 0; at < bits.size(); at += 8) {
        uint8_t byte = 0;
        for (size_t i = 0; i < 8 && at + i < bits.size(); ++i)
            if (bits[at + i]) byte |= static_cast<uint8_t>(0x80 >> i);
        put_byte(out, byte);
    }
}

// The size precedes the body and counts all of its bytes, flag bytes included, so the body has to
// be complete before this call.
void put_property(Bytes& out, uint8_t id, const Bytes& body) {
    put_byte(out, id);
    put_number(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

uint32_t crc_of(std::span<const std::byte> bytes) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// UTF-16LE with its terminating zero, as 7z stores names.
Bytes utf16_name(std::string_view name) {
    Bytes out;
    for (char16_t unit : sevenz_name_units(name)) put_le(out, unit, 2);
    put_le(out, 0, 2);
    return out;
}

// The number of bind pairs is not written: each coder has one output here, so a reader derives it
// as the coders minus one, and `bind_pairs` must hold exactly that many.
void put_folder(Bytes& out, const SevenZipFolder& folder) {
    put_number(out, folder.coders.size());
    for (const SevenZipCoder& coder : folder.coders) {
        const bool complex = coder.inputs != 1;
        // The low four bits hold the id's length, so an id may have at most 15 bytes; a longer one
        // would run into the flags. A 3-byte id with properties and one input gives 0x23.
        uint8_t flags = static_cast<uint8_t>(coder.method_id.size());
        if (complex) flags |= 0x10;
        if (!coder.properties.empty()) flags |= 0x20;
        put_byte(out, flags);
        out.insert(out.end(), coder.method_id.begin(), coder.method_id.end());
        if (complex) {
            put_number(out, coder.inputs);
            put_number(out, 1);
        }
        if (!coder.properties.empty()) {
            put_number(out, coder.properties.size());
            out.insert(out.end(), coder.properties.begin(), coder.properties.end());
        }
    }
    for (const SevenZipBindPair& pair : folder.bind_pairs) {
        put_number(out, pair.in_index);
        put_number(out, pair.out_index);
    }
    // A single packed stream feeds the one input that no bind pair names, so a reader finds it
    // without a list.
    if (folder.packed_inputs.size() > 1)
        for (uint64_t input : folder.packed_inputs) put_number(out, input);
}

// The digests of a 7z header, either for the blocks or for their files.
void put_digests(Bytes& out, const std::vector<std::optional<uint32_t>>& digests) {
    // Undefined digests take no space among the values, so the bits must tell a reader which
    // entries to skip: A, none, C gives 00 A0 and then two CRCs.
    std::vector<bool> defined;
    for (const auto& digest : digests) defined.push_back(digest.has_value());
    if (std::all_of(defined.begin(), defined.end(), [](bool d) { return d; })) {
        put_byte(out, 1);
    } else {
        put_byte(out, 0);
        put_bits(out, defined);
    }
    for (const auto& digest : digests)
        if (digest) put_le(out, *digest, 4);
}

// What checks the blocks' data: each file's CRC where every file of its block
// has one; otherwise the block's own CRC, carried over, with the CRCs its
// files do have (a block of one file takes the block's as its file's).
struct DataChecks {
    std::vector<std::optional<uint32_t>> blocks;  // one per block
    std::vector<std::optional<uint32_t>> files;   // the files that do not take their block's
};

// File CRCs A, none, C in a block with its own CRC X put X into `blocks` and A, none, C into
// `files`. With neither a full set nor a block CRC the data could not be checked, and the header
// is refused.
Result<DataChecks> data_checks(const std::vector<SevenZipBlockFiles>& blocks) {
    DataChecks checks;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto& block = blocks[b];
        const bool every_file = std::all_of(block.files.begin(), block.files.end(),
                                            [](const SevenZipFile* file) { return file->crc.has_value(); });
        if (!every_file && !block.folder->crc)
            return format_error("push_raw_block: block {} has an entry without a CRC", b);
        // An empty slot is still pushed when the files cover the block, so that `blocks` stays
        // aligned with the folders.
        checks.blocks.push_back(every_file ? std::nullopt : block.folder->crc);
        // A reader gives a sole file its block's CRC and expects no digest for it; an entry here
        // would shift the CRCs of the files after it.
        if (!every_file && block.files.size() == 1) continue;
        for (const SevenZipFile* file : block.files) checks.files.push_back(file->crc);
    }
    return checks;
}

// Only sizes are stored. A stream's position is `pack_pos` plus the sizes before it, so the
// streams must lie back to back in this order.
void put_pack_info(Bytes& out, uint64_t pack_pos, const std::vector<uint64_t>& sizes) {
    put_byte(out, kPackInfo);
    put_number(out, pack_pos);
    put_number(out, sizes.size());
    put_byte(out, kSize);
    for (uint64_t size : sizes) put_number(out, size);
    put_byte(out, kEnd);
}

// Block CRCs are written only where no file CRC says the same.
void put_unpack_info(Bytes& out, const std::vector<const SevenZipFolder*>& folders,
                     const std::vector<std::optional<uint32_t>>& crcs) {
    put_byte(out, kUnpackInfo);
    put_byte(out, kFolder);
    put_number(out, folders.size());
    // Zero: the folder records follow inline.
    put_byte(out, 0);
    for (const SevenZipFolder* folder : folders) put_folder(out, *folder);
    // The sizes come after all the folder records and carry no count, which a reader knows from
    // the coders.
    put_byte(out, kCodersUnpackSize);
    for (const SevenZipFolder* folder : folders)
        for (uint64_t size : folder->unpack_sizes) put_number(out, size);
    if (std::any_of(crcs.begin(), crcs.end(), [](const auto& crc) { return crc.has_value(); })) {
        put_byte(out, kCrc);
        put_digests(out, crcs);
    }
    put_byte(out, kEnd);
}

Status put_streams_info(Bytes& out, const std::vector<SevenZipBlockFiles>& blocks) {
    const DataChecks checks = VT_TRY(data_checks(blocks));
    put_byte(out, kMainStreamsInfo);

    std::vector<uint64_t> pack_sizes;
    std::vector<const SevenZipFolder*> folders;
    for (const auto& block : blocks) {
        pack_sizes.insert(pack_sizes.end(), block.pack_sizes.begin(), block.pack_sizes.end());
        folders.push_back(block.folder);
    }
    // Position 0 is right after the start header, which is why restore_sevenz_tail accepts only
    // archives whose packed streams begin there.
    put_pack_info(out, 0, pack_sizes);
    put_unpack_info(out, folders, checks.blocks);

    put_byte(out, kSubStreamsInfo);
    put_byte(out, kNumUnpackStream);
    for (const auto& block : blocks) put_number(out, block.files.size());
    // The last size of each block is left to the reader: for files of 10, 20 and 30 bytes in a
    // block of 60, 10 and 20 are written and 60 - 30 gives the third. Writing `i + 1 <` instead of
    // subtracting keeps a block without files from wrapping around.
    put_byte(out, kSize);
    for (const auto& block : blocks)
        for (size_t i = 0; i + 1 < block.files.size(); ++i) put_number(out, block.files[i]->entry.size);
    if (!checks.files.empty()) {
        put_byte(out, kCrc);
        put_digests(out, checks.files);
    }
    // The first end closes the sub-streams, the second the whole streams section.
    put_byte(out, kEnd);

    put_byte(out, kEnd);
    return {};
}

// `has_stream[i]`: file i has data in a block.
Status put_files_info(Bytes& out, const std::vector<const SevenZipFile*>& files, const std::vector<bool>& has_stream) {
    put_byte(out, kFilesInfo);
    put_number(out, files.size());
    if (std::find(has_stream.begin(), has_stream.end(), false) != has_stream.end()) {
        // `empty_stream` has a bit for each file, `empty_file` just for those without data, and
        // there a clear bit means a directory. A file with data, a directory and an empty file
        // give the bits 011 (0x60) and 01 (0x40).
        std::vector<bool> empty_stream(files.size(), false);
        std::vector<bool> empty_file;
        for (size_t i = 0; i < files.size(); ++i) {
            if (has_stream[i]) continue;
            empty_stream[i] = true;
            empty_file.push_back(!files[i]->entry.is_dir);
        }
        Bytes body;
        put_bits(body, empty_stream);
        put_property(out, kEmptyStream, body);
        body.clear();
        put_bits(body, empty_file);
        put_property(out, kEmptyFile, body);
    }
    // The leading zero says the names follow inline; it counts towards the property's size.
    Bytes names{std::byte{0}};
    for (const SevenZipFile* file : files) {
        Bytes name = utf16_name(file->entry.name);
        names.insert(names.end(), name.begin(), name.end());
    }
    put_property(out, kName, names);

    // Times and attributes where any file records them: a defined-bits vector, no external data.
    auto put_optional = [&](uint8_t id, int width, auto value_of) {
        std::vector<bool> defined;
        for (const SevenZipFile* file : files) defined.push_back(value_of(*file).has_value());
        // Leaves the lambda only: a property no file has is omitted, and the next one is still
        // written.
        if (std::none_of(defined.begin(), defined.end(), [](bool d) { return d; })) return;
        Bytes body;
        if (std::all_of(defined.begin(), defined.end(), [](bool d) { return d; })) {
            put_byte(body, 1);
        } else {
            put_byte(body, 0);
            put_bits(body, defined);
        }
        // The inline marker sits between the defined bits and the values. Nine files of which
        // eight have a time make 1 + 2 + 1 + 64 = 68 bytes.
        put_byte(body, 0);
        for (const SevenZipFile* file : files)
            if (auto v = value_of(*file)) put_le(body, *v, width);
        put_property(out, id, body);
    };
    put_optional(kCTime, 8, [](const SevenZipFile& f) { return f.entry.ctime; });
    put_optional(kATime, 8, [](const SevenZipFile& f) { return f.entry.atime; });
    put_optional(kMTime, 8, [](const SevenZipFile& f) { return f.entry.mtime; });
    put_optional(kWinAttributes, 4, [](const SevenZipFile& f) {
        return f.entry.attributes ? std::optional<uint64_t>(*f.entry.attributes) : std::nullopt;
    });
    put_byte(out, kEnd);
    return {};
}

Result<Bytes> header_record(const std::vector<SevenZipBlockFiles>& blocks, const std::vector<const SevenZipFile*>& files,
                            const std::vector<bool>& has_stream) {
    Bytes header;
    put_byte(header, kHeader);
    // An empty section is left out altogether, so without blocks and files the header is just its
    // two marker bytes.
    if (!blocks.empty()) VT_TRY(put_streams_info(header, blocks));
    if (!files.empty()) VT_TRY(put_files_info(header, files, has_stream));
    put_byte(header, kEnd);
    return header;
}

}  // namespace

Result<std::vector<std::byte>> sevenz_header_bytes(const std::vector<SevenZipBlockFiles>& blocks,
                                                   const std::vector<const SevenZipFile*>& files) {
    // The flags come from the files themselves, so those with `has_data` must match the blocks'
    // files in number and order.
    std::vector<bool> has_stream;
    for (const SevenZipFile* file : files) has_stream.push_back(file->has_data);
    return header_record(blocks, files, has_stream);
}

// No file list here: the one block is the header itself. Its CRC is written only if the folder has
// one.
std::vector<std::byte> sevenz_encoded_header(const SevenZipFolder& folder, uint64_t pack_pos, uint64_t pack_size) {
    Bytes out;
    put_byte(out, kEncodedHeader);
    put_pack_info(out, pack_pos, {pack_size});
    put_unpack_info(out, {&folder}, {folder.crc});
    put_byte(out, kEnd);
    return out;
}

std::vector<std::byte> sevenz_start_header(uint64_t header_offset, std::span<const std::byte> header) {
    Bytes next;
    // Offsets count from the end of the start header, so a header at 1032 is stored as 1000. An
    // offset below 32 would wrap around; write_sevenz_header checks for that before calling.
    put_le(next, header_offset - sevenz_start_header_size, 8);
    put_le(next, header.size(), 8);
    put_le(next, crc_of(header), 4);
    Bytes start;
    for (uint8_t b : {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04}) put_byte(start, b);
    // This CRC covers the 20 bytes in `next`, which is why they are built first. With the 8 fixed
    // bytes and the CRC itself that makes 32.
    put_le(start, crc_of(next), 4);
    start.insert(start.end(), next.begin(), next.end());
    return start;
}

Result<SevenZipWrittenHeader> write_sevenz_header(const std::vector<SevenZipBlockFiles>& blocks,
                                                  const std::vector<const SevenZipFile*>& empty_files,
                                                  uint64_t header_offset) {
    if (header_offset < sevenz_start_header_size) return error_msg_static("the header cannot start inside the start header");
    std::vector<const SevenZipFile*> files;
    for (const auto& block : blocks) files.insert(files.end(), block.files.begin(), block.files.end());
    const size_t with_data = files.size();
    files.insert(files.end(), empty_files.begin(), empty_files.end());
    // Flags go by position, not by `has_data`: the blocks' files come first and count as having
    // data, the appended ones as having none.
    std::vector<bool> has_stream(files.size(), false);
    std::fill(has_stream.begin(), has_stream.begin() + static_cast<std::ptrdiff_t>(with_data), true);

    SevenZipWrittenHeader written;
    written.header = VT_TRY(header_record(blocks, files, has_stream));
    written.start_header = sevenz_start_header(header_offset, written.header);
    return written;
}

}  // namespace vantrel
