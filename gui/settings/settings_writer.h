// Saving settings off the UI thread: callers queue snapshots, one writer thread
// saves the newest and drops the older ones still waiting.
#pragma once

#include "core/result.h"
#include "gui/settings/settings.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace vantrel::gui {

class SettingsWriter {
public:
    using Saver = std::function<Status(const Settings&, const std::filesystem::path&)>;
    using ErrorSink = std::function<void(std::string_view line)>;

    // Starts no thread until the first queued save.
    SettingsWriter(Saver saver, ErrorSink error_sink);
    // Closes the queue without waiting; a running save finishes on its own.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // Copies the snapshot; never blocks on the disk. Dropped once closed.
    void queue(Settings settings, std::filesystem::path path);

    // Refuses further saves and waits, at most `limit`, until the newest
    // queued snapshot is saved (or its save failed). False on timeout.
    bool finish(std::chrono::milliseconds limit);

    // What the writer thread shares with this object, which it may outlive.
    struct State;

private:
    std::shared_ptr<State> state_;
};

// The process's writer: save_settings, failures printed on the error stream as
// "vantrel-gui: could not save settings: <error>". Created on first use, never
// destroyed, its thread never joined.
void queue_settings_save(const Settings& settings, const std::filesystem::path& path);

// For a normal end of the event loop: waits (about 2 s at most) for the newest
// snapshot to be saved. Nothing to wait for when no save was ever queued.
bool finish_settings_saves(std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace vantrel::gui
