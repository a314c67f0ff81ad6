/*
 * Turns archive arguments into a list without repeats and recognises archives by name and content.
 * Arguments are compared by a key made from the resolved first-volume path, so different spellings
 * or volumes of one set can meet in one entry, and a journal file gives way to its archive when
 * both are named. The kind lookup accepts a suffix only when format detection on the file agrees.
 */
#include "cli/archive_sets.h"

#include "core/archive/format_detection.h"
#include "core/session/session.h"
#include "core/utf8.h"
#include "platform/fs.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <utility>

namespace vantrel::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> journal_suffixes = {".vantrel", ".vantrel-tail", ".vantrel-folders"};

struct KindSuffix {
    std::string_view suffix;
    std::string_view kind;
};

// Aliases share one kind, so .tgz and .tar.gz both give "tar.gz". Suffixes are lower case because
// the name is lowered before matching.
constexpr std::array<KindSuffix, 14> kind_suffixes = {{
    {".zip", "zip"},
    {".7z", "7z"},
    {".tar", "tar"},
    {".tar.gz", "tar.gz"},
    {".tgz", "tar.gz"},
    {".taz", "tar.gz"},
    {".tar.xz", "tar.xz"},
    {".txz", "tar.xz"},
    {".tar.zst", "tar.zst"},
    {".tzst", "tar.zst"},
    {".tar.bz2", "tar.bz2"},
    {".tbz2", "tar.bz2"},
    {".tbz", "tar.bz2"},
    {".rar", "rar"},
}};

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The archive a journal-file argument belongs to; none when the argument
// does not name a journal file. A path that is not valid UTF-8 never does.
std::optional<fs::path> journal_owner(const fs::path& argument) {
    const std::string& text = argument.native();
    if (!is_valid_utf8(text)) return std::nullopt;
    const std::string name = argument.filename().native();
    // Cuts the suffix from the whole path, keeping the folder: "d/a.zip.vantrel-tail" gives
    // "d/a.zip".
    for (std::string_view suffix : journal_suffixes)
        if (ends_with(name, suffix)) return fs::path(text.substr(0, text.size() - suffix.size()));
    return std::nullopt;
}

// The set key: the absolute first-volume path, compared component by
// component (the normal form makes doubled separators and "." vanish).
Result<std::string> set_key(const fs::path& argument) {
    auto resolved = VT_TRY(resolve_journal_paths(argument));
    return resolved.first.lexically_normal().generic_string();
}

std::string ascii_lower(std::string text) {
    // Changes only A to Z, whatever the locale; the bytes of multibyte UTF-8 characters pass
    // through unchanged.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return text;
}

}  // namespace

Result<std::vector<fs::path>> distinct_archive_sets(const std::vector<fs::path>& archives) {
    // Keys of the arguments that are not journal files are gathered first, so that a journal file
    // is dropped even when it comes before its archive.
    std::unordered_set<std::string> named;
    for (const fs::path& argument : archives) {
        if (journal_owner(argument)) continue;
        named.insert(VT_TRY(set_key(argument)));
    }

    std::unordered_set<std::string> kept;
    std::vector<fs::path> result;
    for (const fs::path& argument : archives) {
        if (auto owner = journal_owner(argument)) {
            if (named.count(VT_TRY(set_key(*owner)))) continue;
        }
        // The first argument with a given key stays, in the order and spelling given:
        // "a.zip.vantrel", "a.zip", "./a.zip" leaves only "a.zip".
        if (kept.insert(VT_TRY(set_key(argument))).second) result.push_back(argument);
    }
    return result;
}

std::optional<std::string_view> archive_kind_from_name(const fs::path& path) {
    const fs::path file_name = path.filename();
    if (file_name.empty()) return std::nullopt;
    const std::string name = ascii_lower(utf8_lossy(file_name.native()));

    auto match = std::find_if(kind_suffixes.begin(), kind_suffixes.end(),
                              [&](const KindSuffix& entry) { return ends_with(name, entry.suffix); });
    if (match == kind_suffixes.end()) return std::nullopt;

    std::optional<std::string_view> detected = detect_archive_format(path);
    // A name alone is not enough: a file called x.zip whose detected format is "7z" gives none.
    if (!detected || *detected != match->kind) return std::nullopt;
    return match->kind;
}

bool journal_exists(const JournalPaths& paths) { return platform::stat_path(paths.journal).ok(); }

fs::path replaced_folder_path(const fs::path& destination) { return destination / ".vantrel-replaced"; }

}  // namespace vantrel::cli
