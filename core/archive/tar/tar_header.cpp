/*
 * Decodes tar header records from memory into the path, link name, size, mode and time of one
 * entry. read_tar_entry goes through the extension records in front of the main header, checks
 * each record's checksum, and then settles each field from the long-name records, the pax values
 * or the header itself. The small helpers below it cut out fields and parse numbers, while the
 * public ones also let callers look at a single record. Nothing here reads the archive: the caller
 * must supply the complete header records.
 */
#include "core/archive/tar/tar_header.h"

#include "core/archive/zip/cp437.h"
#include "core/shown_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {
namespace {

// Byte offsets and lengths inside one header record. The bytes between mode and size (108 to 123)
// are not read.
constexpr size_t name_at = 0, name_len = 100;
constexpr size_t mode_at = 100, mode_len = 8;
constexpr size_t size_at = 124, size_len = 12;
constexpr size_t mtime_at = 136, mtime_len = 12;
constexpr size_t chksum_at = 148, chksum_len = 8;
constexpr size_t typeflag_at = 156;
constexpr size_t linkname_at = 157, linkname_len = 100;
constexpr size_t magic_at = 257;
constexpr size_t prefix_at = 345, prefix_len = 155;

std::span<const std::byte> field(std::span<const std::byte> record, size_t at, size_t len) {
    return record.subspan(at, len);
}

std::string_view as_chars(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A text field ends at its first NUL or at the field's end.
std::string_view text_field(std::span<const std::byte> record, size_t at, size_t len) {
    std::string_view text = as_chars(field(record, at, len));
    return text.substr(0, text.find('\0'));
}

// The literal is split because "\000" would be read as one octal escape instead of a NUL and two
// '0' digits. GNU's own magic has spaces here and does not match, so the prefix field is then left
// alone.
bool is_ustar(std::span<const std::byte> record) {
    return as_chars(field(record, magic_at, 8)) == std::string_view("ustar\0" "00", 8);
}

// Octal digits surrounded by optional spaces and NULs, or a base-256 number
// (GNU: first byte 0x80 for positive values, 0xff for negative ones).
std::optional<__int128> tar_number(std::span<const std::byte> bytes) {
    if (bytes.empty()) return std::nullopt;
    auto first = static_cast<uint8_t>(bytes[0]);
    if (first & 0x80) {
        // Fields are at most 12 bytes, so the value fits in 96 bits.
        __int128 value = 0;
        for (std::byte b : bytes) value = value * 256 + static_cast<uint8_t>(b);
        // The weight of the top bit. For the two bytes 0x80 0x05 the value is 32773, less 32768
        // gives 5; for 0xff 0xfe it is 65534, less 65536 gives -2.
        __int128 span_bits = __int128{1} << (8 * bytes.size() - 1);
        // 0xff marks a two's-complement negative value; otherwise the marker bit is dropped.
        return first == 0xff ? value - 2 * span_bits : value - span_bits;
    }
    std::string_view text = as_chars(bytes);
    auto is_pad = [](char c) { return c == ' ' || c == '\0'; };
    while (!text.empty() && is_pad(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_pad(text.back())) text.remove_suffix(1);
    // A blank field is no number rather than 0, so the caller decides whether that is an error. A
    // pad between digits is refused in the loop below, while "0000644" with a closing NUL gives
    // 420.
    if (text.empty()) return std::nullopt;
    __int128 value = 0;
    for (char c : text) {
        if (c < '0' || c > '7') return std::nullopt;
        value = value * 8 + (c - '0');  // 12 digits at most: no overflow
    }
    return value;
}

// Passes a missing number through and turns one outside T into a missing one, so a negative
// base-256 size never becomes a huge unsigned length.
template <typename T>
std::optional<T> narrowed(std::optional<__int128> value) {
    if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(*value);
}

// The sum is taken with the checksum field itself counted as eight spaces, because its digits were
// not yet there when it was computed. An all-zero record fails: its sum is 256 but its stored
// field is blank.
bool checksum_matches(std::span<const std::byte> record) {
    uint64_t sum = 0;
    for (size_t i = 0; i < tar_record_size; ++i)
        sum += (i >= chksum_at && i < chksum_at + chksum_len) ? 32u : static_cast<uint8_t>(record[i]);
    auto stored = tar_number(field(record, chksum_at, chksum_len));
    return stored && *stored == static_cast<__int128>(sum);
}

// The bytes of a long-name or long-link record, one trailing NUL removed.
std::string long_record_text(std::span<const std::byte> data) {
    std::string_view text = as_chars(data);
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    return std::string(text);
}

// The views point into the pax data, so they must be copied before that buffer goes away.
struct PaxValues {
    std::optional<std::string_view> path;
    std::optional<std::string_view> linkpath;
    std::optional<std::string_view> size;
    std::optional<std::string_view> mtime;  // the first "mtime" record
    // GNU sparse files in pax form: the data holds a sparse map and only the
    // stored pieces, so taken as a plain file it would be wrong.
    bool sparse = false;
    std::optional<std::string_view> sparse_name;
};

// Records are "<length> <key>=<value>\n", the length counting the whole
// record. A malformed record is passed over; a length that cannot be read
// ends the scan, since the next record cannot be found.
PaxValues read_pax_records(std::string_view data) {
    PaxValues values;
    while (!data.empty()) {
        size_t space = data.find(' ');
        // At most 19 digits are accepted, which keeps `length` below 10^19 and within 64 bits.
        if (space == 0 || space == std::string_view::npos || space > 19) break;
        uint64_t length = 0;
        bool digits = true;
        for (char c : data.substr(0, space)) {
            if (c < '0' || c > '9') digits = false;
            else length = length * 10 + static_cast<uint64_t>(c - '0');
        }
        // The length must cover its digits, the space and at least one more byte, so that the
        // subtraction for `pair` below cannot wrap.
        if (!digits || length <= space + 1 || length > data.size()) break;
        std::string_view record = data.substr(0, length);
        data.remove_prefix(length);
        if (record.back() != '\n') continue;
        // For "12 path=a/b\n" the space is at 2 and the record has 12 bytes, so the pair is the 8
        // bytes from offset 3, "path=a/b".
        std::string_view pair = record.substr(space + 1, record.size() - space - 2);
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
        // A repeated path, linkpath or size replaces the earlier one; only mtime keeps its first
        // value.
        if (key == "path") values.path = value;
        else if (key == "linkpath") values.linkpath = value;
        else if (key == "size") values.size = value;
        else if (key == "mtime" && !values.mtime) values.mtime = value;
        if (key.starts_with("GNU.sparse.")) values.sparse = true;
        if (key == "GNU.sparse.name") values.sparse_name = value;
    }
    return values;
}

// The lossy conversion alters invalid sequences, so text that comes back unchanged was valid.
bool is_valid_utf8_text(std::string_view text) { return utf8_lossy(text) == text; }

EngineError incomplete_entry() { return error_msg_static("an entry is incomplete"); }

}  // namespace

bool tar_record_is_zero(std::span<const std::byte> record) {
    return std::all_of(record.begin(), record.end(), [](std::byte b) { return b == std::byte{0}; });
}

char tar_typeflag(std::span<const std::byte> record) { return static_cast<char>(record[typeflag_at]); }

// Other flags, a global pax header 'g' among them, end the run of extension records in
// read_tar_entry and are returned as entries with that typeflag.
bool is_tar_extension_flag(char typeflag) { return typeflag == 'L' || typeflag == 'K' || typeflag == 'x'; }

// With prefix "a/b" and name "c.txt" the path is "a/b/c.txt". Long-name and pax paths are not
// considered here.
std::string tar_record_path(std::span<const std::byte> record) {
    std::string_view name = text_field(record, name_at, name_len);
    if (is_ustar(record)) {
        std::string_view prefix = text_field(record, prefix_at, prefix_len);
        if (!prefix.empty()) return fmt::format("{}/{}", prefix, name);
    }
    return std::string(name);
}

Result<uint64_t> tar_record_size_field(std::span<const std::byte> record) {
    auto size = narrowed<uint64_t>(tar_number(field(record, size_at, size_len)));
    if (!size)
        return format_error("numeric field was not a number: {} when getting size for {}",
                            shown_text(text_field(record, size_at, size_len)), shown_text(tar_record_path(record)));
    return *size;
}

std::optional<TarTime> parse_pax_mtime(std::string_view value) {
    if (!is_valid_utf8_text(value)) return std::nullopt;
    std::string_view text = value;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    auto all_digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // One side of the dot may be empty, so "5." and ".5" are times but "." alone is not. Empty
    // parts pass all_digits, hence the separate test.
    if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction)) return std::nullopt;

