// 7z archives written byte by byte, for layouts 7-Zip never writes.
#pragma once

#include "core/archive/sevenz/sevenz_format.h"
#include "tests/core/archive/sevenz/sevenz_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::testing {

// A 7z number: the first byte's leading 1 bits count the bytes that follow.
inline std::string number(uint64_t v) {
    for (unsigned n = 0; n <= 8; ++n) {
        if (n < 8 && v >= (uint64_t{1} << (7 * (n + 1)))) continue;
        std::string out(1, static_cast<char>(n == 8 ? 0xFF : ((0xFF00u >> n) & 0xFF) | (v >> (8 * n))));
        for (unsigned i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i));
        return out;
    }
    return {};
}

inline std::string le(uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
}

inline uint32_t crc(const std::string& s) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// The names property of ASCII names.
inline std::string names_record(const std::vector<std::string>& names) {
    std::string utf16(1, '\0');
    for (const std::string& name : names) {
        for (char c : name) utf16 += std::string{c, '\0'};
        utf16 += std::string(2, '\0');
    }
    return "\x11" + number(utf16.size()) + utf16;
}

// The 32-byte start header for `header` at `offset` after it.
inline std::string start_header(uint64_t offset, const std::string& header) {
    const std::string next = le(offset, 8) + le(header.size(), 8) + le(crc(header), 4);
    return std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + le(crc(next), 4) + next;
}

// `made`, 7-Zip's archive of files in blocks of one coder each, all with
// data, written to `out` with a CRC-32 for each block and none for its
// files, as some writers record them.
inline void write_block_crc_only(const std::filesystem::path& made, const std::filesystem::path& out) {
    auto opened = plan_7z_file(made);
    ASSERT_TRUE(opened) << opened.error().full_text();
    const SevenZipHeader& h = dynamic_cast<const SevenZipFormat&>(*opened->reader).header();
    ASSERT_EQ(h.pack_sizes.size(), h.folders.size());

    std::string pack_sizes, coders, unpack_sizes, block_crcs, file_counts, file_sizes;
    std::vector<std::string> names;
    uint64_t packed_size = 0;
    for (size_t b = 0; b < h.folders.size(); ++b) {
        const SevenZipFolder& block = h.folders[b];
        ASSERT_EQ(block.coders.size(), 1u);
        ASSERT_EQ(block.first_pack_stream, b);
        const SevenZipCoder& coder = block.coders[0];
        const std::string method(reinterpret_cast<const char*>(coder.method_id.data()), coder.method_id.size());
        const std::string properties(reinterpret_cast<const char*>(coder.properties.data()), coder.properties.size());
        coders += number(1) + static_cast<char>(method.size() | (properties.empty() ? 0 : 0x20)) + method +
                  (properties.empty() ? "" : number(properties.size()) + properties);
        pack_sizes += number(h.pack_sizes[b]);
        packed_size += h.pack_sizes[b];
        unpack_sizes += number(block.unpack_size());
        uint32_t whole = 0;
        const uint64_t first = h.folder_first_file[b], count = h.folder_file_count[b];
        for (uint64_t k = first; k < first + count; ++k) {
            const SevenZipFile& file = h.files[k];
            ASSERT_TRUE(file.has_data && file.crc) << file.entry.name;
            whole = static_cast<uint32_t>(crc32_combine64(whole, *file.crc, static_cast<z_off64_t>(file.entry.size)));
            names.push_back(file.entry.name);
            if (k + 1 < first + count) file_sizes += number(file.entry.size);
        }
        block_crcs += le(whole, 4);
        file_counts += number(count);
    }
    ASSERT_EQ(names.size(), h.files.size());
    const std::string header =
        "\x01\x04"                                                                           // header, streams
        "\x06" + number(0) + number(h.folders.size()) + "\x09" + pack_sizes + '\0' +        // packed streams at 32
        "\x07\x0B" + number(h.folders.size()) + '\0' + coders +                              // the blocks
        "\x0C" + unpack_sizes +                                                              // their sizes
        "\x0A\x01" + block_crcs + '\0' +                                                     // their CRC-32s
        "\x08\x0D" + file_counts + "\x09" + file_sizes + '\0' +                             // files' sizes, no CRCs
        '\0' +
        "\x05" + number(h.files.size()) + names_record(names) + '\0' +                     // names only
        '\0';
    const std::string bytes = read_file(made);
    const std::string packed =
        bytes.substr(static_cast<size_t>(sevenz_start_header_size + h.pack_pos), static_cast<size_t>(packed_size));
    write_file(out, start_header(packed.size(), header) + packed + header);
}

}  // namespace vantrel::testing
