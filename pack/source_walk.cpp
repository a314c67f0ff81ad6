#include "pack/source_walk.h"

#include "core/shown_text.h"
#include "pack/counting_reader.h"
#include "platform/fs.h"

#include <sys/stat.h>

#include <algorithm>
#include <fmt/format.h>

namespace vantrel {
namespace {

bool is_destination(const std::filesystem::path& path, const struct stat& st, const DestinationKey& key) {
    if (key.existing && key.existing->first == st.st_dev && key.existing->second == st.st_ino) return true;
    return platform::absolute_path(path) == key.path;
}

// Names keep their bytes, valid UTF-8 or not, so two names never become one.
// Byte order is code-point order for UTF-8: "B.txt" before "a.txt", "ab" before "ab.txt".
Result<std::vector<std::string>> list_folder(const std::filesystem::path& path) {
    auto names = VT_TRY_CONTEXT(platform::list_dir(path), fmt::format("reading {}", path_text(path)));
    std::stable_sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::optional<DestinationKey> DestinationKey::of(const std::filesystem::path& destination) {
    if (destination.empty()) return std::nullopt;
    DestinationKey key{platform::absolute_path(destination), std::nullopt};
    if (auto st = platform::stat_path(destination)) key.existing = std::pair{st->st_dev, st->st_ino};
    return key;
}

std::optional<std::string> source_name(const std::filesystem::path& source) {
    std::string text = source.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::filesystem::path last = std::filesystem::path(text).lexically_normal().filename();
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return last.native();
}

Status walk_source(const std::filesystem::path& path, const std::string& name,
                   const std::optional<DestinationKey>& destination, std::vector<PackEntry>& entries) {
    const struct stat st = VT_TRY_CONTEXT(platform::lstat_path(path), fmt::format("reading {}", path_text(path)));
    if (S_ISDIR(st.st_mode)) {
        entries.push_back({path, name, 0, true});
        auto children = VT_TRY(list_folder(path));
        for (const std::string& child : children) VT_TRY(walk_source(path / child, name + "/" + child, destination, entries));
        return ok_status();
    }
    // Links are never followed; a FIFO would block its reader and a device may never end.
    if (!S_ISREG(st.st_mode)) return ok_status();
    if (destination && is_destination(path, st, *destination)) return ok_status();
    entries.push_back({path, name, static_cast<uint64_t>(st.st_size), false});
    return ok_status();
}

}  // namespace vantrel
