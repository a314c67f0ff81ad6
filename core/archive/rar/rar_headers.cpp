/*
 * Turns the headers of one volume into file records in a RarParseState shared by the volumes of a
 * set. parse_rar_headers finds the signature, then hands over to walk_rar5 or walk_rar4; each
 * steps from header to header by adding the size of the data behind it, until an end header or the
 * readable limit. The state carries what later volumes are held to, such as whether the first one
 * encrypts its headers, so the first volume has to be parsed first. decode_rar4_name and
 * rar_name_matches deal with names alone.
 */
#include "core/archive/rar/rar_headers.h"

#include "core/archive/entry_paths.h"
#include "core/archive/rar/rar5_header.h"
#include "core/archive/rar/rar_bytes.h"
#include "core/archive/rar/rar_crypto.h"
#include "core/archive/rar/rar_quick_open.h"
#include "core/archive/rar/rar_text.h"
#include "core/archive/rar/rar_times.h"
#include "core/utf8.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vantrel {
namespace {

constexpr std::array<uint8_t, 8> rar5_signature = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
constexpr std::array<uint8_t, 7> rar4_signature = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

template <size_t N>
bool starts_with_signature(const RarVolume& volume, uint64_t at, const std::array<uint8_t, N>& signature) {
    // The subtraction is unsigned, so `at` must not lie past `readable`; the callers pass 0 or an
    // offset already tested against it.
    if (volume.readable - at < N) return false;
    auto bytes = read_volume_range(volume, at, N);
    return bytes && std::equal(signature.begin(), signature.end(), bytes->begin());
}

// A self-extracting archive: the RAR data follows a program. Only the first
// volume can carry one, within its first MiB as UnRAR looks.
std::optional<uint64_t> find_embedded_signature(const RarVolume& volume) {
    if (volume.index != 0) return std::nullopt;
    auto head = read_volume_range(volume, 0, std::min<uint64_t>(volume.readable, 1 << 20));
    if (!head) return std::nullopt;
    static constexpr std::array<uint8_t, 6> prefix = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07};
    for (auto it = head->begin(); (it = std::search(it, head->end(), prefix.begin(), prefix.end())) != head->end(); ++it) {
        const size_t at = static_cast<size_t>(it - head->begin());
        // The six shared bytes are followed by 00 in RAR 4 and by 01 00 in RAR 5. With any other
        // continuation the search moves on by one byte.
        if (at + 7 <= head->size() && ((*head)[at + 6] == 0x00 || (at + 8 <= head->size() && (*head)[at + 6] == 0x01 &&
                                                                       (*head)[at + 7] == 0x00)))
            return at;
    }
    return std::nullopt;
}

bool is_password_error(const EngineError& error) {
    return error.is(ErrorKind::WrongPassword) || error.is(ErrorKind::PasswordNeeded);
}

// Before the password is proven, a header that does not decrypt to a sound
// header means the password is wrong; I/O and memory errors stay what they are.
EngineError encrypted_header_failure(EngineError error, bool encrypted, const RarParseState& state) {
    if (!encrypted || state.password_proven || error.is(ErrorKind::Io) || error.is(ErrorKind::OutOfMemory) ||
        is_password_error(error))
        return error;
    return wrong_password();
}

Status check_data_fits(const RarVolume& volume, uint64_t end, uint64_t data) {
    // The first test catches a 64-bit sum that wraps round. The bound is the volume's size, not
    // its readable part, so data may lie beyond what can be read now.
    if (end + data < end || end + data > volume.size)
        return error_msg_static("a header's data runs past the end of the volume");
    return ok_status();
}

Status check_first_volume_agrees(RarParseState& state, const RarVolume& volume, bool encrypts) {
    // The first call records its volume's answer and the calls after it compare with that, so
    // `state` must be the same object for the whole set.
    if (state.first_volume_encrypts_headers == HeaderEncryption::Unknown) {
        state.first_volume_encrypts_headers = encrypts ? HeaderEncryption::Yes : HeaderEncryption::No;
        return ok_status();
    }
    bool first = state.first_volume_encrypts_headers == HeaderEncryption::Yes;
    if (first == encrypts) return ok_status();
    return format_error("volume {} {} encrypted file names, and the first volume {}", volume.index + 1,
                        encrypts ? "has" : "does not have", first ? "does" : "does not");
}

Status end_without_header(const RarVolume& volume) {
    // Running out of readable bytes is accepted only while part of the volume cannot be read; in a
    // fully readable volume the end header has to be there.
    if (volume.readable < volume.size) return ok_status();
    return error_msg_static("the volume has no end of archive header");
}

