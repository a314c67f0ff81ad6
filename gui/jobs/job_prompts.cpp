/*
 * Carries a question from a worker thread to the UI thread and blocks the worker until a reply
 * arrives or the reply's sender is destroyed. The worker side wraps the request in a closure and
 * hands it to the installed poster; on the UI thread the closure passes it to that thread's
 * handler. A window then parks the request in a slot, from which a later answer takes it out and
 * sends the reply. The poster is shared between threads under a mutex, while handlers belong to
 * one thread. Ownership of the request moves along this path, so dropping it anywhere ends the
 * wait with no answer.
 */
#include "gui/jobs/job_prompts.h"

#include "core/shown_text.h"
#include "gui/jobs/job_view.h"
#include "gui/texts/ui_texts.h"

#include <mutex>
#include <utility>

namespace vantrel::gui::jobs {

namespace {

std::mutex poster_mutex;
// Callers hold poster_mutex for as long as they use the returned reference.
UiPoster& poster_slot() {
    static UiPoster poster;
    return poster;
}

// Handlers are seen only on the thread that set them, so they must be installed on the thread that
// runs the posted closures.
thread_local PasswordHandler password_handler;
thread_local ReplaceHandler replace_handler;

// Posts the request to the UI thread and waits; none on every road without an answer.
template <typename Answer, typename Request>
std::optional<Answer> post_and_wait(Request request, ReplyReceiver<Answer> receiver,
                                    void (*deliver)(Request)) {
    // The poster is copied under the lock and called after it is released, so a slow poster, or
    // one that calls set_ui_poster, does not block on this mutex.
    UiPoster poster;
    {
        std::lock_guard lock(poster_mutex);
        poster = poster_slot();
    }
    if (!poster) return std::nullopt;
    // Only the work item holds the request: dropped unrun, it drops the sender and wakes this thread.
    auto owned = std::make_shared<Request>(std::move(request));
    // std::function needs a copyable closure; the shared pointer provides that even for a request
    // that can only be moved. Moving owned into the capture leaves no reference in this frame,
    // which would otherwise keep the sender alive during the wait.
    if (!poster([owned = std::move(owned), deliver]() { deliver(std::move(*owned)); })) return std::nullopt;
    // Blocks the calling thread, so a call from the UI thread would hold up the loop that has to
    // run the closure.
    return receiver.wait();
}

void add_choice(ReplacedFiles& lists, ReplaceChoice choice, const std::filesystem::path& file) {
    if (choice == ReplaceChoice::Skip) lists.keep.push_back(file);
    else if (choice == ReplaceChoice::KeepBoth) lists.both.push_back(file);
}

template <typename Request, typename Answer>
void answer_slot(PendingPrompt<Request>& slot, std::optional<Answer> answer) {
    std::optional<Request> pending = std::move(slot.request);
    // A moved-from optional still counts as engaged, so the slot is cleared explicitly. This
    // happens before the reply is sent, and a second answer finds nothing pending.
    slot.request.reset();
    if (pending) pending->reply.send(std::move(answer));
}

template <typename Request>
void set_slot(PendingPrompt<Request>& slot, Request request) {
    if (slot.request) slot.request->reply.send(std::nullopt);
    slot.request = std::move(request);
}

}  // namespace

void set_ui_poster(UiPoster poster) {
    std::lock_guard lock(poster_mutex);
    poster_slot() = std::move(poster);
}

std::optional<std::string> ask_password_blocking(const std::string& archive_name, bool was_wrong) {
    auto [sender, receiver] = make_reply_channel<std::string>();
    return post_and_wait(PasswordRequest{archive_name, was_wrong, std::move(sender)}, std::move(receiver),
                         &deliver_password_request);
}

// Asks one conflict at a time until an answer applies to the rest. With three conflicts, Skip for
// the first with apply_to_next set puts all three in keep after a single dialog.
std::optional<ReplacedFiles> ask_replace_blocking(const std::vector<std::filesystem::path>& conflicts,
                                                  const std::filesystem::path& destination, bool archive_removed) {
    ReplacedFiles lists;
    std::optional<ReplaceChoice> for_the_rest;
    for (size_t i = 0; i < conflicts.size(); ++i) {
        if (!for_the_rest) {
            auto [sender, receiver] = make_reply_channel<ReplaceAnswer>();
            // The count excludes this file: with five conflicts, index 1 gives 5 - 1 - 1 = 3
            // remaining.
            ReplaceRequest request{conflicts[i].string(), destination.string(), conflicts.size() - i - 1,
                                   archive_removed, std::move(sender)};
            std::optional<ReplaceAnswer> answer =
                post_and_wait(std::move(request), std::move(receiver), &deliver_replace_request);
            // Ending without an answer discards the choices already collected, so the caller never
            // gets a partial list.
            if (!answer) return std::nullopt;
            add_choice(lists, answer->choice, conflicts[i]);
            if (answer->apply_to_next) for_the_rest = answer->choice;
            continue;
        }
        add_choice(lists, *for_the_rest, conflicts[i]);
    }
    return lists;
}

void set_password_handler(PasswordHandler handler) { password_handler = std::move(handler); }
void set_replace_handler(ReplaceHandler handler) { replace_handler = std::move(handler); }

void deliver_password_request(PasswordRequest request) {
    // With no handler the request is destroyed on return, and its sender with it, which wakes the
    // worker.
    if (password_handler) password_handler(std::move(request));
}

void deliver_replace_request(ReplaceRequest request) {
    if (replace_handler) replace_handler(std::move(request));
}

void set_password_prompt(PendingPassword& slot, PasswordRequest request) { set_slot(slot, std::move(request)); }
void set_replace_prompt(PendingReplace& slot, ReplaceRequest request) { set_slot(slot, std::move(request)); }

void answer_password_prompt(PendingPassword& slot, std::optional<std::string> answer) {
    answer_slot(slot, std::move(answer));
}

void answer_replace_prompt(PendingReplace& slot, std::optional<ReplaceAnswer> answer) {
    answer_slot(slot, std::move(answer));
}

void show_password_prompt(PendingPassword& slot, PasswordRequest request,
                          const std::function<bool(const PasswordRequest&)>& show) {
    // The request is shown by reference first and moved into the slot only on success. When show
    // returns false, a request already in the slot stays pending.
    if (!show || !show(request)) return;
    set_password_prompt(slot, std::move(request));
}

void show_replace_prompt(PendingReplace& slot, ReplaceRequest request,
                         const std::function<bool(const ReplaceRequest&)>& show) {
    if (!show || !show(request)) return;
    set_replace_prompt(slot, std::move(request));
}

ReplacePromptTexts replace_prompt_texts(const ReplaceRequest& request, UiLanguage language) {
    ReplacePromptTexts shown;
    shown.question = text_file_exists_in(language, shown_text(request.file_name), shown_text(request.folder));
    shown.explanation = text_replace_explanation(language, request.archive_removed);
    shown.apply_label =
        text_next_files_same(language, text_count(request.remaining), format_thousands(request.remaining));
    return shown;
}

}  // namespace vantrel::gui::jobs
