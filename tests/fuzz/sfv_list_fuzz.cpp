// libFuzzer target over the SFV parser and the set-name matching its entries
// go through. The input is the list's bytes; its first line also serves as
// an archive name for the list paths tried beside it.
#include "core/sfv/sfv_list.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string_view first_line = bytes.substr(0, bytes.find('\n'));
    if (!first_line.empty() && first_line.find('\0') == std::string_view::npos)
        (void)sfv_candidates(std::filesystem::path(first_line));

    static constexpr std::string_view first_names[] = {"game.rar", "game.part01.rar", "data.7z.001"};
    for (const SfvEntry& entry : parse_sfv(bytes)) {
        if (entry.name.empty()) __builtin_trap();
        for (std::string_view first : first_names) {
            (void)names_volume_of_set(first, entry.name);
            (void)names_volume_of_set(entry.name, first);
            (void)sfv_name_equals(entry.name, first);
        }
    }
    return 0;
}