Status walk_rar5(const RarVolume& volume, const std::optional<std::string>& password, RarParseState& state) {
    uint64_t at = 8;
    bool main_seen = false;
    const SecretBytes* key = nullptr;
    while (true) {
        if (at >= volume.readable) return end_without_header(volume);
        const bool encrypted = key != nullptr;
        auto read = read_rar5_header(volume, at, key);
        if (!read) return encrypted_header_failure(std::move(read).error(), encrypted, state);
        Rar5Block block = std::move(read).value();
        // A header that decrypts and reads soundly proves the password, so later failures keep
        // their own error instead of becoming a wrong password.
        if (encrypted) state.password_proven = true;
        Rar5Common common = VT_TRY(parse_rar5_common(block));
        VT_TRY(check_data_fits(volume, block.end, common.data_size));
        if (at == 8) VT_TRY(check_first_volume_agrees(state, volume, common.type == 4));

        std::span<const uint8_t> fields(block.bytes.data() + common.fields_at, common.extra_at - common.fields_at);
        std::span<const uint8_t> extra(block.bytes.data() + common.extra_at, common.extra_size);
        switch (common.type) {
        case 1: {
            RarCursor cursor(fields);
            uint64_t flags = VT_TRY(cursor.vint());
            if (flags & 0x0002) {
                uint64_t number = VT_TRY(cursor.vint());
                // The field counts from 0 and the message from 1: number 2 in the volume with
                // index 1 is reported as volume 3 found in position 2.
                if (number != volume.index)
                    return format_error("this is volume {} of its set, found in position {}", number + 1,
                                        volume.index + 1);
            }
            if (flags & 0x0004) state.solid = true;
            main_seen = true;
            VT_TRY(check_quick_open(volume, at, extra, key, password, state));
            break;
        }
        case 2: {
            RarFileHeader h = VT_TRY(parse_rar5_file_fields(block, common));
            h.volume = volume.index;
            h.header_offset = volume.start + at;
            h.data_offset = volume.start + block.end;
            h.packed_size = common.data_size;
            state.headers.push_back(std::move(h));
            break;
        }
        case 4: {
            if (at != 8) return error_msg_static("an archive encryption header is out of place");
            Rar5EncryptionRecord record = VT_TRY(parse_rar5_encryption_record(fields));
            auto check = VT_TRY(read_password_check(fields, record.after_salt, record.flags, record.salt,
                                                    record.kdf_lg2));
            if (!password) return password_needed();
            // Without a check value the password stays unproven and the next header decides: if it
            // does not read soundly, encrypted_header_failure turns that into a wrong password.
            if (check) {
                if (!verify_rar5_password(*check, *password)) return wrong_password();
                state.password_proven = true;
            }
            key = VT_TRY(rar5_header_key(state, *password, record.salt, record.kdf_lg2));
            break;
        }
        case 5: {
            RarCursor cursor(fields);
            uint64_t flags = VT_TRY(cursor.vint());
            if (!main_seen) return error_msg_static("the volume has no main header");
            state.more_volumes = flags & 0x0001;
            return ok_status();
        }
        default:
            break;
        }
        // check_data_fits has shown that this sum neither wraps nor passes the volume's size. It
        // may still lie past `readable`, which the loop's first test handles.
        at = block.end + common.data_size;
    }
}

// One header, decrypted if needed and cut to its declared size. `end` is where its data begins, so
// for an encrypted header it lies past the salt and the padding.
struct Rar4Block {
    std::vector<uint8_t> bytes;
    uint64_t end = 0;
};

Result<Rar4Block> read_rar4_header(const RarVolume& volume, uint64_t at, const SecretBytes* password,
                                   RarParseState& state) {
    Rar4Block block;
    if (!password) {
        auto first = VT_TRY(read_volume_range(volume, at, 7));
        uint16_t size = load_u16(first.data() + 5);
        // Seven bytes hold the CRC, type, flags and size. A smaller size would leave those fields
        // outside the buffer, which walk_rar4 indexes without a further test.
        if (size < 7) return error_msg_static("a header has an impossible size");
        block.bytes = VT_TRY(read_volume_range(volume, at, size));
        block.end = at + size;
    } else {
        auto salt_bytes = VT_TRY(read_volume_range(volume, at, 8));
        std::array<uint8_t, 8> salt;
        std::copy(salt_bytes.begin(), salt_bytes.end(), salt.begin());
        const Rar3Key& key = rar3_header_key(state, *password, salt);
        const std::span<const uint8_t> key_bytes(key.key.uchars(), key.key.size());
        // The size sits inside the encrypted header, so the first 16-byte block is decrypted alone
        // to learn it. Then the whole header is read again and decrypted from its start with the
        // same IV.
        auto first = VT_TRY(read_volume_range(volume, at + 8, 16));
        VT_TRY(aes128_cbc_decrypt(key_bytes, key.iv, first));
        uint16_t size = load_u16(first.data() + 5);
        if (size < 7) return error_msg_static("a header has an impossible size");
        // AES works on 16-byte blocks, so a header of 45 bytes takes 48 and `end` becomes at + 8 +
        // 48. The resize below drops the 3 padding bytes, which must not enter the checksum.
        uint64_t padded = (uint64_t{size} + 15) / 16 * 16;
        block.bytes = VT_TRY(read_volume_range(volume, at + 8, padded));
        VT_TRY(aes128_cbc_decrypt(key_bytes, key.iv, block.bytes));
        block.bytes.resize(size);
        block.end = at + 8 + padded;
    }
    uint16_t stored = load_u16(block.bytes.data());
    uint32_t actual = static_cast<uint32_t>(::crc32(0, block.bytes.data() + 2, static_cast<uInt>(block.bytes.size() - 2)));
    // Only the low 16 bits of the CRC-32 are stored, taken over everything after the CRC field
    // itself.
    if (stored != (actual & 0xFFFF)) return error_msg_static("a header fails its checksum");
    return block;
}

