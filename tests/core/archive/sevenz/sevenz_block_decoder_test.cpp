#include "core/archive/sevenz/sevenz_block_decoder.h"

#include "core/archive/storage/volume_set.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel {
namespace {

SevenZipCoder coder(std::vector<uint8_t> id, uint32_t inputs = 1) {
    SevenZipCoder c;
    for (uint8_t b : id) c.method_id.push_back(std::byte{b});
    c.inputs = inputs;
    return c;
}

const std::vector<uint8_t> copy = {0x00}, lzma = {0x03, 0x01, 0x01}, bcj2 = {0x03, 0x03, 0x01, 0x1B},
                           aes = {0x06, 0xF1, 0x07, 0x01};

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
    VolumeSet set = *discover_volumes(dir / "a.7z", false);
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

}  // namespace
}  // namespace vantrel
