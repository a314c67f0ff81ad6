// The single-instance add queue: processes started together for one
// selection meet in a per-user folder; each appends its paths to queue.txt
// (exact bytes, each ended by a NUL) under an flock, and the one that holds
// the flock on leader.lock gathers every path once the queue stops growing.
// A follower stays until its paths are taken, so that it can lead in place
// of a leader that died; it holds a shared flock on waiting.lock meanwhile.
#pragma once

#include "core/result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

namespace vantrel {

inline constexpr std::chrono::milliseconds add_queue_round{350};
// A queue unchanged for longer is no round's: its leader hangs.
inline constexpr std::chrono::seconds add_queue_gathering_window{30};
// How often a follower looks whether its paths were taken or its leader died.
inline constexpr std::chrono::milliseconds add_queue_follower_look{50};

// What joining the queue gave this process.
struct AddQueueTurn {
    enum class Role {
        Leads,      // `paths`: every gathered path, for this process's window
        Follows,    // its paths went to another process's window
        TakenOver,  // it led but hung: another process took over `paths`, its own
    };
    Role role = Role::Follows;
    std::vector<std::filesystem::path> paths;
};

// Called when this process has become the leader, before it gathers.
using AddQueueLeadHook = std::function<void()>;

// $XDG_RUNTIME_DIR/vantrel-add, else ${TMPDIR:-/tmp}/vantrel-add-<uid>,
// created 0700. Refused unless lstat shows a real folder of this user with
// no group or other permission bits.
Result<std::filesystem::path> add_queue_folder();

// Appends `paths` (made absolute) to the queue in `folder`. The leader gets
// every queued path, sorted, duplicates removed; a follower returns once a
// leader took its paths, and leads itself when its leader ends before that.
// Paths that no living process waits for are dropped before a new round; a
// queue unchanged past the gathering window (its leader hangs) is taken over
// into the next round. Fails when the queue cannot be used; a process that
// took paths over by then leads with them instead.
Result<AddQueueTurn> join_add_queue(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& paths,
                                    const AddQueueLeadHook& on_lead = {});

// The start-up's entry. When the queue cannot be used, the reason goes to the
// error stream and the process leads with its own paths.
AddQueueTurn run_add_queue(const std::vector<std::filesystem::path>& paths);

}  // namespace vantrel
