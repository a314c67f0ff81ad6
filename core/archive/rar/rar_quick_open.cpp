/*
 * Checks that the header copies in a RAR 5 quick open record equal the headers they stand for.
 * check_quick_open finds the record through the main header's extra area, reads its data and
 * decrypts it if needed, and walk_cache compares the copies with the volume's own bytes. UnRAR can
 * read the copies in place of the headers, so a difference would show it other files than the
 * header walk found. An archive without such a record passes.
 */
#include "core/archive/rar/rar_quick_open.h"

#include "core/archive/rar/rar5_header.h"
#include "core/archive/rar/rar_bytes.h"
#include "core/archive/rar/rar_crypto.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vantrel {
namespace {

constexpr uint64_t max_quick_open_data = 268435456;
constexpr uint64_t max_copied_header = 2097152;

EngineError unreadable() {
    return error_msg_static(
        "the quick open record of this RAR archive cannot be read, so it cannot be checked against the headers it "
        "copies. The archive was not modified");
}

EngineError mismatch() {
    return error_msg_static(
        "the quick open record of this RAR archive does not match the headers it copies, so UnRAR would read "
        "different files than Vantrel. The archive was not modified");
}

// A number that cannot be read counts as 0 and moves `at` to the end, so nothing more is taken
// from the record.
uint64_t vint_or_zero(std::span<const uint8_t> bytes, size_t& at) {
    auto read = peek_vint(bytes, at);
    if (!read) {
        at = bytes.size();
        return 0;
    }
    at = read->next;
    return read->value;
}

bool copy_matches(const RarVolume& volume, uint64_t at, std::span<const uint8_t> copy) {
    auto actual = read_volume_range(volume, at, copy.size());
    return actual && std::equal(copy.begin(), copy.end(), actual->begin());
}

Status walk_cache(const RarVolume& volume, uint64_t quick_open_at, std::span<const uint8_t> data) {
    size_t pos = 0;
    while (data.size() - pos >= 7) {
        const uint32_t crc = load_u32(data.data() + pos);
        uint64_t size = 0;
        size_t field = 0;
        // The size takes at most three bytes of seven bits, low bits first: 0x85 0x01 gives 5 + (1
        // << 7) = 133. A third byte that still asks for more ends the walk without an error.
        for (; field < 3; ++field) {
            uint8_t b = data[pos + 4 + field];
            size |= uint64_t{static_cast<uint8_t>(b & 0x7F)} << (7 * field);
            if (!(b & 0x80)) break;
        }
        if (field == 3) return ok_status();
        const size_t size_length = field + 1;
        const size_t body = pos + 4 + size_length;
        if (size == 0 || size + size_length < 3 || size > data.size() - body) return ok_status();
        const auto record = data.subspan(body, size);
        pos = body + size;
        // The CRC covers the size field and the body. `pos` has already moved on, so a record that
        // fails is passed over and the walk goes on with the next.
        if (static_cast<uint32_t>(::crc32(0, data.data() + pos - size - size_length, static_cast<uInt>(size + size_length))) != crc)
            continue;
        size_t at = 0;
        vint_or_zero(record, at);
        const uint64_t offset = vint_or_zero(record, at);
        const uint64_t length = vint_or_zero(record, at);
        if (length > max_copied_header) continue;
        // A copy whose stated length exceeds the bytes left in the record is filled up with zeros
        // and compared in that form.
        std::vector<uint8_t> copy(length, 0);
        std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(std::min(at, record.size())),
                    std::min<uint64_t>(length, record.size() - std::min(at, record.size())), copy.begin());
        // Offsets count back from the quick open header: with it at 5000, an offset of 4900 points
        // to the header at 100. The first test keeps the subtraction from wrapping.
        if (offset > quick_open_at || !copy_matches(volume, quick_open_at - offset, copy)) return mismatch();
    }
    return ok_status();
}

}  // namespace

std::optional<uint64_t> find_quick_open_offset(std::span<const uint8_t> extra) {
    std::optional<uint64_t> found;
    size_t at = 0;
    if (extra.size() < 2) return found;
    while (true) {
        auto size = peek_vint(extra, at);
        if (!size || size->value == 0 || size->next == extra.size() || size->value > extra.size() - size->next)
            return found;
        const size_t record_end = size->next + size->value;
        auto type = peek_vint(extra, size->next);
        size_t after_type = type ? type->next : extra.size();
        if (after_type > record_end) return found;
        if (type && type->value == 1 && after_type < extra.size()) {
            auto flags = peek_vint(extra, after_type);
            if (!flags) return found;
            if (flags->value & 0x0001) {
                auto offset = peek_vint(extra, flags->next);
                uint64_t value = offset ? offset->value : 0;
                // A later record of type 1 replaces what an earlier one gave, and an offset of 0
                // counts as none.
                if (value != 0) found = value;
            }
        }
        at = record_end;
        if (extra.size() - at < 2) return found;
    }
}

Status check_quick_open(const RarVolume& volume, uint64_t main_at, std::span<const uint8_t> extra,
                        const SecretBytes* key, const std::optional<std::string>& password, RarParseState& state) {
    auto offset = find_quick_open_offset(extra);
    if (volume.readable != volume.size || !offset) return ok_status();
    // A sum that wraps is pinned to the largest value, so the next test treats it as outside the
    // volume.
    const uint64_t at = main_at + *offset < main_at ? std::numeric_limits<uint64_t>::max() : main_at + *offset;
    if (at >= volume.readable) return ok_status();

    auto read = read_rar5_header(volume, at, key);
    if (!read) return unreadable();
    Rar5Block block = std::move(read).value();
    auto common = parse_rar5_common(block);
    if (!common) {
        // This depends on the exact text the header parser sets: if that wording changes, such a
        // header is reported with the parser's own error instead.
        if (common.error().root_text() == "a header's extra area is larger than the header") return unreadable();
        return std::move(common).error();
    }
    if (common->type != 3) return ok_status();
    RarFileHeader service = VT_TRY(parse_rar5_file_fields(block, *common));
    if (service.name != "QO") return ok_status();
    if (service.unpacked_size > max_quick_open_data) return unreadable();

    const uint64_t data_at = block.end;
    uint64_t length = std::min(service.unpacked_size, volume.readable > data_at ? volume.readable - data_at : 0);
    std::vector<uint8_t> data = VT_TRY(read_volume_range(volume, data_at, length));
    if (service.encrypted) {
        if (!password) return ok_status();
        auto cipher = VT_TRY(find_encryption_record(
            std::span<const uint8_t>(block.bytes.data() + common->extra_at, common->extra_size)));
        if (!cipher) return unreadable();
        const SecretBytes* data_key = VT_TRY(rar5_header_key(state, *password, cipher->salt, cipher->kdf_lg2));
        // CBC decrypts whole 16-byte blocks only, so 1000 bytes are cut to 992.
        data.resize(data.size() / 16 * 16);
        VT_TRY(aes256_cbc_decrypt(std::span<const uint8_t>(data_key->uchars(), data_key->size()), cipher->iv, data));
    }
    return walk_cache(volume, at, data);
}

}  // namespace vantrel
