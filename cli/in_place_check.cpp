/*
 * Asks the reader, then the volume files, for a reason not to extract in place, and turns the
 * first one found into an error.
 */
#include "cli/in_place_check.h"

#include <fmt/format.h>

#include <optional>
#include <string>

namespace vantrel::cli {

Status check_in_place_possible(const ArchivePlan& plan, bool keep) {
    std::optional<std::string> reason = plan.reader->format_blocker();
    if (!reason && plan.volumes)
        if (auto linked = find_multiply_linked_volume(*plan.volumes))
            reason = fmt::format("{} has another hard link, which extracting in place would empty as well",
                                 linked->string());
    // With keep set, a reason found above is dropped, since the archive is then left unchanged.
    if (reason && !keep)
        return format_error(
            "{}. Run the command again with --keep-archive to extract it and keep the archive, or extract it with "
            "another program",
            *reason);
    return ok_status();
}

}  // namespace vantrel::cli
