/*
 * Turns the bytes at a volume offset into a checked RAR 5 header, and that header into fields.
 * read_rar5_header learns the size, reads the whole header, decrypting when a key is given, and
 * returns a block only after its checksum matched. parse_rar5_common has to run next, because
 * parse_rar5_file_fields takes the bounds of its fields and extra area from that result. Offsets
 * into a block count from the size field, since the 4 checksum bytes are dropped.
 */
#include "core/archive/rar/rar5_header.h"

#include "core/archive/rar/rar_bytes.h"
#include "core/archive/rar/rar_crypto.h"
#include "core/archive/rar/rar_times.h"
#include "core/utf8.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace vantrel {
namespace {

// Bound of 2 MiB on a size taken from the file, tested before that many bytes are read.
constexpr uint64_t max_header_size = 2097152;

struct SizeField {
    uint64_t size = 0;
    size_t after = 0;  // V
};

// The checksum takes bytes 0 to 3; the size starts at 4 and counts only what follows it. A size
// byte of 0x20 gives size 32 and after 5, so 37 bytes in all.
Result<SizeField> size_after_crc(std::span<const uint8_t> first) {
    if (first.size() < 5) return header_cut_short();
    bool oversized = false;
    auto read = peek_vint(first, 4, &oversized);
    if (!read) {
        if (oversized) return error_msg_static("a header holds an oversized number");
        return header_cut_short();
    }
    if (read->value == 0 || read->value > max_header_size) return error_msg_static("a header has an impossible size");
    return SizeField{read->value, read->next};
}

// Covers the size field and everything after it. Needs at least 4 bytes, which holds because
// `after` is 5 or more.
Status check_crc(std::span<const uint8_t> whole) {
    uint32_t stored = load_u32(whole.data());
    uint32_t actual = static_cast<uint32_t>(::crc32(0, whole.data() + 4, static_cast<uInt>(whole.size() - 4)));
    if (stored != actual) return error_msg_static("a header fails its checksum");
    return ok_status();
}

}  // namespace

Result<Rar5Block> read_rar5_header(const RarVolume& volume, uint64_t at, const SecretBytes* key) {
    Rar5Block block;
    if (!key) {
        // Sixteen bytes hold the checksum and the longest size field (4 + 10). The clamp allows
        // for a shorter header at the very end of the volume.
        uint64_t want = std::min<uint64_t>(16, volume.readable > at ? volume.readable - at : 0);
        auto first = VT_TRY(read_volume_range(volume, at, want));
        SizeField size = VT_TRY(size_after_crc(first));
        auto whole = VT_TRY(read_volume_range(volume, at, size.after + size.size));
        VT_TRY(check_crc(whole));
        block.bytes.assign(whole.begin() + 4, whole.end());
        block.type_at = size.after - 4;
        block.end = at + size.after + size.size;
        return block;
    }
    auto iv = VT_TRY(read_volume_range(volume, at, 16));
    auto first = VT_TRY(read_volume_range(volume, at + 16, 16));
    const std::span<const uint8_t> key_bytes(key->uchars(), key->size());
    // CBC can decrypt the first block by itself, which is enough to learn the size. With a wrong
    // key the result is noise, so the size or checksum test is what normally fails.
    VT_TRY(aes256_cbc_decrypt(key_bytes, iv, first));
    SizeField size = VT_TRY(size_after_crc(first));
    uint64_t plain = size.after + size.size;
    // An encrypted header fills whole blocks: after 5 and size 30 make 35 plain bytes, read as 48
    // and cut back to 35 before the checksum, while the end offset counts the IV and all 48.
    uint64_t padded = (plain + 15) / 16 * 16;
    auto whole = VT_TRY(read_volume_range(volume, at + 16, padded));
    VT_TRY(aes256_cbc_decrypt(key_bytes, iv, whole));
    whole.resize(plain);
    VT_TRY(check_crc(whole));
    block.bytes.assign(whole.begin() + 4, whole.end());
    block.type_at = size.after - 4;
    block.end = at + 16 + padded;
    return block;
}

