// Whether a folder keeps apart names that differ only in letter case. Most
// Linux file systems do; vfat, exfat and ext4 folders with the casefold
// attribute fold such names into one.
#pragma once

#include <filesystem>

namespace vantrel::platform {

// Creates two empty files whose names differ only in case in `folder`
// (O_EXCL, never following a link) and removes them again: true when both
// exist apart. False when the folder folds case or cannot be probed (not a
// writable folder), since then nothing shows that it keeps them apart. Tests
// stand in for a folding folder with the fault step "case_probe" (fault.h).
bool keeps_names_differing_in_case(const std::filesystem::path& folder);

}  // namespace vantrel::platform
