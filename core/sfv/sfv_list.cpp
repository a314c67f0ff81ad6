/*
 * Reads SFV text and compares names purely as strings, without opening a file. parse_sfv first
 * turns the bytes into valid UTF-8, since the trimming helpers decode without checking, then
 * passes one line at a time to parse_line. That trims the line, takes the checksum from its end,
 * and reduces what is left to a bare file name. The matching functions work on such bare names and
 * fold only ASCII case.
 */
#include "core/sfv/sfv_list.h"

#include "core/archive/zip/cp437.h"
#include "core/utf8.h"

#include <algorithm>
#include <optional>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the code point starting at `at` of valid UTF-8 text; returns its length.
size_t decode_at(std::string_view text, size_t at, char32_t& out) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    // The lead byte alone gives the length, which holds only because the text is valid UTF-8. The
    // min below keeps the reads inside the text.
    size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    len = std::min(len, text.size() - at);
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. E3 80 80 thus gives 3, 0, 0, which is U+3000.
    char32_t c = len == 1 ? lead : lead & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
    out = c;
    return len;
}

// Start of the code point that ends just before `end` in valid UTF-8 text.
size_t start_before(std::string_view text, size_t end) {
    // `end` must be above 0, or this wraps around. The loop in trim_white_space guarantees it by
    // stopping at `begin`.
    size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

std::string_view trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        char32_t c;
        size_t len = decode_at(text, begin, c);
        if (!is_white_space(c)) break;
        begin += len;
    }
    size_t end = text.size();
    // For a text of nothing but white space `begin` has already reached the end, so this loop does
    // not run and the result is empty.
    while (end > begin) {
        size_t at = start_before(text, end);
        char32_t c;
        decode_at(text, at, c);
        if (!is_white_space(c)) break;
        end = at;
    }
    return text.substr(begin, end - begin);
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// "+"? hex digits, value below 2^32 with any number of leading zeros.
std::optional<uint32_t> parse_checksum(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_hex_digit)) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        // Setting bit 0x20 folds an upper-case letter to lower case: 'B' (0x42) becomes 'b'
        // (0x62), giving 1 + 10 = 11.
        unsigned digit = is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16 + digit;
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // "100000000" fails at its ninth digit, while "0000000012" passes as 0x12.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// The last component of a listed path; lists made on Windows separate folders
// with backslashes. A text with no such component (ending in "..") stays whole.
std::string_view last_component(std::string_view text) {
    std::string_view rest = text;
    // Works from the right and skips empty and "." parts: "set\game.r00" gives "game.r00", and
    // "a/b/." skips the "." and gives "b".
    while (!rest.empty()) {
        size_t cut = rest.find_last_of("/\\");
        std::string_view part = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(0, cut);
        if (part.empty() || part == ".") continue;
        if (part == "..") break;
        return part;
    }
    return text;
}

// None means the line is passed over, not that the list is bad. For "my game.r00 1A2B3C4D" the
// result is the name "my game.r00" and the value 0x1A2B3C4D.
std::optional<SfvEntry> parse_line(std::string_view line) {
    line = trim_white_space(line);
    if (line.empty() || line.front() == ';') return std::nullopt;
    // Splitting at the last blank keeps blanks inside the name. Only space and tab separate here,
    // though the trimming strips a wider set.
    size_t split = line.find_last_of(" \t");
    if (split == std::string_view::npos) return std::nullopt;
    auto crc = parse_checksum(trim_white_space(line.substr(split + 1)));
    if (!crc) return std::nullopt;
    std::string_view name = trim_white_space(line.substr(0, split));
    // Quotes are dropped from both ends, however many there are. A name that is empty or all
    // quotes has no other character, so the line is refused before `first` is used as an index.
    size_t first = name.find_first_not_of('"');
    if (first == std::string_view::npos) return std::nullopt;
    name = name.substr(first, name.find_last_not_of('"') - first + 1);
    // The views point into the text parse_sfv holds, so the name is copied for the entry to
    // outlive it.
    return SfvEntry{std::string(last_component(name)), *crc};
}

bool ends_with_dot_digits(std::string_view name) {
    return name.size() >= 4 && name[name.size() - 4] == '.' && all_digits(name.substr(name.size() - 3));
}