Result<Rar5Common> parse_rar5_common(const Rar5Block& block) {
    RarCursor cursor(block.bytes, block.type_at);
    Rar5Common common;
    common.type = VT_TRY(cursor.vint());
    common.flags = VT_TRY(cursor.vint());
    if (common.flags & 0x0001) common.extra_size = VT_TRY(cursor.vint());
    if (common.flags & 0x0002) common.data_size = VT_TRY(cursor.vint());
    common.fields_at = cursor.position();
    const size_t length = block.bytes.size();
    // Testing extra_size by itself first keeps the subtraction from wrapping. With 40 bytes and an
    // extra area of 12, the type-specific fields must start at 28 or earlier.
    if (common.extra_size > length || length - common.extra_size < common.fields_at)
        return error_msg_static("a header's extra area is larger than the header");
    common.extra_at = length - common.extra_size;
    return common;
}

Result<RarFileHeader> parse_rar5_file_fields(const Rar5Block& block, const Rar5Common& common) {
    std::span<const uint8_t> all(block.bytes);
    // Ending the span at extra_at keeps a bad name length from reaching into the extra area.
    RarCursor cursor(all.subspan(0, common.extra_at), common.fields_at);
    RarFileHeader h;
    uint64_t file_flags = VT_TRY(cursor.vint());
    h.unpacked_size = VT_TRY(cursor.vint());
    uint32_t attributes = static_cast<uint32_t>(VT_TRY(cursor.vint()));
    std::optional<uint32_t> mtime;
    if (file_flags & 0x0002) mtime = VT_TRY(cursor.u32());
    if (file_flags & 0x0004) {
        h.has_crc = true;
        h.file_crc = VT_TRY(cursor.u32());
    }
    uint64_t compression = VT_TRY(cursor.vint());
    uint64_t host_os = VT_TRY(cursor.vint());
    uint64_t name_length = VT_TRY(cursor.vint());
    auto name = VT_TRY(cursor.take(name_length));
    if (file_flags & 0x0008) return error_msg_static("an entry has no recorded size");

    const uint64_t version = compression & 0x3F;
    h.version_ok = version <= 1;
    h.algorithm = static_cast<uint8_t>(version);
    h.solid = compression & 0x40;
    h.stored = ((compression >> 7) & 0x7) == 0;
    h.is_dir = file_flags & 0x0001;
    // Version 1 adds 32nds of the base size: exponent 5 gives 4194304 and a fraction of 3 adds 3
    // << 17, making 4587520. Higher versions are still returned, with version_ok false and no
    // dictionary computed.
    if (!h.is_dir && version <= 1) {
        uint64_t e = version == 1 ? (compression >> 10) & 0x1F : (compression >> 10) & 0x0F;
        h.dictionary = uint64_t{131072} << e;
        if (version == 1) h.dictionary += ((compression >> 15) & 0x1F) << (e + 12);
    }
    if (mtime) h.modified = FileTime::from_ticks(uint64_t{*mtime} * filetime_ticks_per_second + filetime_unix_epoch);
    if (host_os == 1) h.unix_mode = attributes;
    std::optional<FileTime> record_time;

    // The visitor never stops the walk, so a later time record replaces an earlier one. An
    // encryption record that cannot be parsed fails the whole header.
    VT_TRY(walk_extra_records(all.subspan(common.extra_at, common.extra_size),
                              [&](uint64_t type, std::span<const uint8_t> body) -> Result<bool> {
                                  if (type == 1) {
                                      h.encrypted = true;
                                      Rar5EncryptionRecord parsed = VT_TRY(parse_rar5_encryption_record(body));
                                      // Steps over the 16-byte IV after the salt;
                                      // read_password_check tests that this offset is inside the
                                      // record.
                                      h.password_check = VT_TRY(read_password_check(
                                          body, parsed.after_salt + 16, parsed.flags, parsed.salt, parsed.kdf_lg2));
                                  } else if (type == 3) {
                                      record_time = VT_TRY(rar5_record_modified(body));
                                  } else if (type == 5) {
                                      h.link = true;
                                  }
                                  return true;
                              }));
    // The file type bits of a Unix mode also mark a link: 0xA1FF is a symbolic link with octal
    // permissions 777.
    if (host_os == 1 && (attributes & 0xF000) == 0xA000) h.link = true;
    // The time record is finer than the header's whole seconds, and may be a FILETIME.
    if (record_time) h.modified = record_time;

    h.name = utf8_lossy(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    h.backslash_is_literal = true;
    // Taken from the shared header flags, not from file_flags, where 0x0008 means an unknown size.
    h.split_before = common.flags & 0x0008;
    h.split_after = common.flags & 0x0010;
    return h;
}

}  // namespace vantrel
