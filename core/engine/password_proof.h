// Proving a password before anything is modified, by decoding as little
// encrypted data as gives a check that a wrong password fails.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/engine/plan_types.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel {

// The most a prefix proof decodes once an entry has passed its check.
inline constexpr uint64_t password_probe_budget = uint64_t{64} << 20;

// The encrypted part with the smallest nonzero sum of entry sizes (a part
// without data only when no other is encrypted), the earlier one on a tie;
// with that sum, saturated. None when nothing is encrypted.
std::optional<std::pair<const Part*, uint64_t>> smallest_encrypted_part(const std::vector<Part>& parts);

// Succeeds when the password in effect is proved or nothing needs one; else
// PasswordNeeded, WrongPassword, an I/O error met on the way, or the failure
// to start decoding. Reads only; the plan stays as it is.
Status verify_password(const ArchivePlan& plan);

}  // namespace vantrel