// Text before the last ".", and the suffix after it, when both sets put their
// last "." at the same place with the same text before it.
std::optional<std::string_view> suffix_beside(std::string_view first, std::string_view listed) {
    // For "game.7z.001" and "game.7z.014" both dots are at 7 and the result is "014". For
    // "game.001" and "games.002" they are at 4 and 5, so there is none.
    size_t dot = first.rfind('.');
    if (dot == std::string_view::npos || listed.rfind('.') != dot) return std::nullopt;
    if (listed.substr(0, dot) != first.substr(0, dot)) return std::nullopt;
    return listed.substr(dot + 1);
}

// stem and digits of stem.partN (the name without ".rar"), digits possibly empty.
std::optional<std::pair<std::string_view, std::string_view>> split_part(std::string_view base) {
    size_t at = base.rfind(".part");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view digits = base.substr(at + 5);
    // all_digits is true for an empty text, so "game.part" splits into "game" and "". The caller
    // decides whether empty digits will do.
    if (!all_digits(digits)) return std::nullopt;
    return std::pair{base.substr(0, at), digits};
}

}  // namespace

// Goes from the most specific name to the least: game.part01.rar gives game.part01.rar.sfv,
// game.part01.sfv, then game.sfv.
std::vector<fs::path> sfv_candidates(const fs::path& first_volume) {
    fs::path dir = first_volume.parent_path();
    if (dir.empty()) dir = ".";
    std::vector<fs::path> out;
    auto add = [&](const fs::path& name) {
        fs::path path = dir / name;
        if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(std::move(path));
    };
    const fs::path file_name = first_volume.filename();
    if (!file_name.empty()) add(file_name.native() + ".sfv");
    add(fs::path(file_name).replace_extension("sfv"));

    const std::string& name = file_name.native();
    size_t last = name.rfind('.');
    if (is_valid_utf8(name) && last != std::string::npos) {
        // Differs from replace_extension for a name whose only dot comes first: ".rar" has no
        // extension there and gives ".rar.sfv", but gives ".sfv" here.
        add(name.substr(0, last) + ".sfv");
        // With the dot at 0, `last - 1` would wrap to npos and rfind would search the whole name,
        // finding the same dot again.
        size_t second = last == 0 ? std::string::npos : name.rfind('.', last - 1);
        if (second != std::string::npos) add(name.substr(0, second) + ".sfv");
    }
    return out;
}

std::vector<SfvEntry> parse_sfv(std::string_view bytes) {
    const std::string text = utf8_lossy(bytes);
    std::vector<SfvEntry> entries;
    std::string_view rest = text;
    while (true) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto entry = parse_line(line)) entries.push_back(std::move(*entry));
        // Tested only after the line is parsed, so a last line without a line feed still counts.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return entries;
}

bool sfv_name_equals(std::string_view a, std::string_view b) {
    // The sizes must be compared first, because std::equal reads as many characters from `b` as
    // `a` has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The form of the first name picks one scheme, and the listed name is tested against that scheme
// alone. Both are lowered up front, so the helpers can compare exactly.
bool names_volume_of_set(std::string_view first_name, std::string_view listed_name) {
    const std::string first = ascii_lower(first_name);
    const std::string listed = ascii_lower(listed_name);
    if (first == listed) return true;

    auto ends_with = [](std::string_view text, std::string_view end) {
        return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
    };
    if (ends_with_dot_digits(first)) {
        auto suffix = suffix_beside(first, listed);
        return suffix && suffix->size() == 3 && all_digits(*suffix);
    }
    if (!ends_with(first, ".rar")) return false;

    std::string_view first_base = std::string_view(first).substr(0, first.size() - 4);
    // A .partN name never falls through to the old style: "game.part1.r00" is no volume of
    // "game.part1.rar". The numbers may differ in width, so "game.part10.rar" is one.
    if (auto first_part = split_part(first_base)) {
        if (!ends_with(listed, ".rar")) return false;
        auto listed_part = split_part(std::string_view(listed).substr(0, listed.size() - 4));
        return listed_part && listed_part->first == first_part->first && !listed_part->second.empty();
    }
    auto suffix = suffix_beside(first, listed);
    // Old-style suffixes run from r00 to z99, the letter moving on after 99: beside "game.rar",
    // both "game.r99" and "game.s00" match.
    return suffix && suffix->size() == 3 && (*suffix)[0] >= 'r' && (*suffix)[0] <= 'z' && is_digit((*suffix)[1]) &&
           is_digit((*suffix)[2]);
}

}  // namespace vantrel
