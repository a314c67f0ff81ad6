// Helpers shared by the codec tests: sources that deliver data in small or
// failing pieces, a read-to-the-end loop, and a reader of the few fields of an
// uncompressed 7z header that locate one block's packed streams.
#pragma once

#include "core/archive/codecs/byte_source.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::testing {

inline std::span<const std::byte> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

// Hands out at most `chunk` bytes per read, so decoders meet every boundary.
class ChunkedSource final : public ByteSource {
public:
    ChunkedSource(std::span<const std::byte> data, size_t chunk) : data_(data), chunk_(chunk) {}
    Result<size_t> read(std::span<std::byte> out) override {
        return data_.read(out.first(std::min(out.size(), chunk_)));
    }

private:
    MemorySource data_;
    size_t chunk_;
};

// Serves `good` bytes, then fails with EIO.
class FailingSource final : public ByteSource {
public:
    FailingSource(std::span<const std::byte> data, size_t good) : data_(data.first(std::min(good, data.size()))) {}
    Result<size_t> read(std::span<std::byte> out) override {
        size_t n = VT_TRY(data_.read(out));
        if (n == 0) return io_error(EIO);
        return n;
    }

private:
    MemorySource data_;
};

// Reads a decoder to its end in pieces of `piece` bytes.
inline Result<std::string> read_all(ByteSource& source, size_t piece = 1 << 16) {
    std::string out;
    std::vector<std::byte> buf(piece);
    for (;;) {
        size_t n = VT_TRY(source.read(buf));
        if (n == 0) return out;
        out.append(reinterpret_cast<const char*>(buf.data()), n);
    }
}

inline std::string random_bytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

inline std::string text_bytes(size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i)
        s += "line " + std::to_string(i * 7919 % 100003) + " of the sample text, value " + std::to_string(i % 977) + "\n";
    s.resize(n);
    return s;
}

// One block of a 7z archive written with an uncompressed header (-mhc=off):
// its coders, how they are bound and where its packed streams lie.
struct SevenZipBlock {
    struct Coder {
        std::string id;  // method ID bytes
        std::string properties;
        unsigned inputs = 1;
    };
    std::vector<Coder> coders;
    std::vector<std::pair<uint64_t, uint64_t>> bind_pairs;  // (coder input, coder output)
    std::vector<uint64_t> packed_inputs;                     // coder input of each packed stream
    std::vector<std::string> packed;                         // the packed streams' bytes
    std::vector<uint64_t> unpack_sizes;                      // per coder output
};

class SevenZipHeaderReader {
public:
    explicit SevenZipHeaderReader(const std::string& header) : h_(header) {}
    uint8_t byte() {
        if (pos_ >= h_.size()) throw std::runtime_error("7z header too short");
        return static_cast<uint8_t>(h_[pos_++]);
    }
    uint64_t number() {
        uint8_t first = byte();
        uint8_t mask = 0x80;
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i, mask >>= 1) {
            if ((first & mask) == 0) return value | (uint64_t(first & (mask - 1)) << (8 * i));
            value |= uint64_t(byte()) << (8 * i);
        }
        return value;
    }
    std::string take(size_t n) {
        std::string s = h_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    void expect(uint8_t id) {
        if (byte() != id) throw std::runtime_error("unexpected 7z header layout");
    }

private:
    const std::string& h_;
    size_t pos_ = 0;
};

// Reads the single block of an archive made by `7z a -mhc=off`.
inline SevenZipBlock read_single_block(const std::filesystem::path& archive) {
    std::string a = read_file(archive);
    auto le64 = [&](size_t at) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(a[at + i]);
        return v;
    };
    std::string header = a.substr(32 + le64(12), le64(20));
    SevenZipHeaderReader r(header);
    SevenZipBlock block;
    r.expect(0x01);  // header
    r.expect(0x04);  // main streams info
    r.expect(0x06);  // pack info
    uint64_t pack_pos = r.number();
    uint64_t pack_count = r.number();
    r.expect(0x09);
    uint64_t at = 32 + pack_pos;
    for (uint64_t i = 0; i < pack_count; ++i) {
        uint64_t size = r.number();
        block.packed.push_back(a.substr(at, size));
        at += size;
    }
    while (r.byte() != 0x00) {
    }
    r.expect(0x07);  // unpack info
    r.expect(0x0B);  // folder
    if (r.number() != 1) throw std::runtime_error("expected one 7z block");
    r.expect(0x00);
    uint64_t coder_count = r.number();
    uint64_t inputs = 0, outputs = 0;
    for (uint64_t i = 0; i < coder_count; ++i) {
        uint8_t flags = r.byte();
        SevenZipBlock::Coder c;
        c.id = r.take(flags & 0x0F);
        if (flags & 0x10) {
            c.inputs = static_cast<unsigned>(r.number());
            if (r.number() != 1) throw std::runtime_error("coder with several outputs");
        }
        if (flags & 0x20) c.properties = r.take(r.number());
        inputs += c.inputs;
        outputs += 1;
        block.coders.push_back(c);
    }
    for (uint64_t i = 0; i + 1 < outputs; ++i) {
        uint64_t in = r.number();
        uint64_t out = r.number();
        block.bind_pairs.emplace_back(in, out);
    }
    uint64_t packed_streams = inputs - (outputs - 1);
    if (packed_streams == 1) {
        for (uint64_t i = 0; i < inputs; ++i) {
            bool bound = false;
            for (auto& bp : block.bind_pairs) bound |= bp.first == i;
            if (!bound) block.packed_inputs.push_back(i);
        }
    } else {
        for (uint64_t i = 0; i < packed_streams; ++i) block.packed_inputs.push_back(r.number());
    }
    r.expect(0x0C);
    for (uint64_t i = 0; i < outputs; ++i) block.unpack_sizes.push_back(r.number());
    return block;
}

inline std::string shell_quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace vantrel::testing
