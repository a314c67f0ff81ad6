/*
 * Builds one error that names the first existing file, counts the others and ends with the ways
 * out.
 */
#include "cli/existing_files.h"

#include "core/shown_text.h"

#include <fmt/format.h>

#include <string>

namespace vantrel::cli {

EngineError describe_existing_files(const std::filesystem::path& destination, const std::filesystem::path& first,
                                    size_t count) {
    const std::string path = shown_path(destination / first);
    std::string description;
    // Counts 0 and 1 share this branch, which keeps count - 1 below from wrapping; 3 gives "and 2
    // other files already exist".
    if (count <= 1) {
        description = fmt::format("{} already exists", path);
    } else {
        const size_t others = count - 1;
        description = fmt::format("{} and {} other {} already exist", path, others, others == 1 ? "file" : "files");
    }
    return format_error("{}. Use --replace to replace existing files, or choose another destination", description);
}

}  // namespace vantrel::cli
