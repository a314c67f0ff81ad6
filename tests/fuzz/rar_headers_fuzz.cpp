// libFuzzer target over the RAR header parser: the RAR 5 and RAR 4 walks,
// header decryption, the quick-open check and the joining of volumes. The
// input is the joined byte stream; its first byte picks where it is cut into
// up to three volumes and whether a password is given. Every failure must
// come back as an error value.
#include "core/archive/rar/rar_headers.h"
#include "core/archive/storage/volume_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace vantrel;

VolumeList cut_into_volumes(uint8_t selector, uint64_t length) {
    VolumeList volumes;
    int count = 1 + selector % 3;
    uint64_t start = 0;
    for (int i = 0; i < count; ++i) {
        uint64_t size = i + 1 == count ? length - start : std::min<uint64_t>(length - start, (selector >> 3) * 11 + i);
        volumes.push_back(Volume{"/nonexistent/fuzz.part" + std::to_string(i + 1) + ".rar", start, size});
        start += size;
    }
    return volumes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto tail = std::make_shared<SavedTail>();
    tail->bytes.assign(reinterpret_cast<const std::byte*>(data + 1), reinterpret_cast<const std::byte*>(data + size));
    VolumeSet set;
    set.volumes = std::make_shared<const VolumeList>(cut_into_volumes(data[0], tail->bytes.size()));
    set.progress = std::make_shared<ReadProgress>();
    set.committed_len = std::make_shared<std::atomic<uint64_t>>(tail->bytes.size());
    const std::optional<std::string> password =
        data[0] & 0x04 ? std::optional<std::string>("password") : std::nullopt;

    VolumeReader reader = open_volume_reader(set, tail);
    RarParseState state;
    for (const Volume& v : set.list()) {
        RarVolume volume{&reader, static_cast<uint64_t>(&v - set.list().data()), v.start, v.size, v.size};
        if (!parse_rar_headers(volume, password, state)) break;
    }
    for (const RarFileHeader& h : state.headers) {
        RarEntry entry;
        static_cast<RarFileInfo&>(entry) = h;
        (void)rar_name_matches(entry, h.name);
    }
    return 0;
}
