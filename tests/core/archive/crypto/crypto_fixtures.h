// Shared pieces of the decryption tests: in-memory sources that hand out data
// in small uneven pieces, reading a decryptor to its end, raw inflate, and the
// single entry of a ZIP archive made by Debian's tools.
#pragma once

#include "core/archive/codecs/byte_source.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::crypto_fixtures {

namespace fs = std::filesystem;

inline std::vector<std::byte> as_bytes(std::string_view s) {
    auto p = reinterpret_cast<const std::byte*>(s.data());
    return {p, p + s.size()};
}

// Hands out at most `piece` bytes per read, so decryptors meet reads that
// split blocks, salts and authentication codes.
class PieceSource final : public ByteSource {
public:
    explicit PieceSource(std::vector<std::byte> data, size_t piece = 777)
        : data_(std::move(data)), piece_(piece) {}
    Result<size_t> read(std::span<std::byte> out) override {
        size_t n = std::min({out.size(), piece_, data_.size() - pos_});
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, out.begin());
        pos_ += n;
        return n;
    }

private:
    std::vector<std::byte> data_;
    size_t piece_;
    size_t pos_ = 0;
};

inline std::unique_ptr<ByteSource> source_of(std::vector<std::byte> data, size_t piece = 777) {
    return std::make_unique<PieceSource>(std::move(data), piece);
}

// Everything the source gives until its end, read with a buffer of `buffer` bytes.
inline Result<std::vector<std::byte>> read_all(ByteSource& source, size_t buffer = 4093) {
    std::vector<std::byte> out;
    std::vector<std::byte> chunk(buffer);
    while (true) {
        size_t n = VT_TRY(source.read(chunk));
        if (n == 0) return out;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

inline std::vector<std::byte> inflate_raw(const std::vector<std::byte>& input, size_t expected_size) {
    std::vector<std::byte> out(expected_size);
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

inline uint32_t crc_of(const std::vector<std::byte>& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Text-like bytes with some randomness, so that deflate really compresses them.
inline std::string sample_data(size_t size) {
    std::string data;
    data.reserve(size);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const std::string words[] = {"archive ", "entry ", "volume ", "journal ", "\n", "extract ", "place "};
    while (data.size() < size) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        if (state % 5 == 0) data.push_back(static_cast<char>(state >> 24));
        else data += words[(state >> 8) % std::size(words)];
    }
    data.resize(size);
    return data;
}

inline void run_in(const fs::path& dir, const std::string& command) {
    int status = testing::run_command("cd '" + dir.string() + "' && ( " + command + " ) >/dev/null 2>&1");
    ASSERT_EQ(status, 0) << command;
}

inline uint16_t u16_at(const std::vector<std::byte>& b, size_t at) {
    return static_cast<uint16_t>(std::to_integer<uint16_t>(b.at(at)) | (std::to_integer<uint16_t>(b.at(at + 1)) << 8));
}
inline uint32_t u32_at(const std::vector<std::byte>& b, size_t at) {
    return u16_at(b, at) | (static_cast<uint32_t>(u16_at(b, at + 2)) << 16);
}
inline uint64_t u64_at(const std::vector<std::byte>& b, size_t at) {
    return u32_at(b, at) | (static_cast<uint64_t>(u32_at(b, at + 4)) << 32);
}

// The one entry of a small ZIP: flags, method, time and CRC from its central
// record (the local one may hold zeros when bit 3 is set), the extra field and
// the encrypted bytes from its local header.
struct ZipEntryBytes {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dos_time = 0;
    uint32_t crc = 0;
    uint64_t size = 0;
    std::vector<std::byte> local_extra;
    std::vector<std::byte> data;
};

inline ZipEntryBytes single_zip_entry(const fs::path& zip) {
    auto bytes = as_bytes(testing::read_file(zip));
    size_t eocd = bytes.size() - 22;  // the tools write no archive comment
    EXPECT_EQ(u32_at(bytes, eocd), 0x06054B50u);
    EXPECT_EQ(u16_at(bytes, eocd + 10), 1) << "one entry expected";
    size_t central = u32_at(bytes, eocd + 16);
    EXPECT_EQ(u32_at(bytes, central), 0x02014B50u);
    ZipEntryBytes entry;
    entry.flags = u16_at(bytes, central + 8);
    entry.method = u16_at(bytes, central + 10);
    entry.dos_time = u16_at(bytes, central + 12);
    entry.crc = u32_at(bytes, central + 16);
    uint32_t compressed = u32_at(bytes, central + 20);
    entry.size = u32_at(bytes, central + 24);
    size_t local = u32_at(bytes, central + 42);
    EXPECT_EQ(u32_at(bytes, local), 0x04034B50u);
    size_t name_length = u16_at(bytes, local + 26);
    size_t extra_length = u16_at(bytes, local + 28);
    auto extra = bytes.begin() + static_cast<std::ptrdiff_t>(local + 30 + name_length);
    entry.local_extra.assign(extra, extra + static_cast<std::ptrdiff_t>(extra_length));
    auto data = extra + static_cast<std::ptrdiff_t>(extra_length);
    entry.data.assign(data, data + compressed);
    return entry;
}

}  // namespace vantrel::crypto_fixtures