Status walk_rar4(const RarVolume& volume, const std::optional<std::string>& password, RarParseState& state) {
    uint64_t at = 7;
    bool main_seen = false;
    // Set by a main header with flag 0x0080. From the next header on, its presence means that
    // headers are encrypted.
    std::optional<SecretBytes> header_password;
    while (true) {
        if (at >= volume.readable) return end_without_header(volume);
        const bool encrypted = header_password.has_value();
        if (!encrypted && !main_seen && starts_with_signature(volume, at, rar4_signature)) {
            // A repeated marker block carries a fixed CRC, not a checksum.
            at += rar4_signature.size();
            continue;
        }
        auto read = read_rar4_header(volume, at, encrypted ? &*header_password : nullptr, state);
        if (!read) return encrypted_header_failure(std::move(read).error(), encrypted, state);
        Rar4Block block = std::move(read).value();
        if (encrypted) state.password_proven = true;
        const std::vector<uint8_t>& h = block.bytes;
        const uint8_t type = h[2];
        const uint16_t flags = load_u16(h.data() + 3);
        // Both kinds carry their data size at offset 7, but only 0x74 is recorded as a file; 0x7A
        // is stepped over.
        const bool file_like = type == 0x74 || type == 0x7A;
        const bool wide = flags & 0x0100;

        uint64_t data = 0;
        if (file_like) {
            // A wide header has the upper half of the data size in bytes 32 to 35: a low half of
            // 0x10 and an upper half of 1 give 0x100000010 bytes.
            if (h.size() < (wide ? 36u : 11u)) return header_cut_short();
            data = load_u32(h.data() + 7);
            if (wide) data |= uint64_t{load_u32(h.data() + 32)} << 32;
        } else if (flags & 0x8000) {
            if (h.size() < 11) return header_cut_short();
            data = load_u32(h.data() + 7);
        }
        VT_TRY(check_data_fits(volume, block.end, data));

        if (type == 0x73) {
            if (main_seen) return error_msg_static("the volume has a second main header");
            VT_TRY(check_first_volume_agrees(state, volume, flags & 0x0080));
            if (flags & 0x0080) {
                if (!password) return password_needed();
                header_password = rar3_password_form(*password);
            }
            if (flags & 0x0008) state.solid = true;
            main_seen = true;
        } else if (type == 0x74) {
            const size_t name_at = wide ? 40 : 32;
            if (h.size() < name_at) return header_cut_short();
            const uint16_t name_size = load_u16(h.data() + 26);
            if (h.size() < name_at + name_size) return header_cut_short();
            RarFileHeader f;
            // The extended time area ends the header, after the salt.
            std::optional<std::span<const uint8_t>> ext_time;
            if (flags & 0x1000) {
                const size_t ext_at = name_at + name_size + (flags & 0x0400 ? 8 : 0);
                if (h.size() < ext_at) return header_cut_short();
                ext_time = std::span<const uint8_t>(h).subspan(ext_at);
            }
            f.modified = VT_TRY(rar4_modified(load_u32(h.data() + 20), ext_time));
            const uint8_t host_os = h[15];
            const uint32_t attributes = load_u32(h.data() + 28);
            f.name = decode_rar4_name(std::string_view(reinterpret_cast<const char*>(h.data() + name_at), name_size),
                                      flags & 0x0200);
            f.has_crc = true;
            f.file_crc = load_u32(h.data() + 16);
            if (host_os == 3) f.unix_mode = attributes;
            f.volume = volume.index;
            f.header_offset = volume.start + at;
            f.data_offset = volume.start + block.end;
            f.packed_size = data;
            f.unpacked_size = load_u32(h.data() + 11);
            if (wide) f.unpacked_size |= uint64_t{load_u32(h.data() + 36)} << 32;
            f.is_dir = (flags & 0x00E0) == 0x00E0;
            f.split_before = flags & 0x0001;
            f.split_after = flags & 0x0002;
            f.encrypted = flags & 0x0004;
            // The attributes are read as a Unix mode only when the host is 3; there 0xA000 in the
            // type bits is a symbolic link.
            f.link = host_os == 3 && (attributes & 0xF000) == 0xA000;
            f.solid = flags & 0x0010;
            f.stored = h[25] == 0x30;
            f.version_ok = true;
            state.headers.push_back(std::move(f));
        } else if (type == 0x7B) {
            if (!main_seen) return error_msg_static("the volume has no main header");
            state.more_volumes = flags & 0x0001;
            return ok_status();
        }
        at = block.end + data;
    }
}

}  // namespace

