/*
 * Turns the file name of one volume into its scheme, stem and number, and turns those back into
 * the names of its siblings. A path goes through a parser, then a generator builds the wanted
 * name, and find_sibling swaps in the spelling really present in the folder. RAR is tried before
 * split ZIP, because a .z01 can belong to either and the neighbouring files decide. Volume indexes
 * start at 0 while the numbers in names such as .part1.rar, .z01 and .001 start at 1. Nothing is
 * cached, so answers follow the folder as files come and go.
 */
#include "core/archive/storage/volume_names.h"

#include "platform/fs.h"

#include <fmt/format.h>

#include <limits>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = to_lower(c);
    return out;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (to_lower(a[i]) != to_lower(b[i])) return false;
    return true;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// Decimal digits as an unsigned 64-bit number; none on overflow.
std::optional<uint64_t> parse_u64(std::string_view digits) {
    uint64_t v = 0;
    for (char c : digits) {
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so v * 10 + d cannot wrap. With v = 1844674407370955161, the
        // digit 5 still fits (the largest value), while 6 lowers the bound to 1844674407370955160
        // and is refused.
        if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses code points written in more bytes than they need, values beyond U+10FFFF and
        // UTF-16 surrogates. The bytes C0 AF, for example, decode to 0x2F with len 2, which is
        // below 0x80.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// The file name to parse, or none when there is none or it is not valid UTF-8.
std::optional<std::string> file_name_of(const fs::path& path) {
    std::string name = path.filename().native();
    if (name.empty() || name == "." || name == ".." || !valid_utf8(name)) return std::nullopt;
    return name;
}

// The path with its file name replaced by `name` (the folder kept as given).
fs::path with_file_name(const fs::path& path, std::string_view name) {
    fs::path out = path;
    out.replace_filename(fs::path(std::string(name)));
    return out;
}

fs::path resolved(const fs::path& wanted) { return find_sibling(wanted).value_or(wanted); }

bool sibling_exists(const fs::path& wanted) { return find_sibling(wanted).has_value(); }

// Two digits are a minimum, not a limit: 1 gives .z01 and 100 gives .z100.
std::string two_digit_part(uint64_t number) { return fmt::format(".z{:02}", number); }

fs::path split_zip_part(const SplitZipName& name, uint64_t index) {
    return join_volume_suffix(name.stem, two_digit_part(index + 1), name.upper_case);
}

fs::path split_zip_last(const SplitZipName& name) {
    return join_volume_suffix(name.stem, ".zip", name.upper_case);
}

bool is_first_split_part(const fs::path& path) {
    // The RAR test comes first because disk.z01 may be volume 802 of an old-style RAR set. It is
    // taken as a ZIP part only when the files beside it do not bear that out.
    if (parse_rar_volume_name(path)) return false;
    auto zip = parse_split_zip_name(path);
    return zip && zip->kind == SplitZipKind::NumberedPart && zip->index == 0;
}

}  // namespace

std::optional<fs::path> find_sibling(const fs::path& wanted) {
    // The exact name wins at once, even if other spellings of it exist, and the folder is listed
    // only when it is absent.
    if (platform::stat_path(wanted)) return wanted;
    std::string name = wanted.filename().native();
    if (name.empty()) return std::nullopt;
    fs::path dir = wanted.parent_path();
    auto names = platform::list_dir(dir.empty() ? fs::path(".") : dir);
    if (!names) return std::nullopt;
    std::optional<fs::path> match;
    for (const std::string& candidate : *names) {
        if (!equals_ascii_ci(candidate, name)) continue;
        fs::path found = with_file_name(wanted, candidate);
        // A listed name may still fail to resolve, such as a link whose target is gone. It must
        // not count as a match or make another one ambiguous.
        if (!platform::stat_path(found)) continue;
        if (match) return std::nullopt;  // ambiguous: no unique match
        match = std::move(found);
    }
    return match;
}

// Appends to the whole path as text, so the stem keeps its spelling and only the suffix changes
// case. The suffix is expected in lower case, since nothing here lowers it.
fs::path join_volume_suffix(const fs::path& stem, std::string_view suffix, bool upper_case) {
    std::string out = stem.native();
    for (char c : suffix) out += upper_case ? to_upper(c) : c;
    return fs::path(std::move(out));
}

std::optional<RarName> parse_rar_volume_name(const fs::path& path) {
    auto name = file_name_of(path);
    if (!name) return std::nullopt;
    const std::string& n = *name;

    // True when the last three characters hold no lower-case letter. Digits do not count against
    // it, so A.R00 makes its siblings upper case too.
    bool upper = true;
    for (size_t i = n.size() >= 3 ? n.size() - 3 : 0; i < n.size(); ++i)
        if (is_lower(n[i])) upper = false;

    size_t dot = n.rfind('.');
    if (dot == std::string::npos || n.size() - dot - 1 != 3) return std::nullopt;
    std::string_view before(n.data(), dot);
    std::string ext = lower(std::string_view(n).substr(dot + 1));

    if (ext == "rar") {
        std::string low = lower(before);
        // Lowering works byte by byte and keeps the length, so a position found in `low` is also
        // valid in `before`, which still has the user's spelling.
        size_t part = low.rfind(".part");
        if (part != std::string::npos && all_digits(std::string_view(low).substr(part + 5))) {
            std::string_view digits = std::string_view(low).substr(part + 5);
            auto number = parse_u64(digits);
            // Part numbers start at 1, so part0 is no volume, and neither is a number too large
            // for 64 bits.
            if (!number || *number == 0) return std::nullopt;
            // For film.part03.rar this gives 2 digits, the stem film and index 2. The digit count,
            // leading zeros included, lets the generator pad the siblings alike.
            return RarName{RarScheme::NewStyle, static_cast<unsigned>(digits.size()),
                           with_file_name(path, before.substr(0, part)), *number - 1, upper};
        }
        return RarName{RarScheme::OldStyle, 0, with_file_name(path, before), 0, upper};
    }

    if (ext[0] >= 'r' && ext[0] <= 'z' && is_digit(ext[1]) && is_digit(ext[2])) {
        // The .rar file is index 0, so .r00 is 1, and the letter carries the hundreds: .s05 is 100
        // + 5 + 1 = 106.
        uint64_t index = static_cast<uint64_t>(ext[0] - 'r') * 100 +
                         static_cast<uint64_t>((ext[1] - '0') * 10 + (ext[2] - '0')) + 1;
        RarName rar{RarScheme::OldStyle, 0, with_file_name(path, before), index, upper};
        // An extension such as .r00 says too little by itself, so the set's .rar must be in the
        // folder as well.
        if (!rar_volume_exists(rar, 0)) return std::nullopt;
        // A .z01 beside a .zip but no RAR set that far is a split ZIP part.
        if (ext[0] == 'z' && !rar_volume_exists(rar, 800)) return std::nullopt;
        return rar;
    }
    return std::nullopt;
}

std::optional<RarName> parse_rar_set_name(const fs::path& path) {
    auto rar = parse_rar_volume_name(path);
    // Only an old-style .rar at index 0 needs a second volume here. A new-style .part1.rar counts
    // as a set even when alone.
    if (rar && rar->scheme == RarScheme::OldStyle && rar->index == 0 && !rar_volume_exists(*rar, 1))
        return std::nullopt;
    return rar;
}

std::optional<fs::path> rar_volume_name(const RarName& name, uint64_t index) {
    if (name.scheme == RarScheme::NewStyle) {
        // The name needs index + 1, which would wrap to 0 for the largest index.
        if (index == std::numeric_limits<uint64_t>::max()) return std::nullopt;
        // The width only pads: with 2 digits, index 2 gives .part03.rar and index 99 gives
        // .part100.rar.
        std::string suffix = fmt::format(".part{:0{}}.rar", index + 1, name.digits);
        return join_volume_suffix(name.stem, suffix, name.upper_case);
    }
    if (index == 0) return join_volume_suffix(name.stem, ".rar", name.upper_case);
    // The letters r to z with 100 numbers each end at .z99, which is index 900.
    if (index > 900) return std::nullopt;
    // Inverse of the parser's sum: index 106 gives 105, so the letter is r + 1 = s and the number
    // 05.
    char letter = static_cast<char>('r' + (index - 1) / 100);
    std::string suffix = fmt::format(".{}{:02}", letter, (index - 1) % 100);
    return join_volume_suffix(name.stem, suffix, name.upper_case);
}

bool rar_volume_exists(const RarName& name, uint64_t index) {
    auto path = rar_volume_name(name, index);
    return path && sibling_exists(*path);
}

std::optional<SplitZipName> parse_split_zip_name(const fs::path& path) {
    auto name = file_name_of(path);
    if (!name) return std::nullopt;
    const std::string& n = *name;
    size_t dot = n.rfind('.');
    // Needs text on both sides of the last dot, so a file called just .zip has no stem and is
    // refused.
    if (dot == std::string::npos || dot == 0 || dot + 1 == n.size()) return std::nullopt;
    std::string_view raw_ext = std::string_view(n).substr(dot + 1);
    bool upper = true;
    for (char c : raw_ext)
        if (is_lower(c)) upper = false;
    std::string ext = lower(raw_ext);
    fs::path stem = with_file_name(path, std::string_view(n).substr(0, dot));

    if (ext == "zip") return SplitZipName{SplitZipKind::LastPart, 0, stem, upper};
    if (ext[0] != 'z') return std::nullopt;
    std::string_view digits = std::string_view(ext).substr(1);
    if (digits.size() < 2 || !all_digits(digits)) return std::nullopt;
    // Numbers are padded to two digits only, so .z010 is a name the generator would never build.
    // Refusing it leaves one spelling for each part.
    if (digits.size() > 2 && digits[0] == '0') return std::nullopt;
    auto number = parse_u64(digits);
    if (!number || *number == 0) return std::nullopt;
    return SplitZipName{SplitZipKind::NumberedPart, *number - 1, stem, upper};
}

std::optional<SplitZipName> parse_split_zip_set_name(const fs::path& path) {
    auto zip = parse_split_zip_name(path);
    // A numbered part is accepted by its name alone. Only the .zip ending, which ordinary archives
    // share, needs proof from the folder.
    if (!zip || zip->kind != SplitZipKind::LastPart) return zip;
    fs::path first = split_zip_part(*zip, 0);
    if (auto found = find_sibling(first)) return zip;
    // The journal is named after the first part with .vantrel appended, such as disk.z01.vantrel.
    // It still marks the set when the part itself is not there.
    fs::path journal = first;
    journal += ".vantrel";
    if (sibling_exists(journal)) return zip;
    return std::nullopt;
}

std::optional<NumberedName> parse_numbered_name(const fs::path& path) {
    auto name = file_name_of(path);
    if (!name) return std::nullopt;
    const std::string& n = *name;
    size_t dot = n.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string_view ext = std::string_view(n).substr(dot + 1);
    if (ext.size() < 3 || !all_digits(ext)) return std::nullopt;
    std::string_view stem = std::string_view(n).substr(0, dot);
    // The stem must have an extension of its own: backup.7z.001 is a volume, while photo.001 is a
    // plain file.
    if (stem.find('.') == std::string_view::npos) return std::nullopt;
    auto number = parse_u64(ext);
    if (!number) return std::nullopt;
    // The number is kept as written and not turned into an index, so 0 can come out here and
    // callers must check it.
    return NumberedName{with_file_name(path, stem), static_cast<unsigned>(ext.size()), *number};
}

fs::path numbered_volume_name(const fs::path& stem, unsigned width, uint64_t number) {
    return fs::path(stem.native() + fmt::format(".{:0{}}", number, width));
}

std::optional<fs::path> volume_name_at(const fs::path& path, uint64_t index) {
    // Index 0 gives back the path unparsed, so callers should pass the set's first volume. Other
    // indexes count from the start of the set: index 1 asked of film.part03.rar gives
    // film.part02.rar.
    if (index == 0) return path;
    if (auto rar = parse_rar_volume_name(path)) {
        auto name = rar_volume_name(*rar, index);
        if (!name) return std::nullopt;
        return resolved(*name);
    }
    if (auto numbered = parse_numbered_name(path)) {
        if (index == std::numeric_limits<uint64_t>::max()) return std::nullopt;
        return resolved(numbered_volume_name(numbered->stem, numbered->width, index + 1));
    }
    return std::nullopt;
}

std::optional<fs::path> volume_name_in_set(const fs::path& first, uint64_t index, uint64_t count) {
    // A split ZIP needs the count because its last volume has a different ending. For disk.z01 and
    // a count of 3, the indexes 0, 1 and 2 give disk.z01, disk.z02 and disk.zip.
    if (count > 1 && is_first_split_part(first)) {
        auto zip = parse_split_zip_name(first);
        if (index + 1 == count) return resolved(split_zip_last(*zip));
        if (index == 0) return first;
        return resolved(split_zip_part(*zip, index));
    }
    return volume_name_at(first, index);
}

fs::path first_volume_name(const fs::path& path) {
    // Index 0 has a name in both RAR schemes, so the dereference holds.
    if (auto rar = parse_rar_set_name(path)) return resolved(*rar_volume_name(*rar, 0));
    if (auto zip = parse_split_zip_set_name(path)) return resolved(split_zip_part(*zip, 0));
    if (auto numbered = parse_numbered_name(path))
        return resolved(numbered_volume_name(numbered->stem, numbered->width, 1));
    return path;
}

bool is_split_zip_first_part(const fs::path& path) { return is_first_split_part(path); }

std::optional<fs::path> split_zip_last_part(const fs::path& path) {
    if (!is_first_split_part(path)) return std::nullopt;
    return resolved(split_zip_last(*parse_split_zip_name(path)));
}

std::optional<fs::path> split_zip_part_name(const fs::path& path, uint64_t part_index) {
    // The largest index is refused because naming a part adds 1 to it.
    if (!is_first_split_part(path) || part_index == std::numeric_limits<uint64_t>::max())
        return std::nullopt;
    if (part_index == 0) return path;
    return resolved(split_zip_part(*parse_split_zip_name(path), part_index));
}

}  // namespace vantrel
