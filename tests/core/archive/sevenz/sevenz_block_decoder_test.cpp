#include "core/archive/sevenz/sevenz_block_decoder.h"

#include "core/archive/storage/volume_set.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel {
namespace {

SevenZipCoder coder(std::vector<uint8_t> id, uint32_t inputs = 1) {
    SevenZipCoder c;
    for (uint8_t b : id) c.method_id.push_back(std::byte{b});
    c.inputs = inputs;
    return c;
}

const std::vector<uint8_t> copy = {0x00}, lzma = {0x03, 0x01, 0x01}, bcj2 = {0x03, 0x03, 0x01, 0x1B},
                           aes = {0x06, 0xF1, 0x07, 0x01}, lzma2 = {0x21};

SevenZipFolder folder(std::vector<SevenZipCoder> coders, std::vector<SevenZipBindPair> pairs,
                      std::vector<uint64_t> packed) {
    SevenZipFolder f;
    f.coders = std::move(coders);
    f.bind_pairs = std::move(pairs);
    f.packed_inputs = std::move(packed);
    f.unpack_sizes.assign(f.coders.size(), 5);
    return f;
}

TEST(SevenZipBlockGraph, GraphsItBuildsAndGraphsItRefuses) {
    struct Case {
        const char* what;
        SevenZipFolder block;
        std::string refusal;  // empty: accepted
    };
    SevenZipFolder no_sizes = folder({coder(copy)}, {}, {0});
    no_sizes.unpack_sizes.clear();
    const Case cases[] = {
        {"copy", folder({coder(copy)}, {}, {0}), ""},
        {"AES under LZMA", folder({coder(lzma), coder(aes)}, {{0, 1}}, {1}), ""},
        {"BCJ2 with its three LZMA streams",
         folder({coder(bcj2, 4), coder(lzma), coder(lzma)}, {{0, 1}, {1, 2}}, {2, 3, 4, 5}), ""},
        {"too many coders", folder(std::vector<SevenZipCoder>(65, coder(copy)), {}, {0}), "Too many coders: 65"},
        {"BCJ2 with one input", folder({coder(bcj2)}, {}, {0}), "Multi input/output stream coders are not supported"},
        {"LZMA with two inputs", folder({coder(lzma, 2)}, {}, {0, 1}),
         "Multi input/output stream coders are not supported"},
        {"a method not decoded", folder({coder({0x7F})}, {}, {0}), "unsupported method 7F"},
        {"a bind pair past the coders", folder({coder(copy), coder(copy)}, {{0, 5}}, {1}),
         "bind pair out index exceeds coder count"},
        {"a coder reading itself", folder({coder(copy), coder(copy)}, {{0, 1}, {1, 1}}, {}),
         "a block's coders form a loop or share an output"},
        {"an input nothing feeds", folder({coder(copy)}, {}, {}), "a block names a coder input that no stream feeds"},
        {"an input fed twice", folder({coder(copy), coder(copy)}, {{0, 1}}, {0, 1}), "a block's coder input is fed twice"},
        {"a coder nobody reads", folder({coder(copy), coder(copy), coder(copy)}, {{1, 2}, {2, 1}}, {0}),
         "a block holds a coder whose output nothing reads"},
        {"sizes missing", no_sizes, "a block's sizes do not match its coders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Status checked = check_sevenz_block(c.block);
        if (c.refusal.empty()) {
            EXPECT_TRUE(checked) << checked.error().full_text();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().full_text(), c.refusal);
        }
    }
}

TEST(SevenZipBlockGraph, PackedStreamPositionsThatDoNotFit) {
    testing::TempDir dir;
    testing::write_file(dir / "a.7z", std::string(64, 'x'));
    VolumeSet set = *discover_volumes(dir / "a.7z", ArchiveUse::Read);
    VolumeReader reader = open_volume_reader(set);
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* what;
        uint64_t pack_pos;
        std::vector<uint64_t> sizes;
        uint64_t first;
        std::string refusal;
    };
    const Case cases[] = {
        {"pack position", max - 10, {5}, 0, "pack position out of range"},
        {"first stream past the list", 0, {5}, 1, "pack stream offset out of range"},
        {"streams before it overflow", 0, {max, 5}, 1, "block offset out of range"},
        {"its own size overflows", 0, {max}, 0, "pack stream size out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SevenZipHeader header;
        header.pack_pos = c.pack_pos;
        header.pack_sizes = c.sizes;
        header.folders.push_back(folder({coder(copy)}, {}, {0}));
        header.folders[0].first_pack_stream = c.first;
        auto opened = open_sevenz_block(header, 0, reader, nullptr, 1);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().full_text(), c.refusal);
    }
}

