// Creates one archive with the pack library, as the Add window's worker
// does, so the bench script can time it beside the peer tools.
#include "pack/create_archive.h"

#include <fmt/core.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    if (argc < 5) {
        fmt::print(stderr, "usage: {} zip|7z|tar.gz|tar.zst LEVEL DESTINATION SOURCE...\n", argv[0]);
        return 2;
    }
    const std::string_view name = argv[1];
    vantrel::PackFormat format = vantrel::PackFormat::Zip;
    for (auto f : {vantrel::PackFormat::Zip, vantrel::PackFormat::SevenZ, vantrel::PackFormat::TarGz,
                   vantrel::PackFormat::TarZst})
        if (vantrel::pack_extension(f) == name) format = f;
    std::atomic<bool> stop{false};
    const char* password = std::getenv("VANTREL_PASSWORD");
    vantrel::PackOptions options{stop, password ? std::optional<std::string>(password) : std::nullopt,
                                 static_cast<uint32_t>(std::atoi(argv[2])), format};
    std::vector<std::filesystem::path> sources(argv + 4, argv + argc);
    auto made = vantrel::create_archive(sources, argv[3], options, {});
    if (!made) {
        fmt::print(stderr, "{}\n", made.error().full_text());
        return 1;
    }
    fmt::print("{}\n", made->archive_path.string());
    return 0;
}
