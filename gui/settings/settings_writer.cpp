/*
 * Saves settings on a background thread, so the caller does not wait for the disk. queue stores
 * the newest request and starts the thread on first use; writer_loop takes the request, saves it
 * unlocked and reports a failure to the sink. Both sides share State under one mutex and one
 * condition variable, which also tells finish when the work is done. finish and the destructor
 * both close the queue for good, but only finish lets a waiting request be saved.
 */
#include "gui/settings/settings_writer.h"

#include "gui/settings/settings_file.h"
#include "core/worker_thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vantrel::gui {

namespace {

constexpr std::string_view failure_prefix = "vantrel-gui: could not save settings: ";

struct SaveRequest {
    Settings settings;
    std::filesystem::path path;
};

}  // namespace

struct SettingsWriter::State {
    // saver and error_sink are set before the thread starts and not replaced later, so the thread
    // uses them without the lock.
    Saver saver;
    ErrorSink error_sink;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<SaveRequest> newest;  // only the newest waiting request is ever saved
    bool saving = false;
    bool closed = false;
    bool started = false;
};

namespace {

void report_failure(SettingsWriter::ErrorSink& sink, const std::string& text) {
    sink(std::string(failure_prefix) + text);
}

// Saves until the queue is closed and nothing waits any more.
void writer_loop(const std::shared_ptr<SettingsWriter::State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&] { return state->newest || state->closed; });
        // Tests newest rather than closed, so a request still waiting when finish closes the queue
        // is saved before the thread ends.
        if (!state->newest) return;
        SaveRequest request = std::move(*state->newest);
        state->newest.reset();
        // Set before unlocking: newest is already empty, and finish would otherwise report
        // completion while the file is being written.
        state->saving = true;
        lock.unlock();
        Status saved = state->saver(request.settings, request.path);
        if (!saved) report_failure(state->error_sink, saved.error().full_text());
        lock.lock();
        state->saving = false;
        state->changed.notify_all();
    }
}

}  // namespace

SettingsWriter::SettingsWriter(Saver saver, ErrorSink error_sink) : state_(std::make_shared<State>()) {
    state_->saver = std::move(saver);
    state_->error_sink = std::move(error_sink);
}

SettingsWriter::~SettingsWriter() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    // The waiting request is dropped, and a save already under way is not waited for.
    state_->newest.reset();
    state_->changed.notify_all();
}

void SettingsWriter::queue(Settings settings, std::filesystem::path path) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    // Replaces a waiting request even if its path differs: when B and then C arrive while A is
    // being saved, A and C are written and B is not.
    state_->newest = SaveRequest{std::move(settings), std::move(path)};
    if (!state_->started) {
        Status started = start_detached_thread("save the settings", writer_loop, state_);
        if (!started) {
            // Without a thread nothing can be saved; the next change tries again.
            state_->newest.reset();
            // The sink runs with the mutex held here, so it must not call back into this writer.
            report_failure(state_->error_sink, started.error().full_text());
            return;
        }
        state_->started = true;
    }
    state_->changed.notify_all();
}

bool SettingsWriter::finish(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    state_->closed = true;
    state_->changed.notify_all();
    // False means the limit passed first; the thread is not stopped and may still complete the
    // save.
    return state_->changed.wait_for(lock, limit, [&] { return !state_->newest && !state_->saving; });
}

namespace {

std::once_flag g_writer_once;
std::atomic<SettingsWriter*> g_writer{nullptr};

void print_error_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

void queue_settings_save(const Settings& settings, const std::filesystem::path& path) {
    // Never destroyed: the detached thread may still wait on it at exit.
    std::call_once(g_writer_once, [] { g_writer.store(new SettingsWriter(save_settings, print_error_line)); });
    g_writer.load()->queue(settings, path);
}

bool finish_settings_saves(std::chrono::milliseconds limit) {
    SettingsWriter* writer = g_writer.load();
    // The pointer is null until the first queued save, and then there is nothing to wait for.
    return writer ? writer->finish(limit) : true;
}

}  // namespace vantrel::gui
