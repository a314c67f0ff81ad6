// 7z method IDs: their names, and which of them this build decodes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

enum class SevenZipMethod {
    Copy,
    Delta,
    X86,
    Bcj2,
    PowerPc,
    Ia64,
    Arm,
    ArmThumb,
    Sparc,
    Arm64,
    RiscV,
    Lzma,
    Lzma2,
    Ppmd,
    Deflate,
    Deflate64,
    Bzip2,
    Zstd,
    Brotli,
    Lz4,
    Aes,
};

// The method this build decodes under that ID, or none.
std::optional<SevenZipMethod> sevenz_method(std::span<const std::byte> id);
// The method's name as 7-Zip shows it, for every ID we know, decoded or not.
std::optional<std::string_view> sevenz_method_name(std::span<const std::byte> id);
// The ID as upper-case hexadecimal bytes separated by spaces: "04 01 09".
std::string sevenz_method_id_text(std::span<const std::byte> id);
bool is_sevenz_aes(std::span<const std::byte> id);

}  // namespace vantrel
