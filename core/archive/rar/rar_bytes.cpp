/*
 * Decodes RAR header fields from a byte span. The cursor's reads go through peek_vint or take,
 * which test the bounds, and its position moves only on success; load_u16 and load_u32 leave that
 * test to their caller.
 */
#include "core/archive/rar/rar_bytes.h"

namespace vantrel {

// Each byte gives 7 bits, lowest first, and a set top bit means more follow: 0x96 0x01 is 22 + (1
// << 7) = 150.
std::optional<VintRead> peek_vint(std::span<const uint8_t> bytes, size_t at, bool* oversized) {
    if (oversized) *oversized = false;
    uint64_t value = 0;
    for (unsigned i = 0; i < 10; ++i) {
        if (at + i >= bytes.size()) return std::nullopt;
        uint8_t b = bytes[at + i];
        value |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return VintRead{value, at + i + 1};
    }
    if (oversized) *oversized = true;
    return std::nullopt;
}

EngineError header_cut_short() { return error_msg_static("a header is cut short"); }

Status walk_extra_records(std::span<const uint8_t> area, const ExtraRecordVisitor& visit) {
    RarCursor cursor(area);
    while (cursor.left() > 0) {
        const uint64_t size = VT_TRY(cursor.vint());
        const size_t start = cursor.position();
        // Has to come before subspan, which does not check its bounds. The size counts the type
        // field too: in 03 01 AA BB the type is 1 and the data AA BB.
        if (size > cursor.left()) return error_msg_static("a header's extra record runs past its end");
        RarCursor record(area.subspan(0, start + size), start);
        auto type = record.vint();
        if (!type) return error_msg_static("a header's extra record runs past its end");
        if (!VT_TRY(visit(*type, area.subspan(record.position(), start + size - record.position()))))
            return ok_status();
        // Steps by the recorded size, however much of the data the visitor used.
        VT_TRY(cursor.take(size));
    }
    return ok_status();
}

Result<uint64_t> RarCursor::vint() {
    bool oversized = false;
    auto read = peek_vint(bytes_, at_, &oversized);
    if (!read) {
        if (oversized) return error_msg_static("a header holds an oversized number");
        return header_cut_short();
    }
    at_ = read->next;
    return read->value;
}

Result<std::span<const uint8_t>> RarCursor::take(size_t n) {
    if (n > left()) return header_cut_short();
    // A view into the caller's bytes, valid only as long as they are.
    auto out = bytes_.subspan(at_, n);
    at_ += n;
    return out;
}

Result<uint8_t> RarCursor::u8() { return VT_TRY(take(1))[0]; }
Result<uint16_t> RarCursor::u16() { return load_u16(VT_TRY(take(2)).data()); }
Result<uint32_t> RarCursor::u32() { return load_u32(VT_TRY(take(4)).data()); }

uint16_t load_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t load_u32(const uint8_t* p) {
    // Widening first keeps p[3] << 24 out of the sign bit of an int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace vantrel
