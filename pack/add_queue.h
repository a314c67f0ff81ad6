// The single-instance add queue: processes started together for one
// selection meet in a per-user folder; each appends its paths to queue.txt
// (exact bytes, each ended by a NUL) under an flock, and the one that holds
// the flock on leader.lock gathers every path once the queue stops growing.
#pragma once

#include "core/result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace vantrel {

inline constexpr std::chrono::milliseconds add_queue_round{350};
// A queue unchanged for longer is no round's: its leader hangs.
inline constexpr std::chrono::seconds add_queue_gathering_window{30};

// $XDG_RUNTIME_DIR/vantrel-add, else ${TMPDIR:-/tmp}/vantrel-add-<uid>,
// created 0700. Refused unless lstat shows a real folder of this user with
// no group or other permission bits.
Result<std::filesystem::path> add_queue_folder();

// Appends `paths` (made absolute) to the queue in `folder`. The leader gets
// every queued path, sorted, duplicates removed; a follower gets nothing.
// A queue left without a leader, or unchanged past the gathering window, is
// emptied first. Fails when the queue cannot be used.
Result<std::optional<std::vector<std::filesystem::path>>> join_add_queue(const std::filesystem::path& folder,
                                                                       const std::vector<std::filesystem::path>& paths);

// The start-up's entry: the paths for this process's Add window, or nothing
// for a follower. When the queue cannot be used, the reason goes to the error
// stream and the process keeps its own paths.
std::optional<std::vector<std::filesystem::path>> run_add_queue(const std::vector<std::filesystem::path>& paths);

}  // namespace vantrel
