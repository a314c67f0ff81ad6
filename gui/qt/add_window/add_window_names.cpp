/*
 * Derives the Add window's starting values from the chosen paths and maps its list indices to
 * packing options. absolute_sources has to run first: the other functions take the parent or file
 * name of the first source, and a path such as "." yields neither until it is absolute.
 */
#include "gui/qt/add_window/add_window_names.h"

#include "core/shown_text.h"
#include "core/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace vantrel::gui {

namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& name) { return utf8_lossy(name.native()); }

int clamp_index(int index) { return std::clamp(index, 0, 3); }

}  // namespace

std::vector<fs::path> absolute_sources(const std::vector<fs::path>& paths) {
    std::vector<fs::path> sources;
    sources.reserve(paths.size());
    for (const fs::path& path : paths) {
        if (path.empty()) {
            sources.push_back(path);
            continue;
        }
        std::error_code error;
        fs::path absolute = fs::absolute(path, error);
        // A path that cannot be made absolute is kept as given, so the result has one entry for
        // each input.
        if (error) {
            sources.push_back(path);
            continue;
        }
        absolute = absolute.lexically_normal();
        // Normalising keeps a trailing slash: "/data/docs/" has an empty file name, and its parent
        // path is "/data/docs". The root has no relative part and stays "/".
        if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
        sources.push_back(std::move(absolute));
    }
    return sources;
}

fs::path default_save_folder(const std::vector<fs::path>& sources) {
    if (sources.empty() || !sources.front().has_relative_path()) return {};
    return sources.front().parent_path();
}

std::string default_archive_name(const std::vector<fs::path>& sources) {
    std::string name;
    if (sources.size() == 1) {
        // A folder's dots are part of its name ("webshop-2.4"); a file loses its extension.
        const fs::path& only = sources.front();
        std::error_code error;
        // A path that cannot be examined counts as a file. "photos.tar.gz" loses only its last
        // extension and gives "photos.tar".
        name = text_of(fs::is_directory(only, error) ? only.filename() : only.stem());
    } else if (!sources.empty() && sources.front().has_relative_path()) {
        name = text_of(sources.front().parent_path().filename());
    }
    return name.empty() ? "archive" : name;
}

std::string source_summary(const std::vector<fs::path>& sources) {
    if (sources.empty()) return {};
    const std::string first = shown_text(sources.front().filename().native());
    if (sources.size() == 1) return first;
    return fmt::format("{} (+{})", first, sources.size() - 1);
}

PackFormat pack_format_of(int format_index) { return static_cast<PackFormat>(clamp_index(format_index)); }

uint32_t pack_level_of(int compression_index) {
    constexpr std::array<uint32_t, 4> levels{0, 1, 6, 9};
    // Index 2 gives level 6; an index of 7 is clamped to 3 and gives 9.
    return levels[static_cast<size_t>(clamp_index(compression_index))];
}

}  // namespace vantrel::gui
