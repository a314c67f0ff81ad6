/*
 * Turns paths into queue text and back. They are made absolute on the writing side, because the
 * process that reads them may have another working directory.
 */
#include "pack/add_queue_records.h"

#include "platform/fs.h"

#include <algorithm>

namespace vantrel {
namespace {

std::filesystem::path absolute_path(const std::filesystem::path& path) {
    // An empty path stays empty and becomes a lone NUL, which add_queue_paths drops.
    if (path.empty()) return path;
    std::string text = platform::absolute_path(path).native();
    // "/data/" and "/data" are one path.
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string add_queue_records(const std::vector<std::filesystem::path>& paths) {
    std::string records;
    for (const auto& path : paths) {
        records += absolute_path(path).native();
        records += '\0';
    }
    return records;
}

std::vector<std::filesystem::path> add_queue_paths(std::string_view records) {
    std::vector<std::filesystem::path> paths;
    for (size_t at = 0; at < records.size();) {
        size_t end = records.find('\0', at);
        if (end == std::string_view::npos) end = records.size();
        if (end > at) paths.emplace_back(std::string(records.substr(at, end - at)));
        at = end + 1;
    }
    // std::unique removes only neighbours, so the sort must come first: b, a, b gives a, b.
    std::stable_sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.compare(b) < 0; });
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}  // namespace vantrel
