// The 7z archive header as our own parser reads it: packed streams, blocks
// (7z "folders") with their coder graphs, and files. The parser follows an
// encoded (compressed, possibly encrypted) header through the block decoder.
#pragma once

#include "core/archive/sevenz_offsets.h"
#include "core/archive/storage/volume_reader.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

class KeyCache;

inline constexpr uint64_t sevenz_start_header_size = 32;

struct SevenZipCoder {
    std::vector<std::byte> method_id;  // 1 to 15 bytes
    uint32_t inputs = 1;               // packed-side streams (BCJ2 has 4)
    std::vector<std::byte> properties;
};

// The coder input `in_index` (counted over every coder's inputs in order)
// reads the output of coder `out_index`.
struct SevenZipBindPair {
    uint64_t in_index = 0;
    uint64_t out_index = 0;
};

struct SevenZipFolder {
    std::vector<SevenZipCoder> coders;
    std::vector<SevenZipBindPair> bind_pairs;
    std::vector<uint64_t> packed_inputs;  // coder input fed by each of the block's packed streams
    std::vector<uint64_t> unpack_sizes;   // one per coder output
    std::optional<uint32_t> crc;          // of the block's decoded output
    uint64_t first_pack_stream = 0;
    uint64_t unpack_streams = 1;  // files with data in the block

    uint64_t total_inputs() const;
    // The coder whose output nothing binds: the block's decoded output.
    std::optional<size_t> main_coder() const;
    uint64_t unpack_size() const;
};

struct SevenZipFile {
    SevenZipEntry entry;
    bool has_data = false;
    bool is_anti = false;
    std::optional<uint32_t> crc;
};

struct SevenZipHeader {
    uint64_t pack_pos = 0;
    std::vector<uint64_t> pack_sizes;
    std::vector<SevenZipFolder> folders;
    std::vector<SevenZipFile> files;
    // Per folder: its first file and how many files from there belong to it
    // (its files with data, and files without data listed among them).
    std::vector<uint64_t> folder_first_file;
    std::vector<uint64_t> folder_file_count;
    bool header_encrypted = false;

    SevenZipPackLayout pack_layout() const;
};

// What a failed parse means, so the planner can word it.
enum class SevenZipFailure {
    NotSevenZip,       // bad signature or unsupported version
    NoPackedStreams,   // a block, or an encoded header, without packed streams
    PasswordRequired,  // the header is encrypted and no password was given
    HeaderDecoding,    // an encrypted header did not decode (wrong password, or damage)
    Damaged,           // anything else wrong in the header
    Io,                // reading the archive failed
};

struct SevenZipParseError {
    SevenZipFailure failure;
    EngineError error;
};

// Reads the start header and the header from `reader`. `keys` holds the
// password (null when none was given); it is used only for an encrypted header.
// On failure, `failure` (when given) says which kind it was.
Result<SevenZipHeader> parse_sevenz_archive(VolumeReader& reader, KeyCache* keys, SevenZipFailure* failure);

// Parses an unencoded header's bytes (the kHeader record onwards).
Result<SevenZipHeader> parse_sevenz_header_bytes(std::span<const std::byte> bytes, SevenZipFailure* failure);

// A 7z number: the leading 1 bits of the first byte count the bytes that
// follow. Null when `bytes` is cut short.
std::optional<uint64_t> read_sevenz_number(std::span<const std::byte> bytes, size_t& pos);

}  // namespace vantrel
