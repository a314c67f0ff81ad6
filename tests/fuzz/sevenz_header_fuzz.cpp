// libFuzzer target over the 7z header parser and planner: the start header,
// plain and encoded headers (decoded through the block decoder, with or
// without a password), the coder-graph checks and the parts made from them.
// The first input byte picks the volume cut and the password; the rest is the
// archive. Every failure must come back as an error value.
#include "core/archive/crypto/key_cache.h"
#include "core/archive/sevenz/sevenz_block_decoder.h"
#include "core/archive/sevenz/sevenz_header.h"
#include "core/archive/sevenz/sevenz_plan.h"
#include "core/archive/storage/volume_reader.h"
#include "tests/fuzz/memory_volumes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto tail = std::make_shared<SavedTail>();
    tail->bytes.assign(reinterpret_cast<const std::byte*>(data + 1), reinterpret_cast<const std::byte*>(data + size));
    auto set = std::make_shared<VolumeSet>(
        fuzzing::memory_set(fuzzing::cut_into_volumes(data[0], tail->bytes.size(), "/nonexistent/fuzz.7z.00")));
    std::optional<std::string> password;
    if (data[0] & 0x80) password = "pw";

    (void)parse_sevenz_header_bytes(tail->bytes, nullptr);
    {
        VolumeReader reader = open_volume_reader(*set, tail);
        KeyCache keys("pw");
        SevenZipFailure failure{};
        auto header = parse_sevenz_archive(reader, password ? &keys : nullptr, &failure);
        if (header)
            for (const auto& folder : header->folders) (void)check_sevenz_block(folder);
    }
    (void)plan_7z(set, tail, password);
    return 0;
}
