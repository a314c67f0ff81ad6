/*
 * Picks the text of a stored entry name by trying sources in a fixed order and taking the first
 * that qualifies. A valid flagged name wins outright, then, unless the rule rules them out, come
 * the Unicode extra field, bytes that already are UTF-8 and a Unix-like host's raw bytes. Code
 * page 437 comes last and cannot fail, since it gives every byte a character.
 */
#include "core/archive/zip/cp437.h"

#include "core/archive/zip/zip_bytes.h"
#include "core/utf8.h"

#include <cstdint>
#include <optional>

#include <zlib.h>

namespace vantrel {
namespace {

// Indexed by the byte less 0x80: 0x82 is entry 2, U+00E9.
constexpr char16_t cp437_upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The name of an Info-ZIP Unicode path field (version 1, CRC-32 of the stored
// name, UTF-8 name) that belongs to `raw`; a stale or broken field gives none.
std::optional<std::string> unicode_path_field(std::string_view raw, std::span<const std::byte> extra) {
    // Each field is a 16-bit id, a 16-bit size and its data. A size larger than what is left ends
    // the search with no name.
    while (extra.size() >= 4) {
        const uint16_t id = zip_u16(extra, 0);
        const size_t size = zip_u16(extra, 2);
        if (size > extra.size() - 4) return std::nullopt;
        auto data = extra.subspan(4, size);
        extra = extra.subspan(4 + size);
        // The first field with this id decides; a broken one is not followed by a look at later
        // ones.
        if (id != 0x7075) continue;
        if (data.size() < 5 || std::to_integer<uint8_t>(data[0]) != 1) return std::nullopt;
        const uint32_t stored = zip_u32(data, 1);
        // The field holds the checksum of the name it was made for, so a tool that renamed the
        // entry but kept the field is noticed here.
        const auto crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())));
        std::string name(reinterpret_cast<const char*>(data.data()) + 5, data.size() - 5);
        if (stored != crc || name.empty() || !is_valid_utf8(name)) return std::nullopt;
        return name;
    }
    return std::nullopt;
}

}  // namespace

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    // Only a lower bound, as upper-half characters take two or three bytes in UTF-8.
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<uint8_t>(ch);
        append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{cp437_upper[b - 0x80]});
    }
    return out;
}

bool zip_host_is_unix_like(uint8_t host_system) {
    return host_system == 3 || host_system == 16 || host_system == 19;
}

std::string decode_zip_name(std::string_view raw, bool utf8_flag, std::span<const std::byte> extra,
                            uint8_t host_system, ZipNameRule rule) {
    if (utf8_flag && is_valid_utf8(raw)) return std::string(raw);
    if (rule != ZipNameRule::FlagOnly) {
        if (auto name = unicode_path_field(raw, extra)) return std::move(*name);
        if (is_valid_utf8(raw)) return std::string(raw);
        // A lone 0x82 from a Unix-like host stays that byte, so the result need not be UTF-8. A
        // name flagged as UTF-8 but invalid does not qualify and falls to the code page.
        if (rule == ZipNameRule::HostBytes && !utf8_flag && zip_host_is_unix_like(host_system))
            return std::string(raw);
    }
    return cp437_to_utf8(raw);
}

}  // namespace vantrel
