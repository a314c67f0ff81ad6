/*
 * Adds or removes the program's shell menu entries under the user's data folder, either in the
 * calling thread or through a background queue. Both ways take the same mutex around the file
 * work, so changes run one at a time. Queued requests go to a single detached thread, which runs
 * them in the order they were pushed and hands each outcome to that request's callback.
 */
#include "shellmenu/context_menu.h"

#include "platform/process.h"
#include "platform/xdg_dirs.h"
#include "shellmenu/desktop_exec.h"
#include "shellmenu/program_icon.h"
#include "shellmenu/shell_entries.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace vantrel::shellmenu {
namespace fs = std::filesystem;
namespace {

// Two changes must never interleave their file operations.
std::mutex change_mutex;

Result<fs::path> data_home() {
    auto home = platform::xdg_data_home();
    if (!home) return error_msg("finding the data folder: neither XDG_DATA_HOME nor HOME names an absolute folder");
    return *home;
}

Result<std::string> program_path() {
    std::string path;
    // In an AppImage the running executable lies in a temporary mount that goes away at exit, so
    // the image file's own path, which its runtime puts in APPIMAGE, is the one to register.
    if (const char* image = std::getenv("APPIMAGE"); image && *image) {
        path = image;
    } else {
        auto exe = platform::running_executable();
        if (!exe) return std::move(exe).error().add_context("finding vantrel-gui itself");
        path = exe->native();
    }
    if (Status usable = check_program_path(path); !usable)
        return std::move(usable).error().add_context("finding vantrel-gui itself");
    return path;
}

// The caller holds change_mutex, which is not recursive, so nothing called from here may lock it
// again.
Result<ReportLines> register_locked(MenuLanguage language) {
    fs::path home = VT_TRY(data_home());
    std::string program = VT_TRY(program_path());
    return register_shell_entries(home, program, program_icon_png(), language);
}

Result<ReportLines> unregister_locked(MenuLanguage language) {
    fs::path home = VT_TRY(data_home());
    return unregister_shell_entries(home, language);
}

struct Request {
    bool wanted;
    MenuLanguage language;
    // Called on the queue's thread, not the requester's; skipped when empty.
    ChangeDone done;
};

class ChangeQueue {
public:
    void push(Request request) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(request));
        if (!started_) {
            started_ = true;
            // Never joined: a change in progress at exit is as safe to cut as
            // any file operation, each file being replaced by a rename.
            std::thread([this] { run(); }).detach();
        }
        wake_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty(); });
            Request request = std::move(queue_.front());
            queue_.pop_front();
            // Released before the change runs, so push does not wait for file work and a callback
            // may push a further request without deadlock.
            lock.unlock();
            Result<ReportLines> outcome = toggle_context_menu(request.wanted, request.language);
            if (request.done) request.done(request.wanted, std::move(outcome));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    bool started_ = false;
};

}  // namespace

Result<ReportLines> register_context_menu(MenuLanguage language) {
    std::lock_guard lock(change_mutex);
    return register_locked(language);
}

Result<ReportLines> unregister_context_menu(MenuLanguage language) {
    std::lock_guard lock(change_mutex);
    return unregister_locked(language);
}

Result<ReportLines> toggle_context_menu(bool wanted, MenuLanguage language) {
    auto lines = wanted ? register_context_menu(language) : unregister_context_menu(language);
    if (!lines) return std::move(lines).error();
    // Only the files of the user's that were left alone are worth telling.
    std::erase_if(*lines, [](const std::string& line) { return !is_left_in_place_line(line); });
    // An empty list is still a success: the change was made and no file was left alone.
    return lines;
}

bool context_menu_present() {
    auto home = platform::xdg_data_home();
    // Without a data folder the answer is simply false, not an error.
    return home && shell_entries_present(*home);
}

void request_context_menu_change(bool wanted, MenuLanguage language, ChangeDone done) {
    // Leaked on purpose: the detached worker may outlive static destruction.
    static ChangeQueue* queue = new ChangeQueue;
    queue->push({wanted, language, std::move(done)});
}

}  // namespace vantrel::shellmenu
