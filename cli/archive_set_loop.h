// The loop that check, list and test run over their archive sets: each set
// opened in turn, a failing set reported and the next one handled.
#pragma once

#include "cli/obtain_password.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

struct ArchiveSetLoop {
    std::vector<std::filesystem::path> archives;
    std::optional<std::filesystem::path> destination;
    std::optional<std::string> password;
    bool path_headings = true;  // check's space plan names the archive itself
};

// The status of one set, given its opened session.
using ArchiveSetStep = std::function<std::uint8_t(OpenedSession& opened)>;

// The first non-zero status of the sets; fails only when an argument cannot
// be resolved. `sets` hears how many sets there were.
Result<std::uint8_t> run_archive_set_loop(const ArchiveSetLoop& loop, const ArchiveSetStep& step,
                                          size_t* sets = nullptr);

}  // namespace vantrel::cli
