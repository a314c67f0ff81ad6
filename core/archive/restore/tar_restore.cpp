// A plain tar made whole again: the links that join it (hard or symbolic) as
// GNU headers, then the two zero records that end a tar.
#include "core/archive/restore/restore_writer.h"
#include "core/archive/tar/tar_header.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vantrel {
namespace {

constexpr size_t name_field = 100;
constexpr std::string_view gnu_magic{"ustar  \0", 8};

using Record = std::array<std::byte, tar_record_size>;

void put_text(Record& record, size_t at, std::string_view text) {
    std::memcpy(record.data() + at, text.data(), text.size());
}

// An octal number filling `width - 1` digits and a NUL, as tar writers store them.
void put_octal(Record& record, size_t at, size_t width, uint64_t value) {
    put_text(record, at, fmt::format("{:0{}o}", value, width - 1));
}

void seal(Record& record) {
    put_text(record, 148, "        ");
    unsigned sum = 0;
    for (std::byte b : record) sum += std::to_integer<unsigned>(b);
    put_text(record, 148, fmt::format("{:06o}", sum));
    record[154] = std::byte{0};
    record[155] = std::byte{' '};
}

Record header(char typeflag, std::string_view name, std::string_view link_name, uint64_t size,
              uint32_t mode = 0644) {
    Record record{};
    put_text(record, 0, name.substr(0, std::min(name.size(), name_field)));
    put_octal(record, 100, 8, mode);
    put_octal(record, 108, 8, 0);
    put_octal(record, 116, 8, 0);
    put_octal(record, 124, 12, size);
    put_octal(record, 136, 12, 0);
    record[156] = static_cast<std::byte>(typeflag);
    put_text(record, 157, link_name.substr(0, std::min(link_name.size(), name_field)));
    put_text(record, 257, gnu_magic);
    seal(record);
    return record;
}

void append(std::vector<std::byte>& out, std::span<const std::byte> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// GNU tar's record for a name that does not fit its field: a header of type
// 'L' (name) or 'K' (link name) whose data is the name and a NUL.
void append_long_text(std::vector<std::byte>& out, char typeflag, std::string_view text) {
    append(out, header(typeflag, "././@LongLink", "", text.size() + 1));
    const size_t padded = (text.size() + 1 + tar_record_size - 1) / tar_record_size * tar_record_size;
    const size_t at = out.size();
    out.resize(at + padded, std::byte{0});
    std::memcpy(out.data() + at, text.data(), text.size());
}

Status check_name(std::string_view text, std::string_view what) {
    if (text.empty()) return format_error("the {} is empty", what);
    if (text.find('\0') != std::string_view::npos) return format_error("the {} holds a NUL character", what);
    return {};
}

Status append_link(std::vector<std::byte>& out, const PendingLink& link) {
    VT_TRY(check_name(link.path, "link's path"));
    VT_TRY(check_name(link.target, "link's target"));
    if (link.path.size() >= name_field) append_long_text(out, 'L', link.path);
    if (link.target.size() >= name_field) append_long_text(out, 'K', link.target);
    if (link.hard)
        append(out, header('1', link.path, link.target, 0));
    else
        append(out, header('2', link.path, link.target, 0, pending_symlink_mode & 07777));
    return {};
}

}  // namespace

Result<RestoreTail> restore_tar_tail(const std::vector<PendingLink>& links) {
    RestoreTail result;
    for (const PendingLink& link : links)
        VT_TRY_CONTEXT(append_link(result.tail, link), fmt::format("writing the tar entry for '{}'", link.path));
    result.tail.resize(result.tail.size() + 2 * tar_record_size, std::byte{0});
    return result;
}

}  // namespace vantrel
