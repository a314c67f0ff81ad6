// A RAR volume made whole again: the end-of-archive block of its version.
#include "core/archive/restore/restore_writer.h"
#include "platform/file.h"

#include <fmt/format.h>

#include <array>
#include <cstring>

namespace vantrel {
namespace {

constexpr std::array<uint8_t, 8> rar5_signature = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
constexpr std::array<uint8_t, 7> rar4_signature = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr std::array<uint8_t, 8> rar5_end_block = {0x19, 0xB2, 0x3A, 0x35, 0x03, 0x05, 0x00, 0x00};
constexpr std::array<uint8_t, 7> rar4_end_block = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
constexpr uint64_t rar5_archive_encryption_header = 4;

template <size_t N>
bool starts_with(const std::array<std::byte, 16>& head, const std::array<uint8_t, N>& signature) {
    return std::memcmp(head.data(), signature.data(), N) == 0;
}

template <size_t N>
std::vector<std::byte> bytes_of(const std::array<uint8_t, N>& block) {
    std::vector<std::byte> out(N);
    std::memcpy(out.data(), block.data(), N);
    return out;
}

// A RAR 5 variable-length integer inside the 16 bytes; none when it runs past them.
std::optional<uint64_t> read_vint(const std::array<std::byte, 16>& head, size_t& at) {
    uint64_t value = 0;
    for (unsigned shift = 0; at < head.size() && shift < 64; shift += 7) {
        const auto byte = std::to_integer<uint8_t>(head[at++]);
        value |= uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) return value;
    }
    return std::nullopt;
}

EngineError encrypted_names(const Volume& volume) {
    return format_error(
        "{} has encrypted file names, and restore cannot rebuild such an archive. Run extract with the password "
        "to complete the extraction instead",
        volume.path.string());
}

Result<std::array<std::byte, 16>> read_head(const Volume& volume) {
    platform::File file = VT_TRY(platform::File::open_read(volume.path));
    std::array<std::byte, 16> head{};
    const size_t got = VT_TRY(file.read_full_at(0, head));
    if (got < head.size()) return io_error(EIO).add_context("unexpected end of the archive data");
    return head;
}

}  // namespace

Result<RestoreTail> restore_rar_tail(const VolumeList& volumes, uint64_t boundary) {
    const Volume* holding = nullptr;
    for (const Volume& volume : volumes)
        if (volume.start < boundary) holding = &volume;
    if (!holding) return error_msg_static("nothing of the archive is left to restore");
    const auto head = VT_TRY(read_head(*holding));
    RestoreTail result;
    if (starts_with(head, rar5_signature)) {
        size_t at = 12;
        if (!read_vint(head, at)) return error_msg_static("a header is cut short");
        auto type = read_vint(head, at);
        if (!type) return error_msg_static("a header is cut short");
        if (*type == rar5_archive_encryption_header) return encrypted_names(*holding);
        result.tail = bytes_of(rar5_end_block);
        return result;
    }
    if (starts_with(head, rar4_signature)) {
        if (std::to_integer<uint8_t>(head[10]) & 0x80) return encrypted_names(*holding);
        result.tail = bytes_of(rar4_end_block);
        return result;
    }
    return format_error("{} is not a RAR volume", holding->path.string());
}

}  // namespace vantrel