// The LZMA2 data of `plain` as stored chunks of at most 1,000 bytes, the
// first resetting the dictionary, without the end marker.
std::string stored_lzma2(const std::string& plain) {
    std::string out;
    for (size_t at = 0; at < plain.size(); at += 1000) {
        const size_t n = std::min<size_t>(1000, plain.size() - at);
        out += static_cast<char>(at == 0 ? 0x01 : 0x02);
        out += static_cast<char>((n - 1) >> 8);
        out += static_cast<char>(n - 1);
        out += plain.substr(at, n);
    }
    return out;
}

struct Decoded {
    std::string bytes;
    std::optional<EngineError> error;
};

// Block 0 of one packed stream `packed` and the coders `chain` (the last
// reads the packed stream, each other one the coder after it), every coder
// giving `size` bytes.
Decoded decode_block(const std::filesystem::path& file, const std::string& packed, std::vector<SevenZipCoder> chain,
                     uint64_t size, uint32_t threads) {
    testing::write_file(file, std::string(32, '\0') + packed);
    VolumeSet set = *discover_volumes(file, ArchiveUse::Read);
    VolumeReader reader = open_volume_reader(set);
    SevenZipHeader header;
    header.pack_sizes = {packed.size()};
    std::vector<SevenZipBindPair> pairs;
    for (uint64_t i = 0; i + 1 < chain.size(); ++i) pairs.push_back({i, i + 1});
    const uint64_t last = chain.size() - 1;
    header.folders.push_back(folder(std::move(chain), pairs, {last}));
    header.folders[0].unpack_sizes.assign(last + 1, size);
    Decoded decoded;
    auto opened = open_sevenz_block(header, 0, reader, nullptr, threads);
    if (!opened) {
        decoded.error = std::move(opened).error();
        return decoded;
    }
    std::string buffer(4096, '\0');
    for (;;) {
        Result<size_t> n = (*opened)->read(std::as_writable_bytes(std::span(buffer)));
        if (!n) decoded.error = std::move(n).error();
        if (!n || *n == 0) return decoded;
        decoded.bytes.append(buffer, 0, *n);
    }
}

// Damage found in the LZMA2 data comes after every byte decoded before it,
// through each filter, which gives out the bytes it was holding back as at
// the end of its data, and on one thread or several.
TEST(SevenZipBlockDecoder, HandsOutEveryByteBeforeTheDamage) {
    testing::TempDir dir;
    // Random bytes with x86 calls among them, the last one cut by the damage,
    // and a length that ends inside a 4-byte ARM or ARM64 instruction.
    std::string plain(1999, '\0');
    uint32_t state = 1;
    for (size_t i = 0; i < plain.size(); ++i) {
        state = state * 1103515245u + 12345u;
        plain[i] = i % 16 == 0 ? '\xE8' : static_cast<char>(state >> 24);
    }
    plain[1996] = '\xE8';
    const std::string packed = stored_lzma2(plain);
    // A control byte no chunk starts with, where the next chunk would follow.
    const std::string damaged = packed + "\x03" + std::string(100, 'x');
    SevenZipCoder lzma2_coder = coder(lzma2);
    lzma2_coder.properties = {std::byte{0x10}};
    const struct {
        const char* what;
        std::vector<uint8_t> id;
        std::vector<uint8_t> properties;
    } filters[] = {
        {"no filter", {}, {}},          {"Delta:4", {0x03}, {0x03}},       {"BCJ", {0x03, 0x03, 0x01, 0x03}, {}},
        {"ARM", {0x03, 0x03, 0x05, 0x01}, {}}, {"ARM64", {0x0A}, {}}, {"RISC-V", {0x0B}, {}},
    };
    for (const auto& f : filters) {
        std::vector<SevenZipCoder> chain;
        if (!f.id.empty()) {
            chain.push_back(coder(f.id));
            for (uint8_t b : f.properties) chain.back().properties.push_back(std::byte{b});
        }
        chain.push_back(lzma2_coder);
        for (uint32_t threads : {1u, 4u}) {
            SCOPED_TRACE(fmt::format("{}, {} threads", f.what, threads));
            Decoded whole = decode_block(dir / "a.7z", packed + std::string(1, '\0'), chain, plain.size(), threads);
            ASSERT_FALSE(whole.error) << whole.error->full_text();
            if (f.id.empty()) {
                ASSERT_TRUE(whole.bytes == plain);
            }
            Decoded cut = decode_block(dir / "a.7z", damaged, chain, plain.size() + 1000, threads);
            EXPECT_EQ(cut.bytes.size(), whole.bytes.size());
            EXPECT_TRUE(cut.bytes == whole.bytes.substr(0, cut.bytes.size()));
            ASSERT_TRUE(cut.error);
            EXPECT_TRUE(cut.error->is(ErrorKind::Damaged)) << cut.error->full_text();
        }
    }
}

}  // namespace
}  // namespace vantrel
