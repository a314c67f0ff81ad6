// Blocking questions from a worker to the UI: a password, and replace-or-skip
// for files that already exist. The worker posts a request that carries a
// reply channel and waits; on the UI thread the window's handler shows its
// dialog and keeps the request pending until a dialog button answers it.
// Every road without an answer (cancel, close, a newer prompt, window gone,
// no handler, event loop ended) wakes the worker with none.
#pragma once

#include "core/engine/replaced_files.h"
#include "gui/texts/text_pair.h"
#include "gui/jobs/reply_channel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::gui::jobs {

// The replace-or-skip dialog's codes, shared with the windows' records.
enum class ReplaceChoice : uint8_t { Replace = 0, Skip = 1, KeepBoth = 2 };

struct ReplaceAnswer {
    ReplaceChoice choice = ReplaceChoice::Replace;
    bool apply_to_next = false;
};

struct PasswordRequest {
    std::string archive_name;
    bool was_wrong = false;
    ReplySender<std::string> reply;
};

struct ReplaceRequest {
    std::string file_name;  // relative to the destination
    std::string folder;
    uint64_t remaining = 0;  // conflicting files after this one
    bool archive_removed = false;
    ReplySender<ReplaceAnswer> reply;
};

// Worker side.

// Posts a closure to the UI thread's event loop; false once the loop no
// longer accepts work (the closure is then dropped unrun).
using UiPoster = std::function<bool(std::function<void()>)>;

// Installed by the program's start-up; none (the default) makes every prompt answer none.
void set_ui_poster(UiPoster poster);

std::optional<std::string> ask_password_blocking(const std::string& archive_name, bool was_wrong);

// The files answered skip go to `keep`, keep both to `both`, replace to neither.
std::optional<ReplacedFiles> ask_replace_blocking(const std::vector<std::filesystem::path>& conflicts,
                                                  const std::filesystem::path& destination, bool archive_removed);

// UI side (UI thread only).

using PasswordHandler = std::function<void(PasswordRequest)>;
using ReplaceHandler = std::function<void(ReplaceRequest)>;

// This thread's handlers; a new one replaces the old.
void set_password_handler(PasswordHandler handler);
void set_replace_handler(ReplaceHandler handler);

// The work items the worker posts: hand the request to this thread's handler, or drop it.
void deliver_password_request(PasswordRequest request);
void deliver_replace_request(ReplaceRequest request);

// A window's pending prompt of one kind: empty, or the one request its dialog shows.
template <typename Request>
struct PendingPrompt {
    std::optional<Request> request;
};
using PendingPassword = PendingPrompt<PasswordRequest>;
using PendingReplace = PendingPrompt<ReplaceRequest>;

// Keeps the request pending; an older one is answered with none.
void set_password_prompt(PendingPassword& slot, PasswordRequest request);
void set_replace_prompt(PendingReplace& slot, ReplaceRequest request);

// Take the pending request out and answer it; nothing pending drops the answer.
void answer_password_prompt(PendingPassword& slot, std::optional<std::string> answer);
void answer_replace_prompt(PendingReplace& slot, std::optional<ReplaceAnswer> answer);

// A handler's body without the window: `show` sets the window's dialog
// properties and returns false when the window is gone (the request is then
// dropped, which answers none); otherwise the request becomes pending.
void show_password_prompt(PendingPassword& slot, PasswordRequest request,
                          const std::function<bool(const PasswordRequest&)>& show);
void show_replace_prompt(PendingReplace& slot, ReplaceRequest request,
                         const std::function<bool(const ReplaceRequest&)>& show);

// What the replace-or-skip dialog shows for a request.
struct ReplacePromptTexts {
    std::string question;
    std::string explanation;
    std::string apply_label;  // empty: no check box
};
ReplacePromptTexts replace_prompt_texts(const ReplaceRequest& request, UiLanguage language);

}  // namespace vantrel::gui::jobs
