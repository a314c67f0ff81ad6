// PPMd variant H as 7z stores it (coder 030401): the PPMd7 model driven by
// 7z's range decoder. Properties: the model order (1 byte) and the model's
// memory size (32-bit little-endian). The decoder yields a known number of
// bytes; the stream itself has no length.
#pragma once

#include "core/archive/codecs/byte_source.h"

#include <cstdint>
#include <memory>

namespace vantrel {

class Ppmd7Decoder final : public ByteSource {
public:
    static constexpr unsigned min_order = 2;
    static constexpr unsigned max_order = 64;
    static constexpr uint32_t min_memory = 1u << 11;
    // Model references are 32-bit offsets into one block that also holds a
    // few spare units.
    static constexpr uint32_t max_memory = 0xFFFFFFFFu - 12 * 3;

    // Checks the properties and allocates the model: bad properties are
    // damaged, an order or memory size outside the limits above unsupported.
    static Result<std::unique_ptr<Ppmd7Decoder>> open(ByteSource& input, std::span<const std::byte> properties,
                                                      uint64_t unpack_size);
    ~Ppmd7Decoder() override;

    // Decoded bytes, 0 after `unpack_size` of them.
    Result<size_t> read(std::span<std::byte> out) override;

private:
    struct Model;
    explicit Ppmd7Decoder(std::unique_ptr<Model> model, uint64_t unpack_size);

    std::unique_ptr<Model> model_;
    uint64_t left_;
    bool started_ = false;
    bool failed_ = false;
};

}  // namespace vantrel