    // Whole seconds, saturating: anything beyond 2^63 is limited anyway.
    constexpr __int128 cap = __int128{1} << 64;
    __int128 seconds = 0;
    for (char c : whole) seconds = std::min(cap, seconds * 10 + (c - '0'));
    uint32_t nanoseconds = 0;
    // Short fractions are filled with zeros to nine digits: "25" becomes 250000000.
    for (size_t i = 0; i < 9; ++i) nanoseconds = nanoseconds * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    // Digits beyond the ninth round a positive time down; a negative one
    // rounds toward negative infinity, so they count as one more nanosecond.
    bool beyond = std::any_of(fraction.begin() + std::min<size_t>(fraction.size(), 9), fraction.end(),
                              [](char c) { return c != '0'; });
    if (negative) {
        if (beyond) ++nanoseconds;
        seconds = -seconds;
        // Nanoseconds always count forward from the whole second, so a negative time borrows one.
        // "-1.25" becomes -2 seconds and 750000000 nanoseconds.
        if (nanoseconds != 0) {
            seconds -= 1;
            nanoseconds = 1'000'000'000 - nanoseconds;
        }
    }
    constexpr auto lowest = std::numeric_limits<int64_t>::min(), highest = std::numeric_limits<int64_t>::max();
    if (seconds < lowest || seconds > highest) return TarTime{seconds < lowest ? lowest : highest, 0};
    return TarTime{static_cast<int64_t>(seconds), nanoseconds};
}

