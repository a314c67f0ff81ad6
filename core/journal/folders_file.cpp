/*
 * Writes and reads back folder attributes as a JSON array, and walks destination folders without
 * following links. The journal stores the entry count and CRC-32 of the text from
 * serialize_folders, and read_folders_file accepts the file only when both still agree. A field
 * added to Folder has to be added to the field table, read_folder and serialize_folders together.
 */
#include "core/journal/folders_file.h"

#include "core/archive/unsafe_path.h"
#include "core/journal/journal_paths.h"
#include "core/journal/json_reader.h"
#include "core/journal/json_writer.h"
#include "core/journal/file_bytes.h"
#include "platform/file.h"
#include "platform/fs.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <system_error>

namespace vantrel {
namespace {

// The order here fixes the indexes in read_folder: f[0] is the path, f[1] the mode, f[2] the time.
// The 3 in the shape must match the number of entries.
constexpr JsonField kFolderFields[] = {{"path", true}, {"mode", false}, {"mtime", false}};
constexpr JsonRecordShape kFolderShape = {"struct Folder", kFolderFields, 3};

Result<Folder> read_folder(const JsonValue& value) {
    auto f = VT_TRY(read_record(value, kFolderShape));
    Folder folder;
    folder.path = VT_TRY(read_path(*f[0]));
    if (const JsonValue* mode = present(f[1])) folder.mode = VT_TRY(read_u32(*mode));
    if (const JsonValue* mtime = present(f[2])) {
        auto pair = VT_TRY(read_pair(*mtime));
        folder.mtime = FolderTime{VT_TRY(read_i64(*pair[0])), VT_TRY(read_u32(*pair[1]))};
    }
    return folder;
}

Result<std::vector<Folder>> parse_folders(std::string_view text) {
    JsonValue value = VT_TRY(parse_json(text));
    auto items = VT_TRY(read_array(value));
    std::vector<Folder> folders;
    folders.reserve(items.size());
    for (const JsonValue& item : items) folders.push_back(VT_TRY(read_folder(item)));
    return folders;
}

}  // namespace

Result<std::string> serialize_folders(const std::vector<Folder>& folders) {
    JsonWriter out;
    out.begin_array();
    for (const Folder& folder : folders) {
        out.begin_object();
        out.key("path");
        out.path(folder.path);
        // An unset attribute is left out, not written as zero, so that it reads back as unset.
        if (folder.mode) {
            out.key("mode");
            out.number(*folder.mode);
        }
        // Half a second before 1970 is written as [-1,500000000].
        if (folder.mtime) {
            out.key("mtime");
            out.begin_array();
            out.signed_number(folder.mtime->seconds);
            out.number(folder.mtime->nanoseconds);
            out.end_array();
        }
        out.end_object();
    }
    out.end_array();
    return out.take();
}

Result<std::vector<Folder>> read_folders_file(const std::filesystem::path& path, uint64_t expected_count,
                                              uint32_t expected_crc) {
    std::string bytes = VT_TRY_CONTEXT(read_whole_file(path), fmt::format("reading {}", path.native()));
    auto mismatch = [&] { return format_error("{} does not match its journal", path.native()); };
    // Compared before parsing, so changed bytes are refused even where they are still valid JSON.
    if (crc32_of(bytes) != expected_crc) return mismatch();
    auto folders = parse_folders(bytes);
    if (!folders) return mismatch();
    if (folders->size() != expected_count) return mismatch();
    for (const Folder& folder : *folders)
        if (folder.path.empty() || is_unsafe_path(folder.path)) return mismatch();
    return std::move(folders).value();
}

// A journal without folders passes without a look at the file. The parsed list is dropped: callers
// get only the verdict, with the way out added to the error.
Status load_folders_checked(const Journal& journal, const JournalPaths& paths) {
    if (!journal.folders) return {};
    auto folders = read_folders_file(paths.folders, journal.folders->count, journal.folders->crc);
    if (!folders)
        return error_msg(folders.error().full_text() +
                         ". Put it back, or run `vantrel restore` to give the archive back.");
    return {};
}

Result<std::optional<std::filesystem::path>> resolve_without_links(const std::filesystem::path& relative,
                                                                   const std::filesystem::path& root) {
    using Found = std::optional<std::filesystem::path>;
    // lstat leaves only the last name unfollowed, so each leading part needs its own look. For
    // a/b/c the order is root/a/b/c, root/a/b, root/a; root itself is not checked.
    for (std::filesystem::path current = relative; !current.empty(); current = current.parent_path()) {
        std::filesystem::path joined = root / current;
        auto st = platform::lstat_path(joined);
        if (!st) {
            if (st.error().is_io(IoKind::NotFound)) return Found();
            return std::move(st).error();
        }
        if (S_ISLNK(st->st_mode)) return format_error("{} is a link", joined.native());
        // The parent of "/" is "/" itself, so without this an absolute path would never end the
        // loop.
        if (current == current.parent_path()) break;
    }
    return Found(relative.empty() ? root : root / relative);
}

Status collect_files_recursive(const std::filesystem::path& root, const std::filesystem::path& folder,
                               std::vector<std::filesystem::path>& out) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return io_error_context(ec.value(), fmt::format("reading {}", folder.native()));
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path entry = it->path();
        struct stat st = VT_TRY(platform::lstat_path(entry));
        // A link to a folder is not a folder to lstat, so a cycle of links cannot recurse
        // endlessly. Folders themselves are not listed, so an empty one adds nothing to `out`.
        if (S_ISDIR(st.st_mode)) {
            VT_TRY(collect_files_recursive(root, entry, out));
            continue;
        }
        std::filesystem::path rel = entry.lexically_relative(root);
        if (rel.empty() || *rel.begin() == "..") continue;  // not under root
        out.push_back(std::move(rel));
    }
    // A failed increment makes the iterator the end iterator, so the loop stops as if finished and
    // the error shows only here. `out` may then hold part of the list.
    if (ec) return io_error(ec.value());
    return {};
}

}  // namespace vantrel
