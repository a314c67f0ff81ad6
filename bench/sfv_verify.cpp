// SFV verification speed: the engine's check of a volume set against its list
// (libdeflate's CRC-32) and a cksum-style pass over the same files with zlib's
// crc32, each timed on its own. Usage:
//   bench_sfv_verify zlib FIRST_VOLUME     prints "name crc" per volume, then the time
//   bench_sfv_verify vantrel FIRST_VOLUME  verifies against the list beside it, then the time
//   bench_sfv_verify read FIRST_VOLUME     only reads the volumes on one thread, then the time
#include "core/archive/storage/volume_set.h"
#include "core/sfv/sfv_verify.h"
#include "platform/file.h"

#include <fmt/format.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

using vantrel::Result;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// zlib's CRC-32 of the file, or with `crc` false only the reads.
Result<uint32_t> zlib_crc_of(const std::filesystem::path& path, std::vector<std::byte>& buf, bool crc_too) {
    auto file = VT_TRY(vantrel::platform::File::open_read_following(path));
    uLong crc = crc32(0, nullptr, 0);
    for (uint64_t offset = 0;;) {
        size_t got = VT_TRY(file.read_at(offset, buf));
        if (got == 0) break;
        if (crc_too) crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(got));
        offset += got;
    }
    return static_cast<uint32_t>(crc);
}

int fail(const vantrel::EngineError& error) {
    std::fprintf(stderr, "%s\n", error.full_text().c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s zlib|vantrel|read FIRST_VOLUME\n", argv[0]);
        return 2;
    }
    const std::string_view mode = argv[1];
    auto set = vantrel::discover_volumes(argv[2], vantrel::ArchiveUse::Read);
    if (!set) return fail(set.error());
    const auto start = std::chrono::steady_clock::now();
    if (mode == "zlib" || mode == "read") {
        std::vector<std::byte> buf(1 << 20);
        for (const vantrel::Volume& volume : set->list()) {
            auto crc = zlib_crc_of(volume.path, buf, mode == "zlib");
            if (!crc) return fail(crc.error());
            fmt::print("{} {:08x}\n", volume.path.filename().string(), *crc);
        }
    } else {
        auto checked = vantrel::verify_sfv(*set, [] { return false; });
        if (!checked) return fail(checked.error());
        if (!*checked) {
            std::fprintf(stderr, "no SFV list found beside %s\n", argv[2]);
            return 1;
        }
    }
    fmt::print("seconds {:.3f}\n", seconds_since(start));
    return 0;
}