// Expands the Unicode form behind the NUL. Its first byte is a shared high byte; then come flag
// bytes of four two-bit codes, read from the top: 0 is a plain low byte, 1 a low byte joined with
// the shared high byte, 2 a full UTF-16 unit, 3 a run. With high byte 0x04, flags 0x40 and next
// byte 0x16, code 1 gives 0x0416. Without the flag or a NUL the field is taken as it stands. Input
// that ends early keeps what was decoded so far.
std::string decode_rar4_name(std::string_view field, bool unicode_flag) {
    size_t nul = field.find('\0');
    if (!unicode_flag || nul == std::string_view::npos) return utf8_lossy(field);
    if (nul + 1 == field.size()) return utf8_lossy(field.substr(0, nul));
    const auto* in = reinterpret_cast<const uint8_t*>(field.data());
    const size_t size = field.size();
    size_t pos = nul + 1;
    const uint8_t high = in[pos++];
    std::u16string out;
    unsigned flags = 0, flag_bits = 0;
    while (pos < size) {
        if (flag_bits == 0) {
            flags = in[pos++];
            flag_bits = 8;
            if (pos >= size) break;
        }
        flag_bits -= 2;
        switch ((flags >> flag_bits) & 3) {
        case 0:
            out.push_back(in[pos++]);
            break;
        case 1:
            out.push_back(static_cast<char16_t>(in[pos++] | (high << 8)));
            break;
        case 2:
            if (pos + 2 > size) goto done;
            out.push_back(static_cast<char16_t>(in[pos] | (in[pos + 1] << 8)));
            pos += 2;
            break;
        case 3: {
            // A run copies length + 2 characters from the field at the same index as the output,
            // so 0x01 copies three. With the top bit set, a correction is added to each byte
            // modulo 256 and the shared high byte is joined on. Stopping at `size` keeps the reads
            // inside the field.
            uint8_t length = in[pos++];
            if (length & 0x80) {
                if (pos >= size) goto done;
                uint8_t correction = in[pos++];
                for (unsigned n = (length & 0x7F) + 2; n > 0 && out.size() < size; --n)
                    out.push_back(static_cast<char16_t>(((in[out.size()] + correction) & 0xFF) | (high << 8)));
            } else {
                for (unsigned n = length + 2; n > 0 && out.size() < size; --n) out.push_back(in[out.size()]);
            }
            break;
        }
        }
    }
done:
    if (out.empty()) return utf8_lossy(field.substr(0, nul));
    return utf8_of(std::u16string_view(out));
}

Status parse_rar_headers(const RarVolume& whole, const std::optional<std::string>& password, RarParseState& state) {
    RarVolume volume = whole;
    if (!starts_with_signature(volume, 0, rar5_signature) && !starts_with_signature(volume, 0, rar4_signature)) {
        auto embedded = find_embedded_signature(volume);
        if (!embedded) return error_msg_static("not a RAR volume (no signature at its start)");
        // Offsets in the walk now count from the signature, while the recorded offsets add
        // volume.start and so include the program in front. With a signature at 4096 in a volume
        // that starts at 0, the first RAR 5 header is recorded at 4104.
        volume.start += *embedded;
        volume.size -= *embedded;
        volume.readable -= *embedded;
    }
    if (starts_with_signature(volume, 0, rar5_signature)) return walk_rar5(volume, password, state);
    state.rar4 = true;
    return walk_rar4(volume, password, state);
}

bool rar_name_matches(const RarEntry& entry, std::string_view name) {
    std::string reported(name);
    std::replace(reported.begin(), reported.end(), '\\', '/');
    std::string own = entry.name;
    // A literal backslash in the entry's name is compared as '_', while one in the reported name
    // is a separator: with the flag set, a\b matches a reported a_b. A name that cannot be
    // sanitized matches nothing.
    if (entry.backslash_is_literal) std::replace(own.begin(), own.end(), '\\', '_');
    auto own_path = sanitize_entry_path(own);
    auto reported_path = sanitize_entry_path(reported);
    return own_path && reported_path && *own_path == *reported_path;
}

}  // namespace vantrel
