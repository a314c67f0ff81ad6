/*
 * Maps the method ID bytes of a 7z coder to a display name and, where the table has one, to the
 * SevenZipMethod it decodes as. The lookups go through one table that is searched by exact ID, so
 * support and naming cannot disagree. An ID may have a name and no decoder, which lets a caller
 * refuse an archive and still say what it uses.
 */
#include "core/archive/sevenz/sevenz_methods.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vantrel {
namespace {

// An empty `decoded` marks a method that is known by name but not decoded. Names are not unique:
// "PPC" stands under 05 without a decoder and under 03 03 02 05 with one, so look entries up by
// ID.
struct KnownMethod {
    std::vector<uint8_t> id;
    std::string_view name;
    std::optional<SevenZipMethod> decoded;
};

const std::vector<KnownMethod>& known_methods() {
    using M = SevenZipMethod;
    // Built on the first call and kept until the program ends, so the pointers find() returns into
    // it stay valid.
    static const std::vector<KnownMethod> table = {
        {{0x00}, "Copy", M::Copy},
        {{0x03}, "Delta", M::Delta},
        {{0x04}, "BCJ", std::nullopt},
        {{0x05}, "PPC", std::nullopt},
        {{0x06}, "IA64", std::nullopt},
        {{0x07}, "ARM", std::nullopt},
        {{0x08}, "ARMT", std::nullopt},
        {{0x09}, "SPARC", std::nullopt},
        {{0x0A}, "ARM64", M::Arm64},
        {{0x0B}, "RISCV", M::RiscV},
        {{0x21}, "LZMA2", M::Lzma2},
        {{0x02, 0x03, 0x02}, "Swap2", std::nullopt},
        {{0x02, 0x03, 0x04}, "Swap4", std::nullopt},
        {{0x03, 0x01, 0x01}, "LZMA", M::Lzma},
        {{0x03, 0x03, 0x01, 0x03}, "BCJ", M::X86},
        {{0x03, 0x03, 0x01, 0x1B}, "BCJ2", M::Bcj2},
        {{0x03, 0x03, 0x02, 0x05}, "PPC", M::PowerPc},
        {{0x03, 0x03, 0x03, 0x01}, "Alpha", std::nullopt},
        {{0x03, 0x03, 0x04, 0x01}, "IA64", M::Ia64},
        {{0x03, 0x03, 0x05, 0x01}, "ARM", M::Arm},
        {{0x03, 0x03, 0x06, 0x05}, "M68", std::nullopt},
        {{0x03, 0x03, 0x07, 0x01}, "ARMT", M::ArmThumb},
        {{0x03, 0x03, 0x08, 0x05}, "SPARC", M::Sparc},
        {{0x03, 0x04, 0x01}, "PPMD", M::Ppmd},
        {{0x04, 0x01, 0x08}, "Deflate", M::Deflate},
        {{0x04, 0x01, 0x09}, "Deflate64", M::Deflate64},
        {{0x04, 0x02, 0x02}, "BZip2", M::Bzip2},
        {{0x04, 0x03, 0x01}, "Rar1", std::nullopt},
        {{0x04, 0x03, 0x02}, "Rar2", std::nullopt},
        {{0x04, 0x03, 0x03}, "Rar3", std::nullopt},
        {{0x04, 0x03, 0x05}, "Rar5", std::nullopt},
        {{0x04, 0xF7, 0x10, 0x01}, "LZHAM", std::nullopt},
        {{0x04, 0xF7, 0x11, 0x01}, "ZSTD", M::Zstd},
        {{0x04, 0xF7, 0x11, 0x02}, "BROTLI", M::Brotli},
        {{0x04, 0xF7, 0x11, 0x04}, "LZ4", M::Lz4},
        {{0x04, 0xF7, 0x11, 0x05}, "LZ5", std::nullopt},
        {{0x04, 0xF7, 0x11, 0x06}, "LIZARD", std::nullopt},
        {{0x06, 0xF1, 0x01, 0x01}, "ZipCrypto", std::nullopt},
        {{0x06, 0xF1, 0x03, 0x03}, "Rar29AES", std::nullopt},
        {{0x06, 0xF1, 0x07, 0x01}, "7zAES", M::Aes},
    };
    return table;
}

const KnownMethod* find(std::span<const std::byte> id) {
    // The four-iterator std::equal compares lengths too, so 04 alone does not match 04 01 08.
    for (const KnownMethod& m : known_methods())
        if (std::equal(m.id.begin(), m.id.end(), id.begin(), id.end(),
                       [](uint8_t a, std::byte b) { return a == static_cast<uint8_t>(b); }))
            return &m;
    return nullptr;
}

}  // namespace

// None covers both an ID missing from the table and one listed without a decoder;
// sevenz_method_name() tells the two apart.
std::optional<SevenZipMethod> sevenz_method(std::span<const std::byte> id) {
    const KnownMethod* m = find(id);
    return m ? m->decoded : std::nullopt;
}

std::optional<std::string_view> sevenz_method_name(std::span<const std::byte> id) {
    const KnownMethod* m = find(id);
    return m ? std::optional<std::string_view>(m->name) : std::nullopt;
}

std::string sevenz_method_id_text(std::span<const std::byte> id) {
    std::string text;
    for (std::byte b : id) {
        // The separator goes before each byte but the first, so an empty ID gives empty text.
        if (!text.empty()) text += ' ';
        text += fmt::format("{:02X}", static_cast<unsigned>(b));
    }
    return text;
}

// An unknown ID gives an empty optional, which compares unequal to Aes.
bool is_sevenz_aes(std::span<const std::byte> id) { return sevenz_method(id) == SevenZipMethod::Aes; }

}  // namespace vantrel
