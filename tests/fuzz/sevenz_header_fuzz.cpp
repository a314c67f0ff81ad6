// libFuzzer target over the 7z header parser and planner: the start header,
// plain and encoded headers (decoded through the block decoder, with or
// without a password), the coder-graph checks and the parts made from them.
// The first input byte picks the password and the volume cut; the rest is the
// archive. Every failure must come back as an error value.
#include "core/archive/crypto/key_cache.h"
#include "core/archive/sevenz/sevenz_block_decoder.h"
#include "core/archive/sevenz/sevenz_header.h"
#include "core/archive/sevenz/sevenz_plan.h"
#include "core/archive/storage/volume_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace vantrel;

// A set of one or two volumes whose every byte is served from memory by a saved tail at 0.
std::shared_ptr<VolumeSet> memory_set(uint8_t selector, uint64_t length) {
    VolumeList volumes;
    uint64_t first = (selector & 2) ? std::min<uint64_t>(length, 40 + (selector >> 2)) : length;
    volumes.push_back(Volume{"/nonexistent/fuzz.7z.001", 0, first});
    if (first < length) volumes.push_back(Volume{"/nonexistent/fuzz.7z.002", first, length - first});
    auto set = std::make_shared<VolumeSet>();
    set->volumes = std::make_shared<const VolumeList>(std::move(volumes));
    set->progress = std::make_shared<ReadProgress>();
    set->committed_len = std::make_shared<std::atomic<uint64_t>>(length);
    return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto tail = std::make_shared<SavedTail>();
    tail->bytes.assign(reinterpret_cast<const std::byte*>(data + 1), reinterpret_cast<const std::byte*>(data + size));
    auto set = memory_set(data[0], tail->bytes.size());
    std::optional<std::string> password;
    if (data[0] & 1) password = "pw";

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