// Fails on a short buffer, a bad checksum, a repeated extension of one sort or an unreadable size.
// An unreadable mode or time only leaves that field unset.
Result<TarEntryFields> read_tar_entry(std::span<const std::byte> records) {
    std::optional<std::string> long_name, long_link;
    std::optional<std::string_view> pax_data;
    size_t pos = 0;
    for (;;) {
        // `pos` never exceeds the buffer's size, thanks to the check that closes the loop, so this
        // subtraction cannot wrap.
        if (records.size() - pos < tar_record_size) return incomplete_entry();
        auto record = records.subspan(pos, tar_record_size);
        if (!checksum_matches(record)) return error_msg_static("archive header checksum mismatch");
        char flag = tar_typeflag(record);
        if (!is_tar_extension_flag(flag)) break;

        uint64_t size = VT_TRY(tar_record_size_field(record));
        size_t data_at = pos + tar_record_size;
        if (size > records.size() - data_at) return incomplete_entry();
        auto data = records.subspan(data_at, static_cast<size_t>(size));
        if (flag == 'L' || flag == 'K') {
            auto& slot = flag == 'L' ? long_name : long_link;
            if (slot) return error_msg_static("two long name entries describing the same member");
            slot = long_record_text(data);
        } else {
            if (pax_data) return error_msg_static("two pax extensions entries describing the same member");
            pax_data = as_chars(data);
        }
        // The padded end cannot pass the buffer's size by more than 511 bytes.
        pos = data_at + ((static_cast<size_t>(size) + tar_record_size - 1) / tar_record_size) * tar_record_size;
        if (pos > records.size()) return incomplete_entry();
    }

    auto header = records.subspan(pos, tar_record_size);
    PaxValues pax = pax_data ? read_pax_records(*pax_data) : PaxValues{};

    TarEntryFields entry;
    entry.typeflag = tar_typeflag(header);
    // A long-name record wins over a pax path, which wins over the header's own fields; link names
    // follow the same order.
    if (long_name) entry.path = *long_name;
    else if (pax.path) entry.path = std::string(*pax.path);
    else entry.path = tar_record_path(header);
    entry.sparse = pax.sparse;
    if (pax.sparse_name) entry.sparse_name = std::string(*pax.sparse_name);
    if (long_link) entry.link_name = *long_link;
    else if (pax.linkpath) entry.link_name = std::string(*pax.linkpath);
    else entry.link_name = std::string(text_field(header, linkname_at, linkname_len));

    if (pax.size) {
        std::string_view text = *pax.size;
        uint64_t size = 0;
        // A malformed pax size is an error and does not fall back to the header's field, unlike a
        // malformed pax time.
        bool valid = !text.empty() && text.size() <= 20;
        for (char c : text) {
            // Refusing to go on above this bound keeps size * 10 + 9 within 64 bits.
            if (c < '0' || c > '9' || size > (std::numeric_limits<uint64_t>::max() - 9) / 10) valid = false;
            else size = size * 10 + static_cast<uint64_t>(c - '0');
        }
        if (!valid)
            return format_error("pax size was not a number: {} when getting size for {}", shown_text(text),
                                shown_text(entry.path));
        entry.size = size;
    } else {
        auto size = narrowed<uint64_t>(tar_number(field(header, size_at, size_len)));
        if (!size)
            return format_error("numeric field was not a number: {} when getting size for {}",
                                shown_text(text_field(header, size_at, size_len)), shown_text(entry.path));
        entry.size = *size;
    }
    entry.mode = narrowed<uint32_t>(tar_number(field(header, mode_at, mode_len)));
    // A pax time that does not parse gives way to the header's whole seconds.
    std::optional<TarTime> pax_mtime = pax.mtime ? parse_pax_mtime(*pax.mtime) : std::nullopt;
    if (pax_mtime) entry.mtime = pax_mtime;
    else if (auto seconds = narrowed<int64_t>(tar_number(field(header, mtime_at, mtime_len))))
        entry.mtime = TarTime{*seconds, 0};
    return entry;
}

}  // namespace vantrel
