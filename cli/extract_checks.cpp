/*
 * Words the refusals of a new extraction, each ending with what the user can do instead, and the
 * count phrase for existing files. Nothing here prints or touches a file at the destination.
 */
#include "cli/extract_checks.h"

#include "core/engine/space_plan.h"

#include <fmt/format.h>

namespace vantrel::cli {

Status check_in_place_possible(const ArchivePlan& plan, bool keep) {
    if (keep) return ok_status();
    // The reader's own reason comes first, then the hard-link test.
    std::optional<std::string> reason = in_place_blocker(plan);
    // An empty reason means that nothing blocks the extraction; otherwise its text opens the
    // error, before the advice.
    if (!reason) return ok_status();
    return format_error(
        "{}. Run the command again with --keep-archive to extract it and keep the archive, or extract it with "
        "another program",
        *reason);
}

EngineError describe_existing_files(const std::filesystem::path& destination, const std::filesystem::path& first,
                                    size_t count) {
    const std::string path = (destination / first).string();
    std::string description;
    // The subtraction below needs a count of at least 2: with 2 the text says "1 other file", with
    // 3 "2 other files".
    if (count <= 1) {
        description = fmt::format("{} already exists", path);
    } else {
        const size_t others = count - 1;
        description = fmt::format("{} and {} other {} already exist", path, others, others == 1 ? "file" : "files");
    }
    return format_error("{}. Use --replace to replace existing files, or choose another destination", description);
}

std::string existing_files_text(size_t count) {
    return count == 1 ? "1 existing file" : fmt::format("{} existing files", count);
}

}  // namespace vantrel::cli
