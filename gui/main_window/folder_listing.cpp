/*
 * Reads a disk folder into display rows and orders them. list_disk_folder takes each entry's
 * metadata, lets row_of build the texts and sorts at the end. An error while reading discards the
 * rows gathered so far, so a caller gets a full pass or an error.
 */
#include "gui/main_window/folder_listing.h"

#include "core/engine/format_bytes.h"
#include "core/shown_text.h"
#include "core/utf8.h"
#include "gui/main_window/entry_row_data.h"
#include "gui/main_window/modified_time_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <numeric>
#include <system_error>

namespace vantrel::gui::main_window {

namespace fs = std::filesystem;

namespace {

// Entries must be lower case, since the look-up lowers its argument. The size must equal their
// number: spare elements would be empty views, and a name without an extension would then count as
// an archive.
constexpr std::array<std::string_view, 23> archive_extensions{
    "7z",  "gz",  "xz",  "ar",  "zip", "tar", "tgz", "bz2", "tbz", "txz",  "zst",  "iso",
    "cab", "lzh", "lha", "xar", "001", "z01", "rar", "r00", "tbz2", "tzst", "cpio",
};

FolderRow row_of(const fs::path& path, const struct stat& info) {
    FolderRow row;
    row.path = path;
    row.name = shown_text(path.filename().native());
    row.is_folder = S_ISDIR(info.st_mode);
    if (!row.is_folder) {
        row.extension = name_extension(row.name);
        row.is_archive = is_archive_extension(row.extension);
        row.size = format_bytes(static_cast<uint64_t>(info.st_size));
    }
    if (info.st_mtim.tv_sec >= 0) row.modified = format_modified_time(info.st_mtim.tv_sec);
    return row;
}

std::string lower_key(const std::string& name) {
    std::string key;
    icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(key);
    return key;
}

}  // namespace

bool is_archive_extension(std::string_view extension) {
    const std::string lower = ascii_lower(extension);
    return std::find(archive_extensions.begin(), archive_extensions.end(), lower) != archive_extensions.end();
}

Result<std::vector<FolderRow>> list_disk_folder(const fs::path& folder) {
    std::error_code error;
    // With this option a folder that denies reading gives an empty listing instead of an error.
    fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return io_error_context(error.value(), "listing " + folder.string());
    std::vector<FolderRow> rows;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const fs::path& path = entries->path();
        if (path.filename().native().starts_with('.')) continue;
        struct stat info {};
        // A link is shown by what it points to; a broken one by itself. A
        // link to a folder is still no folder of this listing's own.
        struct stat own {};
        // An entry deleted since the directory was read is skipped and does not fail the listing.
        if (::lstat(path.c_str(), &own) != 0) continue;
        if (::stat(path.c_str(), &info) != 0) info = own;
        // Restoring the link's own mode makes S_ISDIR false in row_of, so the row sorts among the
        // files, while size and time remain the target's.
        if (S_ISLNK(own.st_mode) && S_ISDIR(info.st_mode)) info.st_mode = own.st_mode;
        rows.push_back(row_of(path, info));
    }
    if (error) return io_error_context(error.value(), "listing " + folder.string());
    sort_folder_rows(rows);
    return rows;
}

void sort_folder_rows(std::vector<FolderRow>& rows) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    // Keys are made once per row, as converting inside the comparison would repeat the work many
    // times.
    for (const FolderRow& row : rows) keys.push_back(lower_key(row.name));
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Indices are sorted rather than rows, because keys[i] must keep belonging to rows[i] during
    // the sort.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (rows[a].is_folder != rows[b].is_folder) return rows[a].is_folder;
        return keys[a] < keys[b];
    });
    std::vector<FolderRow> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once, so no row is read after being moved from.
    for (size_t index : order) sorted.push_back(std::move(rows[index]));
    rows = std::move(sorted);
}

std::optional<int64_t> folder_modified(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
    // Nanoseconds tell apart two changes within one second, where the file system records them: 5
    // s and 7 ns give 5000000007.
    return int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
}

}  // namespace vantrel::gui::main_window
